#ifndef HARVOLIN_WIN32_WINDOW_PRESS_BUTTON_H_
#define HARVOLIN_WIN32_WINDOW_PRESS_BUTTON_H_

#include <windows.h>

#include <functional>

namespace harvolin {

/// Makes a BUTTON control run one action when the left mouse button goes
/// down on it, at once, not on the release. The control is subclassed
/// (SetWindowSubclass): WM_LBUTTONDOWN, and WM_LBUTTONDBLCLK, which is how
/// the second press of a double click arrives, run the action and never
/// reach the control, so it never arms itself for a click on release and
/// sends no BN_CLICKED for them. The keyboard (Space, Return) works the
/// control as usual; its BN_CLICKED is left to the parent, which ignores it.
///
/// The action runs with the button drawn pushed (BM_SETSTATE) and the focus
/// on it, as a real press leaves it; it must not throw. A press that reaches
/// the button while the action runs is handed to the action too, which
/// ignores it; the button stays drawn pushed until the outer press ends.
class PressButton {
 public:
  /// Subclasses `button` with `action` as its action, until this object is
  /// destroyed or the control is.
  PressButton(HWND button, std::function<void()> action);
  ~PressButton();
  PressButton(const PressButton&) = delete;
  PressButton& operator=(const PressButton&) = delete;

 private:
  /// The subclass's procedure; `self` is the PressButton.
  static LRESULT CALLBACK procedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                    UINT_PTR id, DWORD_PTR self);
  /// Runs the action with the button drawn pushed, and leaves it drawn as it
  /// was before the press.
  void dispatch_press();

  HWND button_;
  std::function<void()> action_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_PRESS_BUTTON_H_
