#include "base/self_exe.h"

#include <windows.h>

#include "base/winutil.h"

namespace dth {

std::string reportedExecutablePath() {
  // The buffer grows until the whole path fits (long paths exceed MAX_PATH).
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace dth
