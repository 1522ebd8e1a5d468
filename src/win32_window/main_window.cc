#include "win32_window/main_window.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "win32_window/control_metrics.h"
#include "win32_window/control_text.h"
#include "win32_window/guarded_procedure.h"
#include "win32_window/resource_ids.h"
#include "text/wide_text_win32.h"
#include "win32_window/type_ahead.h"
#include "win32_window/windows_failure.h"

namespace harvolin {
namespace {

/// The window class of the program's window.
constexpr wchar_t kWindowClass[] = L"HarvolinMainWindow";
/// The style of the program's window: an ordinary resizable top-level window.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
/// The control id of the first widget; the others follow in order.
constexpr int kFirstControlId = 100;

/// The class name, styles and extended styles of a widget of `kind`.
struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extended_style;
};

ControlClass control_class_of(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::kLabel:
      return {WC_STATICW, SS_LEFT | SS_NOPREFIX, 0};
    case WidgetKind::kEntry:
      return {WC_EDITW, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case WidgetKind::kButton:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
  }
  throw std::logic_error("A widget of unknown kind.");
}

/// The program's icon at the size `metric_x` x `metric_y` of the system,
/// shared (never destroyed), or none when the executable has none.
HICON program_icon(int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(HARVOLIN_ICON_ID), IMAGE_ICON,
                                       GetSystemMetrics(metric_x), GetSystemMetrics(metric_y),
                                       LR_DEFAULTCOLOR | LR_SHARED));
}

/// Registers the program's window class once per process, with `procedure`.
void register_window_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = program_icon(SM_CXICON, SM_CYICON);
    window_class.hIconSm = program_icon(SM_CXSMICON, SM_CYSMICON);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The face colour of dialogs, which the labels are drawn on.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) throw windows_failure("Cannot register the window class");
}

}  // namespace

MainWindow::MainWindow(std::ostream& out, std::ostream& err,
                       CalculationPress::Engine& engine)
    : press_(*this, out, err, engine) {
  register_window_class(&MainWindow::procedure);
  const WindowLayout& layout = main_window_layout();
  // The window is window_ from its first message on (procedure()).
  if (CreateWindowExW(0, kWindowClass, wide_from_utf8(layout.title).c_str(), kWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, layout.client_size.width,
                      layout.client_size.height, nullptr, nullptr, GetModuleHandleW(nullptr),
                      this) == nullptr) {
    throw windows_failure("Cannot create the program's window");
  }
  create_widgets();
  press_button_.emplace(widget(kCalculationButtonName), [this] { press_.press(); });
  failure_tip_.emplace(hwnd());
  size_client_area();
  place_widgets();
}

HWND MainWindow::widget(std::string_view name) const { return described_widget_at(name).control; }

const MainWindow::Widget& MainWindow::described_widget_at(std::string_view name) const {
  return widgets_.at(widget_index(name));
}

