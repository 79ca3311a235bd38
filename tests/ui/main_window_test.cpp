// The main window: its start state, the output format group, value labels, the inputs
// switched off during a job, dropped files, folders, the settings commands, the program
// folder and the version window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <map>
#include <set>

#include "UiTestSupport.h"
#include "formats/PackWriter.h"
#include "jobs/CleanBitmap.h"
#include "settings/SettingsFile.h"
#include "ui/TextBridge.h"
#include "util/DString.h"

namespace velmora::test {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Sends a drag of the given addresses over the window and drops it; returns whether the
// window took the drop.
bool DropOn(QWidget* window, const QList<QUrl>& urls) {
  // The data can live on the stack because sendEvent delivers both events before it returns.
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  // A window that refuses the drag is not sent the drop, as in a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  // True means the drop was taken, not that the files are done: their jobs run later from the
  // event loop, so callers have to wait for the log.
  return drop.isAccepted();
}

// Every change signal of the controls that have change handlers, in the order they fire.
class ChangeRecorder {
 public:
  // Connects to the signals directly, so changes made before the recorder exists are not listed.
  // Sliders and check boxes signal only when their value really changes; setting the same value
  // again adds no entry.
  explicit ChangeRecorder(TMainForm& form) {
    for (const SliderSpec& s : kSliders) {
      QSlider* slider = form.TrackBar(s.id);
      QObject::connect(slider, &QSlider::valueChanged, &context_, [this, slider](int v) {
        changes.push_back(slider->objectName() + QLatin1Char('=') + QString::number(v));
      });
    }
    for (const SwitchSpec& s : kSwitches) {
      QCheckBox* box = form.CheckBox(s.id);
      QObject::connect(box, &QCheckBox::toggled, &context_, [this, box](bool on) {
        changes.push_back(box->objectName() +
                          (on ? QStringLiteral("=on") : QStringLiteral("=off")));
      });
    }
  }
  // Entries read like "TrackBar3=-20" or "CheckBox1=on". Tests clear the list between steps.
  QStringList changes;

 private:
  // The connections are bound to this object and end with it. As the last member it is destroyed
  // first, so no lambda can run on a recorder whose list is already gone.
  QObject context_;
};

}  // namespace

// Each test builds its own Windows, so control values begin at their defaults. Drops sent through
// DropOn are queued and need waiting for, while WMDropFiles and the job buttons finish their work
// before they return. Tests that open file or folder dialogs use ScriptedMainForm, which takes its
// answers in order from fileAnswers and folderAnswers. Many checks count log lines, starting from
// the one line the memo holds at the start.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startState();
  void formatItemsFormOneGroup();
  void valueLabelsFollowSliders();
  void setControlsEnabledTouchesExactlyTheInputs();
  void focusOrder();
  void droppedFilesAreCleanedInOrder();
  void inputsAreOffWhileAFileIsCleaned();
  void failingDropShowsTheErrorAndGoesOn();
  void dragsWithoutLocalFilesAreRefused();
  void folderButtonsFillTheEdits();
  void singleFileJob();
  void settingsLoadFiresOnlyChangedHandlers();
  void missingSettingsFile();
  void settingsSaveUsesTheVmExtension();
  void folderTextsKeepTheirBytes();
  void programFolderAndVersionWindow();
  void packItemsChooseWherePagesGo();
};

