#ifndef HARVOLIN_TESTS_QT_WINDOW_WINDOW_TEST_SUPPORT_H_
#define HARVOLIN_TESTS_QT_WINDOW_WINDOW_TEST_SUPPORT_H_

// Helpers shared by the window's test classes.

#include <QtTest>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QList>
#include <QMetaEnum>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <sstream>

#include "qt_window/main_window.h"
#include "simulation/random_engine.h"
#include "support/scratch_directory.h"
#include "window/window_layout.h"

namespace harvolin::test {

/// What one modal dialog looked like when it was closed.
struct SeenDialog {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int button_count = 0;
  bool has_ok_button = false;
  QWidget* parent = nullptr;
  bool modal = false;
  /// The cursor over the dialog: the application's override cursor if one is
  /// set, else the dialog's own.
  Qt::CursorShape cursor = Qt::ArrowCursor;
};

/// Watches for modal dialogs while it lives and closes each one as a user
/// would: a left click on its OK button, or Escape. Every dialog is closed,
/// also an unexpected one, so that a test can never wait forever.
class ModalDialogCloser : public QObject {
 public:
  enum class Close { ClickOk, PressEscape };

  explicit ModalDialogCloser(Close how = Close::ClickOk) : how_(how) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalDialogCloser::close_active_dialog);
    timer_.start();
  }

  const QList<SeenDialog>& seen() const { return seen_; }

 private:
  void close_active_dialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    SeenDialog dialog;
    dialog.title = modal->windowTitle();
    dialog.parent = modal->parentWidget();
    dialog.modal = modal->isModal();
    const QCursor* override_cursor = QApplication::overrideCursor();
    dialog.cursor = override_cursor != nullptr ? override_cursor->shape() : modal->cursor().shape();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr) {
      dialog.text = box->text();
      dialog.icon = box->icon();
      dialog.button_count = static_cast<int>(box->buttons().size());
      dialog.has_ok_button = box->button(QMessageBox::Ok) != nullptr;
    }
    seen_.append(dialog);
    if (box != nullptr && how_ == Close::ClickOk && dialog.has_ok_button) {
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    } else {
      QTest::keyClick(modal, Qt::Key_Escape);
    }
  }

  Close how_;
  QTimer timer_;
  QList<SeenDialog> seen_;
};

/// The shape of the application's override cursor ("WaitCursor"), or "none"
/// when no override cursor is set.
inline QString override_cursor_name() {
  const QCursor* cursor = QApplication::overrideCursor();
  if (cursor == nullptr) return QStringLiteral("none");
  return QString::fromLatin1(QMetaEnum::fromType<Qt::CursorShape>().valueToKey(cursor->shape()));
}

/// Pops every override cursor still set when it goes, so that a failed test
/// leaves none behind for the next.
class OverrideCursorsCleared {
 public:
  OverrideCursorsCleared() = default;
  ~OverrideCursorsCleared() {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  }
  OverrideCursorsCleared(const OverrideCursorsCleared&) = delete;
  OverrideCursorsCleared& operator=(const OverrideCursorsCleared&) = delete;
};

inline QString text_of(const std::ostringstream& stream) {
  return QString::fromStdString(stream.str());
}

/// The fixture of the window's test classes: every test runs in a fresh,
/// empty working directory with a new, shown window whose standard output and
/// standard error go into strings, and whose draws come from a seeded engine;
/// and fails if it leaves an override cursor set.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    work_dir_ = std::make_unique<ScratchDirectory>();
    out_.str("");
    err_.str("");
    root_ = std::make_unique<harvolin::MainWindow>(out_, err_, engine_);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
  }

  void cleanup() {
    // No press leaves the wait cursor behind, however its run ended.
    const QString left_behind = override_cursor_name();
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    root_.reset();
    work_dir_.reset();
    QCOMPARE(left_behind, QString("none"));
  }

 protected:
  /// The window's button, looked up by its described name.
  QPushButton* button() const {
    return root_->widget<QPushButton>(harvolin::kCalculationButtonName);
  }
  /// The entry of the number of cycles.
  QLineEdit* cycles_entry() const { return root_->widget<QLineEdit>(harvolin::kCyclesEntryName); }
  /// The entry of the number of tickets per cycle.
  QLineEdit* kazu_entry() const { return root_->widget<QLineEdit>(harvolin::kKazuEntryName); }

  std::unique_ptr<ScratchDirectory> work_dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  harvolin::RandomEngine engine_{20240601};
  std::unique_ptr<harvolin::MainWindow> root_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_QT_WINDOW_WINDOW_TEST_SUPPORT_H_
