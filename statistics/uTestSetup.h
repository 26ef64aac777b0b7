#pragma once
// The set-up of a test as files: ".TestSetup" (the state of the wizard's
// controls, one value per line, which the program reads back) and
// "-TestSetup.txt" (the same values with labels, for the reader). Both are
// written after every run and by the menu's Save; Open and ClearAll&Restart
// load a ".TestSetup" file ("!Blank.txt" beside the program is the blank one).
#include <string>

class TStmxSnpmForm;

// The number of items of a ".TestSetup" file.
constexpr int TestSetupItemCount = 67;

// Write the two layouts, creating or replacing the file; StmxError when the
// file cannot be written.
void SaveTestSetup(const TStmxSnpmForm& f, const std::string& fileName);
void WriteTestSetupText(const TStmxSnpmForm& f, const std::string& fileName);

// Resets the navigation, clears the four lists and sets every stored control
// from the file. A file that does not open or ends before item 67, or a count
// or index line that is no whole number, throws StmxError("Can't read " +
// name); what was loaded before stays, and the wizard stands on page 1. A
// folder line naming no folder is ignored; an index out of range selects the
// first filter; a negative count adds nothing.
void LoadTestSetup(TStmxSnpmForm& f, const std::string& fileName);

// The blank set-up beside the program.
std::string BlankSetupFile();
