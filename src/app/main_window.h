#ifndef HARVOLIN_APP_MAIN_WINDOW_H_
#define HARVOLIN_APP_MAIN_WINDOW_H_

#include <QWidget>

#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "app/press_button.h"
#include "run/calculation_run.h"
#include "simulation/random_engine.h"

class QLabel;
class QLineEdit;

namespace harvolin {

class BusyCursor;

/// The program's only window, `root`: the entries for the number of cycles
/// (EditBox1) and of tickets per cycle (EditBox2), and the button that starts
/// a run. The widgets are created once, in the order of the members below,
/// owned by the window and placed at fixed pixel positions in its client area
/// (no layout manager, so they stay put when the window is resized). The
/// window shows the program's own icon.
///
/// The window is also the run's host: the run reads the two entries' texts
/// from it and shows its completion dialog through it.
class MainWindow : public QWidget, public RunHost {
  Q_OBJECT

 public:
  /// Builds the window and its widgets and binds the button. Run output goes
  /// to `out`, reports of failed runs to `err`; the runs draw from `engine`.
  /// Nothing is written to either stream until the button is pressed.
  explicit MainWindow(std::ostream& out = std::cout, std::ostream& err = std::cerr,
                      RandomEngine& engine = program_random_engine());

  /// The whole job of one press of the button: one calculation run that
  /// writes its lines to the output stream and ./output.xlsx. The wait cursor
  /// shows from the start until the completion dialog appears or the run
  /// fails. Throws what the run throws; the button's dispatch reports it.
  void calculation_start();

  std::string cycle_text() const override;
  std::string kazu_text() const override;
  /// A modal information box owned by this window with one OK button, under
  /// the normal cursor (it ends the wait cursor of a run); waits until it is
  /// closed and returns "ok" (also when it is closed with Escape or the title
  /// bar, which count as its only button).
  std::string show_info(std::string_view title, std::string_view message) override;

  /// "サイクル：", at (10, 10).
  QLabel* const Label1;
  /// The number of cycles, initially "300", 25 characters wide (in the unit
  /// of QLineEdit's own width in characters, the advance of "x"), at (80, 10).
  QLineEdit* const EditBox1;
  /// "枚数：", at (10, 50).
  QLabel* const Label2;
  /// The number of tickets per cycle, initially "100", 25 characters wide,
  /// at (80, 50).
  QLineEdit* const EditBox2;
  /// "Calculation", 31 characters wide, at (20, 100).
  PressButton* const Button;

 private:
  std::ostream& out_;
  RandomEngine& engine_;
  /// The wait cursor of the run under way, or null between runs.
  BusyCursor* busy_cursor_ = nullptr;
};

}  // namespace harvolin

#endif  // HARVOLIN_APP_MAIN_WINDOW_H_
