// The Page menu: its place and items, the settings file, the sample preview of the
// corrected page, and a spread cut into two pages by a job of the window.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "UiTestSupport.h"
#include "geometry/PageGeometry.h"
#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/CalcTable.h"
#include "tests/shared/test_pages.h"
#include "ui/PreviewGeometry.h"
#include "ui/TextBridge.h"

namespace velmora::test {
namespace {

Bitmap ReadBmp(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Bitmap();
  const QByteArray bytes = file.readAll();
  return DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.constData()),
                   static_cast<size_t>(bytes.size()), path.toStdString());
}

// Share of pixels darker than 100 in the middle third of a page.
double DarkShareInMiddle(const Bitmap& page) {
  int dark = 0, all = 0;
  for (int32_t y = page.Height() / 3; y < page.Height() * 2 / 3; ++y) {
    for (int32_t x = page.Width() / 3; x < page.Width() * 2 / 3; ++x) {
      dark += Luma(page.ScanLine(y) + 3 * x) < 100;
      ++all;
    }
  }
  return all == 0 ? 0 : static_cast<double>(dark) / all;
}

}  // namespace

class PageMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void menuFollowsTheOutputMenu();
  void settingsCarryTheStages();
  void aSpreadIsCleanedIntoTwoPagesRightFirst();
  void previewShowsTheStraightenedSample();
};

void PageMenuTest::menuFollowsTheOutputMenu() {
  Windows w;
  TMainForm& f = *w.form;
  const QList<QAction*> bar = f.MainMenu1->actions();
  const qsizetype output = bar.indexOf(f.Fomat1->menuAction());
  QVERIFY(output >= 0);
  QCOMPARE(bar.value(output + 1), f.Page1->menuAction());
  for (QAction* item : {f.Deskew1, f.Borders1, f.SplitOff1, f.SplitLtr1, f.SplitRtl1}) {
    QVERIFY(item->isCheckable());
  }
  QVERIFY(!f.Deskew1->isChecked() && !f.Borders1->isChecked());
  QVERIFY(f.SplitOff1->isChecked());
  QVERIFY(!f.PageGeometry().AnyOn());

  // The spread choices form a group; the two switches do not.
  f.SplitLtr1->trigger();
  f.SplitRtl1->trigger();
  QVERIFY(f.SplitRtl1->isChecked() && !f.SplitLtr1->isChecked() && !f.SplitOff1->isChecked());
  f.Deskew1->trigger();
  f.Borders1->trigger();
  const GeometryOptions g = f.PageGeometry();
  QVERIFY(g.deskew && g.borders && g.split == SplitMode::RightFirst);
  f.Borders1->trigger();
  QVERIFY(!f.PageGeometry().borders && f.PageGeometry().deskew);
}

void PageMenuTest::settingsCarryTheStages() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("g.vm"));
  {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("OUTPUTFORMAT=PNG\r\nSPLIT=LTR\r\nBORDERS=ON\r\n");
  }
  f.fileAnswers.push_back(file);
  f.N1->trigger();
  QVERIFY(f.SplitLtr1->isChecked() && f.Borders1->isChecked() && !f.Deskew1->isChecked());

  // Saved back after the fourteen lines; a file without the keys turns the stages off.
  const QString saved = dir.filePath(QStringLiteral("saved.vm"));
  f.fileAnswers.push_back(saved);
  f.N2->trigger();
  QFile in(saved);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QVERIFY(in.readAll().endsWith("RENOISE=OFF\r\nBORDERS=ON\r\nSPLIT=LTR\r\n"));
  {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("OUTPUTFORMAT=PNG\r\n");
  }
  f.fileAnswers.push_back(file);
  f.N1->trigger();
  QVERIFY(!f.PageGeometry().AnyOn());
  QVERIFY(f.SplitOff1->isChecked());
}

void PageMenuTest::aSpreadIsCleanedIntoTwoPagesRightFirst() {
  Windows w;
  TMainForm& f = *w.form;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
  const QString spread = dir.filePath(QStringLiteral("spread.bmp"));
  WriteBytes(spread, EncodeBmp(test_pages::MarkedSpread()));
  f.Edit2->setText(dir.filePath(QStringLiteral("out")));
  f.SplitRtl1->trigger();

  f.WMDropFiles({Native(spread)});
  const Bitmap first = ReadBmp(dir.filePath(QStringLiteral("out/spread-p001.bmp")));
  const Bitmap second = ReadBmp(dir.filePath(QStringLiteral("out/spread-p002.bmp")));
  QVERIFY(!first.Empty() && !second.Empty());
  QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out/spread.bmp"))));
  // The right-hand page, with the square, comes first.
  QVERIFY2(DarkShareInMiddle(first) > DarkShareInMiddle(second) + 0.2,
           qPrintable(QString::number(DarkShareInMiddle(first)) + " " +
                      QString::number(DarkShareInMiddle(second))));
  QVERIFY(LogLines(f).join(QLatin1Char('\n')).contains(QStringLiteral("spread cut at column 2")));
}

// A turned sample: with deskew the preview is the region in view of the page the stages
// straighten, not of the sample as it was; turning deskew off brings the plain one back.
void PageMenuTest::previewShowsTheStraightenedSample() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString sample = dir.filePath(QStringLiteral("turned.jpg"));
  WriteBytes(sample, EncodeJpeg(test_pages::TurnedLines(700, 900, 4.0), 95));
  f.fileAnswers.push_back(sample);
  f.N5->trigger();
  QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
  QVERIFY(PreviewForm->isVisible());
  const Bitmap plain = PreviewForm->Image1->Picture();
  QVERIFY(SamePixels(plain, PreviewOfPage(f, f.Image1->Picture())));

  f.Deskew1->trigger();
  GeometryOptions deskew;
  deskew.deskew = true;
  const GeometryResult straightened = ApplyGeometry(f.Image1->Picture(), deskew);
  QVERIFY(straightened.pages.front().turned);
  QVERIFY(std::fabs(straightened.pages.front().skew.angle - 4.0) < 0.1);
  const Bitmap corrected = PreviewForm->Image1->Picture();
  QVERIFY(!SamePixels(corrected, plain));
  QVERIFY(SamePixels(corrected, PreviewOfPage(f, straightened.pages.front().page)));

  f.Deskew1->trigger();
  QVERIFY(SamePixels(PreviewForm->Image1->Picture(), plain));
}

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::PageMenuTest)
#include "page_menu_test.moc"