void MainWindowTest::startState() {
  Windows w;
  TMainForm& f = *w.form;
  QCOMPARE(f.windowTitle(), Utf8("ヴェルモラ (C) 2026 The Velmora developers"));
  QVERIFY(f.Edit1->text().isEmpty());
  // The output folder starts as the program's own folder, with its trailing delimiter.
  QCOMPARE(f.Edit2->text(), FromNative(AppFolder()));
  QVERIFY(f.Edit2->text().endsWith(QLatin1Char('/')));
  QVERIFY(f.Bitmap1->isChecked());
  QVERIFY(!f.Jpeg1->isChecked() && !f.PNG1->isChecked() && !f.GIF1->isChecked());
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(Bitmap)"));
  // ToolButton7 converts the loaded sample, and at the start there is none.
  QVERIFY(!f.ToolButton7->isEnabled());
  for (QCheckBox* box : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4}) {
    QVERIFY(!box->isChecked());
  }
  // The two lists run in parallel but not in slider order: Label14, which belongs to TrackBar6,
  // stands fourth, before the labels of TrackBar4 and TrackBar5.
  const QStringList expected = {"50", "50%", "0", "6", "3", "3", "200", "200"};
  const QLabel* labels[] = {f.Label4,  f.Label6,  f.Label8,  f.Label14,
                            f.Label10, f.Label12, f.Label16, f.Label18};
  for (int i = 0; i < expected.size(); ++i) QCOMPARE(labels[i]->text(), expected[i]);
  QVERIFY(!PreviewForm->isVisible());
  QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("50%"));
  // Zoom() is 1.0 at the start although the box shows 50%, so the box's text cannot stand in for
  // it.
  QCOMPARE(f.Zoom(), 1.0L);
  // This one line is the base of the log counts in the other tests: a size of 1 means that nothing
  // was logged.
  QCOMPARE(f.Memo1->toPlainText(), Utf8("ファイルを D&D して下さい。"));
  QVERIFY(f.acceptDrops());

  // The sample view's size is what the preview region is computed from.
  f.show();
  // The sizes are compared once the window is on screen, when its layout has been applied.
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.centralWidget()->size(), QSize(614, 484));
  QCOMPARE(f.ScrollBoxEx1->size(), QSize(349, 455));
  QCOMPARE(f.ProgressBar1->size(), QSize(64, 22));
  QCOMPARE(f.ProgressBar1->maximum(), 100);

  for (const SliderSpec& s : kSliders) {
    const QSlider* slider = f.TrackBar(s.id);
    // The lookup by id must return the widget whose number the table gives; a mix-up here would
    // bind settings to the wrong slider.
    QCOMPARE(slider->objectName(), QStringLiteral("TrackBar%1").arg(s.trackBar));
    QCOMPARE(slider->minimum(), s.min);
    QCOMPARE(slider->maximum(), s.max);
    QCOMPARE(slider->value(), s.initial);
    QCOMPARE(slider->singleStep(), 1);
    // valueLabelsFollowSliders relies on these steps for its key presses.
    QCOMPARE(slider->pageStep(), 2);
    QCOMPARE(slider->tickPosition(), QSlider::NoTicks);
  }
}

void MainWindowTest::formatItemsFormOneGroup() {
  Windows w;
  TMainForm& f = *w.form;
  // Returns all checked formats instead of asking one item, so comparing with a one-name list also
  // proves that the others are off.
  const auto checked = [&f] {
    QStringList names;
    for (QAction* a : {f.Bitmap1, f.Jpeg1, f.PNG1, f.GIF1, f.TIFF1}) {
      if (a->isChecked()) names << a->objectName();
    }
    return names;
  };
  f.Jpeg1->trigger();
  QCOMPARE(checked(), QStringList{"Jpeg1"});
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(Jpeg)"));
  f.GIF1->trigger();
  QCOMPARE(checked(), QStringList{"GIF1"});
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(GIF)"));
  // Clicking the checked item leaves it checked.
  f.GIF1->trigger();
  QCOMPARE(checked(), QStringList{"GIF1"});
  f.PNG1->trigger();
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(PNG)"));
  // TIFF is the fifth item, after the four original ones.
  QCOMPARE(f.Fomat1->actions().indexOf(f.TIFF1), 4);
  // TIFF has to belong to the same exclusive group: GIF and PNG were chosen before, and only TIFF1
  // may remain checked.
  f.TIFF1->trigger();
  QCOMPARE(checked(), QStringList{"TIFF1"});
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(TIFF)"));
  f.Bitmap1->trigger();
  QCOMPARE(checked(), QStringList{"Bitmap1"});
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(Bitmap)"));
}

void MainWindowTest::valueLabelsFollowSliders() {
  Windows w;
  TMainForm& f = *w.form;
  struct Case {
    QSlider* slider;
    int value;
    QLabel* label;
    const char* text;
  };
  // The rows run in order on one window. -250 and 999 lie outside the ranges and are clamped to
  // -100 and 255. Those bounds were set by the rows just before, so the value does not change
  // again and the label must simply keep its text.
  const Case cases[] = {
      {f.TrackBar3, -100, f.Label8, "-100"}, {f.TrackBar3, -250, f.Label8, "-100"},
      {f.TrackBar2, 0, f.Label6, "0%"},      {f.TrackBar2, 100, f.Label6, "100%"},
      {f.TrackBar1, 30, f.Label4, "30"},     {f.TrackBar1, 100, f.Label4, "100"},
      {f.TrackBar4, 16, f.Label10, "16"},    {f.TrackBar5, 16, f.Label12, "16"},
      {f.TrackBar6, 3, f.Label14, "3"},      {f.TrackBar7, 0, f.Label16, "0"},
      {f.TrackBar8, 255, f.Label18, "255"},  {f.TrackBar8, 999, f.Label18, "255"},
  };
  for (const Case& c : cases) {
    c.slider->setValue(c.value);
    QCOMPARE(c.label->text(), QString::fromLatin1(c.text));
  }

  // Arrow keys move by 1, page keys by 2.
  f.TrackBar4->setValue(3);
  QTest::keyClick(f.TrackBar4, Qt::Key_Right);
  QCOMPARE(f.Label10->text(), QStringLiteral("4"));
  QTest::keyClick(f.TrackBar4, Qt::Key_PageUp);
  QCOMPARE(f.Label10->text(), QStringLiteral("6"));
  // From 6, page down gives 4 and the left arrow 3, back at the value the key presses started
  // from.
  QTest::keyClick(f.TrackBar4, Qt::Key_PageDown);
  QTest::keyClick(f.TrackBar4, Qt::Key_Left);
  QCOMPARE(f.Label10->text(), QStringLiteral("3"));
}

