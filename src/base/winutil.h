// Small pieces every Windows twin needs: the UTF-8 <-> UTF-16 conversion at the edge of
// the wide-character calls, and the system's error codes in the house form. Included only
// by *_win32.cc files.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace dth {

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// The variable of this process's environment, read in UTF-16 (the C runtime's getenv gives
// the ANSI code page's bytes); "" when unset.
std::string environmentVariable(std::string_view name);

// The form of `path` that the system takes as it is written: "\\?\" before the absolute
// path, so that a name such as CON or a path past MAX_PATH reaches the file. A relative
// path is joined to the working folder first; the path is cleaned lexically, as the
// system would.
std::wstring systemPath(std::string_view path);

// The system's text for an error code (GetLastError's), lower-case first letter, without
// the trailing full stop and line break.
std::string winErrorText(unsigned long code);
// "op path: reason"; errnum() is the nearest errno value (EEXIST, ENOENT, EACCES, ...), so
// shared code can decide on it as on a POSIX system.
Error winError(std::string_view op, std::string_view path, unsigned long code);
Error winError(std::string_view op, unsigned long code);

}  // namespace dth
