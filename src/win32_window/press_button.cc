#include "win32_window/press_button.h"

#include <commctrl.h>

#include <utility>

#include "win32_window/guarded_procedure.h"
#include "win32_window/windows_failure.h"

namespace harvolin {
namespace {

/// The subclass's id among the control's subclasses.
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

PressButton::PressButton(HWND button, std::function<void()> action)
    : button_(button), action_(std::move(action)) {
  if (!SetWindowSubclass(button_, &PressButton::procedure, kSubclassId,
                         reinterpret_cast<DWORD_PTR>(this))) {
    throw windows_failure("Cannot subclass the button");
  }
}

PressButton::~PressButton() {
  if (IsWindow(button_)) RemoveWindowSubclass(button_, &PressButton::procedure, kSubclassId);
}

LRESULT CALLBACK PressButton::procedure(HWND button, UINT message, WPARAM wparam,
                                        LPARAM lparam, UINT_PTR id, DWORD_PTR self) {
  return guarded_procedure("Button", message, [&]() -> LRESULT {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        reinterpret_cast<PressButton*>(self)->dispatch_press();
        return 0;
      case WM_NCDESTROY:
        RemoveWindowSubclass(button, &PressButton::procedure, id);
        break;
    }
    return DefSubclassProc(button, message, wparam, lparam);
  });
}

void PressButton::dispatch_press() {
  // Pushed already only for a press delivered while an earlier one's action
  // runs.
  const bool pushed_before = (SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  SetFocus(button_);
  SendMessageW(button_, BM_SETSTATE, TRUE, 0);
  // The action holds the message loop, so paint the pushed button now.
  UpdateWindow(button_);
  action_();
  // The release came while the action or its modal dialog held the input, so
  // nothing else draws the button up again.
  SendMessageW(button_, BM_SETSTATE, pushed_before ? TRUE : FALSE, 0);
}

}  // namespace harvolin
