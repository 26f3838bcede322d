#include "base/fs.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "base/fs_scan.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

void Fd::reset() {
  if (fd_ != kNoHandle) ::CloseHandle(fd_);
  fd_ = kNoHandle;
}

int Fd::close() {
  if (fd_ == kNoHandle) return 0;
  BOOL ok = ::CloseHandle(fd_);
  fd_ = kNoHandle;
  return ok ? 0 : EIO;
}

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only these are links (a junction is a mount point). Every other reparse point holds data
// for a filter, such as a cloud folder's placeholder, and is read through as an ordinary
// file or folder.
bool isLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Whether an open handle's file is a link; false when it has no reparse point.
bool isLink(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag;
  // A tag that cannot be read is taken for a link: refusing is the safe side.
  return !::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
         isLinkTag(tag.ReparseTag);
}

std::int64_t nsSinceEpoch(LARGE_INTEGER t) {
  // Hundreds of nanoseconds since 1601.
  constexpr std::int64_t kEpochDiff = 116444736000000000LL;
  return (t.QuadPart - kEpochDiff) * 100;
}

Result<FileInfo> infoOfHandle(HANDLE h, std::string_view op, std::string_view name) {
  BY_HANDLE_FILE_INFORMATION bh;
  if (!::GetFileInformationByHandle(h, &bh)) {
    // Devices (NUL, CON) have no such record: they are neither files nor folders.
    if (::GetFileType(h) == FILE_TYPE_CHAR || ::GetFileType(h) == FILE_TYPE_PIPE) return FileInfo{};
    return failure(winError(op, name, ::GetLastError()));
  }
  FileInfo i;
  i.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) |
                                     bh.nFileSizeLow);
  i.device = bh.dwVolumeSerialNumber;
  i.file = (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    i.changeNs = nsSinceEpoch(basic.ChangeTime);
  if (isLink(h, bh.dwFileAttributes)) {
    i.type = EntryType::Symlink;
    return i;
  }
  if (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    i.type = EntryType::Directory;
  } else if (::GetFileType(h) == FILE_TYPE_DISK) {
    i.type = EntryType::Regular;
  }
  return i;
}

// A handle for asking the status only: no read or write access, so nothing that another
// program holds open can refuse it.
Result<FileInfo> statOf(const std::string& path, bool follow, std::string_view op) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(winError(op, path, ::GetLastError()));
  Fd owned(h);
  return infoOfHandle(h, op, path);
}

}  // namespace

Result<FileInfo> lstatPath(const std::string& path) { return statOf(path, false, "lstat"); }

Result<FileInfo> statPath(const std::string& path) { return statOf(path, true, "stat"); }

Result<FileInfo> fileInfo(NativeHandle fd, const std::string& name) {
  return infoOfHandle(fd, "fstat", name);
}

std::uint32_t detail::scanFolder(const std::string& path, EntrySink sink, bool& matched,
                                 const char*& op) {
  matched = false;
  op = "open";
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileExW(systemPath(joinPath(path, "*")).c_str(), FindExInfoBasic, &fd,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError();
  op = "readdirent";
  DWORD err = 0;
  for (;;) {
    std::wstring_view n = fd.cFileName;
    if (n != L"." && n != L"..") {
      EntryType type = EntryType::Regular;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(fd.dwReserved0)) {
        type = EntryType::Symlink;
      } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        type = EntryType::Directory;
      }
      if (sink.take(sink.context, std::string_view(narrow(n)), type)) {
        matched = true;
        break;
      }
    }
    if (!::FindNextFileW(find, &fd)) {
      err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) err = 0;
      break;
    }
  }
  ::FindClose(find);
  return err;
}

Error detail::scanError(const char* op, const std::string& path, std::uint32_t code) {
  return winError(op, path, code);
}

Status mkdirAll(const std::string& path, std::uint32_t mode) {
  if (auto st = statPath(path); st) {
    if (st->type == EntryType::Directory) return {};
    return failure(winError("mkdir", path, ERROR_DIRECTORY));
  }
  // The parent first; a root always exists (or fails below with the system's reason).
  std::string parent = parentPath(path);
  if (parent != path && parent != ".") TRY(mkdirAll(parent, mode));
  // Folders take their permissions from the folder above them, as Windows users expect.
  if (!::CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
    DWORD e = ::GetLastError();
    // Someone else may have made it meanwhile.
    if (auto st = lstatPath(path); st && st->type == EntryType::Directory) return {};
    return failure(winError("mkdir", path, e));
  }
  return {};
}

