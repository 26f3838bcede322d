#include "base/atomic_file.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "base/path.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

TempFile::~TempFile() {
  if (committed_) return;
  fd_.reset();
  ::DeleteFileW(widen(path_).c_str());
}

Status TempFile::finish() {
  if (!::FlushFileBuffers(fd_.get())) return failure(winError("sync", path_, ::GetLastError()));
  if (int e = fd_.close(); e != 0) return failure(winError("close", path_, ::GetLastError()));
  return {};
}

Result<TempFile> tempFile(const std::string& folder, std::uint32_t) {
  unsigned char bytes[8];
  NTSTATUS rc = ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (rc < 0) return failure(concat("BCryptGenRandom: status ", static_cast<long long>(rc)));
  std::string name = ".dovrik-helper-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
  }
  name += ".tmp";
  std::string path = joinPath(folder, name);
  // CREATE_NEW is the exclusive creation. The permissions are the folder's, inherited as
  // on every Windows file; the settings folder in %APPDATA% is the user's own.
  HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(winError("open", path, ::GetLastError()));
  return TempFile(Fd(h), std::move(path));
}

namespace {

Status writeAll(HANDLE h, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(h, data, want, &n, nullptr)) return failure(winError("write", name, ::GetLastError()));
    data += n;
    size -= n;
  }
  return {};
}

// Copies at most `max` bytes; returns the count copied.
Result<std::int64_t> copyBytes(HANDLE from, std::string_view fromName, const TempFile& to, std::int64_t max) {
  static constexpr std::size_t kBuf = 128 * 1024;
  auto buf = std::make_unique<char[]>(kBuf);
  std::int64_t copied = 0;
  const std::string source(fromName);
  while (copied < max) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(max - copied, kBuf));
    TRY_ASSIGN(std::size_t n, readFully(from, buf.get(), want, source));
    if (n == 0) break;
    TRY(writeAll(to.fd(), buf.get(), n, to.path()));
    copied += static_cast<std::int64_t>(n);
  }
  return copied;
}

Status moveFile(const std::string& from, const std::string& to, DWORD flags) {
  // Write-through: the call returns once the new name is on the storage device.
  if (!::MoveFileExW(widen(from).c_str(), widen(to).c_str(), flags | MOVEFILE_WRITE_THROUGH))
    return failure(winError("rename", concat(from, " ", to), ::GetLastError()));
  return {};
}

}  // namespace

Status renameReplace(const std::string& from, const std::string& to) {
  return moveFile(from, to, MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name itself
// (ERROR_ALREADY_EXISTS, which reads as EEXIST).
Status renameNoReplace(const std::string& from, const std::string& to) { return moveFile(from, to, 0); }

Status writeFileAtomic(const std::string& target, std::string_view data, std::uint32_t mode) {
  TRY_ASSIGN(TempFile tmp, tempFile(parentPath(target), mode));
  TRY(writeAll(tmp.fd(), data.data(), data.size(), tmp.path()));
  TRY(tmp.finish());
  TRY(renameReplace(tmp.path(), target));
  tmp.commit();
  return {};
}

Result<std::string> copyAtomic(const std::string& folder, NativeHandle source, std::string_view sourceName,
                               std::int64_t limit, const Placer& place) {
  TRY_ASSIGN(TempFile tmp, tempFile(folder, 0644));
  TRY_ASSIGN(std::int64_t copied, copyBytes(source, sourceName, tmp, limit + 1));
  if (copied > limit) {
    return failure(Error::wrap(errNotPackage, concat(": the file grew past the ", limit, " byte limit while copying")));
  }
  TRY(tmp.finish());
  TRY_ASSIGN(std::string placed, place(tmp.path()));
  tmp.commit();
  return placed;
}

}  // namespace dth
