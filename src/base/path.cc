#include "base/path.h"

#include <unistd.h>

#include <cerrno>

namespace dth {

namespace {

// Whether cleanPath would return the path unchanged: no empty, "." or ".." element and no
// trailing separator. Most paths are built clean, and the scan cleans thousands.
bool isClean(std::string_view p) {
  if (p.empty()) return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  for (std::size_t i = p.front() == '/' ? 1 : 0;;) {
    std::size_t j = p.find('/', i);
    std::string_view el = p.substr(i, j == std::string_view::npos ? j : j - i);
    if (el.empty() || el == "." || el == "..") return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

}  // namespace

std::string cleanPath(std::string_view p) {
  if (isClean(p)) return std::string(p);
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);  // ".." above a relative start is kept
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out;
  if (rooted) out += '/';
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (any) joined += '/';
    joined += part;
    any = true;
  }
  if (!any) return "";
  if (isClean(joined)) return joined;
  return cleanPath(joined);
}

std::string joinPath(std::string_view a, std::string_view b) { return joinPath({a, b}); }

std::string parentPath(std::string_view p) {
  std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return cleanPath(p.substr(0, slash + 1));
}

std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 0 && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return "/";
  std::size_t slash = p.rfind('/');
  if (slash != std::string_view::npos) p = p.substr(slash + 1);
  return std::string(p);
}

bool isAbsolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

Result<std::string> workingDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return failure(sysError("getwd", errno));
    buf.resize(buf.size() * 2);
  }
}

Result<std::string> absolutePath(std::string_view p) {
  if (isAbsolute(p)) return cleanPath(p);
  TRY_ASSIGN(std::string cwd, workingDir());
  return joinPath(cwd, p);
}

}  // namespace dth
