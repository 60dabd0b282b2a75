#pragma once
// Whether a screen reader is running, as the accessibility bus tells it.

namespace velmarox {

// False when there is no session bus, no accessibility bus, or no answer in time.
bool screen_reader_enabled();

}  // namespace velmarox
