#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/quote.h"
#include "base/strings.h"

namespace dth {

// An exclusive advisory lock on the folder, held until the descriptor closes. Polled, so
// that the wait has a bound and a signal cannot leave it hanging.
// Closing the descriptor lets the lock go.
FolderLock::~FolderLock() = default;

Result<FolderLock> lockFolder(const std::string& dir, std::chrono::milliseconds wait) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return failure(sysError("open", dir, errno));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return failure(sysError("flock", dir, errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      return failure(concat("flock ", displayPath(dir), ": still held by another run after ",
                            wait.count(), " ms"));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace dth
