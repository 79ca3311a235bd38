// The sample preview: zoomed sizes, the region in view, what sets off an update, the busy
// flag, the two ways of opening a sample, and samples that are not JPEG files.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "UiTestSupport.h"
#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "ui/PreviewGeometry.h"
#include "ui/TextBridge.h"

// Drives the main window with key presses, clicks and scripted answers to its file dialog, then
// checks what the sample view and the preview window hold. A window test builds a fresh Windows,
// writes a sample into a temporary folder, opens it through OpenSampleWith and reads back sizes,
// scroll positions, pixels or flags. An update is counted as a change of the picture in
// PreviewForm, by a spy set up after the opening wherever the opening's own preview must not
// count. Errors and overlapping requests are staged in the onProcessMessages hook, which runs
// while an update is under way. The region arithmetic and the region copy are also tested
// directly, without a window.
Q_DECLARE_METATYPE(std::function<void(velmora::TMainForm&)>)

namespace velmora::test {
namespace {

using Action = std::function<void(TMainForm&)>;

// A JPEG sample of width x height in dir; returns its path.
QString WriteJpegSample(const QTemporaryDir& dir, const QString& name, int32_t width,
                        int32_t height) {
  const QString path = dir.filePath(name);
  // JPEG is lossy, so the decoded sample need not equal TestPage pixel for pixel. Tests that
  // compare pixels therefore start from the picture the form holds, not from a new TestPage.
  WriteBytes(path, EncodeJpeg(TestPage(width, height), 90));
  return path;
}

// Chooses a zoom item the way the user does, with the arrow keys on the zoom box.
void ChooseZoom(TMainForm& f, int index) {
  // Moves one item per key press, so the box passes through the items between: from 50% (index 2)
  // to 10% (index 4) it stops at 30% on the way. The index must exist in the box, or the loop
  // never ends.
  while (f.ComboBox1->currentIndex() != index) {
    QTest::keyClick(f.ComboBox1, f.ComboBox1->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  }
}

// Opens a sample with the tool bar button (zoom from the zoom box) or the menu item.
void OpenSampleWith(ScriptedMainForm& f, const QString& path, bool toolBar) {
  // The answer has to be queued before the click, because the dialog is asked for while the click
  // or trigger is still being handled.
  f.fileAnswers.push_back(path);
  if (toolBar) {
    QTest::mouseClick(f.ToolButton3, Qt::LeftButton);
  } else {
    f.N5->trigger();
  }
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for the slot of the same name. As the class has Q_OBJECT inside a .cpp file, the include of the
// .moc at the end has to stay.
class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void zoomedSides_data();
  void zoomedSides();
  void regionInView();
  void regionCopyReadsNothingOutsideTheSample();
  void triggers_data();
  void triggers();
  void previewShowsTheCleanedRegionInView();
  void busyFlagDropsNestedRequests();
  void busyFlagIsClearedAfterAnError();
  void failingPreviewEndsTheSettingsLoad();
  void menuOpensAtTheCurrentZoomToolBarAtTheChosenOne();
  void zoomChangeReloadsTheSampleFile();
  void sampleThatIsNoJpeg();
  void cancelledSampleDialogStopsPreviews();
  void sampleIsConverted();
};

// The widths are picked to land on or near a half, where the rounding rule shows. Halves go to the
// even neighbour: 1001 at 50% is 500.5 and gives 500, while 1003 is 501.5 and gives 502. Rounding
// halves up would fail the rows that expect 500, 4 and, for 25 at 10%, 2.
void PreviewTest::zoomedSides_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("zoomIndex");
  QTest::addColumn<int>("shown");
  QTest::newRow("1001 at 50%: 500.5 to even") << 1001 << 2 << 500;
  QTest::newRow("1003 at 50%") << 1003 << 2 << 502;
  QTest::newRow("25 at 30%") << 25 << 3 << 8;
  QTest::newRow("15 at 30%: 4.5 to even") << 15 << 3 << 4;
  QTest::newRow("15 at 10%") << 15 << 4 << 2;
  QTest::newRow("25 at 10%") << 25 << 4 << 2;
  QTest::newRow("1001 at 80%") << 1001 << 1 << 801;
  QTest::newRow("1001 at full size") << 1001 << 0 << 1001;
}

// Through the window: the sample view's picture takes the zoomed size.
void PreviewTest::zoomedSides() {
  QFETCH(int, width);
  QFETCH(int, zoomIndex);
  QFETCH(int, shown);
  QCOMPARE(ZoomedSide(width, kZoomFactors[zoomIndex]), shown);

  Windows w;
  QTemporaryDir dir;
  // Chosen before the sample is opened, when a zoom change has nothing to reload; the tool bar
  // button then opens the sample at this zoom.
  ChooseZoom(*w.form, zoomIndex);
  OpenSampleWith(*w.form, WriteJpegSample(dir, "s.jpg", width, 9), true);
  QCOMPARE(w.form->Image1->width(), shown);
  // Even the smallest factor leaves a row to show: 9 at 10% is 0.9, which rounds to 1.
  QCOMPARE(w.form->Image1->height(), ZoomedSide(9, kZoomFactors[zoomIndex]));
  QCOMPARE(w.form->Image1->Picture().Width(), width);  // held at full resolution
}

void PreviewTest::regionInView() {
  struct Case {
    int32_t x, y;
    long double zoom;
    SampleRegion region;
  };
  // Position and size are each divided by the zoom and rounded to the nearest whole pixel of the
  // sample. At 0.8 the view of 349 x 455 covers 436.25 x 568.75, so 436 x 569, and the scroll
  // position (3, 1) becomes 3.75 and 1.25, so (4, 1). The region is not cut to any sample, whose
  // size is no argument here.
  const Case cases[] = {
      {0, 0, 0.5L, {0, 0, 698, 910}},   {0, 0, 0.8L, {0, 0, 436, 569}},
      {0, 0, 0.3L, {0, 0, 1163, 1517}}, {0, 0, 0.1L, {0, 0, 3490, 4550}},
      {0, 0, 1.0L, {0, 0, 349, 455}},   {3, 1, 0.8L, {4, 1, 436, 569}},
      {1, 5, 0.5L, {2, 10, 698, 910}},  {7, 2, 0.3L, {23, 7, 1163, 1517}},
  };
  for (const Case& c : cases) {
    QCOMPARE(RegionInView(349, 455, c.x, c.y, c.zoom), c.region);
  }
}

void PreviewTest::regionCopyReadsNothingOutsideTheSample() {
  Bitmap sample(3, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      uint8_t* p = sample.ScanLine(y) + 3 * x;
      // The first byte tells the column and the second the row, so a copy shifted in either
      // direction gives wrong values; the third is the same throughout.
      p[0] = static_cast<uint8_t>(10 * x);
      p[1] = static_cast<uint8_t>(10 * y);
      p[2] = 7;
    }
  }
  // From (1, 1), 4 x 3: one row and two columns of the sample, white elsewhere.
  const Bitmap copy = CopyRegion(sample, {1, 1, 4, 3});
  QCOMPARE(copy.Width(), 4);
  QCOMPARE(copy.Height(), 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint8_t* p = copy.ScanLine(y) + 3 * x;
      const bool inside = y == 0 && x < 2;
      // Column x of the copy is column x + 1 of the sample, hence 10 and 20 for the two columns
      // inside. The row inside is the sample's row 1, hence 10 in the second byte.
      QCOMPARE(p[0], uint8_t(inside ? 10 * (x + 1) : 255));
      QCOMPARE(p[1], uint8_t(inside ? 10 : 255));
      QCOMPARE(p[2], uint8_t(inside ? 7 : 255));
    }
  }
  // Wholly inside: every pixel from the sample.
  const Bitmap inside = CopyRegion(sample, {1, 0, 2, 2});
  for (int32_t y = 0; y < 2; ++y) {
    // The offset of 3 bytes skips the sample's column 0, and 6 bytes are the two pixels of a
    // copied row.
    QCOMPARE(std::memcmp(inside.ScanLine(y), sample.ScanLine(y) + 3, 6), 0);
  }
  // Wholly past the sample: all white; empty region: empty copy.
  const Bitmap past = CopyRegion(sample, {5, 0, 2, 2});
  QCOMPARE(past.ScanLine(1)[3], uint8_t(255));
  QVERIFY(CopyRegion(sample, {0, 0, 0, 2}).Empty());
}

