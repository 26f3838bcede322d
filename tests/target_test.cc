/*
 * Feeds parseArgument() a table of arguments and checks which of three outcomes each gets: a set
 * ID, a package path, or an error that is kErrNotLink. The path rows have no files behind them, so
 * the spelling alone decides. The other tests call isSetID() and splitSegments() directly. The ID
 * rule is checked twice, with chosen texts and byte by byte against std::regex.
 */
#include "target.h"

#include <gtest/gtest.h>

#include <regex>

namespace dth {
namespace {

// Spelled out here, not read from kErrNotLink, so that a changed wording fails the rows below.
constexpr std::string_view kNotLink = "not a lumatune link and not a .lumamap file";

// `rest` brings its own ": ", so notLink("") is the bare sentence with no colon after it.
std::string notLink(std::string_view rest) { return std::string(kNotLink) + std::string(rest); }

TEST(SetURLTest, ClassifiesArguments) {
  const std::string id19 = "9223372036854775808";  // past the signed 64-bit range
  // A row that succeeds fills exactly one of setID and packagePath; a row that fails leaves both
  // empty.
  struct Case {
    std::string arg;
    std::string setID;
    std::string packagePath;
    std::string error;  // empty on success
  };
  // Percent escapes are decoded exactly once: %34%32 becomes 42 and passes, while %2542 becomes
  // %42 and is refused as it stands. Errors quote the decoded text, with a line feed shown as \n,
  // and keep the case of an unknown action.
  const Case cases[] = {
      // Set links.
      {"lumatune://install/42", "42", "", ""},
      {"lumatune://set/42", "42", "", ""},
      {"LUMATUNE://INSTALL/42", "42", "", ""},
      {"  lumatune://install/42\n", "42", "", ""},
      {"lumatune://install/42/", "42", "", ""},
      {"lumatune://install//42", "42", "", ""},
      {"lumatune:///install/42", "42", "", ""},
      {"lumatune:/install/42", "42", "", ""},
      {"lumatune://install/42?from=web#top", "42", "", ""},
      {"lumatune://install/%34%32", "42", "", ""},
      {"lumatune://install/1", "1", "", ""},
      {"lumatune://install/" + id19, id19, "", ""},
      {"lumatune:install/42", "", "", notLink(": expected lumatune://install/<id>")},
      {"lumatune://install/42/7", "", "", notLink(": expected lumatune://install/<id>")},
      {"lumatune://install", "", "", notLink(": expected lumatune://install/<id>")},
      {"lumatune://Download/42", "", "", notLink(": unknown action \"Download\"")},
      {"lumatune://install/042", "", "", notLink(": \"042\" is not a set id")},
      {"lumatune://install/0", "", "", notLink(": \"0\" is not a set id")},
      {"lumatune://install/-42", "", "", notLink(": \"-42\" is not a set id")},
      {"lumatune://install/" + id19 + "0", "", "", notLink(": \"" + id19 + "0\" is not a set id")},
      {"lumatune://install/42%0A", "", "", notLink(": \"42\\n\" is not a set id")},
      {"lumatune://install/%2542", "", "", notLink(": \"%42\" is not a set id")},
      {"lumatune://install/4%zz", "", "", notLink(": malformed link")},
      {"lumatune://in stall/42", "", "", notLink(": malformed link")},
      // Web links: any host, the scheme in any case, the path decides.
      {"https://example.org/beatmapsets/42", "42", "", ""},
      {"https://example.org/BeatmapSets/42", "42", "", ""},
      {"https://example.org/beatmapsets/42/", "42", "", ""},
      {"https://example.org/beatmapsets/42/discussion", "42", "", ""},
      {"https://example.org/beatmapsets/42#mode/7", "42", "", ""},
      {"http://example.org/beatmapsets/42", "42", "", ""},
      {"HTTPS://user@Example.ORG:8443/beatmapsets/42", "42", "", ""},
      {"https://example.org/beatmaps/42", "", "", notLink(": not a set page link")},
      {"https://example.org/beatmapsets", "", "", notLink(": not a set page link")},
      {"https://example.org", "", "", notLink(": not a set page link")},
      {"https://example.org/beatmapsets/42x", "", "", notLink(": \"42x\" is not a set id")},
      {"https://exa mple.org/beatmapsets/42", "", "", notLink(": malformed link")},
      // Files.
      {"", "", "", notLink("")},
      {" \t\n\u3000", "", "", notLink("")},
      {"  /Users/me/Some Map.LUMAMAP  ", "", "/Users/me/Some Map.LUMAMAP", ""},
      {"some map.lumamap", "", "some map.lumamap", ""},
      {".lumamap", "", ".lumamap", ""},
      {"x.lumamap/", "", "", notLink("")},
      {"/tmp/set.lumamap/file", "", "", notLink("")},
      {"/tmp/x.zip", "", "", notLink("")},
      {"/tmp/lumamap", "", "", notLink("")},
      // file: URLs.
      {"file:///Users/me/Downloads/Some%20Map.lumamap", "", "/Users/me/Downloads/Some Map.lumamap",
       ""},
      {"file://localhost/tmp/x.lumamap", "", "/tmp/x.lumamap", ""},
      {"FILE:///tmp/x.LumaMap", "", "/tmp/x.LumaMap", ""},
      {"file:///tmp/100%25.lumamap", "", "/tmp/100%.lumamap", ""},
      {"file:///tmp/bad%zz.lumamap", "", "", notLink("")},
      {"file:///tmp/x.zip", "", "", notLink("")},
      {"file://x.lumamap", "", "", notLink("")},
      // Not a link prefix: taken as package paths, found or not later.
      {"file:/tmp/x.lumamap", "", "file:/tmp/x.lumamap", ""},
      {"ftp://host/x.lumamap", "", "ftp://host/x.lumamap", ""},
      // A NUL would end the path in the file calls, before the extension tested here.
      {"file:///d/report.docx%00.lumamap", "", "", std::string(kErrNotLink.text)},
      {std::string("/d/report.docx\0.lumamap", 24), "", "", std::string(kErrNotLink.text)},
  };
  for (const Case& c : cases) {
    auto got = parseArgument(c.arg);
    if (c.error.empty()) {
      // ASSERT, because the next lines read the value; a failure here ends the test and leaves the
      // later rows unchecked.
      ASSERT_TRUE(got) << c.arg << ": " << got.error().message();
      EXPECT_EQ(got->setID, c.setID) << c.arg;
      EXPECT_EQ(got->packagePath, c.packagePath) << c.arg;
    } else {
      ASSERT_FALSE(got) << c.arg;
      EXPECT_EQ(got.error().message(), c.error) << c.arg;
      // The message may carry added detail, yet the error must still be recognised as kErrNotLink.
      EXPECT_TRUE(got.error().is(kErrNotLink)) << c.arg;
    }
  }
}

TEST(SetURLTest, SetIDCoversTheWholeText) {
  compileSetIDPattern();
  for (std::string_view id : {"1", "42", "9999999999999999999"}) EXPECT_TRUE(isSetID(id)) << id;
  // Nineteen digits are the limit, so 1 followed by nineteen zeros is one too many. The last text
  // is 42 in Arabic-Indic digits: only ASCII digits count.
  for (std::string_view id :
       {"", "0", "042", "42\n", "\n42", "4 2", "+42", "10000000000000000000", "\xd9\xa4\xd9\xa2"}) {
    EXPECT_FALSE(isSetID(id)) << id;
  }
}

TEST(SetURLTest, SetIDAgreesWithTheStandardRegexOnEveryByte) {
  // The pattern is compiled with traits of its own; the standard ones must agree.
  const std::regex standard("^[1-9][0-9]{0,18}$", std::regex::ECMAScript);
  // An int, since no 8-bit char reaches 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // The byte is tried alone, after a digit, before one and between digits, as the first place
    // has the narrower rule. For '0' this gives "0" and "00", both refused, and "10" and "1204",
    // both accepted.
    for (const std::string& id : {std::string(1, c), "1" + std::string(1, c),
                                  std::string(1, c) + "0", "12" + std::string(1, c) + "4"}) {
      EXPECT_EQ(isSetID(id), std::regex_match(id, standard)) << "byte " << b;
    }
  }
}

TEST(SetURLTest, SplitsSegments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitSegments("install", "/42"), (V{"install", "42"}));
  EXPECT_EQ(splitSegments("", "//a///b/"), (V{"a", "b"}));
  EXPECT_EQ(splitSegments("", "///"), V{});
  EXPECT_EQ(splitSegments("", ""), V{});
  // Host and path stay two segments even with no slash between them; they are not joined to "ha".
  EXPECT_EQ(splitSegments("h", "a"), (V{"h", "a"}));
}

}  // namespace
}  // namespace dth
