#pragma once
// Installation folders, file checks and program launches.
//
// An installation: a root folder holding "131-SysFiles/" and the parent
// folder; the parent folder holding the program folders, the help viewer
// folder "333-sTmxHelpProg/" and the electrode-coordinate program folder
// "303-ElecCoordToolFromTemplate/". Each folder name ends in "/".
#include <string>

#include "SafeOutput.h"  // WithReason

extern std::string ExeDir;     // the running program's folder
extern std::string ParentDir;  // its parent
extern std::string RootDir;    // the parent's parent
extern std::string SysDir;     // RootDir + "131-SysFiles/"

// Sets the folders from the running program's path; afterwards the current
// folder is ExeDir. Throws StmxFatalError when a folder cannot be entered.
void SetInstallDirs();
// The same from a given program path (tests, and programs started by path).
void SetInstallDirsFrom(const std::string& programPath);

// Starts FileName (relative names are taken in Dir) with Params as its one
// argument (none when empty) and Dir as its working folder, without a shell,
// detached from this program. True when the program was started.
bool RunShell(const std::string& FileName, const std::string& Params, const std::string& Dir);
// Starts the help viewer "StmxHelp1" from ParentDir + "333-sTmxHelpProg/"
// with the topic (a relative page name such as "0011/0011.htm"). Callers
// show "Can't help" on false.
bool ShowHelpTopic(const std::string& Topic);

// The name is not empty and names an existing file (not a folder).
bool FileExistsNonEmpty(const std::string& FileName);
// A file of that name can be written: a new one can be created (it is
// created and removed again), an existing one is not write-protected (see
// ReplaceRefusal) and its folder takes a new file. An existing file is never
// changed. When it cannot, Reason (when given) receives why, as the system
// words it ("Permission denied", "Read-only file system", "File name too
// long", "Is a directory"), "it is write-protected", or "" when the system
// gave no reason (an empty name).
bool CanCreateFile(const std::string& FileName, std::string* Reason = nullptr);
// The name is not empty, no such file exists, and it can be created.
bool CanCreateNewFile(const std::string& FileName, std::string* Reason = nullptr);
