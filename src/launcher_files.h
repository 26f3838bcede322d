// Readers of the launchers' own settings files, for what they say about game folders.
// They take any bytes: the files are the launchers', and may be damaged or hostile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dth {

// Larger Prism Launcher and MultiMC settings files are passed over; real ones are a few KiB.
inline constexpr std::int64_t kLauncherCfgLimit = 65536;

// A launcher_profiles.json carries each profile's icon as base64 text, so a player's file
// with a few custom icons is hundreds of KiB.
inline constexpr std::int64_t kProfilesFileLimit = 4 << 20;

// The InstanceDir value of a Prism Launcher or MultiMC settings text, with the launchers'
// quoting and escapes undone; "" when it is absent, the text or value is damaged, or the
// value holds a NUL (isWholePath).
std::string cfgInstanceDir(std::string_view text);
// Every profile's gameDir of a launcher_profiles.json text in file order, as written, but
// those holding a NUL; nothing when the text is not such a JSON object or nests too deeply.
std::vector<std::string> profileGameDirs(std::string_view text);

// profileGameDirs of the file at `path`, read as a stream in small blocks, so that a file of
// many icons costs neither its size in memory nor an allocation per icon (the parser's
// buffer holds one string at a time). Nothing when the file is missing, not a regular file
// (a FIFO is never opened), larger than kProfilesFileLimit, or unreadable.
std::vector<std::string> readProfileGameDirs(const std::string& path);

}  // namespace dth
