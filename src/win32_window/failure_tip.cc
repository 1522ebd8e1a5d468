/*
 * Shows a failure's reason either in an edit control's own balloon or in one tracking tool tip,
 * created up front with the FailureTip. show_at_entry() tries the balloon and falls back to
 * show_below() when the control refuses it. Both start with hide(), which reads balloon_entry_ and
 * tracking_ to know what to take away.
 */
#include "win32_window/failure_tip.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "text/wide_text_win32.h"
#include "win32_window/windows_failure.h"
#include "window/failure_text.h"

namespace harvolin {
namespace {

/// The tracking tool's id among the tool tip's tools.
constexpr UINT_PTR kToolId = 1;
/// The widest a tip grows before it wraps its text, in pixels at 96 dpi.
constexpr int kMaxTipWidth = 420;

/// Whether `message` is the user pressing a key or a mouse button.
bool is_user_press(UINT message) {
  // Releases are left out, so letting go of a key or button that was down when the tip appeared
  // keeps it. Double clicks are listed because a quick second press can arrive as one instead of
  // as a button-down message.
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

/// A balloon-shaped tool tip owned by `owner` that shows whatever its tools
/// say, `&` included.
UniqueWindow create_tool_tip(HWND owner) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  UniqueWindow tool_tip(CreateWindowExW(
      WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | TTS_BALLOON,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
      GetModuleHandleW(nullptr), nullptr));
  if (!tool_tip) {
    throw windows_failure("Cannot create the tool tip of the program's window");
  }
  return tool_tip;
}

}  // namespace

FailureTip::FailureTip(HWND owner) : owner_(owner), tool_tip_(create_tool_tip(owner)) {
  TTTOOLINFOW described = tool(L"");
  if (!SendMessageW(tool_tip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&described))) {
    throw std::runtime_error("Cannot add the failure's tool to the tool tip.");
  }
}

TTTOOLINFOW FailureTip::tool(const wchar_t* text) const {
  TTTOOLINFOW described{};
  described.cbSize = sizeof(described);
  // Tracking means the tip shows on TTM_TRACKACTIVATE, not on hovering; absolute means it appears
  // exactly where TTM_TRACKPOSITION puts it.
  described.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  // The window and the id together identify the tool, so each message must carry the same pair
  // that was added.
  described.hwnd = owner_;
  described.uId = kToolId;
  described.lpszText = const_cast<wchar_t*>(text);
  return described;
}

void FailureTip::show_at_entry(HWND entry, const std::wstring& reason) {
  hide();
  const std::wstring title = wide_from_utf8(kFailureTitle);
  EDITBALLOONTIP balloon{sizeof(balloon), title.c_str(), reason.c_str(), TTI_ERROR};
  if (SendMessageW(entry, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&balloon))) {
    // Remembered only once the control has accepted the balloon, so that hide() knows where to
    // send its message.
    balloon_entry_ = entry;
    return;
  }
  // An edit control without balloons of its own.
  show_below(entry, reason);
}

void FailureTip::show_below(HWND control, const std::wstring& reason) {
  hide();
  HWND tip = tool_tip_.get();
  TTTOOLINFOW described = tool(reason.c_str());
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&described));
  const std::wstring title = wide_from_utf8(kFailureTitle);
  SendMessageW(tip, TTM_SETTITLEW, TTI_ERROR, reinterpret_cast<LPARAM>(title.c_str()));
  // Setting a width also lets the text wrap. At 144 dpi the limit is 420 * 144 / 96 = 630 pixels.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0,
               MulDiv(kMaxTipWidth, static_cast<int>(GetDpiForWindow(owner_)),
                      USER_DEFAULT_SCREEN_DPI));
  // Screen coordinates, as TTM_TRACKPOSITION expects; the tip points at the control's lower left
  // corner and is placed before it is activated.
  RECT place{};
  GetWindowRect(control, &place);
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(place.left, place.bottom));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&described));
  tracking_ = true;
}

void FailureTip::hide() {
  if (balloon_entry_ != nullptr) {
    SendMessageW(balloon_entry_, EM_HIDEBALLOONTIP, 0, 0);
    balloon_entry_ = nullptr;
  }
  if (tracking_) {
    // Deactivating needs only the tool's identity, so no text is given.
    TTTOOLINFOW described = tool(nullptr);
    SendMessageW(tool_tip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&described));
    tracking_ = false;
  }
}

void FailureTip::hide_at(const MSG& message) {
  if (is_user_press(message.message)) hide();
}

}  // namespace harvolin
