// How a window-subsystem program reaches the console it was started from. The system gives
// such a program no console of its own (so a start by the shell flashes no window); one
// started from a terminal borrows that terminal's.
#pragma once

#include <cstdio>

namespace dth {

// Binds the standard handles that the starter did not redirect to the parent process's
// console. False when the parent has no console (a start by the shell); the handles then
// stay as they were.
bool attachParentConsole();

struct ConsoleStreams {
  FILE* out;
  FILE* err;
  int in;  // a descriptor for reading
};

// The streams the program writes and reads. What goes to a console passes through a pipe
// to a thread that writes it with WriteConsoleW, so UTF-8 reaches it as the characters it
// encodes whatever the console's code page; files and pipes get the bytes unchanged.
ConsoleStreams utf8Console();
// Writes out what is still on its way to the console; call before the program ends.
void flushConsole();

}  // namespace dth
