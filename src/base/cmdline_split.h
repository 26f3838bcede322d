// Reading a Windows command line back into arguments: a program there receives one string
// (GetCommandLineW) and splits it itself. Pure text work on UTF-8 (every character that
// matters is ASCII), so it is tested on every host.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dth {

// The arguments as the Microsoft C runtime splits them, the program first: the program
// runs to the next double quote when it begins with one, else to the first blank or tab;
// then blanks and tabs separate arguments outside double quotes, 2n backslashes before a
// double quote give n and the quote toggles quoting, 2n+1 give n and a literal quote, a
// doubled quote inside quotes gives one quote, and other backslashes stay as they are.
std::vector<std::string> splitCommandLine(std::string_view line);

// When the first argument after the program is one of `markers`, written bare, the rest of
// the line after it and the blanks that follow, with one pair of enclosing double quotes
// removed, read as one text with no option in it; nothing when it is not. A shell start
// registered as `"<exe>" <marker> "%1"` gets its link or file back whole this way, even
// one holding double quotes that the splitter above would turn into more arguments.
std::optional<std::string> textAfterMarker(std::string_view line,
                                           std::initializer_list<std::string_view> markers);

}  // namespace dth