void MainWindowTest::setControlsEnabledTouchesExactlyTheInputs() {
  Windows w;
  TMainForm& f = *w.form;
  // A control that should be locked during a job has to be listed here, and one that should stay
  // usable must not be.
  const std::set<QString> inputs = {"Edit1",     "Edit2",     "Button1",   "Button2",   "Button3",
                                    "Button4",   "Button5",   "CheckBox1", "CheckBox2", "CheckBox3",
                                    "CheckBox4", "TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4",
                                    "TrackBar5", "TrackBar6", "TrackBar7", "TrackBar8"};
  const QList<QWidget*> widgets = f.findChildren<QWidget*>();
  const QList<QAction*> actions = f.findChildren<QAction*>();
  // The states are compared with a snapshot because some widgets, such as ToolButton7, are off
  // from the start. isEnabled also reflects the parents, so disabling a whole container would show
  // up as extra names.
  std::map<QWidget*, bool> before;
  for (QWidget* widget : widgets) before[widget] = widget->isEnabled();
  const auto changed = [&] {
    QStringList names;
    for (QWidget* widget : widgets) {
      if (widget->isEnabled() != before[widget]) names << widget->objectName();
    }
    names.sort();
    return names;
  };

  f.SetControlsEnabled(false);
  // Both lists are sorted the same way, so the order in which the widgets are found does not
  // matter.
  QStringList expected(inputs.begin(), inputs.end());
  expected.sort();
  QCOMPARE(changed(), expected);
  // The menus stay usable during a job; inputsAreOffWhileAFileIsCleaned changes the output format
  // that way.
  for (QAction* action : actions) QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
  // Accepting drops is a separate property that the enabled state does not show, so it is checked
  // on its own.
  QVERIFY(!f.acceptDrops());

  f.SetControlsEnabled(true);
  // Back to the snapshot, not to everything enabled: ToolButton7 must still be off.
  QCOMPARE(changed(), QStringList());
  QVERIFY(f.acceptDrops());
}

void MainWindowTest::focusOrder() {
  Windows w;
  TMainForm& f = *w.form;
  f.show();
  f.activateWindow();
  // Tab moves the focus reliably only in the active window, so the walk waits for activation.
  QVERIFY(QTest::qWaitForWindowActive(&f));
  f.ScrollBoxEx1->setFocus();
  QStringList walk{QApplication::focusWidget()->objectName()};
  // 21 key presses and the starting widget give the 22 names of the expected list. Each press goes
  // to whichever widget has the focus at that moment.
  for (int i = 0; i < 21; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walk << QApplication::focusWidget()->objectName();
  }
  const QStringList expected = {"ScrollBoxEx1", "Edit1",     "Button3",   "Edit2",     "Button4",
                                "TrackBar1",    "TrackBar2", "TrackBar3", "TrackBar4", "CheckBox1",
                                "TrackBar5",    "CheckBox3", "TrackBar6", "CheckBox4", "Button5",
                                "CheckBox2",    "TrackBar7", "TrackBar8", "Button2",   "Button1",
                                "Memo1",        "ComboBox1"};
  QCOMPARE(walk, expected);
}

