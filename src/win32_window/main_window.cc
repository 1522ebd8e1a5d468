#include "win32_window/main_window.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "win32_window/guarded_procedure.h"
#include "win32_window/resource_ids.h"
#include "text/wide_text_win32.h"

namespace harvolin {
namespace {

/// The window class of the program's window.
constexpr wchar_t kWindowClass[] = L"HarvolinMainWindow";
/// The style of the program's window: an ordinary resizable top-level window.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
/// The DPI at which the described pixels are meant.
constexpr UINT kDesignDpi = USER_DEFAULT_SCREEN_DPI;
/// The control id of the first widget; the others follow in order.
constexpr int kFirstControlId = 100;

/// A std::runtime_error that says what could not be done and Windows' reason.
std::runtime_error windows_failure(const std::string& what) {
  return std::runtime_error(what + " (Windows error " + std::to_string(GetLastError()) + ").");
}

/// `pixels` at 96 dpi, scaled to `dpi`.
int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi); }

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

/// The system's message font at `dpi`, the font of message boxes and dialogs.
HFONT create_message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
    throw windows_failure("Cannot read the system's message font");
  }
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  if (font == nullptr) throw windows_failure("Cannot create the system's message font");
  return font;
}

/// What the layout measures of the controls' font.
struct FontMeasure {
  /// The width of an average character, the unit of a width in characters:
  /// Windows' horizontal dialog base unit, the mean advance of the 52 Latin
  /// letters rounded. A CJK font's own average (tmAveCharWidth) is that of
  /// its full-width glyphs, twice as wide as its Latin text.
  int character_width;
  /// The height of a line of text (tmHeight).
  int line_height;
};

/// The text of `control`.
std::wstring control_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

/// Measures `font` as drawn on `control`, and the extent of `text` in it.
FontMeasure measure_font(HWND control, HFONT font, SIZE* text_extent = nullptr) {
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HDC dc = GetDC(control);
  HGDIOBJ earlier = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE letters{};
  GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  if (text_extent != nullptr) {
    const std::wstring text = control_text(control);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), text_extent);
  }
  SelectObject(dc, earlier);
  ReleaseDC(control, dc);
  return {static_cast<int>((letters.cx / 26 + 1) / 2), metrics.tmHeight};
}

/// The usual height of text boxes and push buttons, 14 dialog units: a
/// vertical dialog unit is an eighth of the font's line height.
int usual_control_height(const FontMeasure& font) { return MulDiv(14, font.line_height, 8); }

/// The size of `label`: its text's extent, or `characters` wide.
SIZE label_size(HWND label, HFONT font, std::optional<int> characters) {
  SIZE extent{};
  const FontMeasure measure = measure_font(label, font, &extent);
  if (characters) extent.cx = *characters * measure.character_width;
  return {extent.cx, measure.line_height};
}

/// The size of `entry` whose text area is `characters` wide: the characters,
/// the margins the control keeps on either side of its text (set from the
/// font by WM_SETFONT), and its sunken edge on each side.
SIZE entry_size(HWND entry, HFONT font, std::optional<int> characters, UINT dpi) {
  const FontMeasure measure = measure_font(entry, font);
  const DWORD margins = static_cast<DWORD>(SendMessageW(entry, EM_GETMARGINS, 0, 0));
  const int frame = 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi);
  const int text_area = characters.value_or(20) * measure.character_width;
  return {text_area + LOWORD(margins) + HIWORD(margins) + frame, usual_control_height(measure)};
}

/// Widens or narrows the placed `entry` so that the text area it reports
/// (EM_GETRECT) is `width` pixels: controls of some systems keep a pixel or
/// two more than their margins.
void fit_text_area(HWND entry, int width) {
  RECT text_area{};
  SendMessageW(entry, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text_area));
  const int missing = width - (text_area.right - text_area.left);
  if (missing == 0) return;
  RECT place{};
  GetWindowRect(entry, &place);
  SetWindowPos(entry, nullptr, 0, 0, place.right - place.left + missing,
               place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/// The size of `button` whose label area is `characters` wide: the
/// characters, the control's text margins, and its raised bevel of two edges
/// with the focus rectangle inside on each side.
SIZE button_size(HWND button, HFONT font, std::optional<int> characters, UINT dpi) {
  SIZE extent{};
  const FontMeasure measure = measure_font(button, font, &extent);
  RECT margins{};
  SendMessageW(button, BCM_GETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(&margins));
  const int bevel = 2 * (2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) +
                         GetSystemMetricsForDpi(SM_CXFOCUSBORDER, dpi));
  const int label_area = characters ? *characters * measure.character_width : extent.cx;
  return {label_area + margins.left + margins.right + bevel, usual_control_height(measure)};
}

/// The size of the control `control` of a widget described as `described`.
SIZE widget_size(const WidgetDescription& described, HWND control, HFONT font, UINT dpi) {
  switch (described.kind) {
    case WidgetKind::kLabel:
      return label_size(control, font, described.width_in_chars);
    case WidgetKind::kEntry:
      return entry_size(control, font, described.width_in_chars, dpi);
    case WidgetKind::kButton:
      return button_size(control, font, described.width_in_chars, dpi);
  }
  throw std::logic_error("A widget of unknown kind.");
}

}  // namespace

