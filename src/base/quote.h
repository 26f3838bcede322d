// Quoting of outside text for messages, so that nothing in it can move the cursor,
// hide text or change the terminal.
#pragma once

#include <string>
#include <string_view>

namespace dth {

// The text between double quotes: `"` and `\` escaped, \a \b \f \n \r \t \v for those
// control characters, \xHH for a byte that is not valid UTF-8, \uHHHH or \UHHHHHHHH for
// any other character that is not printable; printable characters stay as they are.
std::string quote(std::string_view s);

// A path for a message: unchanged when every character is printable, else its quoted
// form, so that a file name cannot reach the terminal with control characters.
std::string displayPath(std::string_view path);

}  // namespace dth
