// The target argument comes from links on web pages and from file names: any bytes.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "fuzz_check.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view arg(reinterpret_cast<const char*>(data), size);
  // The set-id rule is written as digit checks; the pattern it stands for decides.
  static const std::regex pattern("^[1-9][0-9]{0,18}$", std::regex::ECMAScript);
  FUZZ_CHECK(dth::isSetID(arg) == std::regex_match(arg.begin(), arg.end(), pattern));
  auto target = dth::parseArgument(arg);
  if (!target) {
    FUZZ_CHECK(target.error().is(dth::kErrNotLink));
    FUZZ_CHECK(target.error().message().starts_with(dth::kErrNotLink.text));
    return 0;
  }
  FUZZ_CHECK(target->setID.empty() != target->packagePath.empty());
  if (!target->setID.empty()) {
    FUZZ_CHECK(dth::isSetID(target->setID));
  } else {
    // A package path always carries the extension after its last slash.
    FUZZ_CHECK(dth::packageTarget(target->packagePath).has_value());
  }
  return 0;
}
