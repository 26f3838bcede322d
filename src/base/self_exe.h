// Where the running program's file is, as the system tells it.
#pragma once

#include <string>

namespace dth {

// The executable path the system reported at start, unresolved and possibly relative;
// "" when it reported none. Called once, at start-up: on Linux it is the path exec was
// given, which means nothing after the working folder changes. On macOS it is the file's
// real path, links resolved.
std::string reportedExecutablePath();

}  // namespace dth
