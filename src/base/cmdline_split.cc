/*
 * Takes a Windows command line apart again, either into its arguments or into the raw text behind
 * a marker word. Both ways first step over the program name, which has its own quoting rule, and
 * then skip blanks. Only the split undoes backslashes and doubled quotes; the raw text keeps them.
 */
#include "base/cmdline_split.h"

namespace dth {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program's own rule: no escapes, so a folder ending in a backslash ends the name.
std::size_t programEnd(std::string_view line, std::string* program) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) close = line.size();
    if (program != nullptr) program->assign(line.substr(1, close - 1));
    // Never past the end: the callers compare the result with the size and take substrings from
    // it.
    return close == line.size() ? close : close + 1;
  }
  while (i < line.size() && !isBlank(line[i])) ++i;
  if (program != nullptr) program->assign(line.substr(0, i));
  return i;
}

std::size_t skipBlanks(std::string_view line, std::size_t i) {
  while (i < line.size() && isBlank(line[i])) ++i;
  return i;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  // The program's slot exists even for an empty line.
  std::vector<std::string> args(1);
  std::size_t i = programEnd(line, &args[0]);
  for (;;) {
    i = skipBlanks(line, i);
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        // Before a quote, each pair of backslashes is one; an odd one left over makes the quote
        // literal. Three and a quote give \", while after two the quote is left for the next pass
        // to toggle `quoted`.
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) arg += '"', ++i;
        } else {
          arg.append(n, '\\');
        }
      } else if (c == '"') {
        // Inside quotes a doubled quote is a literal one and the quoting goes on: "a""b c" is the
        // single argument a"b c.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    // Pushed even when empty, so "" still counts as an argument.
    args.push_back(std::move(arg));
  }
}

std::optional<std::string> textAfterMarker(std::string_view line,
                                           std::initializer_list<std::string_view> markers) {
  std::size_t start = skipBlanks(line, programEnd(line, nullptr));
  std::size_t end = start;
  while (end < line.size() && !isBlank(line[end])) ++end;
  const std::string_view word = line.substr(start, end - start);
  bool marked = false;
  for (std::string_view m : markers) marked = marked || word == m;
  if (!marked) return std::nullopt;
  std::string_view rest = line.substr(skipBlanks(line, end));
  // Only the outer quotes go: "a "b" c" becomes a "b" c.
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    if (rest.ends_with('"')) rest.remove_suffix(1);
  }
  return std::string(rest);
}

}  // namespace dth
