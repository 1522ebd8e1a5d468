// What the window does when the run's results cannot be saved: the earlier
// output.xlsx stays as it was, nothing half-written is left behind, one
// report line names the file and the system's reason, and the window goes on
// serving the next press as usual.

#include <sys/mount.h>
#include <sys/stat.h>

#include <QtTest>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "qt_window/main_window.h"
#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin::test::ModalDialogCloser;
using harvolin::test::text_of;

/// The start of every report of a failed press.
constexpr char kReportStart[] = "Exception in button handler calculation_start: ";

/// Content of an earlier output.xlsx that a failed save must leave alone.
const QByteArray kEarlierWorkbook("PK\x03\x04 results of an earlier run\n");

QString system_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

/// Every entry of `directory`, hidden ones included, sorted by name.
QStringList entries_of(const QString& directory) {
  return QDir(directory).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray content_of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

bool write_file(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// A tmpfs of the given size mounted on a new directory for as long as this
/// lives; detached again at the end whatever the test did, also when the
/// mount is in use (the working directory may be inside it).
class ScopedTmpfs {
 public:
  /// Mounts on `mount_point`, which must exist. Check error() afterwards.
  ScopedTmpfs(const QString& mount_point, const char* size_option)
      : mount_point_(QFile::encodeName(mount_point)) {
    if (::mount("tmpfs", mount_point_.constData(), "tmpfs", 0, size_option) == 0) {
      mounted_ = true;
    } else {
      error_ = errno;
    }
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(mount_point_.constData(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  /// 0 when mounted, else the errno of the failed mount.
  int error() const { return error_; }

  /// Gives the mounted file system a new size, keeping its files.
  bool resize(const char* size_option) {
    return ::mount("tmpfs", mount_point_.constData(), "tmpfs", MS_REMOUNT, size_option) == 0;
  }

 private:
  QByteArray mount_point_;
  bool mounted_ = false;
  int error_ = 0;
};

/// Sets an environment variable while this lives and restores the earlier
/// value (or its absence) afterwards.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const QByteArray& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) earlier_ = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnvironmentVariable() {
    if (earlier_) {
      qputenv(name_, *earlier_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> earlier_;
};

/// Skips the current test when this process may not mount file systems;
/// fails it on any other mount error.
#define REQUIRE_MOUNTED(tmpfs)                                                              \
  do {                                                                                      \
    if ((tmpfs).error() == EPERM) {                                                         \
      QSKIP("mounting a small tmpfs to fill up needs root or CAP_SYS_ADMIN");               \
    }                                                                                       \
    QVERIFY2((tmpfs).error() == 0,                                                          \
             qPrintable("cannot mount a tmpfs: " + system_reason((tmpfs).error())));         \
  } while (false)

/// Runs a checking helper and ends the test at once when it has failed.
#define CHECKED(call)                            \
  do {                                           \
    call;                                        \
    if (QTest::currentTestFailed()) return;      \
  } while (false)

class SaveFaultsTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  void output_name_taken_by_a_directory() {
    QVERIFY(QDir().mkdir("output.xlsx"));
    const QByteArray kept("a file that only its owner may change\n");
    QVERIFY(write_file("output.xlsx/notes.txt", kept));
    const QStringList entries_before = entries_of(".");

    CHECKED(press_expecting_failure());
    CHECKED(expect_one_report_naming_the_output("it is a folder, not a file"));
    QVERIFY(root_->failure_tip().isVisible());
    QCOMPARE(root_->failure_tip().text(),
             QDir::current().absoluteFilePath("output.xlsx") +
                 " はフォルダーのため、ファイルとして保存できません。そのフォルダーの名前を変えるか、"
                 "別のフォルダーから起動してください。");
    CHECKED(expect_window_unchanged());
    QVERIFY(QFileInfo("output.xlsx").isDir());
    QCOMPARE(entries_of("output.xlsx"), QStringList{"notes.txt"});
    QCOMPARE(content_of("output.xlsx/notes.txt"), kept);
    QCOMPARE(entries_of("."), entries_before);

    QVERIFY(QDir("output.xlsx").removeRecursively());
    CHECKED(expect_a_normal_run());
  }

  void output_name_taken_by_a_fifo() {
    // Opening a FIFO for writing waits for a reader: the run must not.
    QVERIFY(::mkfifo("output.xlsx", 0666) == 0);
    const QStringList entries_before = entries_of(".");

    CHECKED(press_expecting_failure());
    CHECKED(expect_one_report_naming_the_output(
        "it is a FIFO (named pipe), which is not a regular file"));
    CHECKED(expect_window_unchanged());
    QFileInfo fifo("output.xlsx");
    QVERIFY(!fifo.isFile() && fifo.exists());
    QCOMPARE(entries_of("."), entries_before);

    QVERIFY(QFile::remove("output.xlsx"));
    CHECKED(expect_a_normal_run());
  }

  void working_directory_removed_after_start() {
    const QString removed = QDir("gone").absolutePath();
    QVERIFY(QDir().mkdir(removed));
    QVERIFY(QDir::setCurrent(removed));
    QVERIFY(QDir().rmdir(removed));
    QVERIFY(!QFileInfo::exists(removed));

    CHECKED(press_expecting_failure());
    // The file and its folder are named from the root as they were, and the
    // folder said to be gone, in the report and in the window.
    CHECKED(expect_one_report_naming_the_output("its folder \"" + removed + "\" does not exist",
                                                removed + "/output.xlsx"));
    CHECKED(expect_window_unchanged());
    QVERIFY(root_->failure_tip().isVisible());
    QCOMPARE(root_->failure_tip().text(),
             removed + "/output.xlsx を保存するフォルダー " + removed +
                 " がなくなっています。フォルダーを作り直すか、別のフォルダーから起動し直して"
                 "ください。");
    // Nothing was made anew where the directory was.
    QVERIFY(!QFileInfo::exists(removed));

    const QString fresh = QString::fromStdString(work_dir_->path().string()) + "/fresh";
    QVERIFY(QDir().mkdir(fresh));
    QVERIFY(QDir::setCurrent(fresh));
    CHECKED(expect_a_normal_run());
  }

  void working_directory_runs_out_of_space() {
    QVERIFY(QDir().mkdir("small"));
    ScopedTmpfs disk(QDir("small").absolutePath(), "size=256k");
    REQUIRE_MOUNTED(disk);
    QVERIFY(QDir::setCurrent(QDir("small").absolutePath()));
    QVERIFY(write_file("output.xlsx", kEarlierWorkbook));
    const QStringList entries_before = entries_of(".");
    QCOMPARE(entries_before, QStringList{"output.xlsx"});
    // Far more rows than 256 KiB hold, even compressed.
    cycles_entry()->setText("20000");

    CHECKED(press_expecting_failure());
    CHECKED(expect_one_report_naming_the_output(system_reason(ENOSPC)));
    CHECKED(expect_window_unchanged());
    QCOMPARE(content_of("output.xlsx"), kEarlierWorkbook);
    QCOMPARE(entries_of("."), entries_before);

    // With room made, the same input saves.
    QVERIFY2(disk.resize("size=64m"), qPrintable(system_reason(errno)));
    CHECKED(expect_a_normal_run());
  }

  void small_temporary_directory_does_not_stop_a_save() {
    QVERIFY(QDir().mkdir("small_tmp"));
    const QString small_tmp = QDir("small_tmp").absolutePath();
    ScopedTmpfs tmp_disk(small_tmp, "size=1m");
    REQUIRE_MOUNTED(tmp_disk);
    QVERIFY(QDir().mkdir("results"));
    QVERIFY(QDir::setCurrent(QDir("results").absolutePath()));
    QVERIFY(write_file("output.xlsx", kEarlierWorkbook));
    // Rows that would not fit in 1 MiB uncompressed.
    cycles_entry()->setText("40000");
    {
      ScopedEnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(small_tmp));
      QCOMPARE(QString::fromStdString(std::filesystem::temp_directory_path().string()),
               small_tmp);

      CHECKED(expect_a_normal_run());
    }
    // The rows went straight into the workbook beside output.xlsx: nothing
    // is left in the temporary directory, nor any of its space taken.
    QCOMPARE(entries_of(small_tmp), QStringList{});
    const std::filesystem::space_info space = std::filesystem::space(small_tmp.toStdString());
    QCOMPARE(space.available, space.capacity);
  }

 private:
  /// A left press on Button that must fail: no dialog, and the button is drawn
  /// up again as soon as the run has ended, before the release.
  void press_expecting_failure() {
    cycle_text_ = cycles_entry()->text();
    kazu_text_ = kazu_entry()->text();
    ModalDialogCloser closer;
    QTest::mousePress(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 0);
    QVERIFY(!button()->isDown());
    QTest::mouseRelease(button(), Qt::LeftButton);
  }

  /// Exactly one report line, on the error stream, that names output.xlsx of
  /// the working folder from the root (or as `name` says) and contains
  /// `reason`; and the run did not claim success.
  void expect_one_report_naming_the_output(const QString& reason, QString name = {}) {
    const QString report = text_of(err_);
    QVERIFY2(report.startsWith(kReportStart), qPrintable(report));
    QVERIFY2(report.endsWith("\n"), qPrintable(report));
    QCOMPARE(report.count("\n"), 1);
    if (name.isEmpty()) name = QDir::current().absoluteFilePath("output.xlsx");
    QVERIFY2(report.contains("\"" + name + "\""), qPrintable(report + " lacks " + name));
    QVERIFY2(report.contains(reason), qPrintable(report + " lacks " + reason));
    QVERIFY(!text_of(out_).contains("Calculation completed"));
    QVERIFY(!text_of(out_).contains("showinfo"));
  }

  /// The texts as the user left them, the button up, the window still shown.
  void expect_window_unchanged() {
    QCOMPARE(cycles_entry()->text(), cycle_text_);
    QCOMPARE(kazu_entry()->text(), kazu_text_);
    QVERIFY(!button()->isDown());
    QVERIFY(root_->isVisible());
  }

  /// A left press in the current working directory that runs to its end: the
  /// dialog, the two completion lines, no report, and a new output.xlsx with
  /// nothing else left beside it.
  void expect_a_normal_run() {
    out_.str("");
    err_.str("");
    const QStringList entries_before = entries_of(".");
    ModalDialogCloser closer;
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));
    QCOMPARE(closer.seen().size(), 1);
    QCOMPARE(closer.seen().first().text, QString("Calculation Completed"));
    QVERIFY2(text_of(out_).endsWith("\nCalculation completed\nshowinfo ok\n"),
             qPrintable(text_of(out_)));
    QVERIFY(QFileInfo("output.xlsx").isFile());
    const QByteArray saved = content_of("output.xlsx");
    QVERIFY(saved.startsWith("PK\x03\x04"));
    QVERIFY(saved != kEarlierWorkbook);
    QStringList entries_after = entries_before;
    if (!entries_after.contains("output.xlsx")) entries_after << "output.xlsx";
    entries_after.sort();
    QCOMPARE(entries_of("."), entries_after);
    QVERIFY(!button()->isDown());
  }

  QString cycle_text_;
  QString kazu_text_;
};

}  // namespace

int run_save_faults_tests(int argc, char** argv) {
  SaveFaultsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "save_faults_test.moc"
