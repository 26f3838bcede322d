#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/unicode.h"

namespace dth {
namespace {

TEST(JsonWriterTest, EscapesAndReplacements) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    std::string out;  // without the surrounding quotation marks
  };
  const Case cases[] = {
      {"", ""},
      {"/Users/me/Games/Pack", "/Users/me/Games/Pack"},
      {"a\"b\\c/d", "a\\\"b\\\\c/d"},
      {"\n\r\t", "\\n\\r\\t"},
      {"\x01\x08\x0c\x1f"s, "\\u0001\\u0008\\u000c\\u001f"},
      {"nul\0end"s, "nul\\u0000end"},
      {"del\x7f", "del\\u007f"},
      {"c1\u0085\u009f", "c1\\u0085\\u009f"},
      {"<b>&amp;", "\\u003cb\\u003e\\u0026amp;"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"caf\u00e9 \u65e5\u672c \U0001F3B5 \u00a0", "caf\u00e9 \u65e5\u672c \U0001F3B5 \u00a0"},
      {"x\xffy", "x\uFFFDy"},
      {"\xe2\x82", "\uFFFD\uFFFD"},                      // cut short
      {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out = "prefix:";
    appendJsonString(out, c.in);
    EXPECT_EQ(out, "prefix:\"" + c.out + "\"") << c.in;

    // What was written reads back as the text itself when that was valid UTF-8.
    auto parsed = nlohmann::json::parse(out.substr(7), nullptr, false);
    ASSERT_TRUE(parsed.is_string()) << out;
    if (validUtf8(c.in)) {
      EXPECT_EQ(parsed.get<std::string>(), c.in);
    }
  }
}

}  // namespace
}  // namespace dth
