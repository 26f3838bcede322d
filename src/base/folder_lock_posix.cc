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

namespace {

using Clock = std::chrono::steady_clock;

// Polled, so that the wait has a bound and a signal still ends the program meanwhile.
// 0, EWOULDBLOCK once `deadline` has passed, or the error of the lock.
int lockBefore(int fd, Clock::time_point deadline) {
  std::chrono::milliseconds pause{1};
  for (;;) {
    const int e = sys::lockNow(fd);
    if (e != EWOULDBLOCK || Clock::now() >= deadline) return e;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

Result<Fd> openLock(const Folder& folder, const std::string& name, const std::string& path) {
  // O_NONBLOCK: a FIFO at the name must not hang the open. Read-write: on NFS, flock is
  // carried as a POSIX lock, and an exclusive one needs a descriptor open for writing.
  Fd fd(::openat(folder.handle(), name.c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) return failure(sysError("open", path, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failure(sysError("fstat", path, errno));
  // A second name would make the changes below reach a file elsewhere.
  if (S_ISREG(st.st_mode) && st.st_nlink > 1)
    return failure(concat("lock ", displayPath(path), ": not a file of this user's own"));
  // A root run in another user's settings folder makes and takes the lock as that user's.
  uid_t owner = ::geteuid();
  gid_t group;
  if (sys::folderOwnerFor(folder.handle(), owner, group) && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid()) {
    if (int e = sys::giveToFolderOwner(folder.handle(), fd.get()); e != 0)
      return failure(sysError("chown", path, e));
    if (::fstat(fd.get(), &st) != 0) return failure(sysError("fstat", path, errno));
  }
  if (!S_ISREG(st.st_mode) || (st.st_uid != owner && st.st_uid != ::geteuid()))
    return failure(concat("lock ", displayPath(path), ": not a file of this user's own"));
  // One this user widened would let others open it again.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
    return failure(sysError("chmod", path, errno));
  return fd;
}

// Whatever no run can lock at the name (a link, a FIFO, a folder, a file a run under sudo
// left) would keep every later run out for good. In a folder that no one else may
// change, only this user or root made it, so it goes: never followed, a folder only when
// empty. Those that clear take turns by a lock on the folder, so that none removes the
// lock file another has just made in its place. True when the name may be tried again.
bool clearForeignEntry(const Folder& folder, const std::string& name, Clock::time_point deadline) {
  struct stat st;
  if (::fstat(folder.handle(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return false;
  Fd self(::openat(folder.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!self.valid() || lockBefore(self.get(), deadline) != 0) return false;
  if (::fstatat(folder.handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
    return true;  // another run's, made meanwhile
  return ::unlinkat(folder.handle(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

}  // namespace

Result<FileLock> lockFile(const Folder& folder, const std::string& name,
                          std::chrono::milliseconds wait) {
  const std::string path = joinPath(folder.path(), name);
  const auto deadline = Clock::now() + wait;
  Result<Fd> fd = openLock(folder, name, path);
  if (!fd && clearForeignEntry(folder, name, deadline)) fd = openLock(folder, name, path);
  if (!fd) return failure(fd.error());
  const int e = lockBefore(fd->get(), deadline);
  if (e == 0) return FileLock(std::move(*fd));
  if (e != EWOULDBLOCK) return failure(sysError("flock", path, e));
  return failure(concat("flock ", displayPath(path), ": still held by another run after ",
                        wait.count(), " ms"));
}

}  // namespace dth
