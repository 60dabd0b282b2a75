#pragma once
// Asking the desktop's file manager to show an item, over the session bus
// (org.freedesktop.FileManager1.ShowItems).

#include <expected>
#include <string>

namespace velmarox::linux_platform {

std::expected<void, std::string> show_in_file_manager(const std::string& absolute_path);

}  // namespace velmarox::linux_platform
