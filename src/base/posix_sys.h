// The calls in which Linux and macOS differ, for the *_posix.cc files; each system's
// twin (*_linux.cc, *_darwin.cc) defines them. Results are 0 or an errno value.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace dth::sys {

// Receives one raw folder entry; returns true to stop the listing.
struct EntryVisitor {
  bool (*visit)(void* context, int dirFd, const char* name, unsigned char storedType);
  void* context;
};

// Hands the entries of the open folder `dirFd` (which it takes over and closes) to
// `visitor` in the file system's order until it returns true; sets `matched` then.
int readEntries(int dirFd, EntryVisitor visitor, bool& matched);

// Opens the folder `path` (relative to `dirFd`, or AT_FDCWD) for the *at calls only (no
// listing needed), also where it may be searched and written but not read; without
// following a final link when `noFollow`. Returns the descriptor, or -1 with errno set.
int openFolderForAt(int dirFd, const char* path, bool noFollow);

// The status change time in nanoseconds since the epoch.
std::int64_t changeTimeNs(const struct stat& st);

// A pipe whose two ends are close-on-exec.
int openPipe(int ends[2]);

// Flushes the file's data to the storage device.
int flushToDevice(int fd);

// Shared by the POSIX files, defined in fs_posix.cc: an exclusive flock taken now or not
// at all (EWOULDBLOCK). Where the file system has no locks (ENOTSUP, EOPNOTSUPP: NFS
// without a lock service, some FUSE file systems) it succeeds holding none.
int lockNow(int fd);

// For a run as root in a folder that another user owns (a `sudo` run with the user's
// HOME, a server's game folder): the owner and group that what it creates there takes,
// the folder's, so that nothing is left that the user cannot change. False for any other
// run or folder.
bool folderOwnerFor(int dirFd, uid_t& uid, gid_t& gid);
// Gives the open file or folder `fd`, new in `dirFd`, the owner folderOwnerFor names: by
// its descriptor, so that nothing swapped in under its name is changed. 0 also when there
// is nothing to give, or the file system keeps no such owners (EPERM, EINVAL: root
// squashed on NFS, FAT, an unmapped user).
int giveToFolderOwner(int dirFd, int fd);

// Renames `from` (relative to `fromDir`) to `to` (relative to `toDir`) unless `to` exists
// (EEXIST). ENOTSUP when the file system cannot refuse to replace.
int renameExclusive(int fromDir, const char* from, int toDir, const char* to);

// The calls a rename that never replaces tries in turn, where file systems differ (SMB,
// FAT and exFAT on macOS refuse both); tests put refusals in their place.
struct NoReplaceCalls {
  int (*renameExclusive)(int fromDir, const char* from, int toDir, const char* to);
  int (*link)(int dir, const char* from, const char* to);  // a hard link: 0 or errno
};
NoReplaceCalls& noReplaceCalls();

// Copies up to `max` bytes from `from`'s position to `to` inside the kernel, adding the
// count to `copied`. ENOTSUP when nothing was copied and the kernel cannot copy between
// these files (the caller reads and writes instead); ENOSPC, EFBIG, EDQUOT are the
// destination's; any other error is the source's.
int kernelCopy(int from, int to, std::int64_t max, std::int64_t& copied);

}  // namespace dth::sys
