#include "qt_window/widget_sizing.h"

#include <QtTest>

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include "test_suites.h"

namespace {

/// The colour of the selection and of the selected text alike, so that a
/// selection shows as one solid band where the line edit lays out its text.
const QColor kSelectionColour(255, 0, 255);

/// The first and the last column of `image` whose pixel in row `y` is
/// `colour`, or (-1, -1) when none is.
QPair<int, int> columns_of(const QImage& image, int y, const QColor& colour) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixelColor(x, y).rgb() != colour.rgb()) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

/// The contents rectangle of `entry` that the style gives, less its text
/// margins: where QLineEdit lays out its text, its inner margin aside.
QRect contents_less_text_margins(const QLineEdit& entry) {
  QStyleOptionFrame option;
  option.initFrom(&entry);
  option.lineWidth = entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry);
  const QRect contents =
      entry.style()->subElementRect(QStyle::SE_LineEditContents, &option, &entry);
  return contents.marginsRemoved(entry.textMargins());
}

class WidgetSizingTest : public QObject {
  Q_OBJECT

 private slots:
  void line_edit_text_starts_the_inner_margin_inside_its_contents_data() {
    QTest::addColumn<int>("left_text_margin");
    QTest::addColumn<int>("right_text_margin");
    QTest::newRow("no text margins") << 0 << 0;
    QTest::newRow("text margins of 3 and 5") << 3 << 5;
  }

  // The sizing counts kLineEditInnerMargin on each side of a line edit's text
  // area, where Qt keeps a margin of its own that it does not publish. The
  // selection band of a selected text starts where the text is laid out.
  void line_edit_text_starts_the_inner_margin_inside_its_contents() {
    QFETCH(int, left_text_margin);
    QFETCH(int, right_text_margin);
    QWidget window;
    QLineEdit entry(QStringLiteral("xxxxxxxx"), &window);
    entry.setTextMargins(left_text_margin, 0, right_text_margin, 0);
    harvolin::set_width_in_chars(entry, 25);
    QPalette palette = entry.palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
      palette.setColor(QPalette::All, role, kSelectionColour);
    }
    entry.setPalette(palette);
    // No focus, so no text cursor drawn across the band.
    entry.setFocusPolicy(Qt::NoFocus);
    // Selected from its end back to its start, so that the cursor stands at
    // the start and the text is not scrolled.
    entry.setSelection(static_cast<int>(entry.text().size()),
                       -static_cast<int>(entry.text().size()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage image = entry.grab().toImage();
    const QPair<int, int> band = columns_of(image, entry.height() / 2, kSelectionColour);
    QVERIFY2(band.first >= 0, "no selection drawn");
    const QRect contents = contents_less_text_margins(entry);
    QCOMPARE(band.first, contents.left() + harvolin::kLineEditInnerMargin);
    // The band is the text's own width, within a pixel: it is the text's
    // place, not a fill of the contents.
    const int band_width = band.second - band.first + 1;
    QVERIFY2(band_width >= harvolin::character_units(entry, 8) &&
                 band_width <= harvolin::character_units(entry, 8) + 1,
             qPrintable(QString::number(band_width)));
  }
};

}  // namespace

int run_widget_sizing_tests(int argc, char** argv) {
  WidgetSizingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "widget_sizing_test.moc"
