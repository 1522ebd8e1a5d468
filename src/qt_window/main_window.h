#ifndef HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_
#define HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_

#include <QList>
#include <QWidget>

#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "qt_window/busy_cursor.h"
#include "qt_window/failure_tip.h"
#include "qt_window/press_button.h"
#include "simulation/random_engine.h"
#include "window/calculation_press.h"
#include "window/front_end.h"

class QLabel;
class QLineEdit;

namespace harvolin {

/// The program's only window, `root`, in Qt Widgets: the widgets of
/// main_window_layout(), created in its order, owned by the window and placed
/// at their described pixel positions in its client area (no layout manager,
/// so they stay put when the window is resized). The window shows the
/// program's own icon.
///
/// It is the window model's front end: the run reads the two entries' texts
/// from it and shows its completion dialog through it, and its busy cue is
/// the wait cursor. A left press on Button is a CalculationPress.
class MainWindow : public QWidget, public FrontEnd {
  Q_OBJECT

 public:
  /// Builds the window and its widgets and binds the button. Run output goes
  /// to `out`, reports of failed runs to `err`; the runs draw from `engine`.
  /// Nothing is written to either stream until the button is pressed.
  explicit MainWindow(std::ostream& out = std::cout, std::ostream& err = std::cerr,
                      RandomEngine& engine = program_random_engine());

  std::string cycle_text() const override;
  std::string kazu_text() const override;
  /// A modal information box owned by this window with one OK button; waits
  /// until it is closed and returns "ok" (also when it is closed with Escape
  /// or the title bar, which count as its only button).
  std::string show_info(std::string_view title, std::string_view message) override;
  /// The wait cursor over all of the program's windows (BusyCursor).
  void busy_cue_on() override;
  /// Restores the cursor that showed before busy_cue_on().
  void busy_cue_off() override;
  /// Focuses the entry and selects its text.
  void select_entry(std::string_view entry_name) override;
  /// The FailureTip below the widget.
  void show_failure(std::string_view widget_name, std::string_view reason) override;
  void hide_failure() override;
  /// The tip that shows a failed run's reason (hidden while there is none).
  const FailureTip& failure_tip() const { return failure_tip_; }

 private:
  /// Every described widget, in creation order. Declared before the named
  /// widgets below, which are looked up in it.
  const QList<QWidget*> widgets_;

 public:
  /// The label of the number of cycles.
  QLabel* const Label1;
  /// The number of cycles.
  QLineEdit* const EditBox1;
  /// The label of the number of tickets per cycle.
  QLabel* const Label2;
  /// The number of tickets per cycle.
  QLineEdit* const EditBox2;
  /// The button whose left press starts a run.
  PressButton* const Button;

 private:
  /// What a press of Button does.
  CalculationPress press_;
  /// The busy cue while it shows.
  std::optional<BusyCursor> busy_cursor_;
  /// Where a failed run's reason shows.
  FailureTip failure_tip_;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_
