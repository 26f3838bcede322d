// How a window-subsystem program reaches the console it was started from. The system gives
// such a program no console of its own (so a start by the shell flashes no window); one
// started from a terminal borrows that terminal's.
#pragma once

namespace dth {

// Binds standard input, output and error that the starter did not redirect to the parent
// process's console. False when the parent has no console (a start by the shell); the
// streams then stay as they were.
bool attachParentConsole();

// Makes the UTF-8 that the program writes to stdout and stderr reach a console as the
// characters it encodes, whatever the console's code page: what goes to a console passes
// through a pipe to a thread that writes it with WriteConsoleW. Streams that are files or
// pipes get the bytes unchanged.
void Utf8Console();
// Writes out what is still on its way to the console; call before the program ends.
void flushConsole();

// Whether standard input is a character device (FILE_TYPE_CHAR): a console, or NUL.
bool stdinIsConsole();

}  // namespace dth
