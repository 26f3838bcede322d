// JSON string literals as the program writes them.
#pragma once

#include <string>
#include <string_view>

namespace dth {

// Appends `s` as a quoted JSON string. The quotation mark and the backslash are escaped,
// control characters take \n, \r, \t or \u00XX, and <, >, &, U+2028 and U+2029 are
// written as \u escapes so the text can be pasted into HTML or JavaScript. Bytes that
// are not valid UTF-8 become U+FFFD, one for each byte; everything else stays as it is.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace dth
