#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "base/path.h"
#include "base/posix_sys.h"
#include "base/quote.h"
#include "base/strings.h"

namespace dth {

// Closing the descriptor lets the lock go.
FileLock::~FileLock() = default;

// Polled, so that the wait has a bound and a signal still ends the program meanwhile.
Result<FileLock> lockFile(const Folder& folder, const std::string& name, std::chrono::milliseconds wait) {
  const std::string path = joinPath(folder.path(), name);
  // O_NONBLOCK: a FIFO at the name must not hang the open.
  Fd fd(::openat(folder.handle(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) return failure(sysError("open", path, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failure(sysError("fstat", path, errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return failure(concat("lock ", displayPath(path), ": not a file of this user's own"));
  // One this user widened would let others open it again.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return failure(sysError("chmod", path, errno));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    const int e = sys::lockNow(fd.get());
    if (e == 0) return FileLock(std::move(fd));
    if (e != EWOULDBLOCK) return failure(sysError("flock", path, e));
    if (std::chrono::steady_clock::now() >= deadline) {
      return failure(concat("flock ", displayPath(path), ": still held by another run after ", wait.count(), " ms"));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace dth
