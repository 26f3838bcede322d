#include "base/folder_lock.h"

#include <windows.h>

#include <cwctype>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

// A named mutex per lock file (its path without regard to case) stands for the lock: the
// system lets it go when the process ends, and no file is left in the folder.
Result<Fd> lockFile(const Folder& folder, const std::string& file, std::chrono::milliseconds wait) {
  const std::string path = joinPath(folder.path(), file);
  std::wstring name = L"Local\\dovrik-helper-lock-";
  for (wchar_t c : widen(path)) name += c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
  HANDLE m = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (m == nullptr) return failure(winError("lock", path, ::GetLastError()));
  Fd held(m);
  DWORD rc = ::WaitForSingleObject(m, static_cast<DWORD>(wait.count()));
  // An abandoned lock belonged to a run that ended: it is ours now.
  if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) return held;
  if (rc == WAIT_TIMEOUT) {
    return failure(concat("flock ", displayPath(path), ": still held by another run after ", wait.count(), " ms"));
  }
  return failure(winError("lock", path, ::GetLastError()));
}

}  // namespace dth