void PreviewTest::triggers_data() {
  QTest::addColumn<QString>("switchesOn");  // letters: 1 2 3 4 for CheckBox1 ... CheckBox4
  // A type can be a test column only if Qt's meta-type system knows it, which is why std::function
  // is declared as a metatype at the top, outside the namespace.
  QTest::addColumn<Action>("action");
  QTest::addColumn<int>("updates");

  // The key is given per row because a QSlider at its limit does not move on a key towards that
  // limit, and without a move there is no change to react to.
  const auto key = [](QSlider* TMainForm::*slider, Qt::Key k) {
    return Action([slider, k](TMainForm& f) { QTest::keyClick(f.*slider, k); });
  };
  QTest::newRow("TrackBar2, preview off") << "" << key(&TMainForm::TrackBar2, Qt::Key_Left) << 0;
  QTest::newRow("TrackBar2, preview on") << "4" << key(&TMainForm::TrackBar2, Qt::Key_Left) << 1;
  QTest::newRow("TrackBar3, preview on") << "4" << key(&TMainForm::TrackBar3, Qt::Key_Right) << 1;
  QTest::newRow("TrackBar4, preview on") << "4" << key(&TMainForm::TrackBar4, Qt::Key_Right) << 1;
  QTest::newRow("TrackBar5 without 再ノイズ処理")
      << "4" << key(&TMainForm::TrackBar5, Qt::Key_Right) << 0;
  QTest::newRow("TrackBar5 with 再ノイズ処理")
      << "34" << key(&TMainForm::TrackBar5, Qt::Key_Right) << 1;
  QTest::newRow("TrackBar5 with 再ノイズ処理, preview off")
      << "3" << key(&TMainForm::TrackBar5, Qt::Key_Right) << 0;
  QTest::newRow("TrackBar6 without 黒補完")
      << "4" << key(&TMainForm::TrackBar6, Qt::Key_Right) << 0;
  QTest::newRow("TrackBar6 with 黒補完") << "14" << key(&TMainForm::TrackBar6, Qt::Key_Right) << 1;
  QTest::newRow("TrackBar7 without 漂泊") << "4" << key(&TMainForm::TrackBar7, Qt::Key_Left) << 0;
  QTest::newRow("TrackBar7 with 漂泊") << "24" << key(&TMainForm::TrackBar7, Qt::Key_Left) << 1;
  QTest::newRow("TrackBar8 with 漂泊") << "24" << key(&TMainForm::TrackBar8, Qt::Key_Left) << 1;
  QTest::newRow("TrackBar8 with 漂泊, preview off")
      << "2" << key(&TMainForm::TrackBar8, Qt::Key_Left) << 0;
  QTest::newRow("TrackBar1 never") << "1234" << key(&TMainForm::TrackBar1, Qt::Key_Right) << 0;
  // Clicking one of the first three switches updates the preview even while CheckBox4 is off,
  // unlike the sliders, which need CheckBox4 and, for TrackBar5 to TrackBar8, the switch of their
  // own stage as well.
  QTest::newRow("黒補完 clicked, preview off")
      << "" << Action([](TMainForm& f) { f.CheckBox1->click(); }) << 1;
  QTest::newRow("漂泊 clicked, preview off")
      << "" << Action([](TMainForm& f) { f.CheckBox2->click(); }) << 1;
  QTest::newRow("再ノイズ処理 unchecked")
      << "3" << Action([](TMainForm& f) { f.CheckBox3->click(); }) << 1;
  QTest::newRow("プレビュー clicked")
      << "" << Action([](TMainForm& f) { f.CheckBox4->click(); }) << 0;
  QTest::newRow("更新") << "" << Action([](TMainForm& f) { f.Button5->click(); }) << 1;
  QTest::newRow("right button released over the sample view") << "" << Action([](TMainForm& f) {
    QTest::mouseClick(f.ScrollBoxEx1->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  }) << 1;
  QTest::newRow("drag on the sample view: once, at the release") << "4" << Action([](TMainForm& f) {
    QWidget* view = f.ScrollBoxEx1->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(view, QPoint(40, 45));
    QTest::mouseMove(view, QPoint(30, 40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(30, 40));
  }) << 1;
  QTest::newRow("sample view resized")
      << "4" << Action([](TMainForm& f) { f.resize(f.width() + 40, f.height() + 30); }) << 0;
  // Index 1 is a single key press away from the 50% the box starts with, so the box changes once
  // and one update is due. A target further off would pass through other zooms first.
  QTest::newRow("zoom chosen") << "" << Action([](TMainForm& f) { ChooseZoom(f, 1); }) << 1;
}

void PreviewTest::triggers() {
  QFETCH(QString, switchesOn);
  QFETCH(Action, action);
  QFETCH(int, updates);

  // Every row runs twice. Without a sample no action may touch the preview, whatever the row
  // expects; with one, the row's number must match exactly.
  for (const bool loaded : {false, true}) {
    Windows w;
    ScriptedMainForm& f = *w.form;
    // The window has to be on screen for the rows that drag or resize, since a hidden widget gets
    // no resize event and its layout may not be settled.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTemporaryDir dir;
    for (const SwitchSpec& s : kSwitches) {
      // The switches are set before the sample is opened and before the spy exists, so neither
      // their changes nor the preview of the opening enter the count.
      f.CheckBox(s.id)->setChecked(switchesOn.contains(QString::number(s.checkBox)));
    }
    if (loaded) {
      OpenSampleWith(f, WriteJpegSample(dir, "s.jpg", 900, 1000), true);
      QVERIFY(f.SampleLoaded());
    }
    QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);
    action(f);
    // Lets events still in the queue arrive before counting, so that an update set off late is not
    // missed.
    QCoreApplication::processEvents();
    QCOMPARE(previews.count(), loaded ? updates : 0);
  }
}

// The preview is the pipeline's result for the part of the sample in view, after a drag
// and at a zoom factor that needs rounding.
void PreviewTest::previewShowsTheCleanedRegionInView() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QTemporaryDir dir;
  const QString sample = WriteJpegSample(dir, "s.jpg", 2000, 1500);
  ChooseZoom(f, 3);  // 30%: 600 x 450 in the view
  OpenSampleWith(f, sample, true);
  QCOMPARE(f.ScrollBoxEx1->size(), QSize(349, 455));
  QVERIFY(PreviewForm->isVisible());
  // The expected picture is worked out from the full-size sample held by Image1 and the form's
  // current state, so the same check serves again after the drag.
  QVERIFY(SamePixels(PreviewForm->Image1->Picture(), PreviewOfPage(f, f.Image1->Picture())));
  QCOMPARE(PreviewForm->Image1->size(),
           QSize(PreviewForm->Image1->Picture().Width(), PreviewForm->Image1->Picture().Height()));

  QWidget* view = f.ScrollBoxEx1->viewport();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(view, QPoint(93, 100));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(93, 100));
  // Dragging from 100 to 93 pulls the picture 7 pixels left, which raises the scroll position by
  // 7. In the sample that is 7 / 0.3 = 23.33, so the region starts at column 23.
  QCOMPARE(f.ScrollBoxEx1->horizontalScrollBar()->value(), 7);
  QCOMPARE(f.ScrollBoxEx1->verticalScrollBar()->value(), 0);
  QCOMPARE(RegionInView(349, 455, 7, 0, f.Zoom()).left, 23);
  QVERIFY(SamePixels(PreviewForm->Image1->Picture(), PreviewOfPage(f, f.Image1->Picture())));

  // With the scale slider at 100 the preview has the region's size, lowest bit cleared.
  f.TrackBar2->setValue(100);
  // The button asks for an update whether or not CheckBox4 is on, so the new scale is sure to be
  // in the picture measured below.
  f.Button5->click();
  // At 30% the region is 1163 x 1517; clearing the lowest bit of each side leaves 1162 x 1516.
  QCOMPARE(PreviewForm->Image1->Picture().Width(), 1162);
  QCOMPARE(PreviewForm->Image1->Picture().Height(), 1516);
}