MainWindow::MainWindow(std::ostream& out, std::ostream& err, RandomEngine& engine)
    : press_(*this, out, err, engine) {
  register_window_class(&MainWindow::procedure);
  const WindowLayout& layout = main_window_layout();
  hwnd_ = CreateWindowExW(0, kWindowClass, wide_from_utf8(layout.title).c_str(), kWindowStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, layout.client_size.width,
                          layout.client_size.height, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) throw windows_failure("Cannot create the program's window");
  try {
    create_widgets();
    Label1 = widget("Label1");
    EditBox1 = widget(kCyclesEntryName);
    Label2 = widget("Label2");
    EditBox2 = widget(kKazuEntryName);
    Button = widget(kCalculationButtonName);
    press_button_.emplace(Button, [this] { press_.press(); });
    failure_tip_.emplace(hwnd_);
    size_client_area();
    place_widgets();
  } catch (...) {
    DestroyWindow(hwnd_);
    if (font_ != nullptr) DeleteObject(font_);
    throw;
  }
}

MainWindow::~MainWindow() {
  press_button_.reset();
  failure_tip_.reset();
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
}

HWND MainWindow::widget(std::string_view name) const {
  for (const Widget& widget : widgets_) {
    if (widget.described->name == name) return widget.control;
  }
  throw std::out_of_range("The window has no widget named \"" + std::string(name) + "\".");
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
        WS_CHILD | WS_VISIBLE | control_class.style, 0, 0, 0, 0, hwnd_,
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
  const UINT dpi = GetDpiForWindow(hwnd_);
  const WindowSize& client = main_window_layout().client_size;
  RECT frame{0, 0, scaled(client.width, dpi), scaled(client.height, dpi)};
  if (!AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi)) {
    throw windows_failure("Cannot size the program's window");
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::place_widgets() {
  const UINT dpi = GetDpiForWindow(hwnd_);
  HFONT font = create_message_font(dpi);
  for (const Widget& widget : widgets_) {
    SendMessageW(widget.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  for (const Widget& widget : widgets_) {
    const SIZE size = widget_size(*widget.described, widget.control, font_, dpi);
    SetWindowPos(widget.control, nullptr, scaled(widget.described->position.x, dpi),
                 scaled(widget.described->position.y, dpi), size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (widget.described->kind == WidgetKind::kEntry && widget.described->width_in_chars) {
      fit_text_area(widget.control,
                    *widget.described->width_in_chars *
                        measure_font(widget.control, font_).character_width);
    }
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::show(int how) {
  ShowWindow(hwnd_, how);
  UpdateWindow(hwnd_);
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
  if (IsWindow(hwnd_) && IsDialogMessageW(hwnd_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

std::string MainWindow::cycle_text() const { return utf8_from_wide(control_text(EditBox1)); }

std::string MainWindow::kazu_text() const { return utf8_from_wide(control_text(EditBox2)); }

std::string MainWindow::show_info(std::string_view title, std::string_view message) {
  if (MessageBoxW(hwnd_, wide_from_utf8(message).c_str(), wide_from_utf8(title).c_str(),
                  MB_OK | MB_ICONINFORMATION) == 0) {
    throw windows_failure("Cannot show the dialog \"" + std::string(title) + "\"");
  }
  // Its only button, whichever way it was closed.
  return "ok";
}

void MainWindow::busy_cue_on() { busy_cursor_.emplace(); }

void MainWindow::busy_cue_off() { busy_cursor_.reset(); }

void MainWindow::select_entry(std::string_view entry_name) {
  if (described_widget(entry_name).kind != WidgetKind::kEntry) {
    throw std::out_of_range("The widget \"" + std::string(entry_name) + "\" is no entry.");
  }
  HWND entry = widget(entry_name);
  SetFocus(entry);
  SendMessageW(entry, EM_SETSEL, 0, -1);
}

void MainWindow::show_failure(std::string_view widget_name, std::string_view reason) {
  HWND control = widget(widget_name);
  if (described_widget(widget_name).kind == WidgetKind::kEntry) {
    failure_tip_->show_at_entry(control, wide_from_utf8(reason));
  } else {
    failure_tip_->show_below(control, wide_from_utf8(reason));
  }
}

void MainWindow::hide_failure() { failure_tip_->hide(); }

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The first message: from here on the window finds its MainWindow, which
    // knows its handle before CreateWindowExW returns it.
    auto* creator = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    creator->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
  }
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return guarded_procedure("root", message,
                           [&] { return window->handle(message, wparam, lparam); });
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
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
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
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
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
      } else {
        SetFocus(focus_ != nullptr && IsWindow(focus_) ? focus_
                                                       : GetNextDlgTabItem(hwnd_, nullptr, FALSE));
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
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace harvolin
