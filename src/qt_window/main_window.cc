#include "qt_window/main_window.h"

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <limits>
#include <stdexcept>
#include <string>

#include "qt_window/press_button.h"
#include "qt_window/type_ahead.h"
#include "qt_window/widget_sizing.h"
#include "window/window_layout.h"

namespace harvolin {
namespace {

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The widget `described` says, owned by `parent`, named, sized and placed.
QWidget* create_widget(const WidgetDescription& described, QWidget* parent) {
  const QString text = from_utf8(described.text);
  QWidget* widget = nullptr;
  switch (described.kind) {
    case WidgetKind::kLabel: {
      auto* label = new QLabel(text, parent);
      set_width_in_chars(*label, described.width_in_chars);
      widget = label;
      break;
    }
    case WidgetKind::kEntry: {
      auto* entry = new QLineEdit(text, parent);
      // Whatever is typed or pasted is kept whole, never cut at a length:
      // a cut text would silently become another number.
      entry->setMaxLength(std::numeric_limits<int>::max());
      if (described.width_in_chars) set_width_in_chars(*entry, *described.width_in_chars);
      widget = entry;
      break;
    }
    case WidgetKind::kButton: {
      auto* button = new PressButton(text, parent);
      if (described.width_in_chars) set_width_in_chars(*button, *described.width_in_chars);
      widget = button;
      break;
    }
  }
  widget->setObjectName(from_utf8(described.name));
  widget->move(described.position.x, described.position.y);
  return widget;
}

/// Gives `window` the described title and client size and creates its
/// widgets in order.
QList<QWidget*> build_window(const WindowLayout& layout, QWidget& window) {
  window.setWindowTitle(from_utf8(layout.title));
  window.resize(layout.client_size.width, layout.client_size.height);
  QList<QWidget*> widgets;
  for (const WidgetDescription& described : layout.widgets) {
    widgets.append(create_widget(described, &window));
  }
  return widgets;
}

/// The program's icon: harvolin.svg rendered at several sizes and embedded
/// in the program (see CMakeLists.txt), so the window has it whether the
/// program runs from the build tree or installed, with or without Qt's SVG
/// support.
QIcon program_icon() {
  QIcon icon;
  const QDir embedded(QStringLiteral(":/harvolin"), QStringLiteral("harvolin-*.png"));
  for (const QString& name : embedded.entryList(QDir::Files)) {
    icon.addFile(embedded.filePath(name));
  }
  return icon;
}

}  // namespace

MainWindow::MainWindow(std::ostream& out, std::ostream& err,
                       CalculationPress::Engine& engine)
    : QWidget(nullptr),
      widgets_(build_window(main_window_layout(), *this)),
      press_(*this, out, err, engine) {
  setObjectName("root");
  setWindowIcon(program_icon());
  name_widgets_by_their_labels();
  widget<PressButton>(kCalculationButtonName)->bind_press([this] { press_.press(); });
}

QWidget* MainWindow::described_widget_at(std::string_view name) const {
  return widgets_.at(static_cast<qsizetype>(widget_index(name)));
}

void MainWindow::refuse_kind(std::string_view name, const char* kind) {
  throw std::logic_error("The widget " + std::string(name) + " of the window is no " + kind + ".");
}

void MainWindow::name_widgets_by_their_labels() {
  for (const WidgetDescription& described : main_window_layout().widgets) {
    if (described.labels.empty()) continue;
    widget<QLabel>(described.name)->setBuddy(widget(described.labels));
  }
}

std::string MainWindow::cycle_text() const {
  return widget<QLineEdit>(kCyclesEntryName)->text().toStdString();
}

std::string MainWindow::kazu_text() const {
  return widget<QLineEdit>(kKazuEntryName)->text().toStdString();
}

std::string MainWindow::show_info(std::string_view title, std::string_view message) {
  QMessageBox box(QMessageBox::Information, from_utf8(title), from_utf8(message),
                  QMessageBox::Ok, this);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Its only button, whichever way it was closed.
  return "ok";
}

void MainWindow::busy_cue_on() { busy_cursor_.emplace(); }

void MainWindow::busy_cue_off() { busy_cursor_.reset(); }

void MainWindow::drop_type_ahead() { harvolin::drop_type_ahead(); }

void MainWindow::select_entry(std::string_view entry_name) {
  QLineEdit* entry = widget<QLineEdit>(entry_name);
  entry->setFocus(Qt::OtherFocusReason);
  entry->selectAll();
}

void MainWindow::show_failure(std::string_view widget_name, std::string_view reason) {
  failure_tip_.show_below(*widget(widget_name), from_utf8(reason));
}

void MainWindow::hide_failure() { failure_tip_.hide(); }

}  // namespace harvolin
