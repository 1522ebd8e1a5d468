/*
 * Pins down the main window's description: its title, its size and its widgets in creation order.
 * The widget table is compared field by field with a written-out copy, and the lookups by name are
 * then checked against that same table. A name outside the table must throw from both lookups.
 */
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace harvolin {
namespace {

TEST(WindowLayoutTest, WindowHasItsTitleAndClientSize) {
  const WindowLayout& layout = main_window_layout();
  EXPECT_EQ(layout.title, "ハルヴォリン");
  EXPECT_EQ(layout.client_size.width, 270);
  EXPECT_EQ(layout.client_size.height, 150);
}

TEST(WindowLayoutTest, WidgetsInCreationOrder) {
  struct Expected {
    WidgetKind kind;
    const char* name;
    const char* text;
    int x;
    int y;
    // Empty for the labels, which are expected to have no width of their own.
    std::optional<int> width_in_chars;
    // The name of the entry a label stands for, and empty for the other kinds.
    const char* labels;
  };
  // The colons are FULLWIDTH COLON, U+FF1A.
  const std::vector<Expected> expected = {
      {WidgetKind::kLabel, "Label1", "サイクル\uFF1A", 10, 10, std::nullopt, "EditBox1"},
      {WidgetKind::kEntry, "EditBox1", "300", 80, 10, 25, ""},
      {WidgetKind::kLabel, "Label2", "枚数\uFF1A", 10, 50, std::nullopt, "EditBox2"},
      {WidgetKind::kEntry, "EditBox2", "100", 80, 50, 25, ""},
      {WidgetKind::kButton, "Button", "Calculation", 20, 100, 31, ""},
  };
  const auto widgets = main_window_layout().widgets;
  // Stops the test on a mismatch, because the loop indexes both lists by the expected size.
  ASSERT_EQ(widgets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(widgets[i].kind, expected[i].kind);
    EXPECT_EQ(widgets[i].name, expected[i].name);
    EXPECT_EQ(widgets[i].text, expected[i].text);
    EXPECT_EQ(widgets[i].position.x, expected[i].x);
    EXPECT_EQ(widgets[i].position.y, expected[i].y);
    EXPECT_EQ(widgets[i].width_in_chars, expected[i].width_in_chars);
    EXPECT_EQ(widgets[i].labels, expected[i].labels);
  }
}

TEST(WindowLayoutTest, NamedRolesAreWidgetsOfTheirKind) {
  EXPECT_EQ(described_widget(kCyclesEntryName).kind, WidgetKind::kEntry);
  EXPECT_EQ(described_widget(kKazuEntryName).kind, WidgetKind::kEntry);
  EXPECT_EQ(described_widget(kCalculationButtonName).kind, WidgetKind::kButton);
  EXPECT_EQ(described_widget(kCyclesEntryName).text, "300");
  EXPECT_EQ(described_widget(kKazuEntryName).text, "100");
}

TEST(WindowLayoutTest, EachNameFindsItsOwnPlace) {
  const auto widgets = main_window_layout().widgets;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    SCOPED_TRACE(std::string(widgets[i].name));
    EXPECT_EQ(widget_index(widgets[i].name), i);
    // Compares addresses, so the lookup must return the table's own element; a copy with equal
    // fields would fail.
    EXPECT_EQ(&described_widget(widgets[i].name), &widgets[i]);
  }
}

TEST(WindowLayoutTest, UnknownNameIsRefused) {
  // "Label" is only a prefix of Label1, and "editbox1" differs from EditBox1 in case alone, so a
  // name must match whole and exactly.
  for (const std::string_view name : {"EditBox3", "", "Label", "editbox1"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_THROW(described_widget(name), std::out_of_range);
    EXPECT_THROW(widget_index(name), std::out_of_range);
  }
}

}  // namespace
}  // namespace harvolin
