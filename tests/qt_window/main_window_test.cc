/*
 * Compares the window that Qt shows with the described layout: its title and size, and the order,
 * names, kinds, texts, places and widths of its widgets. Those expected values come from
 * main_window_layout() and described_widget(), converted by small helpers, so a change to the
 * description moves the expectations along with it. Rules the description does not state, such as
 * labels ending before their entries, are checked directly. The tests use the fixture's root_,
 * except where the font has to be set before a window is built.
 */
#include "qt_window/main_window.h"

#include <QtTest>

#include <QAccessible>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>

#include <stdexcept>
#include <string>
#include <string_view>

#include "test_suites.h"
#include "window/window_layout.h"
#include "window_test_support.h"

namespace {

using harvolin::described_widget;
using harvolin::main_window_layout;
using harvolin::WidgetDescription;
using harvolin::WidgetKind;

// The length is passed along because a string_view need not end in a NUL.
QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The Qt class that shows a widget of `kind`.
const char* qt_class_of(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::kLabel:
      return "QLabel";
    case WidgetKind::kEntry:
      return "QLineEdit";
    case WidgetKind::kButton:
      return "QPushButton";
  }
  // Reached only by a value outside the cases above. No Qt class has this name, so the inherits()
  // check of such a widget fails.
  return "unknown kind";
}

/// The described size of the window's client area.
QSize described_client_size() {
  return QSize(main_window_layout().client_size.width, main_window_layout().client_size.height);
}

/// The described width in characters of the widget `name`, which has one.
int described_width_in_chars(std::string_view name) {
  return described_widget(name).width_in_chars.value();
}

