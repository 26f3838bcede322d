#include "desktop_entry.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "dist_texts.h"

namespace dth {

const char* const kLaunchScript = ": | exec \"$0\" \"$@\"";

std::string execArgument(std::string_view arg) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quoted = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  std::string out = quoted ? "\"" : "";
  for (char c : arg) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return quoted ? out + "\"" : out;
}

namespace {

// The key value's own escapes: a backslash is written twice.
std::string keyValue(std::string_view value) {
  std::string stored;
  for (char c : value) {
    if (c == '\\') stored += '\\';
    stored += c;
  }
  return stored;
}

Status checkWritable(const std::string& executable) {
  bool printable = validUtf8(executable);
  for (unsigned char c : executable) printable = printable && c >= 0x20 && c != 0x7F;
  if (!printable) {
    return failure(
        concat("the executable path cannot be written in a desktop entry: ", quote(executable)));
  }
  // GLib checks an entry's program by its path before undoing the %% escape, so it would
  // hide the entry: a registration that silently never opens anything.
  if (executable.find('%') != std::string::npos) {
    return failure(concat("desktop launchers cannot start a program whose path holds %: ",
                          quote(executable), " (move it to a folder without % in its name)"));
  }
  return {};
}

}  // namespace

Result<std::string> desktopExec(const std::string& executable) {
  TRY(checkWritable(executable));
  // Plain words only beside the path: launchers that split the line on blanks (xdg-open
  // outside a desktop it knows) read it as the desktop does.
  return keyValue(concat(execArgument(executable), " ", kFromDesktopOption, " %u"));
}

std::string unescapeValue(std::string_view stored) {
  std::string value;
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if (stored[k] != '\\' || k + 1 == stored.size()) {
      value += stored[k];
      continue;
    }
    switch (stored[++k]) {
      case 's':
        value += ' ';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        value += '\\';
        value += stored[k];
    }
  }
  return value;
}

Result<std::vector<std::string>> parseExec(std::string_view stored) {
  const std::string exec = unescapeValue(stored);
  std::vector<std::string> argv;
  std::string arg;
  bool inArg = false, quoted = false;
  for (std::size_t k = 0; k < exec.size(); ++k) {
    char c = exec[k];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && k + 1 < exec.size() &&
                 std::string_view("\"`$\\").find(exec[k + 1]) != std::string_view::npos) {
        arg += exec[++k];
      } else {
        arg += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inArg) argv.push_back(std::exchange(arg, {}));
      inArg = false;
    } else if (c == '"') {
      quoted = inArg = true;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (quoted) return failure("unterminated quote in Exec");
  if (inArg) argv.push_back(arg);
  for (std::string& a : argv) {
    std::string plain;
    for (std::size_t k = 0; k < a.size(); ++k) {
      plain += a[k];
      if (a[k] == '%' && k + 1 < a.size() && a[k + 1] == '%') ++k;
    }
    a = plain;
  }
  return argv;
}

namespace {

// An installed entry's template (dist/, with its translations) for `executable`: the text
// the packages install, so a registration writes what a package would.
std::string filled(std::string_view entry, const std::string& executable) {
  const std::pair<std::string_view, std::string> values[] = {
      {"@DTH_TRYEXEC@", keyValue(executable)}, {"@DTH_EXEC@", keyValue(execArgument(executable))}};
  // One pass: a path that spells a placeholder stays as it is.
  std::string text;
  std::size_t pos = 0;
  for (std::size_t at; (at = entry.find("@DTH_", pos)) != std::string_view::npos;) {
    text.append(entry.substr(pos, at - pos));
    const auto* v = std::ranges::find_if(
        values, [&](const auto& value) { return entry.substr(at).starts_with(value.first); });
    if (v == std::end(values)) {
      text += '@';
      pos = at + 1;
    } else {
      text += v->second;
      pos = at + v->first.size();
    }
  }
  return text.append(entry.substr(pos));
}

}  // namespace

Result<std::string> desktopEntry(const std::string& executable) {
  TRY(checkWritable(executable));
  return filled(kDesktopEntryTemplate, executable);
}

Result<std::string> chooseDesktopEntry(const std::string& executable) {
  TRY(checkWritable(executable));
  return filled(kChooseDesktopEntryTemplate, executable);
}

std::string execTarget(const std::vector<std::string>& argv) {
  if (argv.size() == 5 && argv[0] == "/bin/sh" && argv[1] == "-c" && argv[2] == kLaunchScript)
    return argv[3];
  return argv.empty() ? "" : argv[0];
}

}  // namespace dth
