// The Linux side of the file-system calls: folders listed straight into a buffer.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/posix_sys.h"

namespace dth::sys {

// O_PATH: a folder that may be searched but not read opens too, and nothing is read.
int openFolderForAt(int dirFd, const char* path, bool noFollow) {
  return ::openat(dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
}

std::int64_t changeTimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

int readEntries(int dirFd, EntryVisitor visitor, bool& matched) {
  matched = false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{dirFd};
  // Straight into a buffer on the stack: a scan lists thousands of folders, and a DIR
  // costs an allocation and two more system calls each time.
  alignas(8) char buf[16384];
  for (;;) {
    ssize_t n = ::getdents64(dirFd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t off = 0; off < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
      off += d->d_reclen;
      if (visitor.visit(visitor.context, dirFd, d->d_name, d->d_type)) {
        matched = true;
        return 0;
      }
    }
  }
}

int openPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

}  // namespace dth::sys
