// An exclusive lock on a folder between runs of this program, so two runs that save the
// settings at once cannot lose each other's changes.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// Held until destroyed: the system's lock object, let go the way its system wants (a
// Windows mutex is released before its handle closes, so the next run is not told that
// its owner died).
class FolderLock {
 public:
  FolderLock(Fd held) : held_(std::move(held)) {}  // NOLINT: returned as the handle it holds
  FolderLock(FolderLock&&) = default;
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  Fd held_;
};

// Waits at most `wait` for another run to let go; then "flock DIR: still held by another
// run after N ms".
Result<FolderLock> lockFolder(const std::string& dir, std::chrono::milliseconds wait);

}  // namespace dth
