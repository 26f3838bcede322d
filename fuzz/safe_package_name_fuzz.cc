// Package names come from downloaded files: safePackageName must give a name that any
// file system takes and that cannot climb out of the inbox.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "inbox.h"

namespace {

bool safeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '(' || c == ')' || c == '#';
}

// At most 120 characters from the safe set, single blanks only between other
// characters, no blank or dot at either end, never empty.
bool safeName(std::string_view s) {
  if (s.empty() || s.size() > 120) return false;
  if (s.front() == ' ' || s.front() == '.' || s.back() == ' ' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') {
      if (s[i - 1] == ' ') return false;
    } else if (!safeChar(s[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string safe = dth::safePackageName(name);
  FUZZ_CHECK(safe.ends_with(".lumamap"));
  FUZZ_CHECK(safeName(std::string_view(safe).substr(0, safe.size() - 8)));
  FUZZ_CHECK(safe != "." && safe != ".." && safe.find('/') == std::string::npos);
  // Making a safe name safe again changes nothing but the extension it drops.
  FUZZ_CHECK(dth::safePackageName(safe) == safe);
  return 0;
}
