#pragma once
// A folder that takes no new entry while the files in it stay writable, for the saves that must
// then write a file in place.

#include <filesystem>

namespace velmarox::testing {

// Locks `folder` for the scope: mode 0555 binds a normal user, root only the immutable flag,
// which not every file system offers (locked() then says false).
class LockedFolder {
  public:
    explicit LockedFolder(const std::filesystem::path& folder);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return locked_; }

  private:
    std::filesystem::path folder_;
    bool locked_ = false;
};

}  // namespace velmarox::testing
