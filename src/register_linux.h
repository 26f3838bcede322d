// The Linux registrar: a desktop entry, a shared-mime-info package and the user's
// mimeapps.list defaults, so that the desktop opens lumatune:// links and .lumamap files
// with this program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "instances.h"
#include "register.h"

namespace dth {

inline constexpr const char* desktopFileId = "dovrik-tessark-helper.desktop";
inline constexpr const char* linkMimeType = "x-scheme-handler/lumatune";
inline constexpr const char* packageMimeType = "application/x-lumamap";

// The fixed shell text of the launch arrangement: it gives the program an empty pipe as
// standard input, so a start by the desktop never counts as a console, and receives the
// executable and the link as positional parameters only.
extern const char* const launchScript;
// The shared-mime-info package declaring application/x-lumamap.
extern const char* const mimePackageText;

// Where registration writes, for the user of the triple.
struct DesktopPaths {
  std::string applicationsDir;  // $XDG_DATA_HOME/applications
  std::string desktopFile;      // …/applications/dovrik-tessark-helper.desktop
  std::string mimeDir;          // $XDG_DATA_HOME/mime
  std::string mimePackage;      // …/mime/packages/dovrik-tessark-helper.xml
  std::string mimeappsList;     // $XDG_CONFIG_HOME/mimeapps.list
};

// XDG_DATA_HOME and XDG_CONFIG_HOME when absolute, else the home folder's defaults;
// "no home directory" when one is needed and unknown.
Result<DesktopPaths> desktopPaths(const Platform& p);

// One Exec argument quoted as the desktop entry format wants it (before the key value's
// own backslash escapes): double quotes around a text with a reserved character, a
// backslash before ", `, $ and \ inside them, and every % doubled.
std::string execArgument(std::string_view arg);
// The Exec key's value as stored in the file for `executable`; an error for a path that
// is not UTF-8 or holds control characters.
Result<std::string> desktopExec(const std::string& executable);
// The arguments of a stored Exec value: escapes undone, quotes removed, %% made %.
Result<std::vector<std::string>> parseExec(std::string_view stored);
// The whole desktop entry for `executable`; desktopExec's error.
Result<std::string> desktopEntry(const std::string& executable);

// mimeapps.list with this program first for both types in [Default Applications] and
// [Added Associations] and not in [Removed Associations]; every other line stays as it is.
std::string addHandler(std::string_view mimeapps);
// mimeapps.list without this program in [Default Applications] and [Added Associations]:
// a line that named only it goes, a group emptied by that goes; other lines stay.
std::string removeHandler(std::string_view mimeapps);

class LinuxRegistrar : public Registrar {
 public:
  // The triple's home and environment locate the files (XDG_DATA_HOME, XDG_CONFIG_HOME,
  // XDG_DATA_DIRS, XDG_CONFIG_DIRS, XDG_CURRENT_DESKTOP) and the cache tools (PATH).
  explicit LinuxRegistrar(Platform p) : p_(std::move(p)) {}

  // Writes the desktop entry, the MIME package and the defaults, then refreshes the caches
  // where update-mime-database and update-desktop-database exist. On any failure every
  // file is put back as it was and the error is returned.
  Status RegisterHandlers(const std::string& executable) override;
  // Removes what RegisterHandlers added, with the same all-or-nothing rule.
  Status UnregisterHandlers(const std::string& executable) override;
  // The desktop entry and what it runs, and what lumatune:// links and .lumamap files
  // open now according to the mimeapps.list files.
  std::vector<std::string> RegistrationStatus(const Result<std::string>& executable) override;

 private:
  Status refreshCaches(const DesktopPaths& paths);
  std::string linkVerdict(const std::string& type, bool entryRunsThis);

  Platform p_;
};

}  // namespace dth
