// Shared pieces of the window tests: a main window whose dialogs are answered by the test,
// the three windows created as at start-up, recorders for the error box and the "open"
// verb, and small page files made with the core's encoders.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/ImageCodecs.h"
#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/Bitmap.h"
#include "ui/About.h"
#include "ui/Forms.h"
#include "ui/PreviewGeometry.h"
#include "ui/ShellServices.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/VelmoraApplication.h"

namespace velmora::test {

// A main window whose file and folder dialogs return the answers queued by the test and
// remember what they were shown with. An unexpected dialog counts as cancelled.
class ScriptedMainForm : public TMainForm {
 public:
  std::deque<std::optional<QString>> fileAnswers;  // nullopt: the user cancels
  std::vector<TFileDialog> dialogsShown;           // as they were when shown
  std::deque<QUrl> folderAnswers;                  // empty address: the user cancels
  QStringList folderTitles;
  // Runs on every ProcessMessages, before the pending messages run.
  std::function<void()> onProcessMessages;

  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
    TMainForm::ProcessMessages();
  }

 protected:
  bool RunFileDialog(TFileDialog& dialog) override {
    dialogsShown.push_back(dialog);
    if (fileAnswers.empty()) return false;
    const std::optional<QString> answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer) return false;
    dialog.fileName = *answer;
    return true;
  }

  QUrl RunFolderDialog(const QString& title) override {
    folderTitles.push_back(title);
    if (folderAnswers.empty()) return QUrl();
    const QUrl answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
};

// The three windows as start-up creates them, torn down at the end of a test.
struct Windows {
  Windows() {
    form = new ScriptedMainForm;
    MainForm = form;
    PreviewForm = new TPreviewForm(form);
    AboutBox = new TAboutBox(form);
  }
  ~Windows() {
    delete form;
    MainForm = nullptr;
    PreviewForm = nullptr;
    AboutBox = nullptr;
  }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  ScriptedMainForm* form;
};

// Records the texts the error box would show, for as long as it lives.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() {
    previous_ = SetErrorBoxHandler([this](const QString& text) { texts.push_back(text); });
  }
  ~ErrorBoxRecorder() { SetErrorBoxHandler(previous_); }
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  QStringList texts;

 private:
  ErrorBoxHandler previous_;
};

// Records the addresses the "open" verb would open.
class ShellOpenRecorder {
 public:
  ShellOpenRecorder() {
    previous_ = SetShellOpenHandler([this](const QUrl& url) { urls.push_back(url); });
  }
  ~ShellOpenRecorder() { SetShellOpenHandler(previous_); }
  ShellOpenRecorder(const ShellOpenRecorder&) = delete;
  ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

  std::vector<QUrl> urls;

 private:
  ShellOpenHandler previous_;
};

// A page of width x height with a soft gradient and a dark block, so that cleaning has
// something to do.
inline Bitmap TestPage(int32_t width, int32_t height) {
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const bool block = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
      const uint8_t v = block ? 20 : static_cast<uint8_t>(180 + (x + y) % 60);
      row[3 * x] = v;
      row[3 * x + 1] = v;
      row[3 * x + 2] = static_cast<uint8_t>(v > 235 ? 255 : v + 20);
    }
  }
  return page;
}

inline void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// The preview the core gives for the region of page in the window's view, with the
// window's current parameters.
inline Bitmap PreviewOfPage(TMainForm& f, const Bitmap& page) {
  SnapshotHost host(f.CurrentParameters());
  const SampleRegion region = RegionInView(f.ScrollBoxEx1->width(), f.ScrollBoxEx1->height(),
                                           f.ScrollBoxEx1->horizontalScrollBar()->value(),
                                           f.ScrollBoxEx1->verticalScrollBar()->value(), f.Zoom());
  Bitmap result;
  CleanBitmap(host, CopyRegion(page, region), result);
  return result;
}

inline bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  }
  return true;
}

inline QStringList LogLines(const TMainForm& form) {
  return form.Memo1->toPlainText().split(QLatin1Char('\n'));
}

// main() of a test program: the test class run under the program's own application
// object and font, with settings and user folders kept apart from the user's own, and
// the remembered settings in a folder of this process alone, so that test programs run
// side by side never see each other's.
#define VELMORA_UI_TEST_MAIN(TestClass)                                                       \
  int main(int argc, char** argv) {                                                           \
    QStandardPaths::setTestModeEnabled(true);                                                 \
    velmora::VelmoraApplication app(argc, argv);                                              \
    velmora::VelmoraApplication::setFont(velmora::FormFont());                                \
    QTemporaryDir settingsFolder;                                                             \
    if (!settingsFolder.isValid()) return 1;                                                  \
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path()); \
    TestClass tests;                                                                          \
    return QTest::qExec(&tests, argc, argv);                                                  \
  }

}  // namespace velmora::test
