#include "roots.h"

#include <initializer_list>
#include <optional>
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

// A folder a launcher keeps below some base folder (home, application data, ...).
struct Place {
  std::string_view launcher;
  std::string_view sub;  // below the base, elements separated by '/'
  RootMode mode;
};

// Every place, written once; each platform applies them to its own base folders below.
constexpr Place kMinecraftDot{kMinecraftLauncher, ".minecraft", RootMode::GameDir};
constexpr Place kMinecraftPlain{kMinecraftLauncher, "minecraft", RootMode::GameDir};
constexpr Place kModrinthTheseus{kModrinth, "com.modrinth.theseus/profiles",
                                 RootMode::InstancesDir};
constexpr Place kModrinthApp{kModrinth, "ModrinthApp/profiles", RootMode::InstancesDir};
constexpr Place kPrismInstances{kPrism, "PrismLauncher/instances", RootMode::InstancesDir};
constexpr Place kMultiMCInstances{kMultiMC, "MultiMC/instances", RootMode::InstancesDir};
constexpr Place kMultiMCLower{kMultiMC, "multimc/instances", RootMode::InstancesDir};
constexpr Place kMultiMCDot{kMultiMC, ".multimc/instances", RootMode::InstancesDir};
constexpr Place kAtLauncherInstances{kAtLauncher, "ATLauncher/instances", RootMode::InstancesDir};
constexpr Place kAtLauncherLower{kAtLauncher, "atlauncher/instances", RootMode::InstancesDir};
constexpr Place kCurseForgeInstances{kCurseForge, "curseforge/minecraft/Instances",
                                    RootMode::InstancesDir};
constexpr Place kCurseForgeDocuments{kCurseForge, "Documents/curseforge/minecraft/Instances",
                                    RootMode::InstancesDir};
// Flatpak installs keep their data under the application's own folder in the home.
constexpr Place kFlatpakPrism{
    kPrism, ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances",
    RootMode::InstancesDir};
constexpr Place kFlatpakModrinth{kModrinth,
                                 ".var/app/com.modrinth.ModrinthApp/data/ModrinthApp/profiles",
                                 RootMode::InstancesDir};
constexpr Place kFlatpakMinecraft{kMinecraftLauncher, ".var/app/com.mojang.Minecraft/.minecraft",
                                 RootMode::GameDir};

// A place below `base`, or "" when there is no base: a root exists exactly when its base does.
std::string placePath(std::string_view base, const Place& place) {
  return base.empty() ? std::string() : joinPath(base, place.sub);
}

void addRoot(std::vector<SearchRoot>& roots, std::string_view base, const Place& place) {
  if (base.empty()) return;
  roots.push_back({std::string(place.launcher), placePath(base, place), place.mode,
                   std::string(place.launcher == kMinecraftLauncher ? kMinecraftGame : "")});
}

// What the launchers keep in a platform's application-data folder, in this order. Only
// MultiMC's folder is spelled differently from one platform to another.
void addAppDataBlock(std::vector<SearchRoot>& roots, std::string_view base,
                     const Place& multiMCPlace) {
  for (const Place* place :
       {&kModrinthTheseus, &kModrinthApp, &kPrismInstances, &multiMCPlace, &kAtLauncherInstances}) {
    addRoot(roots, base, *place);
  }
}

bool isXdg(const Platform& p) { return p.id != "darwin" && p.id != "windows"; }

}  // namespace

std::vector<SearchRoot> defaultRoots(const Platform& p) {
  std::vector<SearchRoot> roots;
  const std::string& h = p.home;
  if (p.id == "darwin") {
    const std::string s = h.empty() ? "" : joinPath({h, "Library", "Application Support"});
    addRoot(roots, s, kMinecraftPlain);
    addAppDataBlock(roots, s, kMultiMCInstances);
    addRoot(roots, h, kCurseForgeDocuments);
    addRoot(roots, h, kMinecraftDot);
  } else if (p.id == "windows") {
    const std::string a = envValue(p, "APPDATA");
    std::string u = envValue(p, "USERPROFILE");
    if (u.empty()) u = h;
    addRoot(roots, a, kMinecraftDot);
    addAppDataBlock(roots, a, kMultiMCInstances);
    addRoot(roots, u, kCurseForgeInstances);
    // Documents may be moved (into OneDrive, onto another drive): where the system says.
    if (p.documents.empty()) {
      addRoot(roots, u, kCurseForgeDocuments);
    } else {
      addRoot(roots, p.documents, kCurseForgeInstances);
    }
    addRoot(roots, u, kMultiMCInstances);
    addRoot(roots, u, kPrismInstances);
  } else {
    const std::string d = xdgDataHome(p, RelativeXdg::Keep);
    addRoot(roots, h, kMinecraftDot);
    addAppDataBlock(roots, d, kMultiMCLower);
    for (const Place* place : {&kFlatpakPrism, &kFlatpakModrinth, &kCurseForgeDocuments, &kMultiMCDot}) {
      addRoot(roots, h, *place);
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

  const bool xdg = isXdg(p);
  const std::string flatpakGame = xdg ? placePath(p.home, kFlatpakMinecraft) : "";

  std::vector<std::string> gameFolders;
  for (const SearchRoot& r : defaults) {
    if (r.launcher == kMinecraftLauncher && r.mode == RootMode::GameDir) gameFolders.push_back(r.path);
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

  if (xdg) {
    list.add(kMinecraftLauncher, flatpakGame, RootMode::GameDir, kMinecraftGame);
    list.add(kAtLauncher, placePath(xdgDataHome(p, RelativeXdg::Keep), kAtLauncherLower),
             RootMode::InstancesDir);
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
