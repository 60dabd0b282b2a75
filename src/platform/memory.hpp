#pragma once
// Advice to the operating system about memory the program is about to fill.

#include <cstddef>

namespace velmarox {

// Asks that [data, data + size), as far as whole large pages fit in it, be backed by large pages
// when first touched, where the system offers them: filling a buffer of hundreds of megabytes
// then takes hundreds of page faults instead of tens of thousands. Memory outside the range is
// left as it is, and so is a range too small to hold a large page.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace velmarox
