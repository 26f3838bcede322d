// An exclusive lock between runs of this program, so two runs that save the settings at
// once cannot lose each other's changes.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// Locks the file `name` in `folder`, held until the returned handle closes. The file is
// created readable and writable by this user only where it is missing, is never reached
// through a link, and must be a regular file of this user's own, so that no one else can
// open it to hold the lock ("lock PATH: not a file of this user's own"). Waits at most
// `wait` for another run to let go; then "flock PATH: still held by another run after N
// ms". Where the file system has no locks, the handle holds none.
Result<Fd> lockFile(const Folder& folder, const std::string& name, std::chrono::milliseconds wait);

}  // namespace dth
