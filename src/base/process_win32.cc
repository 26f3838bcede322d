#include "base/process.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "base/cmdline.h"
#include "base/fs.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

namespace {

// A pipe whose child end alone is inherited.
bool makePipe(Fd& readEnd, Fd& writeEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r, w;
  if (!::CreatePipe(&r, &w, &sa, 0)) return false;
  readEnd = Fd(r);
  writeEnd = Fd(w);
  ::SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
  return true;
}

Fd nullDevice(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Fd(::CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

void drain(HANDLE h, std::string& sink) {
  char buf[8192];
  DWORD n;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) sink.append(buf, n);
}

// "NAME=value" texts as the block CreateProcessW takes: each ended by a zero, one more
// zero after the last, sorted by name without regard to case as the system keeps it.
std::wstring environmentBlock(std::vector<std::string> env) {
  std::vector<std::wstring> wide;
  for (const std::string& e : env) wide.push_back(widen(e));
  std::sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : wide) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

Outcome runCommand(const Command& cmd) {
  Outcome result;
  auto startFailed = [&](DWORD e) {
    result.status = failure(winError("start", cmd.path, e));
    return result;
  };
  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (cmd.input) {
    if (!makePipe(inRead, inWrite, true)) return startFailed(::GetLastError());
  } else {
    inRead = nullDevice(false);
  }
  if (cmd.capture != Capture::Nothing) {
    if (!makePipe(outRead, outWrite, false)) return startFailed(::GetLastError());
  } else {
    outWrite = nullDevice(true);
  }
  if (cmd.capture == Capture::Separate) {
    if (!makePipe(errRead, errWrite, false)) return startFailed(::GetLastError());
  } else if (cmd.capture != Capture::Combined) {
    errWrite = nullDevice(true);
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead.get();
  si.hStdOutput = outWrite.get();
  si.hStdError = cmd.capture == Capture::Combined ? outWrite.get() : errWrite.get();

  // The program by its full path (no search); the arguments quoted so that the child's
  // runtime splits them back exactly.
  std::wstring app = widen(cmd.path);
  std::wstring line = widen(windowsCommandLine(cmd.path, cmd.args));
  std::wstring env;
  if (cmd.environment) env = environmentBlock(*cmd.environment);
  PROCESS_INFORMATION pi{};
  // No console window for a console program started from this window program.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  std::optional<std::string> workingDir = cmd.workingDir;
  if (cmd.workingFolder != nullptr) workingDir = cmd.workingFolder->path();
  const std::wstring dir = workingDir ? widen(*workingDir) : std::wstring();
  if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                        cmd.environment ? env.data() : nullptr, workingDir ? dir.c_str() : nullptr,
                        &si, &pi)) {
    return startFailed(::GetLastError());
  }
  Fd process(pi.hProcess);
  ::CloseHandle(pi.hThread);
  inRead.reset();
  outWrite.reset();
  errWrite.reset();

  // Input and the two outputs move at once, so neither side can block the other.
  std::thread feeder;
  if (inWrite.valid()) {
    feeder = std::thread([&] {
      const std::string& input = *cmd.input;
      std::size_t sent = 0;
      while (sent < input.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(input.size() - sent, 1u << 20));
        if (!::WriteFile(inWrite.get(), input.data() + sent, want, &n, nullptr)) break;
        sent += n;
      }
      inWrite.reset();
    });
  }
  std::thread errors;
  if (errRead.valid()) errors = std::thread([&] { drain(errRead.get(), result.errors); });
  if (outRead.valid()) drain(outRead.get(), result.output);
  if (errors.joinable()) errors.join();
  if (feeder.joinable()) feeder.join();

  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    result.status = failure(winError("wait", ::GetLastError()));
  } else if (code != 0) {
    result.status = failure(Error(concat("exit status ", static_cast<unsigned long long>(code)))
                                .withChild(ChildEnd{static_cast<int>(code), 0}));
  }
  return result;
}

}  // namespace dth
