/*
 * Shows a modal list chooser and simple message boxes. nativeChooseFor converts the rows into a
 * ChooserState on its own stack, builds the dialog's template in memory and runs it; chooserProc
 * fills the list box from that state and writes the picked index back into it. The dialog's return
 * code and that index together become the Result. Text meant for the screen goes through shown
 * first.
 */
#include "dialogs_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/winutil.h"
#include "product.h"
#include "words.h"

namespace dth {

namespace {

constexpr WORD kListId = 100;
constexpr WORD kPromptId = 101;

// Control characters would show as boxes or break the line; a title must stay one line.
std::wstring shown(std::string_view text, bool keepLines) {
  std::wstring w = widen(text);
  for (wchar_t& c : w) {
    if ((c < 0x20 && !(keepLines && (c == L'\n' || c == L'\t'))) || c == 0x7f) c = 0xFFFD;
  }
  return w;
}

// A DLGTEMPLATE and its items, laid out as DialogBoxIndirectParamW reads them: words,
// with each item starting on a four-byte boundary.
class DialogTemplate {
 public:
  // The header fields must come in this order. The font fields at the end are written every time,
  // so `style` must contain DS_SETFONT or the items after them would be misread.
  DialogTemplate(DWORD style, short cx, short cy, std::wstring_view title) {
    dword(style);
    dword(0);
    // An index rather than a pointer, since later appends may move the buffer.
    countAt_ = buf_.size();
    buf_.push_back(0);  // number of items, counted as they are added
    for (short v : {short(0), short(0), cx, cy}) buf_.push_back(static_cast<WORD>(v));
    buf_.push_back(0);  // no menu
    buf_.push_back(0);  // the standard dialog class
    text(title);
    buf_.push_back(9);  // DS_SETFONT: point size, then the face
    text(L"Segoe UI");
  }

  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
            std::wstring_view title) {
    // An odd count of two-byte words ends off a four-byte boundary: 27 words are 54 bytes, and one
    // zero word makes 56.
    if (buf_.size() % 2 != 0) buf_.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (short v : {x, y, cx, cy}) buf_.push_back(static_cast<WORD>(v));
    buf_.push_back(id);
    // 0xFFFF says that a class atom follows instead of a class name.
    buf_.push_back(0xFFFF);
    buf_.push_back(classAtom);
    text(title);
    buf_.push_back(0);  // no creation data
    ++buf_[countAt_];
  }

  // Valid only until the next item call, which may reallocate the buffer, and while this object
  // lives.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(buf_.data()); }

 private:
  // Low word first, as a DWORD lies in memory: 0x00010002 is stored as 0x0002, 0x0001.
  void dword(DWORD v) {
    buf_.push_back(LOWORD(v));
    buf_.push_back(HIWORD(v));
  }
  void text(std::wstring_view s) {
    buf_.insert(buf_.end(), s.begin(), s.end());
    buf_.push_back(0);
  }

  std::vector<WORD> buf_;  // the vector's storage is aligned well beyond four bytes
  std::size_t countAt_ = 0;
};

constexpr WORD kButton = 0x0080, kStatic = 0x0082, kListBox = 0x0083;

// `entries` keeps the order of the rows, so a list index is also a row index. `picked` stays -1
// until a selection is accepted.
struct ChooserState {
  std::vector<std::wstring> entries;
  int picked = -1;
};

INT_PTR CALLBACK chooserProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = reinterpret_cast<ChooserState*>(::GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dlg, DWLP_USER, lp);
      // The value read on entry predates the store above, so it is set again here.
      state = reinterpret_cast<ChooserState*>(lp);
      HWND list = ::GetDlgItem(dlg, kListId);
      LONG widest = 0;
      // A fresh device context has the system font; the list's own font is selected for measuring
      // and the old one put back before release.
      HDC dc = ::GetDC(list);
      HGDIOBJ old =
          ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
      for (const std::wstring& e : state->entries) {
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
        SIZE size{};
        if (::GetTextExtentPoint32W(dc, e.c_str(), static_cast<int>(e.size()), &size) &&
            size.cx > widest)
          widest = size.cx;
      }
      ::SelectObject(dc, old);
      ::ReleaseDC(list, dc);
      // Long folder names scroll sideways rather than being cut off.
      ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
      ::SendMessageW(list, LB_SETCURSEL, 0, 0);
      ::SetForegroundWindow(dlg);
      ::SetFocus(list);
      return FALSE;  // focus set here
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || (LOWORD(wp) == kListId && HIWORD(wp) == LBN_DBLCLK)) {
        LRESULT sel = ::SendDlgItemMessageW(dlg, kListId, LB_GETCURSEL, 0, 0);
        if (sel == LB_ERR) return TRUE;  // nothing selected: OK does nothing
        state->picked = static_cast<int>(sel);
        ::EndDialog(dlg, IDOK);
        return TRUE;
      }
      // Escape and the close box arrive as IDCANCEL too; `picked` is left at -1.
      if (LOWORD(wp) == IDCANCEL) {
        ::EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

Result<int> WindowsDialogs::nativeChoose(const std::vector<ChooserRow>& rows) {
  return nativeChooseFor(rows, {kTitle, std::string(tr(kChooserPrompt))});
}

Result<int> WindowsDialogs::nativeChooseFor(const std::vector<ChooserRow>& rows,
                                            const ChooserPrompt& prompt) {
  ChooserState state;
  for (const ChooserRow& row : rows) state.entries.push_back(shown(row.text(), false));

  // In dialog units, not pixels. The list spans y 30 to 172 and the buttons 179 to 193, leaving a
  // margin of 7 below.
  constexpr short w = 400, h = 200;
  DialogTemplate t(DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_SETFOREGROUND | WS_POPUP |
                       WS_CAPTION | WS_SYSMENU,
                   w, h, shown(prompt.title, false));
  // Two lines for the prompt: it names what is coming, which may be long.
  t.item(SS_LEFT, 7, 7, w - 14, 20, kPromptId, kStatic, shown(prompt.prompt, false));
  // Without LBS_SORT the list keeps insertion order, which the returned index relies on.
  t.item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 7,
         30, w - 14, h - 58, kListId, kListBox, L"");
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, w - 118, h - 21, 54, 14, IDOK, kButton,
         shown(tr("OK"), false));
  t.item(BS_PUSHBUTTON | WS_TABSTOP, w - 61, h - 21, 54, 14, IDCANCEL, kButton,
         shown(tr("Cancel"), false));

  // Blocks until EndDialog, so `state` and the template outlive the dialog.
  INT_PTR rc = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), nullptr, chooserProc,
                                         reinterpret_cast<LPARAM>(&state));
  // IDOK is 1 and IDCANCEL 2, so -1 and 0 can only mean that no dialog ran.
  if (rc == -1 || rc == 0) return failure(winError("cannot show the chooser", ::GetLastError()));
  if (rc != IDOK || state.picked < 0) return failure(kErrCancelled);
  return state.picked;
}

void showInformation(std::string_view title, std::string_view message) {
  ::MessageBoxW(nullptr, shown(message, true).c_str(), shown(title, false).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void WindowsDialogs::showMessage(std::string_view title, std::string_view message) {
  ::MessageBoxW(nullptr, shown(message, true).c_str(), shown(title, false).c_str(),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace dth
