// The Linux side of the file-system calls: folders listed straight into a buffer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "base/posix_sys.h"

namespace dth::sys {

// O_PATH: a folder that may be searched but not read opens too, and nothing is read.
int openFolderForAt(int dirFd, const char* path, bool noFollow) {
  return ::openat(dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
}

std::int64_t changeTimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

namespace {

// The head of the kernel's record, spelt out here: glibc and musl declare getdents64 and
// its struct differently (musl only under _LARGEFILE64_SOURCE); the system call is the same.
// The name follows the type byte.
struct KernelDirent64 {
  std::uint64_t inode;
  std::int64_t nextOffset;
  unsigned short recordLength;
  unsigned char type;
};
constexpr std::size_t kNameOffset = offsetof(KernelDirent64, type) + 1;

}  // namespace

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
    auto n = static_cast<ssize_t>(::syscall(SYS_getdents64, dirFd, buf, sizeof buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t off = 0; off < n;) {
      const char* record = buf + off;
      const auto* d = reinterpret_cast<const KernelDirent64*>(record);
      off += d->recordLength;
      if (visitor.visit(visitor.context, dirFd, record + kNameOffset, d->type)) {
        matched = true;
        return 0;
      }
    }
  }
}

int openPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

}  // namespace dth::sys