/// Qt's unit of a line edit's width in characters (QLineEdit::sizeHint() is
/// 17 of them): the advance of "x" in the widget's font.
int character_width(const QWidget& widget) {
  return widget.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

/// Makes `font` the application's default font while it lives, so that a
/// window built meanwhile starts with it.
class ScopedApplicationFont {
 public:
  // The earlier font is read in the initialiser, before the body replaces it. In the other order
  // the destructor would restore the new font.
  explicit ScopedApplicationFont(const QFont& font) : earlier_(QApplication::font()) {
    QApplication::setFont(font);
  }
  ~ScopedApplicationFont() { QApplication::setFont(earlier_); }
  // A copy would set the earlier font back a second time, possibly while another such object is
  // still in force.
  ScopedApplicationFont(const ScopedApplicationFont&) = delete;
  ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

 private:
  QFont earlier_;
};

class MainWindowTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  void window_has_its_title_size_and_name() {
    QCOMPARE(root_->objectName(), QString("root"));
    QCOMPARE(root_->windowTitle(), from_utf8(main_window_layout().title));
    QCOMPARE(root_->size(), described_client_size());
    QVERIFY(root_->isWindow());
    // With no layout manager the widgets stay at their described positions. A layout would move
    // them, and the resizing test below would fail.
    QVERIFY(root_->layout() == nullptr);
  }

  void widgets_are_created_in_order_with_their_names() {
    QStringList names;
    // Qt lists children in the order they were created. Only direct children are taken, so widgets
    // inside an entry or button do not count, but an undescribed widget placed straight in the
    // window makes the comparison fail, even if it is hidden.
    for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      names << child->objectName();
    }
    QStringList described_names;
    for (const WidgetDescription& described : main_window_layout().widgets) {
      described_names << from_utf8(described.name);
    }
    QCOMPARE(names, described_names);
    QCOMPARE(root_->widget<QLabel>("Label1")->objectName(), QString("Label1"));
    QCOMPARE(cycles_entry()->objectName(), QString("EditBox1"));
    QCOMPARE(root_->widget<QLabel>("Label2")->objectName(), QString("Label2"));
    QCOMPARE(kazu_entry()->objectName(), QString("EditBox2"));
    QCOMPARE(button()->objectName(), QString("Button"));
  }

  void widget_lookup_refuses_unknown_names_and_other_kinds() {
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, root_->widget("EditBox3"));
    // This name differs from "EditBox1" in case alone, so the lookup has to be case-sensitive.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, root_->widget<QLineEdit>("editbox1"));
    for (const char* label : {"Label1", "Label2"}) {
      // std::out_of_range derives from std::logic_error, so it is caught first. Here it would mean
      // that the label was not found, while a label asked for as the wrong kind has to give the
      // other error, with its message.
      try {
        root_->widget<QLineEdit>(label);
        QFAIL(qPrintable(QString(label) + " passed for a line edit"));
      } catch (const std::out_of_range& wrong) {
        QFAIL(wrong.what());
      } catch (const std::logic_error& refused) {
        QVERIFY2(QString(refused.what()).contains(QString(label) + " of the window is no QLineEdit"),
                 refused.what());
      }
    }
    // A base class of the widget's own type is accepted too and gives the same object.
    QCOMPARE(root_->widget<QWidget>("Label1"), root_->widget<QLabel>("Label1"));
  }

  void widget_has_kind_text_and_position_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");
    // One row for each described widget, so a widget added to the description is tested without a
    // change here.
    for (const WidgetDescription& described : main_window_layout().widgets) {
      const QString name = from_utf8(described.name);
      QTest::newRow(qPrintable(name))
          << name << QString(qt_class_of(described.kind)) << from_utf8(described.text)
          << QPoint(described.position.x, described.position.y);
    }
  }

  void widget_has_kind_text_and_position() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    auto* widget = root_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget != nullptr);
    // inherits() accepts subclasses, so a widget derived from the named Qt class passes as well.
    QVERIFY(widget->inherits(kind.toLatin1().constData()));
    QCOMPARE(widget->parentWidget(), root_.get());
    // Labels, line edits and buttons each have a "text" property, so one check serves all three
    // kinds without a cast.
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(widget->pos(), position);
    QVERIFY(widget->isVisible());
  }

  void labels_fit_their_text() {
    for (QLabel* label : {root_->widget<QLabel>("Label1"), root_->widget<QLabel>("Label2")}) {
      // A label larger than its hint could reach into the entry beside it, and a smaller one would
      // cut its text.
      QCOMPARE(label->size(), label->sizeHint());
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }
    // The labels end before the entries begin.
    QVERIFY(root_->widget<QLabel>("Label1")->geometry().right() < cycles_entry()->x());
    QVERIFY(root_->widget<QLabel>("Label2")->geometry().right() < kazu_entry()->x());
  }

  void entries_are_as_many_characters_wide_as_described() {
    for (QLineEdit* entry : {cycles_entry(), kazu_entry()}) {
      const int characters = described_width_in_chars(entry->objectName().toStdString());
      // The style works out the text area from an option that describes this entry. initFrom()
      // fills only the general fields, so the frame width is set separately below, or the area
      // would be computed for another frame.
      QStyleOptionFrame option;
      option.initFrom(entry);
      option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
      const QRect text_rect =
          entry->style()->subElementRect(QStyle::SE_LineEditContents, &option, entry);
      const QMargins margins = entry->textMargins();
      // QLineEdit keeps 2 pixels on each side of the text inside that rect.
      const int text_width = text_rect.width() - margins.left() - margins.right() - 2 * 2;
      // If 20 characters were described and an "x" were 7 pixels wide, the text area would have to
      // be 140 pixels.
      QCOMPARE(text_width, characters * character_width(*entry));
      // In the very unit of Qt's own hint, which is 17 characters wide.
      QCOMPARE(entry->width() - entry->sizeHint().width(),
               (characters - 17) * character_width(*entry));
    }
  }

  void button_is_as_many_characters_wide_as_described() {
    const int characters =
        described_width_in_chars(harvolin::kCalculationButtonName) * character_width(*button());
    // The label area is that wide; the style adds its bevel and margins.
    QVERIFY2(button()->width() >= characters, qPrintable(QString::number(button()->width())));
    // The upper bound catches a button that grew for another reason. A described width that comes
    // to 70 pixels allows a button of 70 to 110.
    QVERIFY2(button()->width() <= characters + 40, qPrintable(QString::number(button()->width())));
  }

  void every_widget_lies_inside_the_client_area_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("toolkit's default font") << QString();
    // A Japanese desktop's default; Debian package fonts-noto-cjk.
    QTest::newRow("Noto Sans CJK JP") << "Noto Sans CJK JP";
  }

  void every_widget_lies_inside_the_client_area() {
    QFETCH(QString, family);
    QFont font = QApplication::font();
    if (!family.isEmpty()) {
      font.setFamilies({family});
      // Qt silently substitutes another font for a missing one. QFontInfo tells which family is
      // really used, so the row fails instead of testing the default font a second time.
      QVERIFY2(QFontInfo(font).family() == family,
               qPrintable(family + " is not installed (Debian package fonts-noto-cjk); got " +
                          QFontInfo(font).family()));
    }
    // Has to come before the window, whose widgets take the default font as they are built. The
    // earlier font returns at the end of the test, also when a check fails and leaves early.
    const ScopedApplicationFont default_font(font);
    harvolin::MainWindow window(out_, err_, engine_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // rect() starts at (0, 0) and the children's geometry is relative to the same corner, so the
    // two can be compared without mapping.
    const QRect client_area = window.rect();
    QCOMPARE(client_area, QRect(QPoint(0, 0), described_client_size()));
    const QList<QWidget*> widgets = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Makes sure that the loop below visits as many widgets as are described and does not pass for
    // want of any.
    QCOMPARE(widgets.size(), static_cast<qsizetype>(main_window_layout().widgets.size()));
    for (const QWidget* widget : widgets) {
      // Both sides are resolved to the family really in use. A widget that kept a font of its own
      // would make the measurements below say nothing about this row's font.
      QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(font).family());
      // QRect::right() is left + width - 1, so a widget at 10 that is 50 wide spans 10 to 59.
      // contains() also accepts a widget that touches the edge of the area.
      const QRect place = widget->geometry();
      QVERIFY2(client_area.contains(place),
               qPrintable(QString("%1 spans (%2, %3) to (%4, %5)")
                              .arg(widget->objectName())
                              .arg(place.left())
                              .arg(place.top())
                              .arg(place.right())
                              .arg(place.bottom())));
    }
    // The labels, wider in a CJK font, still end before their entries.
    QVERIFY(window.widget<QLabel>("Label1")->geometry().right() <
            window.widget<QLineEdit>("EditBox1")->x());
    QVERIFY(window.widget<QLabel>("Label2")->geometry().right() <
            window.widget<QLineEdit>("EditBox2")->x());
  }

  void window_shows_the_program_icon() {
    const QIcon icon = root_->windowIcon();
    QVERIFY(!icon.isNull());
    // The sizes a title bar, a task bar and a window switcher ask for.
    for (const int size : {16, 32, 64}) {
      const QImage image = icon.pixmap(size).toImage();
      QVERIFY(!image.isNull());
      int opaque = 0;
      QSet<QRgb> colours;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);
          if (qAlpha(pixel) == 255) ++opaque;
          colours.insert(pixel);
        }
      }
      // A picture: mostly drawn, in more than a flat colour or two.
      QVERIFY2(opaque >= size * size / 3, qPrintable(QString::number(opaque)));
      QVERIFY2(colours.size() >= 4, qPrintable(QString::number(colours.size())));
    }
  }

  void entries_take_any_text() {
    for (QLineEdit* entry : {cycles_entry(), kazu_entry()}) {
      // Refusing bad input is left to the run, which reports it. A validator or an input mask
      // would keep such text from being typed at all.
      QVERIFY(entry->validator() == nullptr);
      QVERIFY(entry->inputMask().isEmpty());
      QCOMPARE(entry->echoMode(), QLineEdit::Normal);
      QVERIFY(!entry->isReadOnly());
    }
  }

  void widgets_keep_their_places_when_the_window_is_resized() {
    QList<QRect> before;
    for (QWidget* w : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before << w->geometry();
    root_->resize(640, 400);
    // A shown window may take its new size only after the window system has answered, so the test
    // waits for it before it reads the places again.
    QTRY_COMPARE(root_->size(), QSize(640, 400));
    QList<QRect> after;
    for (QWidget* w : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after << w->geometry();
    QCOMPARE(after, before);
  }

  void entries_are_named_by_their_labels() {
    // An entry has no caption of its own, so a screen reader depends on the accessible name, which
    // has to be the text of the label beside it, with its full-width colon.
    const struct {
      QWidget* entry;
      QString name;
    } entries[] = {{cycles_entry(), QString::fromUtf8("サイクル：")},
                   {kazu_entry(), QString::fromUtf8("枚数：")}};
    for (const auto& named : entries) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(named.entry);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->role(), QAccessible::EditableText);
      QCOMPARE(accessible->text(QAccessible::Name), named.name);
    }
    QAccessibleInterface* accessible_button = QAccessible::queryAccessibleInterface(button());
    QCOMPARE(accessible_button->text(QAccessible::Name), QString("Calculation"));
  }

  void run_reads_the_entries_texts_as_utf8() {
    // The text has to come back as typed. Full-width digits are not turned into ASCII ones, so
    // these three take 9 bytes in UTF-8, and the spaces around the next text are kept.
    cycles_entry()->setText(QString::fromUtf8("３００"));
    kazu_entry()->setText(QString::fromUtf8(" 枚 "));
    QCOMPARE(root_->cycle_text(), std::string("３００"));
    QCOMPARE(root_->kazu_text(), std::string(" 枚 "));
  }
};

}  // namespace

// Returns what QTest reports, which is 0 when no test failed.
int run_main_window_tests(int argc, char** argv) {
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
