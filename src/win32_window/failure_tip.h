#ifndef HARVOLIN_WIN32_WINDOW_FAILURE_TIP_H_
#define HARVOLIN_WIN32_WINDOW_FAILURE_TIP_H_

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "win32_window/unique_window.h"

namespace harvolin {

/// A failed run's reason, shown beside the control it belongs to the way
/// Windows shows a refused entry: the edit control's own balloon tip
/// (EM_SHOWBALLOONTIP) with the error icon, or, beside any other control and
/// where the edit control shows no balloon, a tracking tool tip of the same
/// look just below the control. Neither takes the focus or needs an answer.
/// It stays until hide(), which hide_at() calls at the user's next key press
/// or click.
class FailureTip {
 public:
  /// The tip of the window `owner`, which owns the tool tip window. Throws
  /// std::runtime_error when Windows cannot create it.
  explicit FailureTip(HWND owner);
  FailureTip(const FailureTip&) = delete;
  FailureTip& operator=(const FailureTip&) = delete;

  /// Shows `reason` at the edit control `entry`, replacing what showed.
  void show_at_entry(HWND entry, const std::wstring& reason);
  /// Shows `reason` just below `control`, replacing what showed.
  void show_below(HWND control, const std::wstring& reason);
  /// Takes the tip away; nothing when none shows.
  void hide();
  /// Takes the tip away when `message` is a key going down or a mouse
  /// button going down, in a window's client area or on its frame.
  void hide_at(const MSG& message);

 private:
  /// The tracking tool's description, pointing at `text`.
  TTTOOLINFOW tool(const wchar_t* text) const;

  HWND owner_;
  /// The tracking tool tip of show_below().
  UniqueWindow tool_tip_;
  /// Whether tool_tip_ shows.
  bool tracking_ = false;
  /// The entry whose own balloon shows, or none.
  HWND balloon_entry_ = nullptr;
};

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_FAILURE_TIP_H_