void MainWindowTest::droppedFilesAreCleanedInOrder() {
  Windows w;
  TMainForm& f = *w.form;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
  const QString a = dir.filePath(QStringLiteral("a.png"));
  const QString b = dir.filePath(QStringLiteral("b.bmp"));
  // The two pages differ in format as well as size, so one drop covers both a PNG and a BMP input.
  WriteBytes(a, EncodePng(TestPage(41, 30), 6));
  WriteBytes(b, EncodeBmp(TestPage(20, 12)));
  f.Edit2->setText(dir.filePath(QStringLiteral("out")));  // no trailing delimiter

  QVERIFY(DropOn(&f, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
  // A second drop before the first one's jobs have started is refused.
  QVERIFY(!DropOn(&f, {QUrl::fromLocalFile(b)}));
  // The starting line plus a path line and a timing line for each of the two files: 1 + 2 x 2 = 5.
  QTRY_COMPARE(LogLines(f).size(), 5);
  // Nothing else comes: a job the refused drop had queued all the same would have been
  // queued before this marker, so it would have run, to its end, before the marker does.
  bool markerRan = false;
  QTimer::singleShot(0, &f, [&] { markerRan = true; });
  QTRY_VERIFY(markerRan);
  QVERIFY(f.acceptDrops());
  QCOMPARE(LogLines(f).size(), 5);
  const QStringList log = LogLines(f);
  QCOMPARE(log[1], a);
  // The comma in the pattern allows for grouped digits, as in 1,234ms.
  QVERIFY2(QRegularExpression("^Finished \\([0-9,]+ms\\)$").match(log[2]).hasMatch(),
           qPrintable(log[2]));
  QCOMPARE(log[3], b);
  QVERIFY(log[4].startsWith(QStringLiteral("Finished (")));

  // Bitmap output at scale 50: 41 x 30 becomes 20 x 14.
  QFile out(dir.filePath(QStringLiteral("out/a.bmp")));
  QVERIFY(out.open(QIODevice::ReadOnly));
  const QByteArray bytes = out.readAll();
  const Bitmap written = DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()), "a.bmp");
  // The expected size comes from ScaledSide, so a change to its rounding carries over to this
  // check.
  QCOMPARE(written.Width(), ScaledSide(41, 50));
  QCOMPARE(written.Height(), ScaledSide(30, 50));
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/b.bmp"))));
  QVERIFY(f.Edit1->isEnabled() && f.acceptDrops());
}

void MainWindowTest::inputsAreOffWhileAFileIsCleaned() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("p.png"));
  WriteBytes(page, EncodePng(TestPage(16, 16), 6));
  f.Edit2->setText(dir.path() + QLatin1Char('/'));

  // The flags are combined with "and" over all calls, so a single wrong state during the job
  // leaves them false to the end.
  int pumps = 0;
  bool inputsOff = true;
  bool othersOn = true;
  // Called each time the job lets the window handle its messages, which is when a user could reach
  // the controls.
  f.onProcessMessages = [&] {
    ++pumps;
    inputsOff = inputsOff && !f.TrackBar1->isEnabled() && !f.CheckBox4->isEnabled() &&
                !f.Edit2->isEnabled() && !f.Button1->isEnabled() && !f.acceptDrops();
    // Menus, the zoom box and the tool button must keep working, so that the format can be changed
    // in the middle of a job.
    othersOn = othersOn && f.Fomat1->isEnabled() && f.Jpeg1->isEnabled() &&
               f.ComboBox1->isEnabled() && f.ToolButton1->isEnabled();
    // The output format chosen while the page is being cleaned is the one written.
    if (pumps == 3) f.Jpeg1->trigger();
  };
  // Calling the handler directly runs the job to its end before returning, so the checks below
  // need no waiting.
  f.WMDropFiles({Native(page)});
  // Proves that the format change at the third call took place and that the job was still running
  // after it.
  QVERIFY(pumps > 3);
  QVERIFY(inputsOff);
  QVERIFY(othersOn);
  // p.jpg without p.bmp shows that the format is read when the page is written, not when the job
  // starts.
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("p.jpg"))));
  QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("p.bmp"))));
  QVERIFY(f.TrackBar1->isEnabled() && f.acceptDrops());
}

void MainWindowTest::failingDropShowsTheErrorAndGoesOn() {
  Windows w;
  TMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.png"));
  const QString good = dir.filePath(QStringLiteral("good.png"));
  // These bytes do not start with a PNG signature, so reading the page fails.
  WriteBytes(broken, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  WriteBytes(good, EncodePng(TestPage(8, 8), 6));
  f.Edit2->setText(dir.path());

  QVERIFY(DropOn(&f, {QUrl::fromLocalFile(broken), QUrl::fromLocalFile(good)}));
  // The jobs run from the event loop, so the test waits for the error box. The recorder keeps its
  // text in place of a box that would need closing.
  QTRY_COMPARE(errors.texts.size(), 1);
  QVERIFY2(errors.texts[0].contains(QStringLiteral("broken.png")), qPrintable(errors.texts[0]));
  // The failing file leaves its path line only; the rest of that drop is not processed.
  QCOMPARE(LogLines(f), QStringList({Utf8("ファイルを D&D して下さい。"), broken}));
  // The inputs have to come back after a failure too, or the window would stay locked.
  QVERIFY(f.Edit1->isEnabled() && f.TrackBar8->isEnabled() && f.acceptDrops());

  // The program goes on: the next drop is cleaned.
  QVERIFY(DropOn(&f, {QUrl::fromLocalFile(good)}));
  // Two lines were there already; the good file adds its path and its timing line.
  QTRY_COMPARE(LogLines(f).size(), 4);
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("good.bmp"))));
}

