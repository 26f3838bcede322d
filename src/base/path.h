// Lexical path handling: nothing here asks the file system, except absolutePath,
// which needs the working folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

// Repeated separators collapsed, "." dropped, ".." resolved against the element before
// it, no trailing separator but for the root, "." for an empty result.
std::string cleanPath(std::string_view p);
// Non-empty elements joined with "/", then cleaned; "" when every element is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);
std::string joinPath(std::string_view a, std::string_view b);
// Everything but the last element, cleaned ("." when there is no separator).
std::string parentPath(std::string_view p);
// The last element, trailing separators ignored; "." for "", "/" for the root.
std::string baseName(std::string_view p);
bool isAbsolute(std::string_view p);

// The working folder, or the error of getcwd.
Result<std::string> workingDir();
// p joined to the working folder when relative, then cleaned.
Result<std::string> absolutePath(std::string_view p);

}  // namespace dth
