#include "roots.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "base/unicode.h"
#include "launcher_files.h"

namespace dth {

namespace {

constexpr std::string_view kMinecraftLauncher = "Minecraft Launcher";
constexpr std::string_view kModrinth = "Modrinth App";
constexpr std::string_view kPrism = "Prism Launcher";
constexpr std::string_view kMultiMC = "MultiMC";
constexpr std::string_view kAtLauncher = "ATLauncher";
constexpr std::string_view kCurseForge = "CurseForge";
// What the Minecraft Launcher calls its own game folder.
constexpr std::string_view kMinecraftGame = "Minecraft";

// The folder a place lies below; each platform's table names its own.
enum class Base {
  Home,
  AppSupport,  // macOS: ~/Library/Application Support
  AppData,     // Windows: APPDATA
  Profile,     // Windows: USERPROFILE, else the home folder
  Documents,   // Windows: the Documents known folder, else the profile's Documents
  DataHome,    // XDG: XDG_DATA_HOME (a relative value kept), else ~/.local/share
};
constexpr std::size_t kBaseCount = 6;

// A folder a launcher keeps below a base folder.
struct Place {
  Base base;
  std::string_view sub;  // below the base, elements separated by '/'
  std::string_view launcher;
  RootMode mode;
};

constexpr RootMode kGame = RootMode::GameDir;
constexpr RootMode kInstances = RootMode::InstancesDir;

// Each platform's fixed places, in search order: where one game folder is reachable from
// two places, the first names its launcher. The README's list is checked against these.
constexpr Place kDarwinPlaces[] = {
    {Base::AppSupport, "minecraft", kMinecraftLauncher, kGame},
    {Base::AppSupport, "com.modrinth.theseus/profiles", kModrinth, kInstances},
    {Base::AppSupport, "ModrinthApp/profiles", kModrinth, kInstances},
    {Base::AppSupport, "PrismLauncher/instances", kPrism, kInstances},
    {Base::AppSupport, "MultiMC/instances", kMultiMC, kInstances},
    {Base::AppSupport, "ATLauncher/instances", kAtLauncher, kInstances},
    {Base::Home, "Documents/curseforge/minecraft/Instances", kCurseForge, kInstances},
    {Base::Home, ".minecraft", kMinecraftLauncher, kGame},
};

constexpr Place kWindowsPlaces[] = {
    {Base::AppData, ".minecraft", kMinecraftLauncher, kGame},
    {Base::AppData, "com.modrinth.theseus/profiles", kModrinth, kInstances},
    {Base::AppData, "ModrinthApp/profiles", kModrinth, kInstances},
    {Base::AppData, "PrismLauncher/instances", kPrism, kInstances},
    {Base::AppData, "MultiMC/instances", kMultiMC, kInstances},
    {Base::AppData, "ATLauncher/instances", kAtLauncher, kInstances},
    {Base::Profile, "curseforge/minecraft/Instances", kCurseForge, kInstances},
    {Base::Documents, "curseforge/minecraft/Instances", kCurseForge, kInstances},
    {Base::Profile, "MultiMC/instances", kMultiMC, kInstances},
    {Base::Profile, "PrismLauncher/instances", kPrism, kInstances},
};

// Any system but macOS and Windows. The .var/app folders are those of Flatpak installs.
constexpr Place kXdgPlaces[] = {
    {Base::Home, ".minecraft", kMinecraftLauncher, kGame},
    {Base::DataHome, "com.modrinth.theseus/profiles", kModrinth, kInstances},
    {Base::DataHome, "ModrinthApp/profiles", kModrinth, kInstances},
    {Base::DataHome, "PrismLauncher/instances", kPrism, kInstances},
    {Base::DataHome, "multimc/instances", kMultiMC, kInstances},
    {Base::DataHome, "ATLauncher/instances", kAtLauncher, kInstances},
    {Base::Home, ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances", kPrism,
     kInstances},
    {Base::Home, ".var/app/com.modrinth.ModrinthApp/data/ModrinthApp/profiles", kModrinth,
     kInstances},
    {Base::Home, "Documents/curseforge/minecraft/Instances", kCurseForge, kInstances},
    {Base::Home, ".multimc/instances", kMultiMC, kInstances},
};

// Two XDG places that are searched after the places the launchers' settings name, not with
// the fixed ones, so that a folder also reachable from a fixed place or from the settings
// keeps that place's launcher: the Flatpak Minecraft Launcher's game folder (whose profiles
// are read like those of the fixed game folders) and the lower-case data folder some
// ATLauncher packages use.
constexpr Place kXdgFlatpakMinecraft{Base::Home, ".var/app/com.mojang.Minecraft/.minecraft",
                                     kMinecraftLauncher, kGame};
constexpr Place kXdgAtLauncherLower{Base::DataHome, "atlauncher/instances", kAtLauncher,
                                    kInstances};

// The base folders, indexed by Base; "" for one that is unknown or not the platform's.
using BaseFolders = std::array<std::string, kBaseCount>;

// A place below its base, or "" when the base is unknown: a root exists exactly when its
// base does.
std::string placePath(const BaseFolders& bases, const Place& place) {
  const std::string& base = bases[static_cast<std::size_t>(place.base)];
  return base.empty() ? std::string() : joinPath(base, place.sub);
}

// The name a place's game folder goes by: the Minecraft Launcher's own folder is its game,
// "Minecraft", not the folder it lies in; instances are named by their own folders.
std::string_view placeName(std::string_view launcher) {
  return launcher == kMinecraftLauncher ? kMinecraftGame : std::string_view();
}

bool isXdg(const Platform& p) { return p.id != "darwin" && p.id != "windows"; }

// The platform's table, and its base folders in `bases`. Reads only the variables of its
// own branch, each once.
std::span<const Place> placesOf(const Platform& p, BaseFolders& bases) {
  auto base = [&bases](Base b) -> std::string& { return bases[static_cast<std::size_t>(b)]; };
  const std::string& h = p.home;
  if (p.id == "darwin") {
    base(Base::Home) = h;
    base(Base::AppSupport) = h.empty() ? "" : joinPath({h, "Library", "Application Support"});
    return kDarwinPlaces;
  }
  if (p.id == "windows") {
    base(Base::AppData) = envValue(p, "APPDATA");
    std::string& u = base(Base::Profile) = envValue(p, "USERPROFILE");
    if (u.empty()) u = h;
    // Documents may be moved (into OneDrive, onto another drive): where the system says.
    if (!p.documents.empty()) {
      base(Base::Documents) = p.documents;
    } else if (!u.empty()) {
      base(Base::Documents) = joinPath(u, "Documents");
    }
    return kWindowsPlaces;
  }
  base(Base::Home) = h;
  base(Base::DataHome) = xdgDataHome(p, RelativeXdg::Keep);
  return kXdgPlaces;
}

}  // namespace

std::vector<SearchRoot> defaultRoots(const Platform& p) {
  BaseFolders bases;
  std::vector<SearchRoot> roots;
  for (const Place& place : placesOf(p, bases)) {
    std::string path = placePath(bases, place);
    if (!path.empty()) {
      roots.push_back({std::string(place.launcher), std::move(path), place.mode,
                       std::string(placeName(place.launcher))});
    }
  }
  return roots;
}

namespace {

// Joins a relative value to `base`; "" for a value that names no folder.
std::string resolveAgainst(std::string_view base, std::string_view value) {
  if (trimSpace(value).empty() || value.find('\0') != std::string_view::npos) return "";
  if (isAbsolute(value)) return cleanPath(value);
  return joinPath(base, value);
}

// Letter case counts: atlauncher beside ATLauncher is another folder where case matters.
std::string rootKey(RootMode mode, std::string_view path) {
  std::string key(1, mode == RootMode::GameDir ? 'g' : 'i');
  key += cleanPath(path);
  return key;
}

class RootList {
 public:
  explicit RootList(const std::vector<SearchRoot>& defaults) {
    for (const SearchRoot& r : defaults) seen_.insert(rootKey(r.mode, r.path));
  }

