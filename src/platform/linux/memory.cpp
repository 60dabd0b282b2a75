#include "platform/memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace velmarox {

void prefer_large_pages(void* data, std::size_t size) {
    // Transparent huge pages on x86-64 and on arm64 with 4 KiB pages.
    constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t end = (start + size) & ~(large_page - 1);
    // Only advice: where the system has no such pages the memory is simply filled page by page.
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace velmarox