void MainWindow::create_widgets() {
  // In the described order, which puts each label right before the entry it
  // names (WidgetDescription::labels): the entry's accessible name is the
  // text of the static control before it in the z-order.
  int id = kFirstControlId;
  for (const WidgetDescription& described : main_window_layout().widgets) {
    const ControlClass control_class = control_class_of(described.kind);
    HWND control = CreateWindowExW(
        control_class.extended_style, control_class.name, wide_from_utf8(described.text).c_str(),
        WS_CHILD | WS_VISIBLE | control_class.style, 0, 0, 0, 0, hwnd(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
      throw windows_failure("Cannot create the widget " + std::string(described.name));
    }
    if (described.kind == WidgetKind::kEntry) {
      // Whatever is typed or pasted is kept whole, never cut at a length:
      // a cut text would silently become another number. 0 lifts the limit.
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    }
    widgets_.push_back({&described, control});
  }
}

void MainWindow::size_client_area() {
  const UINT dpi = GetDpiForWindow(hwnd());
  const WindowSize& client = main_window_layout().client_size;
  RECT frame{0, 0, scaled(client.width, dpi), scaled(client.height, dpi)};
  if (!AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi)) {
    throw windows_failure("Cannot size the program's window");
  }
  SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::place_widgets() {
  const UINT dpi = GetDpiForWindow(hwnd());
  UniqueFont font = create_message_font(dpi);
  for (const Widget& widget : widgets_) {
    SendMessageW(widget.control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  }
  // No control draws with the earlier font any more.
  font_ = std::move(font);
  for (const Widget& widget : widgets_) {
    place_control(widget.control, *widget.described, font_.get(), dpi);
  }
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void MainWindow::show(int how) {
  ShowWindow(hwnd(), how);
  UpdateWindow(hwnd());
}

int MainWindow::run_until_closed() {
  quits_when_destroyed_ = true;
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) throw windows_failure("The message loop failed");
    dispatch(message);
  }
}

void MainWindow::dispatch(MSG& message) {
  if (failure_tip_) failure_tip_->hide_at(message);
  if (IsWindow(hwnd()) && IsDialogMessageW(hwnd(), &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

std::string MainWindow::cycle_text() const {
  return utf8_from_wide(control_text(widget(kCyclesEntryName)));
}

std::string MainWindow::kazu_text() const {
  return utf8_from_wide(control_text(widget(kKazuEntryName)));
}

std::string MainWindow::show_info(std::string_view title, std::string_view message) {
  if (MessageBoxW(hwnd(), wide_from_utf8(message).c_str(), wide_from_utf8(title).c_str(),
                  MB_OK | MB_ICONINFORMATION) == 0) {
    throw windows_failure("Cannot show the dialog \"" + std::string(title) + "\"");
  }
  // Its only button, whichever way it was closed.
  return "ok";
}

void MainWindow::busy_cue_on() { busy_cursor_.emplace(); }

void MainWindow::busy_cue_off() { busy_cursor_.reset(); }

void MainWindow::drop_type_ahead() { harvolin::drop_type_ahead(); }

void MainWindow::select_entry(std::string_view entry_name) {
  const Widget& entry = described_widget_at(entry_name);
  if (entry.described->kind != WidgetKind::kEntry) {
    throw std::out_of_range("The widget \"" + std::string(entry_name) + "\" is no entry.");
  }
  SetFocus(entry.control);
  SendMessageW(entry.control, EM_SETSEL, 0, -1);
}

void MainWindow::show_failure(std::string_view widget_name, std::string_view reason) {
  const Widget& shown_at = described_widget_at(widget_name);
  if (shown_at.described->kind == WidgetKind::kEntry) {
    failure_tip_->show_at_entry(shown_at.control, wide_from_utf8(reason));
  } else {
    failure_tip_->show_below(shown_at.control, wide_from_utf8(reason));
  }
}

void MainWindow::hide_failure() { failure_tip_->hide(); }

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The first message: from here on the window finds its MainWindow, which
    // knows its handle before CreateWindowExW returns it.
    auto* creator = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    creator->window_.reset(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
  }
  auto* main_window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (main_window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return guarded_procedure("root", message,
                           [&] { return main_window->handle(hwnd, message, wparam, lparam); });
}

LRESULT MainWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR:
      // Only while a run lets messages through, which it does not do itself.
      if (busy_cursor_) {
        SetCursor(BusyCursor::wait_cursor());
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      place_widgets();
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETNONCLIENTMETRICS) place_widgets();
      break;
    case WM_ACTIVATE:
      // As a dialog does: the focus leaves with the window and comes back to
      // the same widget (the first entry at first), also after the
      // completion dialog.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) focus_ = focus;
      } else {
        SetFocus(focus_ != nullptr && IsWindow(focus_) ? focus_
                                                       : GetNextDlgTabItem(window, nullptr, FALSE));
      }
      return 0;
    case WM_COMMAND:
      // Button's clicks (BN_CLICKED, also from Space and Return) start
      // nothing: its press does, through PressButton.
      return 0;
    case WM_DESTROY:
      if (quits_when_destroyed_) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace harvolin