void PreviewTest::busyFlagDropsNestedRequests() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  OpenSampleWith(f, WriteJpegSample(dir, "s.jpg", 300, 300), true);
  // With the preview on, the slider key in the hook is a request of its own, so two nested
  // requests are made, one by the slider and one by the button.
  f.CheckBox4->setChecked(true);
  QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);

  int pumps = 0;
  bool busyDuring = false;
  bool waitCursorDuring = false;
  f.onProcessMessages = [&] {
    // Acts on the second call alone. The key press and the click below may process messages
    // themselves, and without this test the hook could start them over again from within.
    if (++pumps != 2) return;
    busyDuring = f.PreviewBusy();
    waitCursorDuring = QGuiApplication::overrideCursor() &&
                       QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // The user moves a slider and clicks "更新" while the update runs.
    QTest::keyClick(f.TrackBar3, Qt::Key_Right);
    f.Button5->click();
  };
  f.Button5->click();
  // More calls after the second show that the outer update went on once the nested requests had
  // been turned away.
  QVERIFY(pumps > 2);
  QVERIFY(busyDuring);
  QVERIFY(waitCursorDuring);
  QCOMPARE(f.Label8->text(), QStringLiteral("1"));  // the label follows at once
  QCOMPARE(previews.count(), 1);                    // the nested requests were dropped
  QVERIFY(!f.PreviewBusy());
  QVERIFY(!QGuiApplication::overrideCursor());
}

