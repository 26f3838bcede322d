// The desktop entry through which the desktop starts this program (its id and MIME types
// are in product.h), and its Exec line, quoted for the entry format and parsed back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "product.h"

namespace dth {

// The shell text of the launch arrangement that earlier versions wrote (/bin/sh -c TEXT
// executable %u); recognised in entries still written that way.
extern const char* const kLaunchScript;

// One Exec argument quoted as the desktop entry format wants it (before the key value's
// own backslash escapes): double quotes around a text with a reserved character, a
// backslash before ", `, $ and \ inside them, and every % doubled.
std::string execArgument(std::string_view arg);
// The Exec key's value as stored in the file for `executable`: the path (quoted only when
// it must be), --from-desktop and %u. An error for a path that is not UTF-8 or holds
// control characters, and for one holding % (GLib would hide such an entry).
Result<std::string> desktopExec(const std::string& executable);
// A stored string value with the key file's escapes (\s, \n, \t, \r, \\) undone; another
// backslash stays as it is.
std::string unescapeValue(std::string_view stored);
// The arguments of a stored Exec value: escapes undone, quotes removed, %% made %.
// "unterminated quote in Exec" for an open quote.
Result<std::vector<std::string>> parseExec(std::string_view stored);
// The program an Exec value's arguments start: the executable inside the launch
// arrangement, else the first argument; "" for none.
std::string execTarget(const std::vector<std::string>& argv);
// The whole desktop entry for `executable`, with TryExec so that the desktop hides it once
// the program is gone; desktopExec's error.
Result<std::string> desktopEntry(const std::string& executable);
// The menu's visible entry that runs --choose with `executable`; desktopExec's error.
Result<std::string> chooseDesktopEntry(const std::string& executable);

}  // namespace dth
