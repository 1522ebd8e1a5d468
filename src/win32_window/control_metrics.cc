#include "win32_window/control_metrics.h"

#include <commctrl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "win32_window/control_text.h"
#include "win32_window/windows_failure.h"

namespace harvolin {
namespace {

/// The DPI at which the described pixels are meant.
constexpr UINT kDesignDpi = USER_DEFAULT_SCREEN_DPI;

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
/// (EM_GETRECT) is `characters` wide in `font`: controls of some systems
/// keep a pixel or two more than their margins.
void fit_text_area(HWND entry, HFONT font, int characters) {
  const int width = characters * measure_font(entry, font).character_width;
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

int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi); }

UniqueFont create_message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
    throw windows_failure("Cannot read the system's message font");
  }
  UniqueFont font(CreateFontIndirectW(&metrics.lfMessageFont));
  if (!font) throw windows_failure("Cannot create the system's message font");
  return font;
}

void place_control(HWND control, const WidgetDescription& described, HFONT font, UINT dpi) {
  const SIZE size = widget_size(described, control, font, dpi);
  SetWindowPos(control, nullptr, scaled(described.position.x, dpi),
               scaled(described.position.y, dpi), size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (described.kind == WidgetKind::kEntry && described.width_in_chars) {
    fit_text_area(control, font, *described.width_in_chars);
  }
}

}  // namespace harvolin
