// What the one target argument is: a set to request, or a package file to copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "product.h"

namespace dth {

// Whether the whole text is a set id: it matches "^[1-9][0-9]{0,18}$", one to nineteen
// ASCII digits, the first not 0 (a trailing line feed is not accepted).
bool isSetID(std::string_view s);

// What parseArgument and packageTarget fail with, alone or wrapped.
extern const Sentinel kErrNotLink;  // "not a lumatune link and not a .lumamap file"

// Exactly one field is non-empty.
struct Target {
  std::string setID;
  std::string packagePath;
};

// A set id or a package path; kErrNotLink, or an error wrapping it, for anything else.
Result<Target> parseArgument(std::string_view arg);

// Whether the name after the path's last "/" ends in ".lumamap", compared under simple
// case folding.
bool hasPackageExtension(std::string_view path);
// The path unchanged when it has the package extension and no NUL; else kErrNotLink.
Result<Target> packageTarget(std::string_view path);
Result<std::string> setIDFromScheme(std::string_view link);
Result<std::string> setIDFromWebURL(std::string_view link);
// The host (when not empty), then the non-empty parts of the path between slashes.
std::vector<std::string> splitSegments(std::string_view host, std::string_view path);

}  // namespace dth
