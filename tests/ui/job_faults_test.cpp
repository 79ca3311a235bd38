// File jobs that fail in the window, from each source and at each end (a page that cannot
// be read, an output that cannot be written): the error is shown naming the file, every
// input is enabled again, the log keeps the path without a timing line, and no file or
// temporary file appears anywhere.
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <stdexcept>

#include "UiTestSupport.h"
#include "ui/TextBridge.h"

namespace velmora::test {
namespace {

const char* const kInputs[] = {"Edit1",     "Edit2",     "Button1",   "Button2",   "Button3",
                               "Button4",   "Button5",   "CheckBox1", "CheckBox2", "CheckBox3",
                               "CheckBox4", "TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4",
                               "TrackBar5", "TrackBar6", "TrackBar7", "TrackBar8"};

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs a job that throws as the window's own handlers would meet it: the exception goes to
// the program's error box.
void RunShowingErrors(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace

class JobFaultsTest : public QObject {
  Q_OBJECT

 private slots:
  void failingJobsLeaveEveryInputEnabledAndNoFileBehind();
};

void JobFaultsTest::failingJobsLeaveEveryInputEnabledAndNoFileBehind() {
  struct Case {
    const char* what;
    // Prepares the job in the window and runs it; returns the path the error must name.
    std::function<QString(ScriptedMainForm&, const QString& in, const QString& out)> run;
    int pathLines;  // the folder job logs each path twice
  };
  const Case cases[] = {
      {"folder job, a page that is no PNG",
       [](ScriptedMainForm& f, const QString& in, const QString& out) {
         WriteBytes(in + "/broken.png", {'n', 'o', ' ', 'p', 'n', 'g'});
         f.Edit1->setText(in);
         f.Edit2->setText(out);
         QTest::mouseClick(f.Button1, Qt::LeftButton);
         return in + "/broken.png";
       },
       2},
      {"single file, output folder missing",
       [](ScriptedMainForm& f, const QString& in, const QString& out) {
         WriteBytes(in + "/page.png", EncodePng(TestPage(30, 20), 6));
         f.Edit2->setText(out + "/gone");
         f.fileAnswers.push_back(in + "/page.png");
         QTest::mouseClick(f.Button2, Qt::LeftButton);
         return out + "/gone/page.bmp";
       },
       1},
      {"dropped file, output folder is a file",
       [](ScriptedMainForm& f, const QString& in, const QString& out) {
         WriteBytes(in + "/page.png", EncodePng(TestPage(30, 20), 6));
         WriteBytes(in + "/notes.txt", {'x'});
         f.Edit2->setText(in + "/notes.txt");
         RunShowingErrors([&] { f.WMDropFiles({Native(in + "/page.png")}); });
         (void)out;
         return in + "/notes.txt/page.bmp";
       },
       1},
      // Root writes into folders without write permission; as root the stand-in is a
      // folder of a read-only file system.
      {"sample conversion, read-only output folder",
       [](ScriptedMainForm& f, const QString& in, const QString& out) {
         WriteBytes(in + "/sample.jpg", EncodeJpeg(TestPage(40, 30), 90));
         f.fileAnswers.push_back(in + "/sample.jpg");
         QTest::mouseClick(f.ToolButton3, Qt::LeftButton);
         QString folder = out;
         if (::geteuid() == 0) {
           folder = QStringLiteral("/sys");
         } else {
           QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         }
         f.Edit2->setText(folder);
         QTest::mouseClick(f.ToolButton7, Qt::LeftButton);
         return folder + "/sample.bmp";
       },
       1},
  };

  for (const Case& c : cases) {
    Windows w;
    ScriptedMainForm& f = *w.form;
    ErrorBoxRecorder errors;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    const int logBefore = LogLines(f).size();

    const QString named = c.run(f, in, out);
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(errors.texts.size() == 1, c.what);
    QVERIFY2(errors.texts[0].contains(named), qPrintable(QString(c.what) + ": " + errors.texts[0]));

    for (const char* name : kInputs) {
      QWidget* input = f.findChild<QWidget*>(QString::fromLatin1(name));
      QVERIFY2(input != nullptr, name);
      QVERIFY2(input->isEnabled(), qPrintable(QString(c.what) + ": " + name));
    }
    QVERIFY2(f.acceptDrops(), c.what);

    // The job's path lines, and no timing line (nor "Finished") after them.
    const QStringList log = LogLines(f).mid(logBefore);
    QCOMPARE(log.size(), c.pathLines);
    for (const QString& line : log) QVERIFY2(!line.startsWith(QStringLiteral("Finished")), c.what);
    QVERIFY2(EntriesOf(out).isEmpty(), qPrintable(EntriesOf(out).join(' ')));
    for (const QString& name : EntriesOf(in)) {
      QVERIFY2(!name.endsWith(QStringLiteral(".bmp")) && !name.startsWith('.'), qPrintable(name));
    }
  }
}

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::JobFaultsTest)

#include "job_faults_test.moc"
