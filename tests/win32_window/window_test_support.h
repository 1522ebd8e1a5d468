#ifndef HARVOLIN_TESTS_WIN32_WINDOW_WINDOW_TEST_SUPPORT_H_
#define HARVOLIN_TESTS_WIN32_WINDOW_WINDOW_TEST_SUPPORT_H_

// Helpers shared by the native window's tests.

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulation/random_engine.h"
#include "support/scratch_directory.h"
#include "win32_window/main_window.h"
#include "text/wide_text_win32.h"
#include "window/window_layout.h"

namespace harvolin::test {

/// The text of the window `hwnd`.
inline std::wstring window_text(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

/// The window class name of `hwnd` ("Edit").
inline std::wstring class_name(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

/// The children of `parent`, in their order (creation order, for windows
/// that nobody reordered).
inline std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

/// The described name of `window`'s control `control`, or "" for none.
inline std::string name_of(const MainWindow& window, HWND control) {
  for (const WidgetDescription& described : main_window_layout().widgets) {
    if (window.widget(described.name) == control) return std::string(described.name);
  }
  return "";
}

/// The program's executable, which the build puts beside the tests'.
inline std::wstring program_path() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const std::wstring path(own);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"harvolin.exe";
}

/// Dispatches every message waiting for this thread through `window`'s loop.
inline void pump_messages(MainWindow& window) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) window.dispatch(message);
}

/// One key of the keyboard, going down or up, as SendInput takes it.
inline INPUT key_input(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

/// Types `keys` as one chord on the keyboard, as the user does (SendInput,
/// so it reaches the foreground window's thread as hardware input): each
/// goes down in order, then they come up in the reverse order. Returns
/// whether the system took every key.
inline bool type_chord(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) inputs.push_back(key_input(key, false));
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) inputs.push_back(key_input(*key, true));
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

/// What one message box looked like when it was closed.
struct SeenDialog {
  std::wstring title;
  std::wstring text;
  HWND owner = nullptr;
  bool owner_enabled = true;
  bool has_icon = false;
  int button_count = 0;
  bool has_ok_button = false;
  /// The thread's cursor while the dialog shows.
  HCURSOR cursor = nullptr;
};

/// Watches for message boxes of this thread while it lives and closes each
/// one as a user would, every 10 ms from a thread timer, which the box's own
/// modal loop runs. A timer's message comes only when no other message
/// waits: a box it sees was still open once all the input queued before it
/// had been handled. Every dialog is closed, also an unexpected one, so that a
/// test can never wait forever.
class DialogCloser {
 public:
  /// How a dialog is closed. kReturnKey types Return on the keyboard.
  enum class Close { kOkButton, kEscapeKey, kTitleBar, kReturnKey };

  explicit DialogCloser(Close how = Close::kOkButton) : how_(how) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &DialogCloser::on_timer);
  }
  ~DialogCloser() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  DialogCloser(const DialogCloser&) = delete;
  DialogCloser& operator=(const DialogCloser&) = delete;

  const std::vector<SeenDialog>& seen() const { return seen_; }

 private:
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ != nullptr) EnumThreadWindows(GetCurrentThreadId(), &close_dialog, 0);
  }

  static BOOL CALLBACK close_dialog(HWND box, LPARAM) {
    if (class_name(box) != L"#32770" || !IsWindowVisible(box)) return TRUE;
    SeenDialog dialog;
    dialog.title = window_text(box);
    dialog.owner = GetWindow(box, GW_OWNER);
    dialog.owner_enabled = dialog.owner != nullptr && IsWindowEnabled(dialog.owner);
    dialog.cursor = GetCursor();
    dialog.has_ok_button = GetDlgItem(box, IDOK) != nullptr;
    for (HWND child : children_of(box)) {
      const std::wstring child_class = class_name(child);
      if (child_class == L"Button") ++dialog.button_count;
      if (child_class != L"Static") continue;
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      if ((style & SS_TYPEMASK) == SS_ICON) {
        dialog.has_icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
      } else if (!window_text(child).empty()) {
        dialog.text = window_text(child);
      }
    }
    current_->seen_.push_back(dialog);
    switch (current_->how_) {
      case Close::kOkButton:
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        break;
      case Close::kEscapeKey:
        PostMessageW(GetFocus() != nullptr ? GetFocus() : box, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
      case Close::kTitleBar:
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case Close::kReturnKey:
        type_chord({VK_RETURN});
        break;
    }
    return FALSE;
  }

  static inline DialogCloser* current_ = nullptr;
  Close how_;
  UINT_PTR timer_ = 0;
  std::vector<SeenDialog> seen_;
};

/// A left press on `button`, at a point of its face, as the mouse sends it
/// there; runs whatever the press runs before it returns.
inline void press_left_button(HWND button) {
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
}

/// The left button's release on `button`.
inline void release_left_button(HWND button) {
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

/// Whether `button` is drawn pushed.
inline bool drawn_pushed(HWND button) {
  return (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

/// The text written to `stream` so far.
inline std::string text_of(const std::ostringstream& stream) { return stream.str(); }

/// A test in a scratch working directory, with the program's window on
/// string streams, shown.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { window_.show(); }

  ScratchDirectory dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  RandomEngine engine_{20240601};
  MainWindow window_{out_, err_, engine_};
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_WIN32_WINDOW_WINDOW_TEST_SUPPORT_H_
