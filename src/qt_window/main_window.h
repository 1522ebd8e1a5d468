#ifndef HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_
#define HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_

#include <QList>
#include <QWidget>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "qt_window/busy_cursor.h"
#include "qt_window/failure_tip.h"
#include "window/calculation_press.h"
#include "window/front_end.h"

namespace harvolin {

/// The program's only window, `root`, in Qt Widgets: the widgets of
/// main_window_layout(), created in its order, owned by the window and placed
/// at their described pixel positions in its client area (no layout manager,
/// so they stay put when the window is resized). The window shows the
/// program's own icon.
///
/// It is the window model's front end: the run reads the two entries' texts
/// from it and shows its completion dialog through it, and its busy cue is
/// the wait cursor. A left press on Button (a PressButton) is a
/// CalculationPress. Its widgets are reached by their described names.
class MainWindow : public QWidget, public FrontEnd {
 public:
  /// Builds the window and its widgets and binds the button. Run output goes
  /// to `out`, reports of failed runs to `err`; the runs draw from `engine`.
  /// All are kept by reference. Nothing is written to either stream until
  /// the button is pressed.
  MainWindow(std::ostream& out, std::ostream& err, CalculationPress::Engine& engine);

  /// The described widget `name` as a `Widget` (QLabel, QLineEdit,
  /// QPushButton, or any QWidget). Throws std::out_of_range for a name the
  /// window does not have, std::logic_error for a widget of another kind.
  template <class Widget = QWidget>
  Widget* widget(std::string_view name) const {
    if (auto* typed = qobject_cast<Widget*>(described_widget_at(name))) return typed;
    refuse_kind(name, Widget::staticMetaObject.className());
  }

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
  /// Drops the keys, clicks and close requests made during the run
  /// (harvolin::drop_type_ahead()).
  void drop_type_ahead() override;
  /// Focuses the entry and selects its text.
  void select_entry(std::string_view entry_name) override;
  /// The FailureTip below the widget.
  void show_failure(std::string_view widget_name, std::string_view reason) override;
  void hide_failure() override;
  /// The tip that shows a failed run's reason (hidden while there is none).
  const FailureTip& failure_tip() const { return failure_tip_; }

 private:
  /// The widget made of the description `name`, whatever its kind.
  QWidget* described_widget_at(std::string_view name) const;
  /// Throws the std::logic_error of widget(): `name` is no `kind`.
  [[noreturn]] static void refuse_kind(std::string_view name, const char* kind);
  /// Makes each label's text the accessible name of the widget it names.
  void name_widgets_by_their_labels();

  /// Every described widget, in the order of main_window_layout().widgets.
  const QList<QWidget*> widgets_;
  /// What a press of the button does.
  CalculationPress press_;
  /// The busy cue while it shows.
  std::optional<BusyCursor> busy_cursor_;
  /// Where a failed run's reason shows.
  FailureTip failure_tip_;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_MAIN_WINDOW_H_
