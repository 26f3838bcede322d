#include "base/folder_lock.h"

#include <windows.h>

#include <cwctype>

#include "base/quote.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

// A named mutex per folder (its path without regard to case) stands for the lock: the
// system lets it go when the process ends, and no file is left in the folder.
Result<Fd> lockFolder(const std::string& dir, std::chrono::milliseconds wait) {
  std::wstring name = L"Local\\dovrik-helper-lock-";
  for (wchar_t c : widen(dir)) name += c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
  HANDLE m = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (m == nullptr) return failure(winError("lock", dir, ::GetLastError()));
  Fd held(m);
  DWORD rc = ::WaitForSingleObject(m, static_cast<DWORD>(wait.count()));
  // An abandoned lock belonged to a run that ended: it is ours now.
  if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) return held;
  if (rc == WAIT_TIMEOUT) {
    return failure(concat("flock ", displayPath(dir), ": still held by another run after ", wait.count(), " ms"));
  }
  return failure(winError("lock", dir, ::GetLastError()));
}

}  // namespace dth
