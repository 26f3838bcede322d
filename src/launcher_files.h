// Readers of the launchers' own settings files, for what they say about game folders.
// They take any bytes: the files are the launchers', and may be damaged or hostile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dth {

// The launchers' instance files in JSON: CurseForge's minecraftinstance.json lists every
// add-on with its files, so a large pack's is a few MiB.
inline constexpr std::int64_t kInstanceFileLimit = 8 << 20;

// Longer names are not names a launcher lets a player type; the folder's name is used.
inline constexpr std::size_t kInstanceNameLimit = 256;

// Larger Prism Launcher and MultiMC settings files are passed over; real ones are a few KiB.
inline constexpr std::int64_t kLauncherCfgLimit = 65536;

// A launcher_profiles.json carries each profile's icon as base64 text, so a player's file
// with a few custom icons is hundreds of KiB.
inline constexpr std::int64_t kProfilesFileLimit = 4 << 20;

// The InstanceDir value of a Prism Launcher or MultiMC settings text, with the launchers'
// quoting and escapes undone; "" when it is absent, the text or value is damaged, or the
// value holds a NUL (isWholePath).
std::string cfgInstanceDir(std::string_view text);
// One profile of a launcher_profiles.json: its game folder as written, and its name ("" when
// it has none).
struct ProfileDir {
  std::string gameDir;
  std::string name;
};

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
// profileGameDirs and readProfileGameDirs with each profile's name.
std::vector<ProfileDir> profileDirs(std::string_view text);
std::vector<ProfileDir> readProfileDirs(const std::string& path);

// The JSON files a launcher keeps in an instance's folder, by the launcher.
enum class InstanceFile {
  CurseForge,  // minecraftinstance.json: "name" at the top
  AtLauncher,  // instance.json: "name" of its "launcher" object
  Modrinth,    // profile.json of the Modrinth App's older releases: "name" of "metadata"
};

// `name` trimmed, when it is a name to show: valid UTF-8, one line, no NUL, at most
// kInstanceNameLimit bytes; else "".
std::string usableName(std::string_view name);
// The usable name= of a Prism Launcher or MultiMC instance.cfg text, or "".
std::string cfgInstanceName(std::string_view text);
// The usable name in the text of a launcher's JSON instance file, or "": "" also when the
// text is not one JSON object or nests too deeply.
std::string jsonInstanceName(std::string_view text, InstanceFile file);
// The name a launcher shows for the instance whose folder is `folder` (the one holding the
// launcher's files, not its .minecraft): instance.cfg's, else minecraftinstance.json's,
// else instance.json's, else profile.json's; "" when none of them names it. Each file is
// read within its limit (kLauncherCfgLimit, kInstanceFileLimit); a missing, damaged or
// special file is passed over in silence.
std::string readInstanceName(const std::string& folder);

}  // namespace dth