void PreviewTest::busyFlagIsClearedAfterAnError() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  OpenSampleWith(f, WriteJpegSample(dir, "s.jpg", 120, 90), true);
  QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);

  bool fail = true;
  // Installed after the sample is open, so the one failure cannot be used up by the opening's
  // preview. std::exchange returns the old value and clears the flag, so the first call throws and
  // later ones pass.
  f.onProcessMessages = [&] {
    if (std::exchange(fail, false)) throw std::runtime_error("out of paper");
  };
  f.Button5->click();
  QCOMPARE(errors.texts, QStringList{QStringLiteral("out of paper")});
  QCOMPARE(previews.count(), 0);
  QVERIFY(!f.PreviewBusy());
  QVERIFY(!QGuiApplication::overrideCursor());

  // The same request now succeeds, which it could not if the failed run had left the busy flag
  // set: the request would have been dropped.
  f.Button5->click();
  QCOMPARE(previews.count(), 1);
}

// A preview set off by the loader fails as a direct call would: the loader stops at that
// control and the error is shown once.
void PreviewTest::failingPreviewEndsTheSettingsLoad() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  OpenSampleWith(f, WriteJpegSample(dir, "s.jpg", 120, 90), true);
  // The loader sets controls, and a changed slider asks for a preview only while this switch is
  // on; without it the load would run through and nothing would throw.
  f.CheckBox4->setChecked(true);
  const QString file = dir.filePath(QStringLiteral("s.vm"));
  const char* text = "SCALE=40\r\nBASE=-30\r\n";
  WriteBytes(file, std::vector<uint8_t>(text, text + std::strlen(text)));

  bool fail = true;
  f.onProcessMessages = [&] {
    if (std::exchange(fail, false)) throw std::runtime_error("out of paper");
  };
  f.fileAnswers.push_back(file);
  f.N1->trigger();
  QCOMPARE(errors.texts, QStringList{QStringLiteral("out of paper")});
  // TrackBar1 sets off no preview, so the failure falls on the scale slider that follows. Its
  // label already reads 40% when the error comes, and BASE=-30 is never applied.
  QCOMPARE(f.TrackBar1->value(), 95);  // set before, by its default
  QCOMPARE(f.Label6->text(), QStringLiteral("40%"));
  QCOMPARE(f.TrackBar3->value(), 0);  // not reached
  QVERIFY(f.SaveDialog1.fileName.isEmpty());
  QVERIFY(!f.PreviewBusy());
}

