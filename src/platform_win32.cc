// The headers below build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/winutil.h"
#include "platform.h"

namespace dth {

namespace {

// Where the system keeps the folder for this user now, redirected or not; "" when it
// cannot say.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  // A redirected folder that cannot be reached right now is still where the user's files are.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
    folder = narrow(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

Platform osEnv() {
  Platform p;
  p.id = std::string(kBuildPlatformId);
  p.home = knownFolder(FOLDERID_Profile);
  p.documents = knownFolder(FOLDERID_Documents);
  p.env = [roaming = knownFolder(FOLDERID_RoamingAppData)](std::string_view name) {
    std::string value = environmentVariable(name);
    if (value.empty() && name == "APPDATA") return roaming;
    return value;
  };
  return p;
}

}  // namespace dth
