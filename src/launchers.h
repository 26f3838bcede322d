// Places the launchers record in their own settings (a moved instances folder, a
// profile's own game folder) and fixed places the default lists lack. They are searched
// after the default roots, so a folder reachable from both keeps the default's launcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instances.h"

namespace dth {

// Larger launcher settings files are passed over.
inline constexpr std::int64_t launcherFileLimit = 65536;

// Further roots after `defaults` (which should be DefaultRoots(p)): InstanceDir from
// prismlauncher.cfg and multimc.cfg beside each Prism Launcher and MultiMC instances root,
// every profile's gameDir in launcher_profiles.json and launcher_profiles_microsoft_store.json
// of each Minecraft Launcher game folder, then the fixed places of the platform. Roots equal
// to an earlier one (same mode and path) are left out. Reads each settings
// file at most once, writes nothing, and never fails: what cannot be read adds nothing.
std::vector<searchRoot> LauncherRoots(const Platform& p, const std::vector<searchRoot>& defaults);
// DefaultRoots(p) followed by LauncherRoots(p, ...): every place discovery searches.
std::vector<searchRoot> SearchRoots(const Platform& p);

// The InstanceDir value of a Prism Launcher or MultiMC settings text, with the launchers'
// quoting and escapes undone; "" when it is absent or the text or value is damaged.
std::string cfgInstanceDir(std::string_view text);
// Every profile's gameDir of a launcher_profiles.json text in file order, as written;
// nothing when the text is not such a JSON object or nests too deeply.
std::vector<std::string> profileGameDirs(std::string_view text);

}  // namespace dth
