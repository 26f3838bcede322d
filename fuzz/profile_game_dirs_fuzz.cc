// launcher_profiles.json is the launcher's, and may hold anything: the reader must refuse
// what is not JSON, and find a profile's gameDir whatever surrounds it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/unicode.h"
#include "fuzz_check.h"
#include "launcher_files.h"

namespace {

// The same rules over the JSON library's events: what the program's own scanner must find,
// for any input.
class Reference : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t) override { return value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
  bool string(string_t& s) override { return value(&s); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 1) profilesKey_ = k == "profiles";
    if (depth_ == 3) gameDirKey_ = inProfile_ && k == "gameDir";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
  std::vector<std::string> take() { return std::move(found_); }

 private:
  // Depths: 1 inside the top object, 2 inside "profiles", 3 inside one profile.
  bool value(std::string* s) {
    if (depth_ == 0) return false;
    if (depth_ == 3 && gameDirKey_) current_ = s != nullptr ? std::optional(*s) : std::nullopt;
    gameDirKey_ = false;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;
    if (depth_ == 1) inProfiles_ = object && profilesKey_;
    if (depth_ == 2 && inProfiles_) {
      inProfile_ = object;
      current_.reset();
    }
    if (depth_ == 3 && gameDirKey_) current_.reset();
    gameDirKey_ = false;
    return ++depth_ <= 32;
  }
  bool close() {
    if (depth_ == 3 && inProfile_) {
      if (current_ && dth::isWholePath(*current_)) found_.push_back(std::move(*current_));
      current_.reset();
      inProfile_ = false;
    }
    if (depth_ == 2) inProfiles_ = false;
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool profilesKey_ = false, inProfiles_ = false, inProfile_ = false, gameDirKey_ = false;
  std::optional<std::string> current_;
  std::vector<std::string> found_;
};

std::vector<std::string> reference(std::string_view in) {
  Reference r;
  if (!nlohmann::json::sax_parse(in.begin(), in.end(), &r)) return {};
  return r.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dirs = dth::profileGameDirs(in);
  // Found folders come only from a whole, well-formed JSON text.
  if (!dirs.empty()) FUZZ_CHECK(nlohmann::json::accept(in.begin(), in.end()));
  // The scanner finds exactly what the JSON library's parser would.
  FUZZ_CHECK(dirs == reference(in));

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