void MainWindowTest::dragsWithoutLocalFilesAreRefused() {
  Windows w;
  QMimeData text;
  // Plain text carries no addresses at all, while the drop below carries one that is not a file on
  // disk. Both must be refused at drag enter.
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent enter(QPoint(10, 40), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.form, &enter);
  QVERIFY(!enter.isAccepted());
  QVERIFY(!DropOn(w.form, {QUrl(QStringLiteral("https://example.org/a.png"))}));
  // Gives a job queued by mistake the chance to run; the log must still hold only its first line.
  QCoreApplication::processEvents();
  QCOMPARE(LogLines(*w.form).size(), 1);
}

void MainWindowTest::folderButtonsFillTheEdits() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  // Shown so that the check after the click can prove that choosing a folder hides the preview.
  PreviewForm->show();
  // One answer per click: /scan/in gains a delimiter, / stays as it is, and /scan/out/ is not
  // given a second one.
  f.folderAnswers = {QUrl::fromLocalFile(QStringLiteral("/scan/in")), QUrl::fromLocalFile("/"),
                     QUrl::fromLocalFile(QStringLiteral("/scan/out/"))};
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  QVERIFY(!PreviewForm->isVisible());
  QCOMPARE(f.Edit1->text(), QStringLiteral("/scan/in/"));
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  QCOMPARE(f.Edit1->text(), QStringLiteral("/"));  // a root keeps its one delimiter
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QCOMPARE(f.Edit2->text(), QStringLiteral("/scan/out/"));
  // All three dialogs, for input and output alike, carry the same title.
  QCOMPARE(f.folderTitles, QStringList(3, Utf8("フォルダの選択")));

  // Cancelling keeps the folder and says nothing; a place that is no folder on disk is
  // reported.
  f.folderAnswers = {QUrl(), QUrl(QStringLiteral("https://example.org/share/"))};
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QCOMPARE(f.Edit2->text(), QStringLiteral("/scan/out/"));
  // One message for two clicks: the cancelled dialog must not have reported anything.
  QCOMPARE(errors.texts, QStringList{Utf8("フォルダ選択中にエラーが発生しました。")});
}

void MainWindowTest::singleFileJob() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("one.png"));
  WriteBytes(page, EncodePng(TestPage(10, 10), 6));
  f.Edit1->setText(dir.path());
  f.Edit2->setText(dir.path());
  PreviewForm->show();
  // One answer per click: cancelled, a path that does not exist, and a real page.
  f.fileAnswers = {std::nullopt, dir.filePath(QStringLiteral("missing.png")), page};

  QTest::mouseClick(f.Button2, Qt::LeftButton);  // cancelled: nothing
  // The preview is hidden even when the dialog is then cancelled.
  QVERIFY(!PreviewForm->isVisible());
  QCOMPARE(LogLines(f).size(), 1);
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(LogLines(f).last(), QStringLiteral("File not found"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  // The start line, "File not found", the path of the page and its timing line; the path is
  // therefore at index 2.
  QCOMPARE(LogLines(f).size(), 4);
  QCOMPARE(LogLines(f)[2], page);
  QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("one.bmp"))));

  // The dialog starts in the input folder, with the image filters, the first selected.
  QCOMPARE(f.dialogsShown.size(), size_t{3});
  const TFileDialog& shown = f.dialogsShown.front();
  QCOMPARE(shown.initialDir, dir.path());
  // One more filter after the image ones lets archives be chosen; the sample's dialog keeps
  // the five.
  QCOMPARE(shown.filters.size(), 6);
  QCOMPARE(shown.filters.front(), QStringLiteral("Jpeg Files (*.jpg)"));
  QCOMPARE(shown.filters[4], QStringLiteral("Image Files (*.jpg *.png *.gif *.bmp)"));
  QCOMPARE(shown.filters.back(),
           QStringLiteral("Comic Archives (*.cbz *.zip *.cbr *.rar *.cb7 *.7z)"));
  QCOMPARE(f.OpenDialog1.filters.size(), 5);
}

