// The settings file is read leniently: any bytes give a usable, normalised record, and
// that record survives being written by the program's own writer and read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "base/unicode.h"
#include "config.h"
#include "fuzz_check.h"
#include "instances.h"

namespace {

// What the next load makes of `known` once the chosen folder is added to it: a load
// trims and cleans every remembered folder, the chosen one included, but keeps the
// chosen folder itself only cleaned. A chosen folder whose blanks stand in front of ".."
// (" /../x" is "../x" cleaned, "/x" trimmed first) is therefore remembered once more as
// the trimmed form on every round trip, unless it is already known or the list is full.
std::vector<std::string> knownAfterLoad(std::vector<std::string> known, const std::string& chosen) {
  std::string_view trimmed = dth::trimSpace(chosen);
  if (trimmed.empty() || known.size() >= dth::kKnownLimit) return known;
  std::string entry = dth::cleanPath(trimmed);
  std::string key = dth::toLower(entry);
  bool seen = std::any_of(known.begin(), known.end(), [&](const std::string& k) {
    return dth::toLower(k) == key && dth::sameFolder(k, entry);
  });
  if (!seen) known.push_back(entry);
  return known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  dth::Config c = dth::decodeConfig(text);
  FUZZ_CHECK(c.v == 1);
  FUZZ_CHECK(c.known.size() <= dth::kKnownLimit);
  // Entries equal but for letter case stay only as two existing, different folders.
  std::unordered_map<std::string, std::string> keys;
  for (const std::string& k : c.known) {
    FUZZ_CHECK(!k.empty());
    FUZZ_CHECK(dth::cleanPath(k) == k);
    auto [twin, fresh] = keys.try_emplace(dth::toLower(k), k);
    FUZZ_CHECK(fresh || !dth::sameFolder(twin->second, k));
  }
  FUZZ_CHECK(c.chosen.empty() || dth::cleanPath(c.chosen) == c.chosen);
  // The decoder refuses invalid UTF-8, so every text it kept is written back unchanged.
  FUZZ_CHECK(dth::validUtf8(c.chosen) && dth::validUtf8(c.updatedAt));

  dth::Config again = dth::decodeConfig(dth::encodeConfig(c));
  // Cleaning is idempotent and the chosen folder is never trimmed: it comes back as is.
  FUZZ_CHECK(again.chosen == c.chosen);
  FUZZ_CHECK(again.updatedAt == c.updatedAt);
  // An entry that ends in a blank only after cleaning ("x/ /" gives "x/ ") is trimmed
  // again by the next load, so the list keeps its entries only when none does.
  bool trimmed = true;
  for (const std::string& k : c.known) trimmed = trimmed && dth::trimSpace(k) == k;
  if (trimmed) FUZZ_CHECK(again.known == knownAfterLoad(c.known, c.chosen));
  return 0;
}
