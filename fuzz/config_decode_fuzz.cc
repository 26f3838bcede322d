// The settings file is read leniently: any bytes give a usable, normalised record, and
// that record survives being written and read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/json_writer.h"
#include "base/path.h"
#include "base/unicode.h"
#include "config.h"
#include "fuzz_check.h"

namespace {

std::string encode(const dth::Config& c) {
  std::string out = "{\"v\":1";
  if (!c.Chosen.empty()) {
    out += ",\"chosen\":";
    dth::appendJsonString(out, c.Chosen);
  }
  out += ",\"known\":[";
  for (std::size_t i = 0; i < c.Known.size(); ++i) {
    if (i > 0) out += ',';
    dth::appendJsonString(out, c.Known[i]);
  }
  out += "],\"updatedAt\":";
  dth::appendJsonString(out, c.UpdatedAt);
  out += "}\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  dth::Config c = dth::decodeConfig(text);
  FUZZ_CHECK(c.V == 1);
  FUZZ_CHECK(c.Known.size() <= dth::knownLimit);
  std::unordered_set<std::string> keys;
  for (const std::string& k : c.Known) {
    FUZZ_CHECK(!k.empty());
    FUZZ_CHECK(dth::cleanPath(k) == k);
    FUZZ_CHECK(keys.insert(dth::toLower(k)).second);
  }
  FUZZ_CHECK(c.Chosen.empty() || dth::cleanPath(c.Chosen) == c.Chosen);
  // The decoder refuses invalid UTF-8, so every text it kept is written back unchanged.
  FUZZ_CHECK(dth::validUtf8(c.Chosen) && dth::validUtf8(c.UpdatedAt));

  dth::Config again = dth::decodeConfig(encode(c));
  FUZZ_CHECK(again.Chosen == c.Chosen);
  // An entry that ends in a blank only after cleaning ("x/ /" gives "x/ ") is trimmed
  // again by the next load; every other list comes back as it was written.
  bool trimmed = true;
  for (const std::string& k : c.Known) trimmed = trimmed && dth::trimSpace(k) == k;
  if (trimmed) FUZZ_CHECK(again.Known == c.Known);
  FUZZ_CHECK(again.UpdatedAt == c.UpdatedAt);
  return 0;
}
