// The console test: whether a person may be at the terminal to answer the chooser.
#pragma once

namespace dth {

// Whether standard input is a character device: a terminal or console, or the null device.
bool hasConsole();

}  // namespace dth
