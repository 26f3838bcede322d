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
// The settings at `path`, or the default record whenever anything is wrong, with the
// folders of the pending records beside it (see rememberAndSave) remembered on top, oldest
// first.
Config loadConfig(const std::string& path);
// The record loadConfig gives for a file holding `text`: the default record unless the
// text decodes to version 1; known and chosen normalised.
Config decodeConfig(std::string_view text);
// The file's text for the record, without the final line feed; saveConfig writes it.
std::string encodeConfig(const Config& c);
// Writes the record atomically (mode 0600), creating missing folders: the settings folder
// 0755; on the XDG branch (…/dovrik) the base folder above it (~/.config) 0700. The oldest
// known folders are left out until the file fits kConfigSizeLimit.
Status saveConfig(const std::string& path, Config c);
// Remembers `dir` in the settings at `path` as one step against other runs: creates the
// folders as saveConfig does, locks the file "tessark-helper.lock" in the settings folder
// (lockFile, waiting at most `wait`), reads the settings again with the pending records,
// remembers `dir` in them, saves them and removes the records it took in, so that no
// folder another run remembered meanwhile is lost. When the lock cannot be had, `dir`
// goes into a pending record of its own, "tessark-helper.pending-<time>-<random>.json"
// (0600), which the next run merges; past 16 records, the new one holds the folders of
// the others, which go. Under the lock it first removes the temporary files of killed
// runs from the settings folder (sweepTempFiles). Settings that exist but cannot be read
// are never replaced: `dir` goes into a pending record, and the read's error is returned.
// Returns the first error of the save or the record.
Status rememberAndSave(const std::string& path, const std::string& dir,
                       std::chrono::milliseconds wait = kSettingsLockWait);
// Trimmed, cleaned, without duplicates or entries holding a NUL (isWholePath), at most 32
// entries. Entries equal but for letter case are duplicates unless both are folders that
// exist and are different (sameFolder).
std::vector<std::string> cleanDirs(const std::vector<std::string>& dirs);

}  // namespace dth
