/*
 * Holds the window's fixed description in compile-time tables and looks widgets up by name.
 * described_widget() relies on widget_index(), whose exception it lets through.
 */
#include "window/window_layout.h"

#include <array>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

// The order matters: a widget's place here is the index callers get, so EditBox2 is 3.
constexpr std::array kWidgets{
    WidgetDescription{WidgetKind::kLabel, "Label1", "サイクル：", {10, 10}, std::nullopt,
                      kCyclesEntryName},
    WidgetDescription{WidgetKind::kEntry, kCyclesEntryName, "300", {80, 10}, 25},
    WidgetDescription{WidgetKind::kLabel, "Label2", "枚数：", {10, 50}, std::nullopt,
                      kKazuEntryName},
    WidgetDescription{WidgetKind::kEntry, kKazuEntryName, "100", {80, 50}, 25},
    WidgetDescription{WidgetKind::kButton, kCalculationButtonName, "Calculation", {20, 100}, 31},
};

// The layout only views kWidgets, whose static lifetime keeps that view valid for the whole run.
constexpr WindowLayout kMainWindow{"ハルヴォリン", {270, 150}, kWidgets};

}  // namespace

const WindowLayout& main_window_layout() { return kMainWindow; }

std::size_t widget_index(std::string_view name) {
  for (std::size_t index = 0; index < kMainWindow.widgets.size(); ++index) {
    if (kMainWindow.widgets[index].name == name) return index;
  }
  throw std::out_of_range("The window has no widget named \"" + std::string(name) + "\".");
}

const WidgetDescription& described_widget(std::string_view name) {
  return kMainWindow.widgets[widget_index(name)];
}

}  // namespace harvolin
