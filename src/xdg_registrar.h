// The Linux registrar: a desktop entry, a shared-mime-info package and the user's
// mimeapps.list defaults, so that the desktop opens lumatune:// links and .lumamap files
// with this program, all written or undone together; and what the desktop would open
// them with now.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop_entry.h"
#include "dist_texts.h"  // kMimePackageText, made from dist/ and po/ by CMake
#include "mimeapps.h"
#include "platform.h"
#include "registrar.h"

namespace dth {

// Where registration writes, for the user of the triple.
struct DesktopPaths {
  std::string dataHome;         // $XDG_DATA_HOME
  std::string configHome;       // $XDG_CONFIG_HOME
  std::string applicationsDir;  // $XDG_DATA_HOME/applications
  std::string desktopFile;      // …/applications/dovrik-tessark-helper.desktop
  std::string chooseFile;       // …/applications/dovrik-tessark-helper-choose.desktop
  std::string mimeDir;          // $XDG_DATA_HOME/mime
  std::string mimePackage;      // …/mime/packages/dovrik-tessark-helper.xml
  std::string mimeappsList;     // $XDG_CONFIG_HOME/mimeapps.list
  // …/applications/dovrik-tessark-helper.mimeapps-before: the list as registering found
  // it, byte for byte; none when there was no list.
  std::string mimeappsRecord;
};

// XDG_DATA_HOME and XDG_CONFIG_HOME when absolute, else the home folder's defaults;
// "no home directory" when one is needed and unknown.
Result<DesktopPaths> desktopPaths(const Platform& p);

// This program's desktop entry as the handler of links and packages.
const Handler& helperHandler();

class XdgRegistrar : public Registrar {
 public:
  // The triple's home and environment locate the files (XDG_DATA_HOME, XDG_CONFIG_HOME,
  // XDG_DATA_DIRS, XDG_CONFIG_DIRS, XDG_CURRENT_DESKTOP) and the cache tools (PATH).
  explicit XdgRegistrar(Platform p) : p_(std::move(p)) {}

  // Writes the desktop entry, the MIME package and the defaults (the XDG base folders made
  // 0700 where missing, those below them 0755), records the list as it was (a
  // registration already in place keeps its record), checks that the desktop
  // would now open both types with this entry (else fails naming the list that decides
  // otherwise), then refreshes the caches where update-mime-database and
  // update-desktop-database exist. On any failure every
  // file is put back as it was and the error is returned.
  Status registerHandlers(const std::string& executable) override;
  // Removes what registerHandlers added, with the same all-or-nothing rule: a list as
  // registering left it gets back exactly what the record holds (an empty list stays, a
  // list that was not there goes); one changed since is edited, the handler's lines given
  // back as they were (restoreHandler).
  Status unregisterHandlers(const std::string& executable) override;
  // The desktop entry and what it runs, whether that program is there and executable,
  // and what lumatune:// links and .lumamap files open now according to the mimeapps.list
  // files.
  std::vector<std::string> registrationStatus(const Result<std::string>& executable) override;

 private:
  // What the desktop opens a MIME type with: the first installed id in the mimeapps.list
  // files in the XDG order ($desktop-mimeapps.list before mimeapps.list; the config home,
  // the config folders, then the applications folders), defaults before associations.
  struct Resolved {
    std::optional<std::string> id;  // nothing: no list names an installed entry
    std::string file;               // the list that names it
    bool isDefault = true;
  };
  Resolved resolve(const std::string& type);
  // The user's applications folder, then those of the data folders.
  std::vector<std::string> applicationDirs();
  // Whether the program that the entry of this id (the first found) runs, and the one its
  // TryExec names, is present and executable; none without such an entry.
  std::vector<std::string> programLines(const std::string& userEntry);
  Status refreshCaches(const DesktopPaths& paths);
  std::string linkVerdict(const std::string& type, bool entryRunsThis);

  Platform p_;
};

}  // namespace dth