void MainWindowTest::settingsLoadFiresOnlyChangedHandlers() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("s.vm"));
  // Every key present; against the start values only BASE, BLACKA and MODCHAR differ, and
  // the format becomes PNG.
  const char* text =
      "RENOISE=OFF\r\nSCALE=50\r\nBASE=-20\r\nBLACKA=10\r\nNOISE=3\r\nMODCHAR=ON\r\n"
      "OUTPUTFORMAT=png\r\nJPEGQUALITY=50\r\nNOISE2=3\r\nBLEACH1=200\r\nBLEACH2=200\r\n"
      "BLEACH=OFF\r\nINPUTFOLDER=/scan/in/\r\nOUTPUTFOLDER=/scan/out/\r\n";
  // strlen leaves out the terminating zero, so it does not end up in the file.
  WriteBytes(file, std::vector<uint8_t>(text, text + std::strlen(text)));
  PreviewForm->show();

  // Created after the window has its start values, so the list holds just what the load changes.
  ChangeRecorder recorder(f);
  // The same file twice, once for the tool button and once for the menu item N1; both run the load
  // command.
  f.fileAnswers = {file, file};
  QTest::mouseClick(f.ToolButton1, Qt::LeftButton);
  QVERIFY(!PreviewForm->isVisible());
  // Keys equal to the start values, such as SCALE=50, must not appear: their handlers would do
  // work for nothing.
  QCOMPARE(recorder.changes, QStringList({"TrackBar3=-20", "TrackBar6=10", "CheckBox1=on"}));
  QCOMPARE(f.Label8->text(), QStringLiteral("-20"));
  QCOMPARE(f.Label14->text(), QStringLiteral("10"));
  QCOMPARE(f.Edit1->text(), QStringLiteral("/scan/in/"));
  QCOMPARE(f.Edit2->text(), QStringLiteral("/scan/out/"));
  QVERIFY(f.PNG1->isChecked() && !f.Bitmap1->isChecked());
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(PNG)"));
  // Loading also sets the name the save dialog proposes.
  QCOMPARE(f.SaveDialog1.fileName, file);

  // The same file again changes nothing, so no handler runs.
  recorder.changes.clear();
  f.N1->trigger();
  QCOMPARE(recorder.changes, QStringList());

  const TFileDialog& shown = f.dialogsShown.front();
  QCOMPARE(shown.title, Utf8("ヴェルモラ設定ファイルの読み込み"));
  QCOMPARE(shown.filters, QStringList{Utf8("ヴェルモラ設定ファイル (*.vm)")});
  QCOMPARE(shown.defaultSuffix, QStringLiteral("vm"));
}

void MainWindowTest::missingSettingsFile() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  ErrorBoxRecorder errors;
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("gone.vm"));
  // A full copy of the parameters, compared as a whole afterwards, so a half-applied load would be
  // noticed.
  const Parameters before = f.CurrentParameters();
  ChangeRecorder recorder(f);
  f.fileAnswers = {missing};
  f.N1->trigger();
  QCOMPARE(errors.texts, QStringList{Utf8("設定ファイルが見つかりません")});
  QVERIFY(f.CurrentParameters() == before);
  // Checked besides the parameters, because a value changed and then restored would leave those
  // equal but still have run handlers.
  QCOMPARE(recorder.changes, QStringList());
  QCOMPARE(f.SaveDialog1.fileName, missing);  // proposed by the next save
}

void MainWindowTest::settingsSaveUsesTheVmExtension() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  // The first answer has the wrong extension on purpose: a.txt must be written as a.vm. The second
  // cancels the later save.
  f.fileAnswers = {dir.filePath(QStringLiteral("a.txt")), std::nullopt};
  f.TrackBar3->setValue(-20);
  f.Jpeg1->trigger();
  PreviewForm->show();
  QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
  QVERIFY(!PreviewForm->isVisible());
  const QString saved = dir.filePath(QStringLiteral("a.vm"));
  QCOMPARE(f.SaveDialog1.fileName, saved);
  QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.txt"))));
  QFile file(saved);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  // Lines end in CR LF, and the format is written in capitals although the load also accepts png
  // in small letters.
  QVERIFY(content.contains("BASE=-20\r\n"));
  QVERIFY(content.contains("OUTPUTFORMAT=JPEG\r\n"));

  // The next save proposes the file just written; cancelling it writes nothing.
  f.N2->trigger();
  // The last entry is the cancelled dialog, which shows what was proposed before it was answered.
  QCOMPARE(f.dialogsShown.back().fileName, saved);
  QCOMPARE(f.dialogsShown.back().title, Utf8("ヴェルモラ設定ファイルの保存"));
  QCOMPARE(f.dialogsShown.back().kind, TFileDialog::Kind::Save);
}

