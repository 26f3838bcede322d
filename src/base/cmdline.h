// Windows passes a child one command-line string, which the child's C runtime splits
// again; these build that string so every argument arrives exactly as given. Pure text
// work, so it is tested on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dth {

// One argument in the form that the Microsoft C runtime and CommandLineToArgvW read back
// unchanged: as it is when it holds no blank, tab, line feed, vertical tab or double quote
// and is not empty; else between double quotes, with each double quote escaped by a
// backslash and the backslashes before a double quote (or before the closing one) doubled.
std::string windowsArgument(std::string_view arg);

// The program between double quotes (its name is read up to the next double quote, with
// no escapes), then each argument in the form above, separated by single blanks.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace dth