void PreviewTest::menuOpensAtTheCurrentZoomToolBarAtTheChosenOne() {
  QTemporaryDir dir;
  const QString sample = WriteJpegSample(dir, "s.jpg", 200, 100);
  {
    // Each block builds its own Windows, as the zoom factor belongs to the form and would carry
    // over from the block before.
    Windows w;
    OpenSampleWith(*w.form, sample, false);  // the zoom box says 50%, the factor is 1.0
    QCOMPARE(w.form->Image1->size(), QSize(200, 100));
    QCOMPARE(w.form->Zoom(), 1.0L);
  }
  {
    Windows w;
    OpenSampleWith(*w.form, sample, true);
    QCOMPARE(w.form->Image1->size(), QSize(100, 50));
    QCOMPARE(w.form->Zoom(), 0.5L);
  }
  {
    // A zoom chosen with no sample changes only the factor; the menu then uses it.
    Windows w;
    QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);
    ChooseZoom(*w.form, 3);
    QCOMPARE(w.form->Zoom(), 0.3L);
    QCOMPARE(previews.count(), 0);
    QVERIFY(w.form->Image1->Picture().Empty());
    OpenSampleWith(*w.form, sample, false);
    QCOMPARE(w.form->Image1->size(), QSize(60, 30));
  }
}

