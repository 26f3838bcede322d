#include "base/url.h"

#include <gtest/gtest.h>

namespace dth {
namespace {

TEST(UrlTest, Parses) {
  struct Case {
    std::string_view text;
    std::string_view scheme;
    bool hasAuthority;
    std::string_view host;
    std::string_view path;
    std::string_view opaque;
  };
  const Case cases[] = {
      {"lumatune://install/42", "lumatune", true, "install", "/42", ""},
      {"LumaTune://Install/42", "lumatune", true, "Install", "/42", ""},
      {"lumatune:///install/42", "lumatune", true, "", "/install/42", ""},
      {"lumatune:/install/42", "lumatune", false, "", "/install/42", ""},
      {"lumatune:install/42", "lumatune", false, "", "", "install/42"},
      {"lumatune://install/42?from=web#top", "lumatune", true, "install", "/42", ""},
      {"lumatune://install/%34%32", "lumatune", true, "install", "/42", ""},
      {"lumatune://install/42%0A", "lumatune", true, "install", "/42\n", ""},
      {"https://user:secret@Example.COM:8443/beatmapsets/42", "https", true, "Example.COM:8443",
       "/beatmapsets/42", ""},
      {"https://example.com:/a", "https", true, "example.com:", "/a", ""},
      {"http://[::1]:80/x", "http", true, "[::1]:80", "/x", ""},
      {"https://example.com", "https", true, "example.com", "", ""},
      {"https://example.com#mode/7", "https", true, "example.com", "", ""},
      {"https://h/a?b/c#d?e", "https", true, "h", "/a", ""},
      {"file:///Users/me/Some%20Map.lumamap", "file", true, "", "/Users/me/Some Map.lumamap", ""},
      {"file:///tmp/100%25.lumamap", "file", true, "", "/tmp/100%.lumamap", ""},
      {"file:///tmp/a%2Fb", "file", true, "", "/tmp/a/b", ""},  // an escaped slash is a slash
      {"file:///tmp/a%2541", "file", true, "", "/tmp/a%41", ""},
      {"file:///tmp/Some Map.lumamap", "file", true, "", "/tmp/Some Map.lumamap", ""},
      {"file://x.lumamap", "file", true, "x.lumamap", "", ""},
      {"file://h%C3%A9/x", "file", true, "h\xC3\xA9", "/x", ""},
      {"/only/a/path", "", false, "", "/only/a/path", ""},
      {"1abc/x", "", false, "", "1abc/x", ""},
  };
  for (const Case& c : cases) {
    auto url = parseUrl(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error().message();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->hasAuthority, c.hasAuthority) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->opaque, c.opaque) << c.text;
  }
}

TEST(UrlTest, RefusesMalformedText) {
  const std::string_view cases[] = {
      "file:///tmp/bad%zz.lumamap",  // not hexadecimal
      "file:///tmp/bad%4",           // cut short
      "file:///tmp/bad%",
      "lumatune://install/42\n",  // control characters anywhere
      "lumatune://install/4\t2",
      "lumatune://install/42?x=\x7f",
      "https://exa mple.com/a",  // a blank in the host
      "https://host:80x/a",      // a port that is not a number
      "https://host:8:8/a",
      "https://[::1/a",  // unclosed IPv6 literal
      "https://[::1]x/a",
      "https://h%41/a",     // only non-ASCII bytes may be escaped in a host
      "https://us er@h/a",  // user information with a blank
      "https://u%zz@h/a",
      "https://[::1]@/BeatmapSets/1234567890123456789",  // brackets and "@" in user information
      "https://u@v@h/a",
      "://x",  // no scheme before the colon
      "1a:b",  // no scheme, and a colon in the first segment
  };
  for (std::string_view text : cases) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
  auto error = parseUrl("file:///tmp/bad%zz.lumamap").error();
  EXPECT_EQ(error.message(), "parse \"file:///tmp/bad%zz.lumamap\": invalid URL escape \"%zz\"");
}

}  // namespace
}  // namespace dth
