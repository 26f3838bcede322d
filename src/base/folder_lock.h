// An exclusive lock on a folder between runs of this program, so two runs that save the
// settings at once cannot lose each other's changes.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

// Held until the returned handle closes. Waits at most `wait` for another run to let go;
// then "flock DIR: still held by another run after N ms".
Result<Fd> lockFolder(const std::string& dir, std::chrono::milliseconds wait);

}  // namespace dth
