#include "base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <memory>
#include <optional>

#include "base/path.h"
#include "base/posix_sys.h"
#include "base/quote.h"
#include "base/strings.h"

namespace dth {

TempFile::~TempFile() {
  if (committed_) return;
  fd_.reset();
  ::unlink(path_.c_str());
}

Status TempFile::finish() {
  if (int e = sys::flushToDevice(fd_.get()); e != 0) return failure(sysError("sync", path_, e));
  if (int e = fd_.close(); e != 0) return failure(sysError("close", path_, e));
  return {};
}

Result<TempFile> tempFile(const std::string& folder, std::uint32_t mode) {
  unsigned char bytes[8];
  if (::getentropy(bytes, sizeof bytes) != 0) return failure(sysError("getentropy", errno));
  std::string name = ".dovrik-helper-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
  }
  name += ".tmp";
  std::string path = joinPath(folder, name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return failure(sysError("open", path, errno));
  return TempFile(Fd(fd), std::move(path));
}

namespace {

Status writeAll(int fd, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("write", name, errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Copies at most `max` bytes; returns the count copied.
Result<std::int64_t> copyBytes(int from, std::string_view fromName, const TempFile& to,
                               std::int64_t max) {
  std::int64_t copied = 0;
  // In the kernel first, where it can; else read and write.
  if (int e = sys::kernelCopy(from, to.fd(), max, copied); e != ENOTSUP) {
    if (e == 0) return copied;
    // A full disk or a file-size limit is the destination's failure.
    if (e == ENOSPC || e == EFBIG || e == EDQUOT) return failure(sysError("write", to.path(), e));
    return failure(sysError("copy_file_range", std::string(fromName), e));
  }
  static constexpr std::size_t kBuf = 128 * 1024;
  auto buf = std::make_unique<char[]>(kBuf);
  while (copied < max) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(max - copied, kBuf));
    ssize_t n = ::read(from, buf.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(sysError("read", std::string(fromName), errno));
    }
    if (n == 0) break;
    TRY(writeAll(to.fd(), buf.get(), static_cast<std::size_t>(n), to.path()));
    copied += n;
  }
  return copied;
}

}  // namespace

Status renameReplace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return failure(sysError("rename", concat(from, " ", to), errno));
  return {};
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  int e = sys::renameExclusive(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
  if (e == ENOTSUP) {
    // The file system cannot refuse to replace: a hard link can.
    e = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (e == 0 && ::unlink(from.c_str()) != 0) {
      // Two names for one file is not a rename: take the new name back.
      int unlinkErr = errno;
      ::unlink(to.c_str());
      return failure(sysError("unlink", from, unlinkErr));
    }
  }
  if (e != 0) return failure(sysError("rename", concat(from, " ", to), e));
  return {};
}

Status writeFileAtomic(const std::string& target, std::string_view data, std::uint32_t mode) {
  TRY_ASSIGN(TempFile tmp, tempFile(parentPath(target), mode));
  TRY(writeAll(tmp.fd(), data.data(), data.size(), tmp.path()));
  TRY(tmp.finish());
  TRY(renameReplace(tmp.path(), target));
  tmp.commit();
  return {};
}

Result<std::string> copyAtomic(const std::string& folder, NativeHandle source,
                               std::string_view sourceName, std::int64_t limit, const Placer& place) {
  // A regular file must yield exactly what its size promised and must not change
  // meanwhile; a pipe promises nothing.
  std::optional<FileInfo> before;
  off_t start = 0;
  if (auto st = fileInfo(source, std::string(sourceName)); st && st->type == EntryType::Regular) {
    before = *st;
    start = ::lseek(source, 0, SEEK_CUR);
    if (start < 0) start = 0;
  }
  TRY_ASSIGN(TempFile tmp, tempFile(folder, 0644));
  TRY_ASSIGN(std::int64_t copied, copyBytes(source, sourceName, tmp, limit + 1));
  if (copied > limit) {
    return failure(Error::wrap(errNotPackage,
                            concat(": the file grew past the ", limit, " byte limit while copying")));
  }
  if (before) {
    auto after = fileInfo(source, std::string(sourceName));
    if (!after || copied != before->size - start || after->size != before->size ||
        after->changeNs != before->changeNs) {
      return failure(concat("copy ", displayPath(sourceName),
                            ": the file changed while it was being copied"));
    }
  }
  TRY(tmp.finish());
  TRY_ASSIGN(std::string placed, place(tmp.path()));
  tmp.commit();
  return placed;
}

}  // namespace dth
