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

// The profiles reader is written by hand rather than over the JSON library: a player's file
// is mostly base64 icons, which the library builds as strings only to drop them
// (bench/README.md, figure e: --status with a 3 MB profiles file with icons took 32.8 ms
// over the library, 10.8 ms with this reader). fuzz/profile_game_dirs_fuzz.cc holds it to
// the library's rules: for any input it finds gameDirs only where the library accepts the
// text, and exactly those the library's own parser finds.
//
// profileGameDirs of the file at `path`, read as a stream in blocks, so that a file of many
// icons costs neither its size in memory nor an allocation per icon: strings other than the
// keys looked at and the gameDirs are checked where they lie in the block and never copied.
// Nothing when the file is missing, not a regular file (a FIFO is never opened), larger than
// kProfilesFileLimit, or unreadable.
std::vector<std::string> readProfileGameDirs(const std::string& path);

}  // namespace dth
