/*
 * Resolves the XDG base folders and search lists from the variables and home folder held in a
 * Platform. The single-folder functions share baseDir and the list functions share dirList; both
 * read through envValue, so the lookup stored in the Platform decides what they see.
 */
#include "platform.h"

#include <initializer_list>

#include "base/path.h"

namespace dth {

std::string envValue(const Platform& p, std::string_view name) {
  return p.env ? p.env(name) : std::string();
}

namespace {

std::string baseDir(const Platform& p, std::string_view var, RelativeXdg relative,
                    std::initializer_list<std::string_view> fallback) {
  std::string v = envValue(p, var);
  if (isAbsolute(v)) return relative == RelativeXdg::Keep ? v : cleanPath(v);
  // Under Ignore a relative value falls through to the home folder, just as an unset one does.
  if (!v.empty() && relative == RelativeXdg::Keep) return v;
  if (p.home.empty()) return "";
  std::string dir = p.home;
  for (std::string_view el : fallback) dir = joinPath(dir, el);
  return dir;
}

std::vector<std::string> dirList(const Platform& p, std::string_view var,
                                 std::string_view fallback) {
  std::string v = envValue(p, var);
  std::vector<std::string> dirs;
  // Only an empty value selects the fallback: a list of relative entries alone, such as "a:b",
  // gives no folders.
  for (std::string_view d : splitColonList(v.empty() ? fallback : std::string_view(v))) {
    if (isAbsolute(d)) dirs.push_back(cleanPath(d));
  }
  return dirs;
}

}  // namespace

std::string xdgConfigHome(const Platform& p, RelativeXdg relative) {
  return baseDir(p, "XDG_CONFIG_HOME", relative, {".config"});
}

std::string xdgDataHome(const Platform& p, RelativeXdg relative) {
  return baseDir(p, "XDG_DATA_HOME", relative, {".local", "share"});
}

std::vector<std::string> xdgDataDirs(const Platform& p) {
  return dirList(p, "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<std::string> xdgConfigDirs(const Platform& p) {
  return dirList(p, "XDG_CONFIG_DIRS", "/etc/xdg");
}

}  // namespace dth
