// A small reader for the generic URL syntax: scheme, optional authority, path; query
// and fragment are cut off and dropped.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace dth {

struct Url {
  std::string scheme;         // lower-cased; empty for a reference without one
  bool hasAuthority = false;  // "//" followed
  std::string host;           // without user information; a port stays part of it
  std::string path;           // percent-decoded once
  std::string opaque;         // "install/42" of "lumatune:install/42"; then no host and no path
};

// Fails on a control character anywhere in the text, a malformed percent-escape, a
// missing scheme before a colon, or an authority whose host or port does not parse.
// A raw blank in the path is accepted, as a hand-typed link may have one.
Result<Url> parseUrl(std::string_view text);

}  // namespace dth
