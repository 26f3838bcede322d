#include "notifier_win32.h"

// The headers below build on it.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/strings.h"
#include "base/winutil.h"
#include "product.h"
#include "words.h"

namespace dth {

namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr const wchar_t* kWindowClass = L"DovrikTessarkHelperNotifier";

struct BalloonState {
  bool over = false;
};

LRESULT CALLBACK notifierProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kIconMessage) {
    auto* state = reinterpret_cast<BalloonState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state != nullptr) {
      switch (LOWORD(lp)) {
        case NIN_BALLOONHIDE:
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK:
          state->over = true;
          break;
        default:
          break;
      }
    }
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Copies into a fixed field of the icon's record, cut on a character boundary.
template <std::size_t N>
void copyField(wchar_t (&field)[N], std::string_view utf8) {
  std::wstring w = widen(utf8);
  std::size_t n = w.size() < N ? w.size() : N - 1;
  if (n > 0 && n < w.size() && IS_HIGH_SURROGATE(w[n - 1])) --n;
  w.copy(field, n);
  field[n] = L'\0';
}

// The program's own icon (resource 1) at the size the system uses; destroyed with it.
struct Icon {
  HICON handle = nullptr;
  Icon(int metricX, int metricY)
      : handle(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                               IMAGE_ICON, ::GetSystemMetrics(metricX),
                                               ::GetSystemMetrics(metricY), LR_DEFAULTCOLOR))) {}
  ~Icon() {
    if (handle != nullptr) ::DestroyIcon(handle);
  }
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;
};

// Handles the window's messages until `done` or the deadline.
template <class Done>
void pumpUntil(Done&& done, ULONGLONG deadline) {
  MSG msg;
  while (!done()) {
    ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return;
    DWORD rc = ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                           QS_ALLINPUT);
    if (rc == WAIT_FAILED) return;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace

void WindowsNotifier::notify(std::string_view summary, std::string_view body) {
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = notifierProc;
  wc.hInstance = self;
  wc.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  // Never shown: it only receives the icon's messages.
  HWND hwnd = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, self,
                                nullptr);
  if (hwnd == nullptr) return;
  BalloonState state;
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

  Icon small(SM_CXSMICON, SM_CYSMICON);
  Icon large(SM_CXICON, SM_CYICON);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd;
  nid.uID = kIconId;
  nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_INFO | NIF_SHOWTIP;
  nid.uCallbackMessage = kIconMessage;
  // Without its own icon the program shows the system's information icon.
  nid.hIcon = small.handle != nullptr ? small.handle : ::LoadIconW(nullptr, IDI_INFORMATION);
  copyField(nid.szTip, kTitle);
  copyField(nid.szInfoTitle, summary);
  copyField(nid.szInfo, body);
  nid.dwInfoFlags = large.handle != nullptr ? NIIF_USER | NIIF_LARGE_ICON : NIIF_INFO;
  nid.dwInfoFlags |= NIIF_RESPECT_QUIET_TIME;
  nid.hBalloonIcon = large.handle;
  if (::Shell_NotifyIconW(NIM_ADD, &nid)) {
    nid.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &nid);
    // Kept whether or not the balloon has shown yet: removing the icon takes the balloon
    // with it, also one still waiting behind others.
    pumpUntil([&] { return state.over; }, ::GetTickCount64() + keep_.count());
    ::Shell_NotifyIconW(NIM_DELETE, &nid);
  }
  ::DestroyWindow(hwnd);
}

void WindowsNotifier::notifyDelivery(const DeliveryNotice& n) {
  // TRANSLATORS: {game} is a game's name with its launcher in brackets.
  notify(n.shortTitle, concat(trFill("Added to {game}.", {{"game", n.game}}), "\n", n.nextStep,
                              "\n", n.chooseAgain));
}

}  // namespace dth
