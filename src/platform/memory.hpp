#pragma once
// Advice to the operating system about memory the program is about to fill.

#include <cstddef>

namespace velmarox {

// Asks that the large pages lying wholly inside [data, data + size) be backed by large pages when
// first touched, where the system offers them: filling a buffer of hundreds of megabytes then
// takes hundreds of page faults instead of tens of thousands. Memory outside the range, and a
// range smaller than a large page, are left as they are.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace velmarox
