#include "console_win32.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/winutil.h"

namespace dth {

namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool isConsole(HANDLE h) {
  DWORD mode;
  return usable(h) && ::GetConsoleMode(h, &mode);
}

// Copies UTF-8 from a pipe to a console as UTF-16; a sequence split between two reads
// waits for its rest.
struct Relay {
  HANDLE console = nullptr;
  HANDLE readEnd = nullptr;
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
    ::CloseHandle(console);
  }

  void write(std::string_view text) {
    std::wstring w = widen(text);
    DWORD done;
    if (!w.empty()) ::WriteConsoleW(console, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
  }
};

Relay relays[2];

void relay(Relay& r, FILE* stream, DWORD which) {
  HANDLE original = ::GetStdHandle(which);
  if (!isConsole(original)) return;
  // The stream's own handle is closed when the pipe takes its place.
  HANDLE console;
  if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &console, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return;
  HANDLE readEnd, writeEnd;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
    ::CloseHandle(console);
    return;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    ::CloseHandle(console);
    return;
  }
  std::fflush(stream);
  if (::_dup2(fd, ::_fileno(stream)) != 0) {
    ::_close(fd);
    ::CloseHandle(readEnd);
    ::CloseHandle(console);
    return;
  }
  ::_close(fd);
  // The bytes go as they are: the relay writes the line breaks to the console.
  ::_setmode(::_fileno(stream), _O_BINARY);
  r.console = console;
  r.readEnd = readEnd;
  r.worker = std::thread([&r] { r.run(); });
}

}  // namespace

bool attachParentConsole() {
  const bool in = usable(::GetStdHandle(STD_INPUT_HANDLE));
  const bool out = usable(::GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = usable(::GetStdHandle(STD_ERROR_HANDLE));
  if (in && out && err) return true;  // everything redirected or inherited already
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // The handles and the C runtime's streams both follow the console only when reopened.
  auto open = [](const wchar_t* name, DWORD which) {
    ::SetStdHandle(which, ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  };
  if (!in) {
    open(L"CONIN$", STD_INPUT_HANDLE);
    std::freopen("CONIN$", "r", stdin);
  }
  if (!out) {
    open(L"CONOUT$", STD_OUTPUT_HANDLE);
    std::freopen("CONOUT$", "w", stdout);
  }
  if (!err) {
    open(L"CONOUT$", STD_ERROR_HANDLE);
    std::freopen("CONOUT$", "w", stderr);
  }
  return true;
}

void Utf8Console() {
  relay(relays[0], stdout, STD_OUTPUT_HANDLE);
  relay(relays[1], stderr, STD_ERROR_HANDLE);
}

void flushConsole() {
  FILE* streams[2] = {stdout, stderr};
  for (int k = 0; k < 2; ++k) {
    if (!relays[k].worker.joinable()) continue;
    std::fflush(streams[k]);
    // Closing the stream's descriptor closes the pipe's last write end: the relay ends.
    ::_close(::_fileno(streams[k]));
    relays[k].worker.join();
  }
}

bool stdinIsConsole() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR;
}

}  // namespace dth
