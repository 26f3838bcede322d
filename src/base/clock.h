// Timestamps as the program writes them.
#pragma once

#include <chrono>
#include <string>

namespace dth {

// RFC 3339 in UTC with whole seconds (fractions dropped, not rounded), ending in Z.
std::string rfc3339UTC(std::chrono::system_clock::time_point t);

}  // namespace dth
