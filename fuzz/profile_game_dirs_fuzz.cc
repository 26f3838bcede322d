// launcher_profiles.json is the launcher's, and may hold anything: the reader must refuse
// what is not JSON, and find a profile's gameDir whatever surrounds it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "fuzz_check.h"
#include "launcher_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dirs = dth::profileGameDirs(in);
  // Found folders come only from a whole, well-formed JSON text.
  if (!dirs.empty()) FUZZ_CHECK(nlohmann::json::accept(in.begin(), in.end()));

  // The input as a gameDir, after an icon of the input and before other members, is read
  // back exactly, and nothing else is; one holding a NUL, which would end the path early in
  // the file calls, is dropped.
  if (dth::validUtf8(in)) {
    const std::string s = nlohmann::json(std::string(in)).dump();
    const std::string text = R"({"profiles": {"a": {"icon": )" + s + R"(, "gameDir": )" + s +
                             R"(, "x": [)" + s + R"(]}, "b": {"name": )" + s +
                             R"(}}, "settings": {"gameDir": "/no"}})";
    std::vector<std::string> back = dth::profileGameDirs(text);
    if (in.find('\0') == std::string_view::npos) {
      FUZZ_CHECK(back.size() == 1 && back[0] == in);
    } else {
      FUZZ_CHECK(back.empty());
    }
  }
  return 0;
}
