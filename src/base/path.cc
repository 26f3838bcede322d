/*
 * Normalises, joins and splits paths as text, in either style. rootOf separates the root from the
 * elements and gives it one spelling; cleanPath resolves the elements and writes them back behind
 * that spelling. joinPath and parentPath assemble or cut a raw string and leave doubled separators
 * and dots to the cleaning, while absolutePath first picks the folder or root that a relative path
 * hangs below.
 */
#include "base/path.h"

#include "base/strings.h"

namespace dth {

bool isWholePath(std::string_view p) { return p.find('\0') == std::string_view::npos; }

// Most paths are built clean, and the scan cleans thousands, so this test saves copies.
bool isCleanPath(std::string_view p, PathStyle style) {
  // Windows paths are always cleaned: their separators and roots vary more.
  if (style != PathStyle::Posix) return false;
  if (p.empty()) return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  for (std::size_t i = p.front() == '/' ? 1 : 0;;) {
    std::size_t j = p.find('/', i);
    // An empty element means two separators in a row: in "a//b" the second pass starts at 2 and
    // finds the next "/" at 2 as well.
    std::string_view el = p.substr(i, j == std::string_view::npos ? j : j - i);
    if (el.empty() || el == "." || el == "..") return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

namespace {

bool isSep(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

char sepOf(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::size_t findSep(std::string_view p, std::size_t from, PathStyle style) {
  return style == PathStyle::Windows ? p.find_first_of("/\\", from) : p.find('/', from);
}

std::size_t findLastSep(std::string_view p, PathStyle style) {
  return style == PathStyle::Windows ? p.find_last_of("/\\") : p.rfind('/');
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The root that begins `p`: its length in `p`, and its written form ("/", "C:\", "C:",
// "\" or "\\server\share\"); whether it is a root that elements hang below.
struct Root {
  std::size_t length = 0;
  std::string text;
  bool rooted = false;
};

Root rootOf(std::string_view p, PathStyle style) {
  if (style == PathStyle::Posix) {
    if (!p.empty() && p.front() == '/') return {1, "/", true};
    return {};
  }
  if (p.size() >= 2 && isSep(p[0], style) && isSep(p[1], style)) {
    // \\server\share: both names belong to the root.
    std::size_t server = findSep(p, 2, style);
    // A server without a share is taken whole as the root, so nothing is left to be resolved as an
    // element.
    if (server == std::string_view::npos)
      return {p.size(), std::string("\\\\") + std::string(p.substr(2)) + "\\", true};
    std::size_t share = findSep(p, server + 1, style);
    if (share == std::string_view::npos) share = p.size();
    std::string text = "\\\\";
    text += p.substr(2, server - 2);
    text += '\\';
    text += p.substr(server + 1, share - server - 1);
    text += '\\';
    // The length stops before the separator that follows the share, though the text ends in one.
    // For "\\s\h\x" the length is 5, and cleanPath skips the empty element before "x".
    return {share, text, true};
  }
  if (p.size() >= 2 && isLetter(p[0]) && p[1] == ':') {
    if (p.size() >= 3 && isSep(p[2], style)) return {3, std::string(p.substr(0, 2)) + "\\", true};
    // "C:x" is relative to a folder on that drive, so the root is not `rooted` and a leading ".."
    // has to survive: "C:..\x" stays as it is.
    return {2, std::string(p.substr(0, 2)), false};
  }
  if (!p.empty() && isSep(p[0], style)) return {1, "\\", true};
  return {};
}

}  // namespace

std::string cleanPath(std::string_view p, PathStyle style) {
  if (isCleanPath(p, style)) return std::string(p);
  if (p.empty()) return ".";
  const Root root = rootOf(p, style);
  std::vector<std::string_view> parts;
  std::size_t i = root.length;
  while (i < p.size()) {
    std::size_t j = findSep(p, i, style);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // A kept ".." cannot be cancelled by the next one. "a/../../b" pushes and pops "a", keeps
      // the second ".." and gives "../b"; "/a/../../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!root.rooted) {
        parts.push_back(el);  // ".." above a relative start is kept
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = root.text;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // No separator goes before the first part: a rooted text already ends in one, and adding one
    // to "C:" would turn a drive-relative path into an absolute one.
    if (k > 0) out += sepOf(style);
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts, PathStyle style) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (any) joined += sepOf(style);
    joined += part;
    any = true;
  }
  if (!any) return "";
  // cleanPath would make the same test but return a copy; here the string just built is handed
  // back itself.
  if (isCleanPath(joined, style)) return joined;
  return cleanPath(joined, style);
}

std::string joinPath(std::string_view a, std::string_view b, PathStyle style) {
  return joinPath({a, b}, style);
}

std::string parentPath(std::string_view p, PathStyle style) {
  const Root root = rootOf(p, style);
  std::size_t slash = findLastSep(p, style);
  // A last separator inside the root is not a place to cut: "/a" has it at 0, below the root
  // length of 1, and gives "/". A trailing separator does count as the last one, so "a/b/" gives
  // "a/b".
  if (slash == std::string_view::npos || slash < root.length) {
    if (root.length > 0) return root.text;
    return ".";
  }
  return cleanPath(p.substr(0, slash + 1), style);
}

std::string baseName(std::string_view p, PathStyle style) {
  if (p.empty()) return ".";
  const Root root = rootOf(p, style);
  while (p.size() > root.length && isSep(p.back(), style)) p.remove_suffix(1);
  // The loop above stops at the root, so "///" shrinks to "/" and ends here instead of yielding an
  // empty name.
  if (p.size() <= root.length && root.length > 0) return root.text;
  std::size_t slash = findLastSep(p, style);
  if (slash != std::string_view::npos) p = p.substr(slash + 1);
  return std::string(p);
}

bool isAbsolute(std::string_view p, PathStyle style) {
  const Root root = rootOf(p, style);
  if (style == PathStyle::Posix) return root.rooted;
  // "\x" hangs below the current drive, not below a fixed root.
  return root.rooted && root.text != "\\";
}

Result<std::string> absolutePath(std::string_view p) {
  if (isAbsolute(p)) return cleanPath(p);
  TRY_ASSIGN(std::string cwd, workingDir());
  // On Windows "\x" and "C:x" keep their drive: the working folder's, or their own.
  if (const Root r = rootOf(p, kHostPathStyle); r.length > 0) {
    const Root here = rootOf(cwd, kHostPathStyle);
    // A rooted path that is not absolute can only be "\x" here. With the working folder "D:\work"
    // it becomes "D:\x".
    if (r.rooted) return joinPath(here.text, p.substr(r.length));
    return joinPath(concat(r.text, "\\"), p.substr(r.length));
  }
  return joinPath(cwd, p);
}

}  // namespace dth
