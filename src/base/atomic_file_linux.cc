// The Linux side of atomic files: fsync, renameat2 and copy_file_range.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/posix_sys.h"

namespace dth::sys {

int flushToDevice(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int renameExclusive(int fromDir, const char* from, int toDir, const char* to) {
  // Through syscall: glibc before 2.28 has no wrapper.
  if (::syscall(SYS_renameat2, fromDir, from, toDir, to, 1u /* RENAME_NOREPLACE */) == 0) return 0;
  return errno == EINVAL || errno == ENOSYS ? ENOTSUP : errno;
}

int kernelCopy(int from, int to, std::int64_t max, std::int64_t& copied) {
  const std::int64_t start = copied;
  while (copied < max) {
    ssize_t n = ::copy_file_range(
        from, nullptr, to, nullptr,
        static_cast<std::size_t>(std::min<std::int64_t>(max - copied, 1 << 30)), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Where the file systems refuse, read and write instead.
      if (copied == start && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                              errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
        return ENOTSUP;
      }
      return errno;
    }
    if (n == 0) return 0;
    copied += n;
  }
  return 0;
}

}  // namespace dth::sys