Result<Fd> openRead(const std::string& path, bool noFollow) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(winError("open", path, ::GetLastError()));
  return Fd(h);
}

Result<std::size_t> readFully(NativeHandle fd, void* buf, std::size_t size,
                              const std::string& name) {
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!::ReadFile(fd, static_cast<char*>(buf) + got, want, &n, nullptr)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
      return failure(winError("read", name, e));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

Result<Folder> openFolder(const std::string& path, FinalLink last) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open only so
  if (last == FinalLink::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // No FILE_SHARE_DELETE: while this handle is open the folder cannot be renamed, removed
  // or replaced, so its path keeps naming the folder that was checked.
  HANDLE h =
      ::CreateFileW(systemPath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(winError("open", path, ::GetLastError()));
  Fd fd(h);
  BY_HANDLE_FILE_INFORMATION bh;
  if (!::GetFileInformationByHandle(h, &bh))
    return failure(winError("fstat", path, ::GetLastError()));
  if (last == FinalLink::Refuse && isLink(h, bh.dwFileAttributes))
    return failure(sysError("open", path, ELOOP));
  if (!(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return failure(sysError("open", path, ENOTDIR));
  return Folder(std::move(fd), path);
}

Result<FileInfo> lstatIn(const Folder& folder, const std::string& name) {
  return statOf(joinPath(folder.path(), name), false, "lstat");
}

Result<std::int64_t> filePosition(NativeHandle fd, const std::string& name) {
  LARGE_INTEGER zero{}, at{};
  if (!::SetFilePointerEx(fd, zero, &at, FILE_CURRENT))
    return failure(winError("seek", name, ::GetLastError()));
  return static_cast<std::int64_t>(at.QuadPart);
}

Status seekTo(NativeHandle fd, std::int64_t offset, const std::string& name) {
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  if (!::SetFilePointerEx(fd, at, nullptr, FILE_BEGIN))
    return failure(winError("seek", name, ::GetLastError()));
  return {};
}

Status removeIn(const Folder& folder, const std::string& name) {
  const std::string path = joinPath(folder.path(), name);
  if (!::DeleteFileW(widen(path).c_str())) {
    DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND) return failure(winError("remove", path, e));
  }
  return {};
}

// The runtime folder of the XDG rules has no counterpart here.
Result<Folder> openPrivateFolder(const std::string& path) {
  return failure(concat(displayPath(path), " is not private to this user"));
}

Result<Folder> privateFolderIn(const Folder& parent, const std::string& name) {
  return openPrivateFolder(joinPath(parent.path(), name));
}

Status rewind(NativeHandle fd, const std::string& name) {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(fd, zero, nullptr, FILE_BEGIN))
    return failure(winError("seek", name, ::GetLastError()));
  return {};
}

Result<std::string> readAll(NativeHandle fd, const std::string& name) {
  std::string out;
  char buf[16384];
  for (;;) {
    TRY_ASSIGN(std::size_t n, readFully(fd, buf, sizeof buf, name));
    out.append(buf, n);
    if (n < sizeof buf) return out;
  }
}

std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit) {
  auto st = statPath(path);
  if (!st || st->type != EntryType::Regular || st->size > limit) return std::nullopt;
  auto fd = openRead(path);
  if (!fd) return std::nullopt;
  auto opened = fileInfo(fd->get(), path);
  if (!opened || opened->type != EntryType::Regular) return std::nullopt;
  // Up to one byte past the limit, to tell a file that grew meanwhile.
  std::string text(static_cast<std::size_t>(std::min(opened->size, limit)) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    auto n = readFully(fd->get(), text.data() + got, text.size() - got, path);
    if (!n) return std::nullopt;
    got += *n;
    if (got < text.size() || got > static_cast<std::size_t>(limit)) break;
    text.resize(std::min<std::size_t>(2 * text.size(), static_cast<std::size_t>(limit) + 1));
  }
  if (got > static_cast<std::size_t>(limit)) return std::nullopt;
  text.resize(got);
  return text;
}

// Links are rare on Windows and the settings are not kept behind one: the name is the file.
Result<std::string> resolvedTarget(const std::string& path) { return path; }

}  // namespace dth
