// The drag-scroll box, the hover label, the preview and version windows, and the
// application's last stop for exceptions.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <memory>
#include <stdexcept>

#include "UiTestSupport.h"
#include "ui/EffLabel.h"
#include "ui/Image.h"
#include "ui/SBoxEx.h"
#include "util/AppInfo.h"

namespace velmora::test {
namespace {

// A shown 200 x 200 box over a 1000 x 800 disabled picture, both positions at 0.
struct DragBox {
  // The picture is larger than the box both ways, so both scroll bars have a range to move in. It
  // is disabled so that mouse events over it go on to the box, and after setWidget it belongs to
  // the box, which is why nothing here deletes it.
  DragBox() {
    box.resize(200, 200);
    picture = new TImage;
    picture->resize(1000, 800);
    picture->setEnabled(false);
    box.setWidget(picture);
    box.show();
  }
  // Called before any position is read or moved, since the scroll ranges are settled only once the
  // box is laid out and on screen.
  bool Exposed() { return QTest::qWaitForWindowExposed(&box); }
  int H() const { return box.horizontalScrollBar()->value(); }
  int V() const { return box.verticalScrollBar()->value(); }

  TScrollBoxEx box;
  TImage* picture;
};

// The pointer entering and leaving a widget, as the window system reports them. The
// windows of these tests stay hidden, so that no real pointer position interferes.
void Hover(QWidget* widget) {
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), widget->mapToGlobal(QPointF(3, 3)));
  // sendEvent returns after the handler has run, so a test can check the label on the very next
  // line.
  QCoreApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

// Throws from its event handler, as a faulty handler would.
class ThrowingObject : public QObject {
 public:
  // Only QEvent::User throws; other events take the normal path. The text follows the "cannot read
  // name: reason" form, which the window can translate while keeping the file name.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("cannot read x.jpg: damaged");
    return QObject::event(e);
  }
};

}  // namespace

// QTest runs each private slot as a separate test, except that a slot ending in _data only fills
// the table for the slot it is named after.
class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void dragMovesTheContentWithThePointer();
  void dragStopsAtTheEndOfTheRange();
  void moveWithoutPressChangesNothing();
  void scrollBarUseReportsThePositionsBeforeTheStep();
  void hoverLabelChangesStyleAndColour_data();
  void hoverLabelChangesStyleAndColour();
  void hoverLabelRemovesAStyleItHadBefore();
  void versionWindowLinkOpensTheWebPage();
  void previewWindow();
  void uncaughtExceptionIsShownAndTheProgramGoesOn();
};

