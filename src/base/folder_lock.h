// An exclusive lock between runs of this program, so two runs that save the settings at
// once cannot lose each other's changes.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// Held until destroyed, and let go the way its system wants (a Windows mutex is released
// before its handle closes, so the next run is not told that its owner died).
class FileLock {
 public:
  FileLock(Fd held) : held_(std::move(held)) {}  // NOLINT: returned as the handle it holds
  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  Fd held_;
};

// Locks the file `name` in `folder`, held until the returned lock is destroyed. The file is
// created readable and writable by this user only where it is missing, is never reached
// through a link, and must be a regular file of this user's own, so that no one else can
// open it to hold the lock ("lock PATH: not a file of this user's own"). Waits at most
// `wait` for another run to let go; then "flock PATH: still held by another run after N
// ms". Where the file system has no locks, the lock holds none.
Result<FileLock> lockFile(const Folder& folder, const std::string& name, std::chrono::milliseconds wait);

}  // namespace dth
