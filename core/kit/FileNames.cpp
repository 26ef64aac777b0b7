#include "FileNames.h"

#include "StmxErrors.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>

namespace {
size_t ExtStart(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return std::string::npos;
    return dot;
}
}  // namespace

std::string ExtractFileExt(const std::string& fileName) {
    size_t dot = ExtStart(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFileName(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    size_t dot = ExtStart(fileName);
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ext;
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool HasExt(const std::string& fileName, const std::string& ext) {
    return SameText(ExtractFileExt(fileName), ext);
}

std::string IncludeTrailingSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

void RefuseOutputOverInputs(const std::string& output, std::initializer_list<std::string> inputs) {
    for (const std::string& in : inputs)
        if (SameFilePath(in, output)) throw StmxError("Output would replace the input " + in);
}

void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs)
        if (SameFilePath(in, output)) throw StmxError("Output would replace the input " + in);
}

bool SameFilePath(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    auto pa = std::filesystem::weakly_canonical(a, ec1);
    auto pb = std::filesystem::weakly_canonical(b, ec2);
    if (ec1 || ec2) return a == b;
    return pa == pb;
}

std::string FirstFreeNumberedName(const std::string& fileName, const std::string& ext) {
    std::string name = ChangeFileExt(fileName, ext);
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(name, ec); ++n)
        name = ChangeFileExt(fileName, "-" + std::to_string(n) + ext);
    return name;
}