void MainWindowTest::folderTextsKeepTheirBytes() {
  // Byte strings of every kind pass through a window text unchanged: UTF-8 of one to four
  // bytes, Shift JIS, a lone high byte, a cut-off sequence, an overlong form, an encoded
  // surrogate and a value above U+10FFFF.
  const std::string texts[] = {
      "/scan/in/",
      "/走査/ヴェルモラ/",
      "/a\xF0\x9F\x93\x96"
      "b/",
      "/\x83\x5C\x83\x74\x83\x67/",
      "/\xFF/",
      "/\xE3\x83/",
      "/\xC0\xAF/",
      "/\xED\xA0\x80/",
      "/\xF4\x90\x80\x80/",
      "",
  };
  // The book character in the table is split into two literals because a hex escape would
  // otherwise take in the following b as another digit. Bytes are compared with bytes, so
  // sequences that are not valid UTF-8 are not altered by the comparison itself.
  for (const std::string& text : texts) {
    QCOMPARE(QByteArray::fromStdString(Native(FromNative(text))), QByteArray::fromStdString(text));
  }
  // A round trip alone would also pass if every byte were mapped to some placeholder, so valid
  // UTF-8 must appear as its real characters.
  QCOMPARE(FromNative("/走査/"), Utf8("/走査/"));

  // A settings file written elsewhere, with a Shift JIS input folder, is saved back with
  // the same bytes.
  Windows w;
  ScriptedMainForm& f = *w.form;
  QTemporaryDir dir;
  const QString loaded = dir.filePath(QStringLiteral("old.vm"));
  const QString saved = dir.filePath(QStringLiteral("new.vm"));
  // The second byte of the folder name, 5C, is also the code of a backslash, so treating these
  // bytes as ASCII text could split or change the path.
  const std::string text = "INPUTFOLDER=/\x83\x5C\x83\x74\x83\x67/\r\nOUTPUTFOLDER=/走査/\r\n";
  WriteBytes(loaded, std::vector<uint8_t>(text.begin(), text.end()));
  // The load takes the first answer and the save the second, so the original file is not the one
  // compared.
  f.fileAnswers = {loaded, saved};
  f.N1->trigger();
  // InputFolder() gives back the bytes of the path, not the characters shown in the edit.
  QCOMPARE(f.InputFolder(), std::string("/\x83\x5C\x83\x74\x83\x67/"));
  f.N2->trigger();
  QFile file(saved);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  // The two folder lines come first in the saved file and in this order; the remaining settings
  // follow them.
  QVERIFY(content.startsWith(QByteArray::fromStdString(text)));
}

void MainWindowTest::programFolderAndVersionWindow() {
  Windows w;
  TMainForm& f = *w.form;
  ShellOpenRecorder shell;
  // The output folder starts as the program folder, so without this change the test could not tell
  // which of the two is opened.
  f.Edit2->setText(QStringLiteral("/elsewhere/"));
  f.N7->trigger();
  QTest::mouseClick(f.ToolButton4, Qt::LeftButton);
  const QUrl programFolder = QUrl::fromLocalFile(FromNative(AppFolder()));
  QCOMPARE(shell.urls, std::vector<QUrl>({programFolder, programFolder}));

  // The version window shows the version whichever way it is opened.
  QStringList shownVersions;
  // The version window is modal, so the command does not return until it is closed. The answer is
  // therefore scheduled first and runs in the event loop of the open window.
  const auto answerVersionWindow = [&] {
    QTimer::singleShot(0, [&] {
      // If the window is not showing, no version is added and the final comparison fails.
      if (AboutBox->isVisible()) shownVersions << AboutBox->Version->text();
      AboutBox->OKButton->click();
    });
  };
  PreviewForm->show();
  // The text is spoiled before each opening, which proves that both commands set the version and
  // do not rely on an earlier one.
  AboutBox->Version->setText(QStringLiteral("stale"));
  answerVersionWindow();
  f.About1->trigger();
  QVERIFY(!PreviewForm->isVisible());
  AboutBox->Version->setText(QStringLiteral("stale"));
  answerVersionWindow();
  QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
  QCOMPARE(shownVersions, QStringList({"Version 0.03", "Version 0.03"}));
}

