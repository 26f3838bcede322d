// The settings file: the folder last delivered to and the folders ever delivered to.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform.h"

namespace dth {

inline constexpr std::int64_t kConfigSizeLimit = 65536;
inline constexpr std::size_t kKnownLimit = 32;

struct Config {
  std::int64_t v = 1;
  std::string chosen;
  std::vector<std::string> known;
  std::string updatedAt;

  // Makes `dir` (cleaned) the chosen folder and adds it to known.
  void remember(const std::string& dir);
  // Where discovery looks besides the search roots: known, then chosen, which a full
  // known may lack.
  std::vector<std::string> remembered() const;
};

// How long a run waits for another run to finish with the settings.
inline constexpr std::chrono::milliseconds kSettingsLockWait{5000};

// ".../dovrik/tessark-helper.json" for the platform; "no home directory" or
// "APPDATA is not set" when the inputs are missing. Touches nothing on disk.
Result<std::string> configPath(const Platform& p);
// The settings at `path`, or the default record whenever anything is wrong.
Config loadConfig(const std::string& path);
// The record loadConfig gives for a file holding `text`: the default record unless the
// text decodes to version 1; known and chosen normalised.
Config decodeConfig(std::string_view text);
// The file's text for the record, without the final line feed; saveConfig writes it.
std::string encodeConfig(const Config& c);
// Writes the record atomically (mode 0600), creating missing folders (0755).
Status saveConfig(const std::string& path, Config c);
// What rememberAndSave did: `locked` holds why the settings could not be locked (the save
// went ahead without the lock), `saved` the save's own result.
struct SaveOutcome {
  Status locked;
  Status saved;
};
// Remembers `dir` in the settings at `path` as one step against other runs: creates the
// folder (0755), locks it (advisory, exclusive, waiting at most `wait`), reads the file
// again, remembers `dir` in what it holds and saves it, so that no folder another run
// remembered meanwhile is lost. Without the lock it still reads, remembers and saves.
SaveOutcome rememberAndSave(const std::string& path, const std::string& dir,
                            std::chrono::milliseconds wait = kSettingsLockWait);
// Trimmed, cleaned, without duplicates, at most 32 entries. Entries equal but for letter
// case are duplicates unless both are folders that exist and are different (sameFolder).
std::vector<std::string> cleanDirs(const std::vector<std::string>& dirs);

}  // namespace dth
