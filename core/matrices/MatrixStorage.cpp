#include "MatrixStorage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
// Blocks from this size on are aligned to a huge page and marked for huge
// pages: a 76 MB matrix then takes some 40 page faults instead of 19,000.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(4) << 20;
}  // namespace

void* AllocMatrixBlock(size_t Bytes) {
    if (Bytes == 0) Bytes = 1;
    const size_t align = Bytes >= kHugeFrom ? kHugePage : 64;
    void* p = nullptr;
    if (::posix_memalign(&p, align, Bytes) != 0 || !p) throw std::bad_alloc();
    if (align == kHugePage) ::madvise(p, Bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    return p;
}

void FreeMatrixBlock(void* Block, size_t Bytes) noexcept {
    (void)Bytes;
    std::free(Block);
}