void MainWindowTest::packItemsChooseWherePagesGo() {
  Windows w;
  ScriptedMainForm& f = *w.form;
  const auto packs = [&f] {
    QStringList names;
    for (QAction* a : {f.Loose1, f.Cbz1, f.Pdf1}) {
      if (a->isChecked()) names << a->objectName();
    }
    return names;
  };
  // A second group after the formats and a separator, loose pages at start.
  QCOMPARE(packs(), QStringList{"Loose1"});
  const QList<QAction*> items = f.Fomat1->actions();
  // The formats are followed by a separator and three pack items, which makes the 4. Counting from
  // kFormatCount keeps the test valid when a format is added.
  QCOMPARE(items.size(), kFormatCount + 4);
  QVERIFY(items[kFormatCount]->isSeparator());
  QCOMPARE(items[kFormatCount + 1]->text(), Utf8("ページ単位"));
  QCOMPARE(items[kFormatCount + 2]->text(), QStringLiteral("CBZ"));
  QCOMPARE(items[kFormatCount + 3]->text(), QStringLiteral("PDF"));
  // Choosing a pack must leave the page format and the menu title alone, since the two groups are
  // independent.
  f.Jpeg1->trigger();
  f.Cbz1->trigger();
  QCOMPARE(packs(), QStringList{"Cbz1"});
  QVERIFY(f.Jpeg1->isChecked());
  QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output(Jpeg)"));
  // Triggered twice, because choosing the checked item again must not clear it.
  f.Pdf1->trigger();
  f.Pdf1->trigger();
  QCOMPARE(packs(), QStringList{"Pdf1"});

  // The folder job writes one pack of the folder.
  QTemporaryDir dir;
  // One call creates both folders. The output lies inside the input folder, so its contents can be
  // listed apart from the pages.
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("week/out")));
  const QString week = dir.filePath(QStringLiteral("week"));
  const QString out = dir.filePath(QStringLiteral("week/out/"));
  WriteBytes(week + QStringLiteral("/p2.png"), EncodePng(TestPage(20, 30), 6));
  WriteBytes(week + QStringLiteral("/p1.png"), EncodePng(TestPage(30, 20), 6));
  f.Edit1->setText(week);
  f.Edit2->setText(out);
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  // The pack takes the name of the input folder, week. Being the only file, it also shows that no
  // loose pages were left next to it.
  QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"week.pdf"});

  // The settings file keeps the choice in a line after the others.
  const QString settings = dir.filePath(QStringLiteral("s.vm"));
  // The save and the load that follows use the same file.
  f.fileAnswers = {settings, settings};
  f.N2->trigger();
  QFile file(settings);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll().endsWith("RENOISE=OFF\r\nPACK=PDF\r\n"));
  // Moves the choice away from PDF, so that the load has something to restore.
  f.Loose1->trigger();
  f.N1->trigger();
  QCOMPARE(packs(), QStringList{"Pdf1"});

  // A dropped archive gives numbered pages when loose pages are chosen, one pack otherwise.
  const std::string archive = Native(dir.filePath(QStringLiteral("issue.cbz")));
  {
    // Each PackPage only points to these bytes, so the vector must outlive the calls to AddPage.
    // Both pages share it.
    const std::vector<uint8_t> page = EncodePng(TestPage(16, 16), 6);
    std::unique_ptr<PackWriter> pack = OpenPackWriter(PackKind::Cbz, archive, 2);
    for (int n = 1; n <= 2; ++n) {
      PackPage p;
      p.number = n;
      p.format = OutputFormat::Png;
      p.bytes = &page;
      p.width = p.height = 16;
      pack->AddPage(p);
    }
    // Finish comes after the last page, and the end of the block releases the writer before the
    // window opens the archive.
    pack->Finish();
  }
  // PDF is still chosen here, so this drop gives issue.pdf; the second one, with loose pages,
  // gives the numbered files.
  f.WMDropFiles({archive});
  f.Loose1->trigger();
  f.WMDropFiles({archive});
  // The loose pages are JPEG because Jpeg1 was chosen earlier and kept by the save and load,
  // although the archive holds PNG pages. week.pdf is left from the folder job.
  QCOMPARE(QDir(out).entryList(QDir::Files),
           QStringList({"issue-p001.jpg", "issue-p002.jpg", "issue.pdf", "week.pdf"}));
}

}  // namespace velmora::test

// The moc output is included after this because the class with Q_OBJECT is defined in this source
// file, not in a header.
VELMORA_UI_TEST_MAIN(velmora::test::MainWindowTest)

#include "main_window_test.moc"
