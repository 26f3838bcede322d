/*
 * Copies the process environment into plain strings and works on such copies: lookups and
 * replacements match entries by name, and the real environment is never changed. The program
 * search cuts a search path at its colons and asks the file system about each absolute folder in
 * turn, stopping at the first match.
 */
#include "base/environ.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/path.h"
#include "base/strings.h"

extern char** environ;

namespace dth {

namespace {

// The size test comes first so that the index below is in range; the '=' keeps "PATH" from
// matching "PATHEXT=x".
bool hasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::string envValue(const std::vector<std::string>& env, std::string_view name) {
  for (auto it = env.rbegin(); it != env.rend(); ++it) {
    if (hasName(*it, name)) return it->substr(name.size() + 1);
  }
  return "";
}

std::vector<std::string> withEnv(std::vector<std::string> env, std::string_view name,
                                 std::string_view value) {
  std::erase_if(env, [&](const std::string& e) { return hasName(e, name); });
  env.push_back(concat(name, "=", value));
  return env;
}

std::vector<std::string_view> splitColonList(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    // For "a::b" the colons are found at 1 and 2, giving "a", "" and "b". After a trailing colon,
    // start equals the size, which substr accepts, so a last empty element follows.
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) {
      out.push_back(list.substr(start));
      return out;
    }
    out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

Result<std::string> findProgram(std::string_view name, std::string_view searchPath) {
  for (std::string_view dir : splitColonList(searchPath)) {
    if (!isAbsolute(dir)) continue;
    std::string candidate = joinPath(dir, name);
    struct stat st;
    // Folders commonly pass X_OK too, so the regular-file test keeps out one named like the
    // program.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return failure(concat(name, " was not found on PATH"));
}

}  // namespace dth