void ControlsTest::dragMovesTheContentWithThePointer() {
  DragBox d;
  QVERIFY(d.Exposed());
  QSignalSpy changes(&d.box, &TScrollBoxEx::OnChange);
  QSignalSpy ups(&d.box, &TScrollBoxEx::OnMouseUp);
  QSignalSpy hScrolls(&d.box, &TScrollBoxEx::OnHScroll);

  // Pressed over the disabled picture: the box gets it.
  QTest::mousePress(d.picture, Qt::LeftButton, {}, QPoint(100, 100));
  QVERIFY(d.box.Dragging());
  QCOMPARE(d.box.cursor().shape(), Qt::PointingHandCursor);
  // The content follows the pointer, so moving left or up raises the positions: 100 - 60 = 40
  // across and 100 - 70 = 30 down, both from 0.
  QTest::mouseMove(d.picture, QPoint(60, 70));
  QCOMPARE(d.H(), 40);
  QCOMPARE(d.V(), 30);
  // One move gives one report, even though both positions changed.
  QCOMPARE(changes.count(), 1);
  // Given in viewport coordinates, because the picture has shifted by 40 and 30 and its own
  // coordinates no longer match the place of the pointer.
  QTest::mouseRelease(d.box.viewport(), Qt::LeftButton, {}, QPoint(60, 70));
  QVERIFY(!d.box.Dragging());
  QCOMPARE(d.box.cursor().shape(), Qt::ArrowCursor);
  QCOMPARE(ups.count(), 1);
  QCOMPARE(ups.front().at(0).value<Qt::MouseButton>(), Qt::LeftButton);
  QCOMPARE(hScrolls.count(), 0);  // dragging sets positions from code

  // A second drag starts from the positions the first one left.
  QTest::mousePress(d.box.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(d.box.viewport(), QPoint(40, 45));
  // The new distance is added to the old position: 40 + (50 - 40) = 50 across, and 30 + (50 - 45)
  // = 35 down.
  QCOMPARE(d.H(), 50);
  QCOMPARE(d.V(), 35);
  QTest::mouseRelease(d.box.viewport(), Qt::LeftButton, {}, QPoint(40, 45));

  // Any button's release is reported; only the left one drags.
  QTest::mouseClick(d.box.viewport(), Qt::RightButton, {}, QPoint(10, 10));
  // Two releases from the drags and one from the right click. The change count stays at 2, one for
  // each drag move, so the right click added none.
  QCOMPARE(ups.count(), 3);
  QCOMPARE(ups.back().at(0).value<Qt::MouseButton>(), Qt::RightButton);
  QCOMPARE(changes.count(), 2);
}

void ControlsTest::dragStopsAtTheEndOfTheRange() {
  DragBox d;
  QVERIFY(d.Exposed());
  QSignalSpy changes(&d.box, &TScrollBoxEx::OnChange);
  QTest::mousePress(d.box.viewport(), Qt::LeftButton, {}, QPoint(150, 150));
  // Asks for 150 + 3000 = 3150 in each direction, more than the whole picture, so both positions
  // must be held at their maximum.
  QTest::mouseMove(d.box.viewport(), QPoint(-3000, -3000));
  QCOMPARE(d.H(), d.box.horizontalScrollBar()->maximum());
  QCOMPARE(d.V(), d.box.verticalScrollBar()->maximum());
  // With an empty range the two comparisons above would pass at 0 without any scrolling.
  QVERIFY(d.H() > 0 && d.V() > 0);
  // Further along changes nothing, but still counts as a move of the drag.
  QTest::mouseMove(d.box.viewport(), QPoint(-3100, -3100));
  QCOMPARE(changes.count(), 2);
  QTest::mouseRelease(d.box.viewport(), Qt::LeftButton, {}, QPoint(-3100, -3100));
}

void ControlsTest::moveWithoutPressChangesNothing() {
  DragBox d;
  QVERIFY(d.Exposed());
  // Without tracking, a widget gets no move events while no button is held, and the test would
  // pass without reaching the box's own check for a press.
  d.box.viewport()->setMouseTracking(true);
  QSignalSpy changes(&d.box, &TScrollBoxEx::OnChange);
  QTest::mouseMove(d.box.viewport(), QPoint(100, 100));
  QTest::mouseMove(d.box.viewport(), QPoint(20, 30));
  QCOMPARE(d.H(), 0);
  QCOMPARE(d.V(), 0);
  QCOMPARE(changes.count(), 0);
}

void ControlsTest::scrollBarUseReportsThePositionsBeforeTheStep() {
  DragBox d;
  QVERIFY(d.Exposed());
  // Set before the spies exist, so these changes are not counted. The two values differ so that
  // the order of the signal's arguments can be told: horizontal first, then vertical.
  d.box.horizontalScrollBar()->setValue(7);
  d.box.verticalScrollBar()->setValue(50);
  QSignalSpy hScrolls(&d.box, &TScrollBoxEx::OnHScroll);
  QSignalSpy vScrolls(&d.box, &TScrollBoxEx::OnVScroll);
  QSignalSpy changes(&d.box, &TScrollBoxEx::OnChange);

  QTest::keyClick(d.box.verticalScrollBar(), Qt::Key_Down);
  QCOMPARE(vScrolls.count(), 1);
  // Still 50 for the vertical position, although the bar itself has already moved past it.
  QCOMPARE(vScrolls.front(), QList<QVariant>({7, 50}));
  QVERIFY(d.V() > 50);
  QCOMPARE(hScrolls.count(), 0);

  QTest::keyClick(d.box.horizontalScrollBar(), Qt::Key_Right);
  QCOMPARE(hScrolls.count(), 1);
  // The vertical value is now the one the first key press left, while the horizontal one is still
  // the 7 from before this step.
  QCOMPARE(hScrolls.front(), QList<QVariant>({7, d.V()}));
  QCOMPARE(vScrolls.count(), 1);
  // OnChange belongs to dragging; steps made on the bars are reported through OnHScroll and
  // OnVScroll alone.
  QCOMPARE(changes.count(), 0);
}

// Each row gives the three style switches and the colour expected under the pointer. The switches
// differ row by row, so a style tied to the wrong switch shows up.
void ControlsTest::hoverLabelChangesStyleAndColour_data() {
  QTest::addColumn<bool>("bold");
  QTest::addColumn<bool>("italic");
  QTest::addColumn<bool>("underline");
  QTest::addColumn<QColor>("hoverColor");
  QTest::newRow("colour only, as in the version window")
      << false << false << false << QColor(Qt::blue);
  QTest::newRow("bold") << true << false << false << QColor(Qt::red);
  QTest::newRow("italic") << false << true << false << QColor(Qt::blue);
  QTest::newRow("underline") << false << false << true << QColor(Qt::blue);
  QTest::newRow("all three") << true << true << true << QColor(Qt::darkGreen);
}

void ControlsTest::hoverLabelChangesStyleAndColour() {
  QFETCH(bool, bold);
  QFETCH(bool, italic);
  QFETCH(bool, underline);
  QFETCH(QColor, hoverColor);
  QWidget window;
  window.resize(200, 100);
  auto* label = new TEffLabel(&window);
  label->setText(QStringLiteral("https://velmora.example.org/"));
  label->move(20, 20);
  label->adjustSize();
  QPalette palette = label->palette();
  // A colour unlike any hover colour in the table, so that the check after leaving proves the
  // label's own colour came back.
  palette.setColor(label->foregroundRole(), QColor(10, 20, 30));
  label->setPalette(palette);
  // A new label: blue, the three style switches off.
  QCOMPARE(label->ChangeColor(), QColor(Qt::blue));
  QVERIFY(!label->ChangeBold() && !label->ChangeItalic() && !label->ChangeUnderLine());
  label->SetChangeBold(bold);
  label->SetChangeItalic(italic);
  label->SetChangeUnderLine(underline);
  // The blue rows skip the setter and so test the default colour in use; the red and green rows
  // test the setter.
  if (hoverColor != QColor(Qt::blue)) label->SetChangeColor(hoverColor);

  Hover(label);
  QCOMPARE(label->FontColor(), hoverColor);
  QCOMPARE(label->font().bold(), bold);
  QCOMPARE(label->font().italic(), italic);
  QCOMPARE(label->font().underline(), underline);

  Leave(label);
  QCOMPARE(label->FontColor(), QColor(10, 20, 30));
  QVERIFY(!label->font().bold() && !label->font().italic() && !label->font().underline());
}

// Leaving switches a changed style off instead of bringing back the earlier font: this label is
// bold before the hover and plain after it. A caller that wants a permanently bold label must
// therefore leave ChangeBold off.
void ControlsTest::hoverLabelRemovesAStyleItHadBefore() {
  QWidget window;
  window.resize(200, 100);
  auto* label = new TEffLabel(&window);
  label->setText(QStringLiteral("link"));
  label->move(20, 20);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->adjustSize();
  label->SetChangeBold(true);
  Hover(label);
  QCOMPARE(label->FontColor(), QColor(Qt::blue));
  QVERIFY(label->font().bold());
  Leave(label);
  QVERIFY(!label->font().bold());
}

void ControlsTest::versionWindowLinkOpensTheWebPage() {
  Windows w;
  // Takes the place of the "open" handler until the test ends, so the click yields a recorded
  // address. The windows have to come first only in so far as AboutBox is null until they are
  // created.
  ShellOpenRecorder shell;
  AboutBox->show();
  QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
  QCOMPARE(AboutBox->size(), QSize(256, 130));
  QCOMPARE(AboutBox->windowTitle(), QString::fromUtf8("バージョン情報"));
  QCOMPARE(AboutBox->ProductName->text(), QString::fromUtf8("ヴェルモラ"));
  QCOMPARE(AboutBox->EffLabel1->text(), QString::fromUtf8(kWebAddress));
  // QDialog hands the Return key to its default button, which the key press at the end depends on.
  QVERIFY(AboutBox->OKButton->isDefault());

  QTest::mouseClick(AboutBox->EffLabel1, Qt::LeftButton);
  QCOMPARE(shell.urls.size(), size_t{1});
  QCOMPARE(shell.urls.front(), QUrl(QString::fromUtf8(kWebAddress)));
  QVERIFY(AboutBox->isVisible());  // the window stays open

  // Enter presses OK, which closes it.
  QTest::keyClick(AboutBox, Qt::Key_Return);
  QVERIFY(!AboutBox->isVisible());
  QCOMPARE(AboutBox->result(), int(QDialog::Accepted));
}

void ControlsTest::previewWindow() {
  Windows w;
  QCOMPARE(PreviewForm->windowTitle(), QStringLiteral("Preview Form"));
  QVERIFY(PreviewForm->windowFlags().testFlag(Qt::Tool));
  QVERIFY(PreviewForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  PreviewForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(PreviewForm));
  QCOMPARE(PreviewForm->size(), QSize(326, 312));
  QCOMPARE(PreviewForm->ScrollBoxEx1->geometry(), PreviewForm->rect());

  // The picture is shown at its own size, and presses over it drag the box.
  Bitmap picture(900, 700);
  // The image is sized by hand to match its picture. At 900 x 700 it exceeds the 326 x 312 window
  // both ways, which leaves room to drag.
  PreviewForm->Image1->resize(900, 700);
  PreviewForm->Image1->SetPicture(picture);
  QVERIFY(!PreviewForm->Image1->Stretch());
  QTest::mousePress(PreviewForm->Image1, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(PreviewForm->Image1, QPoint(90, 80));
  QTest::mouseRelease(PreviewForm->ScrollBoxEx1->viewport(), Qt::LeftButton, {}, QPoint(90, 80));
  // The pointer went 10 left and 20 up from (100, 100), and the positions started at 0.
  QCOMPARE(PreviewForm->ScrollBoxEx1->horizontalScrollBar()->value(), 10);
  QCOMPARE(PreviewForm->ScrollBoxEx1->verticalScrollBar()->value(), 20);
}

void ControlsTest::uncaughtExceptionIsShownAndTheProgramGoesOn() {
  ErrorBoxRecorder errors;
  ThrowingObject object;
  QEvent failing(QEvent::User);
  // The exception stops inside the application object and does not reach this call, which returns
  // false as for an event nobody handled.
  QVERIFY(!QCoreApplication::sendEvent(&object, &failing));
  // The message in the window's language (Japanese unless a translation is installed).
  QCOMPARE(errors.texts, QStringList{QString::fromUtf8("x.jpg を読み込めません（damaged）")});

  // Posted events keep flowing afterwards.
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QObject receiver;
  bool delivered = false;
  // Queued behind the throwing event, so the call runs only if event processing carries on after
  // the exception.
  QMetaObject::invokeMethod(
      &receiver, [&] { delivered = true; }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  QVERIFY(delivered);
  // One text from the event that was sent and one from the event that was posted.
  QCOMPARE(errors.texts.size(), 2);
}

}  // namespace velmora::test

// The generated main creates a VelmoraApplication, which the exception test needs because the
// catching is done there.
VELMORA_UI_TEST_MAIN(velmora::test::ControlsTest)

#include "controls_test.moc"
