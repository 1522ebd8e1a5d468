#ifndef HARVOLIN_WIN32_WINDOW_MAIN_WINDOW_H_
#define HARVOLIN_WIN32_WINDOW_MAIN_WINDOW_H_

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "win32_window/busy_cursor.h"
#include "win32_window/failure_tip.h"
#include "win32_window/press_button.h"
#include "win32_window/unique_font.h"
#include "win32_window/unique_window.h"
#include "window/calculation_press.h"
#include "window/front_end.h"
#include "window/window_layout.h"

namespace harvolin {

/// The program's only window in Win32: a top-level window whose client area
/// has the size of main_window_layout() and the described widgets as child
/// controls (STATIC, EDIT, BUTTON), created in its order, in the system's
/// message font, at their described positions (no layout: they stay put when
/// the window is resized). Sizes and positions are the described pixels at
/// 96 dpi, scaled to the window's DPI and followed when it changes. The
/// window shows the program's icon (the executable's resource
/// kProgramIconId).
///
/// It is the window model's front end: the run reads the two entries' texts
/// from it and shows its completion dialog through it, and its busy cue is
/// the wait cursor. A left press on Button is a CalculationPress; a failed
/// run's reason shows in a FailureTip. Each label is created right before the
/// entry it names, so that assistive technology names the entry by it.
class MainWindow : public FrontEnd {
 public:
  /// Builds the window, hidden, and its widgets, and binds the button. Run
  /// output goes to `out`, reports of failed runs to `err`; the runs draw
  /// from `engine`. All are kept by reference. Nothing is written to either
  /// stream until the button is pressed. Throws std::runtime_error when
  /// Windows cannot create it.
  MainWindow(std::ostream& out, std::ostream& err, CalculationPress::Engine& engine);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  /// The top-level window.
  HWND hwnd() const { return window_.get(); }
  /// The child control of the described widget `name`. Throws
  /// std::out_of_range for a name the window does not have.
  HWND widget(std::string_view name) const;

  /// Shows the window (`how` as ShowWindow takes it) and paints it.
  void show(int how = SW_SHOWNORMAL);
  /// Dispatches messages until the window is closed, and returns the exit
  /// code for the program. The thread's loop ends with the window.
  int run_until_closed();
  /// Dispatches one message as the loop does: a key or mouse button going
  /// down takes a failure's tip away; then keyboard navigation among the
  /// window's widgets (Tab) comes first, then the message's own window.
  void dispatch(MSG& message);

  std::string cycle_text() const override;
  std::string kazu_text() const override;
  /// A modal message box owned by this window, with the information icon and
  /// one OK button; waits until it is closed and returns "ok" (also when it
  /// is closed with Escape or the title bar, which count as its only button).
  std::string show_info(std::string_view title, std::string_view message) override;
  /// The wait cursor (BusyCursor).
  void busy_cue_on() override;
  /// Restores the cursor that showed before busy_cue_on().
  void busy_cue_off() override;
  /// Drops the keys, clicks and close requests made during the run
  /// (harvolin::drop_type_ahead()).
  void drop_type_ahead() override;
  /// Focuses the entry and selects its whole text. Throws std::out_of_range
  /// for a name that is no entry of the window.
  void select_entry(std::string_view entry_name) override;
  /// The FailureTip at the widget: an entry's balloon, or below the button.
  void show_failure(std::string_view widget_name, std::string_view reason) override;
  /// Takes the FailureTip away.
  void hide_failure() override;

 private:
  /// One described widget and its control.
  struct Widget {
    const WidgetDescription* described;
    HWND control;
  };

  /// The window class's procedure; finds the MainWindow and calls handle().
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  /// The answer to `message` of this window, `window` (also while window_
  /// lets it go).
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  /// The described widget `name` with its control. Throws std::out_of_range
  /// for a name the window does not have.
  const Widget& described_widget_at(std::string_view name) const;
  /// Creates the described widgets' controls in order.
  void create_widgets();
  /// Gives the window the described client size at its DPI.
  void size_client_area();
  /// Sets the message font of the window's DPI on every control and places
  /// and sizes each.
  void place_widgets();

  // Members go in the reverse of their destruction: the window first, while
  // everything its procedure and its controls use still lives, its font last.

  /// The font of every control, for the window's current DPI.
  UniqueFont font_;
  /// Every described widget, in the order of main_window_layout().widgets.
  std::vector<Widget> widgets_;
  /// The widget that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  /// Whether destroying the window ends the thread's message loop.
  bool quits_when_destroyed_ = false;
  /// What a press of Button does.
  CalculationPress press_;
  /// Button's press on the left mouse button.
  std::optional<PressButton> press_button_;
  /// The busy cue while it shows.
  std::optional<BusyCursor> busy_cursor_;
  /// Where a failed run's reason shows; made with the widgets.
  std::optional<FailureTip> failure_tip_;
  /// The top-level window, owned from its first message on.
  UniqueWindow window_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_MAIN_WINDOW_H_
