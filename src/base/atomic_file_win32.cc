#include "base/atomic_file.h"

// The headers below build on it.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "base/path.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

namespace {

Status writeAll(HANDLE h, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(h, data, want, &n, nullptr))
      return failure(winError("write", name, ::GetLastError()));
    data += n;
    size -= n;
  }
  return {};
}

Status moveFile(const Folder& folder, const std::string& from, const std::string& to, DWORD flags) {
  const std::string fromPath = joinPath(folder.path(), from), toPath = joinPath(folder.path(), to);
  // Write-through: the call returns once the new name is on the storage device.
  if (!::MoveFileExW(systemPath(fromPath).c_str(), systemPath(toPath).c_str(),
                     flags | MOVEFILE_WRITE_THROUGH))
    return failure(winError("rename", concat(fromPath, " ", toPath), ::GetLastError()));
  return {};
}

}  // namespace

TempFile::~TempFile() {
  if (committed_) return;
  fd_.reset();
  ::DeleteFileW(systemPath(path()).c_str());
}

Status TempFile::write(std::string_view data) {
  return writeAll(fd_.get(), data.data(), data.size(), path());
}

Result<std::int64_t> TempFile::copyFrom(NativeHandle from, std::string_view fromName,
                                        std::int64_t max) {
  static constexpr std::size_t kBuf = 128 * 1024;
  auto buf = std::make_unique<char[]>(kBuf);
  std::int64_t copied = 0;
  const std::string source(fromName), target = path();
  while (copied < max) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(max - copied, kBuf));
    TRY_ASSIGN(std::size_t n, readFully(from, buf.get(), want, source));
    if (n == 0) break;
    TRY(writeAll(fd_.get(), buf.get(), n, target));
    copied += static_cast<std::int64_t>(n);
  }
  return copied;
}

// The rename needs the file closed: it was opened without delete sharing.
Status TempFile::finish() {
  if (!::FlushFileBuffers(fd_.get())) return failure(winError("sync", path(), ::GetLastError()));
  if (int e = fd_.close(); e != 0) return failure(winError("close", path(), ::GetLastError()));
  return {};
}

void TempFile::commit() {
  committed_ = true;
  fd_.reset();
}

Result<TempFile> tempFile(const Folder& folder, std::uint32_t) {
  unsigned char bytes[8];
  NTSTATUS rc = ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (rc < 0) return failure(concat("BCryptGenRandom: status ", static_cast<long long>(rc)));
  std::string name = tempName(bytes);
  std::string path = joinPath(folder.path(), name);
  // CREATE_NEW is the exclusive creation. Without FILE_SHARE_DELETE no other run can
  // remove the file while it is written (see sweepTempFiles). The permissions are the
  // folder's, inherited as on every Windows file; the settings folder in %APPDATA% is the
  // user's own.
  HANDLE h = ::CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(winError("open", path, ::GetLastError()));
  return TempFile(folder, Fd(h), std::move(name));
}

// A file open without delete sharing cannot be deleted by another process: a sharing
// violation means a live writer. Files written in the last minute are left too, for a
// writer between closing its file and renaming it.
int sweepTempFiles(const Folder& folder) {
  const std::string pattern = joinPath(folder.path(), concat(kTempPrefix, "*", kTempSuffix));
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(systemPath(pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FILETIME nowFt;
  ::GetSystemTimeAsFileTime(&nowFt);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  constexpr std::uint64_t kMinute = 60ull * 10'000'000;  // in 100 ns
  int removed = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // A link is never followed to delete; a cloud placeholder is an ordinary file.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
      continue;
    if (ticks(nowFt) < ticks(found.ftLastWriteTime) + kMinute) continue;
    std::string name = narrow(found.cFileName);
    if (!isTempName(name)) continue;
    if (::DeleteFileW(systemPath(joinPath(folder.path(), name)).c_str())) ++removed;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return removed;
}

Status renameReplace(const Folder& folder, const std::string& from, const std::string& to) {
  return moveFile(folder, from, to, MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name itself
// (ERROR_ALREADY_EXISTS, which reads as EEXIST).
Status renameNoReplace(const Folder& folder, const std::string& from, const std::string& to) {
  return moveFile(folder, from, to, 0);
}

}  // namespace dth
