/*
 * Mounts a size-limited tmpfs, or a read-only bind of a folder, onto a fresh temporary directory.
 * A refusal's errno text goes to why_. The destructor detaches a mount lazily before the directory
 * member itself is destroyed.
 */
#include "SmallMounts.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace {
// Called right after the failing call, before anything else can change errno.
std::string Refusal(const char* what) { return std::string(what) + " refused: " + std::strerror(errno); }
}  // namespace

TSmallTmpfs::TSmallTmpfs(int64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = Refusal("mounting a tmpfs");
}

TSmallTmpfs::~TSmallTmpfs() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
}

int64_t TSmallTmpfs::FreeBytes() const {
    struct statvfs s;
    if (::statvfs(dir_.Path().c_str(), &s) != 0) return -1;
    // Free blocks for unprivileged users times fragment size: 3 blocks of 4096 give 12288.
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

void TSmallTmpfs::LeaveFree(int64_t bytes) {
    std::ofstream filler(File("filler"), std::ios::binary | std::ios::app);
    const std::vector<char> page(4096, 'x');
    while (FreeBytes() > bytes) {
        filler.write(page.data(), static_cast<std::streamsize>(page.size()));
        filler.flush();
        // A failed write (the tmpfs full) ends the loop. Writes come in whole pages, so up to 4095
        // bytes fewer than asked may stay free.
        if (!filler) break;
    }
}

TReadOnlyView::TReadOnlyView(const std::string& folder) {
    const char* at = dir_.Path().c_str();
    if (::mount(folder.c_str(), at, nullptr, MS_BIND, nullptr) != 0) {
        why_ = Refusal("a bind mount");
        return;
    }
    mounted_ = true;
    // A bind mount ignores MS_RDONLY when it is made; read-only takes effect only through this
    // remount.
    if (::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
        readOnly_ = true;
    else
        why_ = Refusal("a read-only remount");
}

TReadOnlyView::~TReadOnlyView() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
}
