// Where launchers keep game folders: the fixed places of each platform, and the places the
// launchers record in their own settings (a moved instances folder, a profile's own game
// folder), searched after the fixed ones so a folder reachable from both keeps the fixed
// place's launcher.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace dth {

enum class RootMode { GameDir, InstancesDir };

struct SearchRoot {
  std::string launcher;
  std::string path;  // cleaned, never empty
  RootMode mode;
  // The name the game folder of a GameDir root takes: "Minecraft" for the launcher's own, a
  // profile's name; "" to name it as any folder.
  std::string name = {};
};

// The ordered search roots of a platform; reads only the triple (and its environment).
std::vector<SearchRoot> defaultRoots(const Platform& p);

// Further roots after `defaults` (which should be defaultRoots(p)): InstanceDir from
// prismlauncher.cfg and multimc.cfg beside each Prism Launcher and MultiMC instances root,
// every profile's gameDir in launcher_profiles.json and launcher_profiles_microsoft_store.json
// of each Minecraft Launcher game folder, then, on XDG systems, the Flatpak Minecraft
// Launcher's game folder and ATLauncher's lower-case folder (searched last). Roots equal
// to an earlier one (same mode and path) are left out. Reads each settings
// file at most once, writes nothing, and never fails: what cannot be read adds nothing.
std::vector<SearchRoot> launcherRoots(const Platform& p, const std::vector<SearchRoot>& defaults);
// defaultRoots(p) followed by launcherRoots(p, ...): every place discovery searches.
std::vector<SearchRoot> searchRoots(const Platform& p);

}  // namespace dth
