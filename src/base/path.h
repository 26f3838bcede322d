// Lexical path handling: nothing here asks the file system, except absolutePath,
// which needs the working folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

// How paths are written: POSIX ("/" only) or Windows (backslash and "/" both separate,
// a backslash is written; the roots are "C:" with a separator and "\\server\share").
// Every function below uses the host's style unless told; the other style is there so
// every host can test it.
enum class PathStyle { Posix, Windows };
#if defined(_WIN32)
inline constexpr PathStyle kHostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;
#endif

// Repeated separators collapsed, "." dropped, ".." resolved against the element before
// it (and dropped at a root), no trailing separator but for the root, "." for an empty
// result.
std::string cleanPath(std::string_view p, PathStyle style = kHostPathStyle);
// Whether cleanPath would return `p` unchanged: no empty, "." or ".." element and no
// trailing separator. A Windows-style path is never taken as clean.
bool isCleanPath(std::string_view p, PathStyle style = kHostPathStyle);
// Non-empty elements joined with the separator, then cleaned; "" when every element is
// empty.
std::string joinPath(std::initializer_list<std::string_view> parts,
                     PathStyle style = kHostPathStyle);
std::string joinPath(std::string_view a, std::string_view b, PathStyle style = kHostPathStyle);
// Everything but the last element, cleaned ("." when there is no separator).
std::string parentPath(std::string_view p, PathStyle style = kHostPathStyle);
// The last element, trailing separators ignored; "." for "", the root for the root.
std::string baseName(std::string_view p, PathStyle style = kHostPathStyle);
// Begins at a root: "/"; on Windows a drive with a separator, or "\\server\share".
bool isAbsolute(std::string_view p, PathStyle style = kHostPathStyle);

// Whether the system's file calls see all of `p`: not when it holds a NUL, where they
// would end it early and reach another file. The one test for paths from outside.
bool isWholePath(std::string_view p);

// The working folder (in UTF-16 on Windows), or the error of getting it.
Result<std::string> workingDir();
// p joined to the working folder when relative, then cleaned.
Result<std::string> absolutePath(std::string_view p);

}  // namespace dth
