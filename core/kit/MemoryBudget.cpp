#include "MemoryBudget.h"

#include <unistd.h>

#include <cmath>

#include "StmxErrors.h"

int64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return INT64_MAX;
    return static_cast<int64_t>(pages) * pageSize;
}

std::string MegabytesText(long double bytes) {
    const long double mb = std::ceil(bytes / (1024.0L * 1024.0L));
    std::string digits = mb < 1e18L ? std::to_string(static_cast<long long>(mb)) : std::string("1000000000000000000");
    std::string out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[static_cast<size_t>(i)]);
    }
    return out + " MB";
}

void CheckFitsInMemory(long double bytes, const std::string& what) {
    if (bytes > static_cast<long double>(PhysicalMemoryBytes()))
        throw StmxError(what + " need " + MegabytesText(bytes) + ", more than the memory of this computer");
}
