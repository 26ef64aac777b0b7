#pragma once
// File systems of a test's own, for outputs that cannot be written: a tmpfs
// of a few pages (a full disk) and a read-only view of a folder (mode bits do
// not stop root). Mounting needs root, as the tests have in CI; when the
// system refuses it, Ready() is false and Why() says why, for the test to
// skip with that reason.
#include <cstdint>
#include <string>

#include "TestFiles.h"

class TSmallTmpfs {
public:
    explicit TSmallTmpfs(int64_t bytes);
    ~TSmallTmpfs();
    TSmallTmpfs(const TSmallTmpfs&) = delete;
    TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

    bool Ready() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The mount point, ending in "/".
    std::string Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The bytes still free.
    int64_t FreeBytes() const;
    // Fills it with the file "filler" until no more than `bytes` stay free.
    void LeaveFree(int64_t bytes);

private:
    TTempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

class TReadOnlyView {
public:
    // The folder as seen through a read-only bind mount.
    explicit TReadOnlyView(const std::string& folder);
    ~TReadOnlyView();
    TReadOnlyView(const TReadOnlyView&) = delete;
    TReadOnlyView& operator=(const TReadOnlyView&) = delete;

    bool Ready() const { return readOnly_; }
    const std::string& Why() const { return why_; }
    std::string Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TTempDir dir_;
    bool mounted_ = false, readOnly_ = false;
    std::string why_;
};
