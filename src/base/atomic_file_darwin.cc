// The macOS side of atomic files: F_FULLFSYNC and renameatx_np.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "base/posix_sys.h"

namespace dth::sys {

// A plain fsync on macOS does not reach the storage device. SMB, FUSE and some external
// disks refuse the full flush; the plain one is then the most they offer.
int flushToDevice(int fd) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
  if (errno != ENOTSUP && errno != ENOTTY && errno != EINVAL) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

int renameExclusive(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameatx_np(fromDir, from, toDir, to, RENAME_EXCL) == 0) return 0;
  return errno == ENOTSUP || errno == EINVAL ? ENOTSUP : errno;
}

// No copy inside the kernel that keeps the file offsets: read and write.
int kernelCopy(int, int, std::int64_t, std::int64_t&) { return ENOTSUP; }

}  // namespace dth::sys
