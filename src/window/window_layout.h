#ifndef HARVOLIN_WINDOW_WINDOW_LAYOUT_H_
#define HARVOLIN_WINDOW_WINDOW_LAYOUT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace harvolin {

/// What a widget of the window is.
enum class WidgetKind {
  kLabel,   ///< a line of fixed text
  kEntry,   ///< a one-line text entry the user types into
  kButton,  ///< a push button
};

/// A point of the window's client area, in pixels from its top left corner.
struct WindowPoint {
  int x = 0;
  int y = 0;
};

/// A size in pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
};

/// One widget of the window, as every toolkit's window creates it.
struct WidgetDescription {
  /// What the widget is.
  WidgetKind kind;
  /// Its name among the window's widgets ("EditBox1").
  std::string_view name;
  /// Its initial text, as UTF-8.
  std::string_view text;
  /// Its top left corner in the client area; it stays there whatever the
  /// window's size.
  WindowPoint position;
  /// The width of its text area in characters, or none for a widget as wide
  /// as its text. A character is the toolkit's own unit for the width of a
  /// text entry in characters, in the widget's font; the widget's frame and
  /// margins come on top. Heights are always the toolkit's usual ones.
  std::optional<int> width_in_chars;
  /// For a label: the name of the widget it names, whose accessible name
  /// (what a screen reader says of it) is then the label's text. Empty for
  /// a label of nothing, and for other widgets.
  std::string_view labels = {};
};

/// The program's only window: its title, the size of its client area, and
/// its widgets in the order they are created (which is also their order for
/// the keyboard focus).
struct WindowLayout {
  /// The title bar's text, as UTF-8.
  std::string_view title;
  /// The client area's size when the window first shows.
  WindowSize client_size;
  /// Every widget, in creation order.
  std::span<const WidgetDescription> widgets;
};

/// The name of the entry that holds the number of cycles.
inline constexpr std::string_view kCyclesEntryName = "EditBox1";
/// The name of the entry that holds the number of tickets per cycle.
inline constexpr std::string_view kKazuEntryName = "EditBox2";
/// The name of the button whose press starts a run.
inline constexpr std::string_view kCalculationButtonName = "Button";

/// The description of the program's window.
const WindowLayout& main_window_layout();

/// The place of the widget called `name` in main_window_layout().widgets,
/// which is also its place among a toolkit's widgets, made in that order.
/// Throws std::out_of_range when the window has none of that name.
std::size_t widget_index(std::string_view name);

/// The widget of the program's window called `name`. Throws
/// std::out_of_range when the window has none of that name.
const WidgetDescription& described_widget(std::string_view name);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_WINDOW_LAYOUT_H_
