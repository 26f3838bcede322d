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
// through a link, and must be a regular file of this user's own with no second name, so
// that no one else can open it to hold the lock ("lock PATH: not a file of this user's
// own"); a root run in a folder another user owns makes it, and takes it, as that user's.
// Opened read-write, as NFS needs for an exclusive lock. Where `folder`
// is this user's and no one else may write it, anything else at the name (a link, a FIFO,
// an empty folder, another user's file) is removed once and the file made anew. Waits at
// most `wait` in all for another run to let go; then "flock PATH: still held by another
// run after N ms". Where the file system has no locks, the lock holds none. On Windows a
// named mutex stands for the file, and nothing is made or removed.
Result<FileLock> lockFile(const Folder& folder, const std::string& name,
                          std::chrono::milliseconds wait);

}  // namespace dth
