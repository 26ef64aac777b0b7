#pragma once
// File-name helpers on "/"-separated paths. Extension checks ignore case.
#include <initializer_list>
#include <string>
#include <vector>

// The extension of the file-name part, with its dot ("" when none):
// "/d/v1.2/subject" has none.
std::string ExtractFileExt(const std::string& fileName);
// The file-name part after the last "/".
std::string ExtractFileName(const std::string& fileName);
// The folder part up to and including the last "/" ("" when none).
std::string ExtractFilePath(const std::string& fileName);
// Replaces the extension of the file-name part by ext (which carries its own
// dot or suffix, such as ".stmx" or "-flt.txt"); appends it when the name has
// no extension: "/d/v1.2/subject" + ".stmx" -> "/d/v1.2/subject.stmx".
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
// True when the extension of fileName equals ext (with its dot), ignoring case.
bool HasExt(const std::string& fileName, const std::string& ext);
// Case-insensitive equality of two ASCII strings.
bool SameText(const std::string& a, const std::string& b);
std::string IncludeTrailingSlash(const std::string& folder);
// True when both names lead to the same existing file, or to the same
// absolute path when neither exists yet.
bool SameFilePath(const std::string& a, const std::string& b);
// Throws StmxError("Output would replace the input " + input) when output
// names one of the inputs.
void RefuseOutputOverInputs(const std::string& output, std::initializer_list<std::string> inputs);
void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs);
// The first free name among base with ext, base-1 with ext, base-2 ... where
// base is fileName without its extension ("subj.sxyz", ".spinv" gives
// "subj.spinv", else "subj-1.spinv", ...).
std::string FirstFreeNumberedName(const std::string& fileName, const std::string& ext);
