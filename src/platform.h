// The platform triple, the environment read through it, and the XDG base folders resolved
// in one place. Everything that derives a path from the user's system starts here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environ.h"  // splitColonList, for the lists read through the triple

namespace dth {

// The identifier of the system this program is built for; the one #if of the platform.
#if defined(__APPLE__)
inline constexpr std::string_view kBuildPlatformId = "darwin";
#elif defined(_WIN32)
inline constexpr std::string_view kBuildPlatformId = "windows";
#else
inline constexpr std::string_view kBuildPlatformId = "linux";
#endif

// Reads one environment variable; "" when unset. An empty function reads everything as "".
using EnvLookup = std::function<std::string(std::string_view)>;

// The platform triple: what the settings path, the search roots and the desktop files are
// derived from.
struct Platform {
  std::string id;    // "darwin", "windows", anything else for XDG systems; compared exactly
  std::string home;  // "" when unknown; used unchanged
  EnvLookup env;
  // The user's Documents folder where the system says where it is (Windows, which lets it
  // be moved); "" elsewhere, where it is home/Documents.
  std::string documents;
};

// The running system: the build's platform identifier, the home folder, the process
// environment. On POSIX systems HOME and getenv. On Windows the known folders (the profile
// as home, Documents) and the environment read in UTF-16, where APPDATA, when unset, is the
// Roaming AppData known folder: a variable that is set wins, as tests set them.
Platform osEnv();

// The variable through the triple's lookup; "" when unset or when there is no lookup.
std::string envValue(const Platform& p, std::string_view name);

// What a relative value of XDG_CONFIG_HOME or XDG_DATA_HOME means. The settings path and
// the search roots use it unchanged (a relative settings path is the user's to ask for);
// the desktop's own libraries ignore it and use the default, so the registrar, which must
// write where they read, does too.
enum class RelativeXdg { Keep, Ignore };

// XDG_CONFIG_HOME, else home/.config; "" when neither is there. A kept value is returned
// as it is; any other result is cleaned.
std::string xdgConfigHome(const Platform& p, RelativeXdg relative);
// XDG_DATA_HOME, else home/.local/share; "" when neither is there. As xdgConfigHome.
std::string xdgDataHome(const Platform& p, RelativeXdg relative);
// The absolute folders of XDG_DATA_DIRS, cleaned, in order; /usr/local/share and /usr/share
// when it is unset or empty. Relative entries are skipped, as the desktop skips them.
std::vector<std::string> xdgDataDirs(const Platform& p);
// The absolute folders of XDG_CONFIG_DIRS as xdgDataDirs; /etc/xdg when unset or empty.
std::vector<std::string> xdgConfigDirs(const Platform& p);

}  // namespace dth
