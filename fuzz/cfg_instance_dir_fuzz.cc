// A Prism Launcher or MultiMC settings file is the launcher's, and may hold anything: the
// reader must give a usable folder or none, and read back every folder a launcher writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "fuzz_check.h"
#include "launcher_files.h"

namespace {

bool isHexDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendUnit(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%04x", unit);
  out += buf;
}

// The value as the launchers' INI writer stores it: quoted, with backslash escapes, every
// character outside printable ASCII as \x and its UTF-16 units, and a hex digit right after
// such an escape escaped too, so it cannot lengthen it.
std::string escape(std::string_view value) {
  std::string out = "\"";
  bool afterHex = false;
  for (std::size_t i = 0; i < value.size();) {
    dth::Rune r = dth::decodeRune(value, i);
    i += r.len;
    const char32_t c = r.cp;
    const bool hex = c >= 0x7F || c < 0x20 || (afterHex && isHexDigit(c));
    afterHex = hex;
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (!hex) {
      out += static_cast<char>(c);
    } else if (c >= 0x10000) {
      appendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      appendUnit(out, c);
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string dir = dth::cfgInstanceDir(in);
  FUZZ_CHECK(dth::validUtf8(dir));
  FUZZ_CHECK(dir.find('\0') == std::string::npos);

  // Any folder name a launcher can store comes back as it was.
  if (dth::validUtf8(in) && in.find('\0') == std::string_view::npos) {
    const std::string text = "[General]\nConfigVersion=1.2\nInstanceDir=" + escape(in) + "\n";
    FUZZ_CHECK(dth::cfgInstanceDir(text) == in);
  }
  return 0;
}