  void add(std::string_view launcher, const std::string& path, RootMode mode,
           std::string_view name = {}) {
    if (path.empty()) return;
    std::string cleaned = cleanPath(path);
    if (!seen_.insert(rootKey(mode, cleaned)).second) return;
    roots_.push_back({std::string(launcher), std::move(cleaned), mode, std::string(name)});
  }

  // Whether `path` is read for the first time in this call: each file is read once.
  bool firstRead(const std::string& path) { return read_.insert(path).second; }

  std::vector<SearchRoot> take() { return std::move(roots_); }

 private:
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> read_;
  std::vector<SearchRoot> roots_;
};

// InstanceDir from `cfgName` in the data folder above each of the launcher's instances roots.
void addMovedInstances(RootList& list, const std::vector<SearchRoot>& defaults,
                       std::string_view launcher, std::string_view cfgName) {
  for (const SearchRoot& r : defaults) {
    if (r.launcher != launcher || r.mode != RootMode::InstancesDir) continue;
    const std::string data = parentPath(r.path);
    const std::string cfg = joinPath(data, cfgName);
    if (!list.firstRead(cfg)) continue;
    auto text = readSmallFile(cfg, kLauncherCfgLimit);
    if (!text) continue;
    list.add(launcher, resolveAgainst(data, cfgInstanceDir(*text)), RootMode::InstancesDir);
  }
}

}  // namespace

std::vector<SearchRoot> launcherRoots(const Platform& p, const std::vector<SearchRoot>& defaults) {
  RootList list(defaults);
  addMovedInstances(list, defaults, kPrism, "prismlauncher.cfg");
  addMovedInstances(list, defaults, kMultiMC, "multimc.cfg");

  // Only the XDG branch has places after the settings; elsewhere every base stays "".
  BaseFolders bases;
  if (isXdg(p)) placesOf(p, bases);
  const std::string flatpakGame = placePath(bases, kXdgFlatpakMinecraft);

  std::vector<std::string> gameFolders;
  for (const SearchRoot& r : defaults) {
    if (r.launcher == kMinecraftLauncher && r.mode == RootMode::GameDir)
      gameFolders.push_back(r.path);
  }
  if (!flatpakGame.empty()) gameFolders.push_back(flatpakGame);
  for (const std::string& game : gameFolders) {
    for (std::string_view name :
         {"launcher_profiles.json", "launcher_profiles_microsoft_store.json"}) {
      const std::string profiles = joinPath(game, name);
      if (!list.firstRead(profiles)) continue;
      for (const ProfileDir& d : readProfileDirs(profiles)) {
        list.add(kMinecraftLauncher, resolveAgainst(game, d.gameDir), RootMode::GameDir,
                 usableName(d.name));
      }
    }
  }

  for (const Place* place : {&kXdgFlatpakMinecraft, &kXdgAtLauncherLower}) {
    list.add(place->launcher, placePath(bases, *place), place->mode, placeName(place->launcher));
  }
  return list.take();
}

std::vector<SearchRoot> searchRoots(const Platform& p) {
  std::vector<SearchRoot> roots = defaultRoots(p);
  std::vector<SearchRoot> more = launcherRoots(p, roots);
  roots.insert(roots.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  return roots;
}

}  // namespace dth
