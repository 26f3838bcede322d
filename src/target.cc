/*
 * Decides what the one argument means: a set id taken from a custom-scheme or web link, or the
 * path of a package file. parseArgument trims the text and picks a branch by its lower-cased
 * prefix. The link branches parse the URL, split it into segments and check the id, while file
 * URLs and plain text both end in packageTarget. Failures are kErrNotLink, bare or wrapped with
 * the reason, so a caller can test for one sentinel.
 */
#include "target.h"

#include <algorithm>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/url.h"

namespace dth {

const Sentinel kErrNotLink{"not a lumatune link and not a .lumamap file"};

namespace {

Error notSetID(std::string_view segment) {
  return Error::wrap(kErrNotLink, concat(": ", quote(segment), " is not a set id"));
}

}  // namespace

bool isSetID(std::string_view s) {
  // "^[1-9][0-9]{0,18}$" over the whole text: a trailing line feed is no digit.
  if (s.empty() || s.size() > 19 || s[0] < '1' || s[0] > '9') return false;
  // The first character was checked above, so "0123" has already failed and "10" needs only its 0
  // tested.
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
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
  // splitSegments puts the host first, so host "install" with path "/42" and an empty host with
  // path "/install/42" both give install, 42. A third segment is an error.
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
  // Segments after the id are ignored: "/beatmapsets/42/edit" still yields 42, where the scheme
  // form demands exactly two.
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
  // For "/install//42", i goes 0, 1, 9, 10: the empty parts at 0 and 9 are skipped, and install
  // and 42 are kept. The last part runs to the end of the path and sets i to size + 1, which ends
  // the loop.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) segments.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return segments;
}

}  // namespace dth
