// mimeapps.list belongs to the user and to every other program that registers itself:
// adding or removing this program may change only the lines of its own MIME types and the
// group headers and blank lines around them, whatever the file holds; and removing what
// adding did gives back every byte of a file that did not name this program before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "mimeapps.h"
#include "xdg_registrar.h"

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// A line the edit may add, change or drop: a blank line, the header of a group it
// writes, or a "key=value" line whose key is one of the handler's types.
bool mayChange(std::string_view line, const dth::Handler& h) {
  std::string_view t = trim(line);
  if (t.empty() || t == "[Default Applications]" || t == "[Added Associations]") return true;
  if (t.front() == '#' || t.front() == '[') return false;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view key = trim(t.substr(0, eq));
  for (const std::string& type : h.types) {
    if (key == type) return true;
  }
  return false;
}

// Every other line, in order.
std::vector<std::string_view> otherLines(std::string_view text, const dth::Handler& h) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!mayChange(line, h)) out.push_back(line);
    start = nl + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const dth::Handler& h = dth::helperHandler();
  const std::vector<std::string_view> others = otherLines(text, h);

  const std::string added = dth::addHandler(text, h);
  FUZZ_CHECK(otherLines(added, h) == others);
  const std::string removed = dth::removeHandler(text, h);
  FUZZ_CHECK(otherLines(removed, h) == others);
  FUZZ_CHECK(dth::addHandler(added, h) == added);
  if (text.find(h.id) == std::string_view::npos) FUZZ_CHECK(dth::removeHandler(added, h) == text);
  return 0;
}
