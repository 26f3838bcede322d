// The macOS side of the file-system calls.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/posix_sys.h"

namespace dth::sys {

// O_NONBLOCK: a FIFO in place of the folder must not hang the open. The folder must be
// readable: O_SEARCH, which would open one that may only be searched, came with macOS 13.
int openFolderForAt(int dirFd, const char* path, bool noFollow) {
  return ::openat(dirFd, path,
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
}

std::int64_t changeTimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
}

int readEntries(int dirFd, EntryVisitor visitor, bool& matched) {
  matched = false;
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    int e = errno;
    ::close(dirFd);
    return e;
  }
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      int err = errno;
      ::closedir(d);
      return err;
    }
    if (visitor.visit(visitor.context, ::dirfd(d), e->d_name, e->d_type)) {
      ::closedir(d);
      matched = true;
      return 0;
    }
  }
}

// macOS has no pipe2. The program starts children from one thread at a time (app mode's
// worker runs one item after the other), so no child can inherit the ends between the two
// calls.
int openPipe(int ends[2]) {
  if (::pipe(ends) != 0) return errno;
  for (int k = 0; k < 2; ++k) {
    if (::fcntl(ends[k], F_SETFD, FD_CLOEXEC) != 0) {
      int e = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return e;
    }
  }
  return 0;
}

}  // namespace dth::sys
