// The settings file: the folder last delivered to and the folders ever delivered to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform.h"

namespace dth {

inline constexpr std::int64_t configSizeLimit = 65536;
inline constexpr std::size_t knownLimit = 32;

struct Config {
  std::int64_t V = 1;
  std::string Chosen;
  std::vector<std::string> Known;
  std::string UpdatedAt;

  // Makes `dir` (cleaned) the chosen folder and adds it to Known.
  void Remember(const std::string& dir);
};

// ".../dovrik/tessark-helper.json" for the platform; "no home directory" or
// "APPDATA is not set" when the inputs are missing. Touches nothing on disk.
Result<std::string> ConfigPath(const Platform& p);
// The settings at `path`, or the default record whenever anything is wrong.
Config LoadConfig(const std::string& path);
// The record LoadConfig gives for a file holding `text`: the default record unless the
// text decodes to version 1; Known and Chosen normalised.
Config decodeConfig(std::string_view text);
// The file's text for the record, without the final line feed; SaveConfig writes it.
std::string encodeConfig(const Config& c);
// Writes the record atomically (mode 0600), creating missing folders (0755).
Status SaveConfig(const std::string& path, Config c);
// Trimmed, cleaned, without case-insensitive duplicates, at most 32 entries.
std::vector<std::string> cleanDirs(const std::vector<std::string>& dirs);

}  // namespace dth