void PreviewTest::zoomChangeReloadsTheSampleFile() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString sample = WriteJpegSample(dir, "s.jpg", 400, 200);
  const QString other = WriteJpegSample(dir, "other.jpg", 80, 80);
  OpenSampleWith(f, sample, true);
  f.Edit2->setText(dir.path());
  // The single-file job uses the same dialog.
  f.fileAnswers.push_back(other);
  // This job leaves its own file name in the shared dialog. The zoom change below must therefore
  // go by the remembered sample path: 400 x 200 at 10% gives 40 x 20, whereas other.jpg would give
  // 8 x 8.
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(f.OpenDialog1.fileName, other);

  ChooseZoom(f, 4);
  QCOMPARE(f.Image1->size(), QSize(40, 20));
  QCOMPARE(f.SampleFile(), Native(sample));
  QVERIFY(PreviewForm->isVisible());
}

void PreviewTest::sampleThatIsNoJpeg() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("page.png"));
  WriteBytes(png, EncodePng(TestPage(30, 20), 6));
  QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);

  OpenSampleWith(f, png, true);
  QCOMPARE(errors.texts.size(), 1);
  QVERIFY2(errors.texts[0].contains(QStringLiteral("page.png")), qPrintable(errors.texts[0]));
  QVERIFY(!f.SampleLoaded());
  QVERIFY(!f.ToolButton7->isEnabled());
  QVERIFY(!PreviewForm->isVisible());
  QVERIFY(f.Image1->Picture().Empty());
  // Both clicks would update the preview if a sample were loaded, so a count of zero shows that
  // the failed opening left none.
  f.CheckBox1->click();
  f.Button5->click();
  QCOMPARE(previews.count(), 0);

  // The same picture under a JPEG name is no better; a real JPEG file is taken.
  const QString disguised = dir.filePath(QStringLiteral("disguised.jpg"));
  // The content decides, not the extension, so the copy fails just as the original did.
  QVERIFY(QFile::copy(png, disguised));
  OpenSampleWith(f, disguised, true);
  QCOMPARE(errors.texts.size(), 2);
  QVERIFY(!f.SampleLoaded());
  OpenSampleWith(f, WriteJpegSample(dir, "good.jpg", 30, 20), true);
  QVERIFY(f.SampleLoaded());
  QVERIFY(f.ToolButton7->isEnabled());
  // The single change of the whole test comes from opening the good sample, which draws a preview
  // without being asked.
  QCOMPARE(previews.count(), 1);
}

void PreviewTest::cancelledSampleDialogStopsPreviews() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  OpenSampleWith(f, WriteJpegSample(dir, "s.jpg", 50, 40), true);
  QVERIFY(f.ToolButton7->isEnabled());
  QSignalSpy previews(PreviewForm->Image1, &TImage::OnChange);

  // An empty optional stands for a cancelled dialog. Cancelling gives up the current sample
  // although its picture remains, so SampleLoaded, not the picture, tells whether there is a
  // sample to work on.
  f.fileAnswers.push_back(std::nullopt);
  f.N5->trigger();
  QVERIFY(!f.Image1->Picture().Empty());  // the old picture stays in view
  QVERIFY(!f.SampleLoaded());
  QVERIFY(!f.ToolButton7->isEnabled());
  QVERIFY(!PreviewForm->isVisible());
  f.Button5->click();
  QCOMPARE(previews.count(), 0);

  // A chosen file that does not exist is passed over without a word.
  ErrorBoxRecorder errors;
  // Unlike a file that cannot be decoded, which brings up an error box, a path with no file behind
  // it ends the opening silently.
  OpenSampleWith(f, dir.filePath(QStringLiteral("none.jpg")), true);
  QVERIFY(!f.SampleLoaded());
  QCOMPARE(errors.texts.size(), 0);
}

void PreviewTest::sampleIsConverted() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString sample = WriteJpegSample(dir, "scan.jpg", 64, 48);
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
  f.Edit2->setText(dir.filePath(QStringLiteral("out")));
  OpenSampleWith(f, sample, true);
  // No dialog answer is queued here: the button converts the sample already open and writes to the
  // folder in Edit2, keeping the base name, so scan.jpg becomes scan.bmp.
  QTest::mouseClick(f.ToolButton7, Qt::LeftButton);
  QCOMPARE(LogLines(f).at(1), sample);
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/scan.bmp"))));
  QVERIFY(PreviewForm->isVisible());  // left as it was
}

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::PreviewTest)

#include "preview_test.moc"
