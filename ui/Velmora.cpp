// The program: application, language, main window, hidden preview and version windows,
// message loop.
#include <clocale>
#include <cstdio>
#include <memory>

#include "ui/About.h"
#include "ui/Forms.h"
#include "ui/Language.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/VelmoraApplication.h"
#include "util/AllocatorPolicy.h"
#include "util/AppInfo.h"

int main(int argc, char** argv) {
  using namespace velmora;
  // Jobs and packs free and take page-sized buffers one after another.
  KeepMidSizeBuffersForReuse();
  VelmoraApplication app(argc, argv);
  // The core's messages name system errors in English; the window translates them.
  std::setlocale(LC_MESSAGES, "C");
  VelmoraApplication::setApplicationName(QString::fromUtf8(kAppTitle));
  VelmoraApplication::setDesktopFileName(QStringLiteral("org.example.velmora"));

  const LanguageChoice choice = LanguageFromArguments(VelmoraApplication::arguments());
  if (!choice.error.isEmpty()) {
    std::fprintf(stderr, "velmora: %s\n", qPrintable(choice.error));
    return 2;
  }
  InstallTranslations(app, choice.language.value_or(LanguageFromEnvironment()));
  VelmoraApplication::setFont(FormFont());

  // The main window comes first, so it is the one whose closing ends the program; the
  // other two belong to it.
  auto mainForm = std::make_unique<TMainForm>();
  MainForm = mainForm.get();
  PreviewForm = new TPreviewForm(MainForm);
  AboutBox = new TAboutBox(MainForm);

  MainForm->show();
  const int result = VelmoraApplication::exec();
  mainForm.reset();
  MainForm = nullptr;
  PreviewForm = nullptr;
  AboutBox = nullptr;
  return result;
}
