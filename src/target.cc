#include "target.h"

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/url.h"

namespace dth {

namespace {

// The standard traits, but cheap to compile with. For each bracket expression the compiler
// tests all 256 bytes, each time asking for a collation key (used only by equivalence
// classes such as [[=a=]]) and for the character classes (such as [[:digit:]]); that was
// two thirds of the program's start-up instructions. The pattern has neither, so an empty
// key and an empty class set give the same automaton.
// The key is asked for with whatever iterators the library holds (libc++ passes string
// iterators), hence the template.
struct SetIDTraits : std::regex_traits<char> {
  template <class It>
  string_type transform_primary(It, It) const {
    return {};
  }
  bool isctype(char c, char_class_type f) const {
    return f == char_class_type() ? false : std::regex_traits<char>::isctype(c, f);
  }
};

// Built on first use, so a caller that runs before start-up still gets the pattern.
const std::basic_regex<char, SetIDTraits>& setIDPattern() {
  static const std::basic_regex<char, SetIDTraits> pattern("^[1-9][0-9]{0,18}$",
                                                           std::regex::ECMAScript);
  return pattern;
}

Error notSetID(std::string_view segment) {
  return Error::wrap(kErrNotLink, concat(": ", quote(segment), " is not a set id"));
}

}  // namespace

void compileSetIDPattern() { setIDPattern(); }

bool isSetID(std::string_view s) {
  // regex_match must cover the whole text, so "42\n" fails even though "$" alone could
  // be read as matching before a final line feed.
  return std::regex_match(s.begin(), s.end(), setIDPattern());
}

Result<Target> parseArgument(std::string_view arg) {
  std::string_view trimmed = trimSpace(arg);
  if (trimmed.empty()) return failure(kErrNotLink);
  // Only for the prefix tests: later steps keep the letters as written.
  const std::string lower = toLower(trimmed);
  if (lower.starts_with(concat(kScheme, ":"))) {
    TRY_ASSIGN(std::string id, setIDFromScheme(trimmed));
    return Target{std::move(id), ""};
  }
  if (lower.starts_with("https://") || lower.starts_with("http://")) {
    TRY_ASSIGN(std::string id, setIDFromWebURL(trimmed));
    return Target{std::move(id), ""};
  }
  if (lower.starts_with("file://")) {
    auto url = parseUrl(trimmed);
    if (!url || url->path.empty()) return failure(kErrNotLink);
    return packageTarget(url->path);
  }
  return packageTarget(trimmed);
}

bool hasPackageExtension(std::string_view path) {
  // From the last "." after the last "/": "x.lumamap/" and ".lumamap.zip" have none.
  std::size_t stop = path.find_last_of("/.");
  if (stop == std::string_view::npos || path[stop] != '.') return false;
  return foldEqual(path.substr(stop), kPackageExtension);
}

Result<Target> packageTarget(std::string_view path) {
  // "a.docx%00.lumamap" would reach the file calls as "a.docx".
  if (!hasPackageExtension(path) || !isWholePath(path)) return failure(kErrNotLink);
  return Target{"", std::string(path)};
}

Result<std::string> setIDFromScheme(std::string_view link) {
  auto url = parseUrl(link);
  if (!url) return failure(Error::wrap(kErrNotLink, ": malformed link"));
  std::vector<std::string> segments = splitSegments(url->host, url->path);
  if (segments.size() != 2) {
    return failure(Error::wrap(kErrNotLink, concat(": expected ", kScheme, "://install/<id>")));
  }
  const std::string action = toLower(segments[0]);
  if (action != "install" && action != "set") {
    return failure(Error::wrap(kErrNotLink, concat(": unknown action ", quote(segments[0]))));
  }
  if (!isSetID(segments[1])) return failure(notSetID(segments[1]));
  return std::move(segments[1]);
}

Result<std::string> setIDFromWebURL(std::string_view link) {
  auto url = parseUrl(link);
  if (!url) return failure(Error::wrap(kErrNotLink, ": malformed link"));
  // The host is not ours to judge: set pages are accepted from any site.
  std::vector<std::string> segments = splitSegments("", url->path);
  if (segments.size() < 2 || toLower(segments[0]) != "beatmapsets") {
    return failure(Error::wrap(kErrNotLink, ": not a set page link"));
  }
  if (!isSetID(segments[1])) return failure(notSetID(segments[1]));
  return std::move(segments[1]);
}

std::vector<std::string> splitSegments(std::string_view host, std::string_view path) {
  std::vector<std::string> segments;
  if (!host.empty()) segments.emplace_back(host);
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) segments.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return segments;
}

}  // namespace dth
