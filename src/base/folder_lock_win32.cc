#include "base/folder_lock.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

FileLock::~FileLock() {
  if (held_.get() != kNoHandle) ::ReleaseMutex(held_.get());
}

namespace {

// A mutex name is limited to MAX_PATH characters, a file's path is not: the name holds a
// hash of the path, letter case aside. Two files that share it only wait for each other.
std::wstring mutexName(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : widen(path)) {
    const wchar_t folded = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    hash = (hash ^ static_cast<std::uint16_t>(folded)) * 1099511628211ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::wstring name = L"Local\\dovrik-helper-lock-";
  for (int shift = 60; shift >= 0; shift -= 4)
    name += static_cast<wchar_t>(kDigits[(hash >> shift) & 0xf]);
  return name;
}

}  // namespace

// A named mutex per lock file stands for the lock: the system lets it go when the process
// ends, and no file is left in the folder.
Result<FileLock> lockFile(const Folder& folder, const std::string& file,
                          std::chrono::milliseconds wait) {
  const std::string path = joinPath(folder.path(), file);
  HANDLE m = ::CreateMutexW(nullptr, FALSE, mutexName(path).c_str());
  if (m == nullptr) return failure(winError("lock", path, ::GetLastError()));
  Fd held(m);
  DWORD rc = ::WaitForSingleObject(m, static_cast<DWORD>(wait.count()));
  // An abandoned lock belonged to a run that ended: it is ours now.
  if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) return FileLock(std::move(held));
  if (rc == WAIT_TIMEOUT) {
    return failure(concat("flock ", displayPath(path), ": still held by another run after ",
                          wait.count(), " ms"));
  }
  return failure(winError("lock", path, ::GetLastError()));
}

}  // namespace dth
