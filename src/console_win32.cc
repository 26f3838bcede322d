#include "console_win32.h"

// The headers below build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/winutil.h"
#include "console.h"

namespace dth {

namespace {

bool usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool isConsole(HANDLE h) {
  DWORD mode;
  return usable(h) && ::GetConsoleMode(h, &mode);
}

// Copies UTF-8 from a pipe to a console as UTF-16; a sequence split between two reads
// waits for its rest.
struct Relay {
  HANDLE console = nullptr;
  HANDLE readEnd = nullptr;
  FILE* stream = nullptr;  // the pipe's write end, where the program writes
  std::thread worker;

  void run() {
    std::string pending;
    char buf[4096];
    DWORD n;
    while (::ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) {
      pending.append(buf, n);
      std::size_t complete = pending.size();
      // Back up over an unfinished sequence at the end (at most three bytes).
      for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(pending[pending.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) complete = pending.size() - back;
        break;
      }
      write(std::string_view(pending).substr(0, complete));
      pending.erase(0, complete);
    }
    write(pending);
    ::CloseHandle(readEnd);
  }

  void write(std::string_view text) {
    std::wstring w = widen(text);
    DWORD done;
    if (!w.empty())
      ::WriteConsoleW(console, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
  }
};

Relay relays[2];
int consoleInput = 0;

// A stream of its own rather than the runtime's: a stream that had no handle when the
// program started has no descriptor either, and not every runtime lets freopen or _dup2
// give it one.
FILE* relay(Relay& r, FILE* stream, DWORD which) {
  HANDLE console = ::GetStdHandle(which);
  if (!isConsole(console)) return stream;
  HANDLE readEnd, writeEnd;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return stream;
  // Binary: the relay writes the line breaks to the console as they are.
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    return stream;
  }
  FILE* f = ::_fdopen(fd, "wb");
  if (f == nullptr) {
    ::_close(fd);
    ::CloseHandle(readEnd);
    return stream;
  }
  if (stream == stderr) std::setvbuf(f, nullptr, _IONBF, 0);
  r.console = console;
  r.readEnd = readEnd;
  r.stream = f;
  r.worker = std::thread([&r] { r.run(); });
  return f;
}

}  // namespace

bool attachParentConsole() {
  const bool in = usable(::GetStdHandle(STD_INPUT_HANDLE));
  const bool out = usable(::GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = usable(::GetStdHandle(STD_ERROR_HANDLE));
  if (in && out && err) return true;  // everything redirected or inherited already
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  auto open = [](const wchar_t* name, DWORD which) {
    HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ::SetStdHandle(which, h);
    return h;
  };
  if (!in) {
    HANDLE h = open(L"CONIN$", STD_INPUT_HANDLE);
    if (h != INVALID_HANDLE_VALUE) {
      int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
      if (fd >= 0) consoleInput = fd;
    }
  }
  if (!out) open(L"CONOUT$", STD_OUTPUT_HANDLE);
  if (!err) open(L"CONOUT$", STD_ERROR_HANDLE);
  return true;
}

ConsoleStreams utf8Console() {
  ConsoleStreams s;
  s.out = relay(relays[0], stdout, STD_OUTPUT_HANDLE);
  s.err = relay(relays[1], stderr, STD_ERROR_HANDLE);
  s.in = consoleInput;
  return s;
}

void flushConsole() {
  for (Relay& r : relays) {
    if (!r.worker.joinable()) continue;
    // Closing the stream closes the pipe's only write end: the relay ends.
    std::fclose(r.stream);
    r.worker.join();
  }
}

// FILE_TYPE_CHAR: a console, or NUL.
bool hasConsole() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR;
}

}  // namespace dth
