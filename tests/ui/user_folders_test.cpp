// Where the window's pages go when it starts (beside a portable copy, or the user's
// pictures folder for an installed one, created on the first write), and the folders the
// sample and settings dialogs remember across runs.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "UiTestSupport.h"
#include "ui/DialogFolders.h"
#include "ui/OutputFolder.h"
#include "ui/TextBridge.h"
#include "util/DString.h"

namespace velmora::test {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

class UserFoldersTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ForgetDialogFolders(); }

  void startFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<QString>("expected");
    QTest::newRow("portable copy") << "/home/u/velmora/" << true << "/home/u/Pictures"
                                   << "/home/u/velmora/";
    QTest::newRow("folder the user may not write") << "/opt/velmora/" << false << "/home/u/Pictures"
                                                   << "/home/u/Pictures/Velmora/";
    QTest::newRow("installed, even for the superuser") << "/usr/bin/" << true << "/root/Pictures/"
                                                       << "/root/Pictures/Velmora/";
    QTest::newRow("installed locally") << "/usr/local/bin/" << true << "/home/u/Bilder"
                                       << "/home/u/Bilder/Velmora/";
  }
  void startFolder() {
    QFETCH(QString, program);
    QFETCH(bool, writable);
    QFETCH(QString, pictures);
    QFETCH(QString, expected);
    std::string asked;
    const std::string chosen =
        StartOutputFolder(Native(program), Native(pictures), [&](const std::string& folder) {
          asked = folder;
          return writable;
        });
    QCOMPARE(FromNative(chosen), expected);
    if (!IsInstalledProgramFolder(Native(program))) QCOMPARE(FromNative(asked), program);
  }

  // The build folder is a portable copy the user may write: the window starts there, as
  // before.
  void windowStartsInTheStartFolder() {
    Windows w;
    QCOMPARE(w.form->StartFolder(), AppFolder());
    QCOMPARE(w.form->Edit2->text(), FromNative(AppFolder()));
    QCOMPARE(w.form->OutputWriter().PendingFolder(), AppFolder());
  }

  // The pictures folder is made by the first job that writes there and not before; a
  // folder the user typed in is never made.
  void pendingFolderIsCreatedOnTheFirstWrite() {
    QTemporaryDir dir;
    const QString pending = dir.filePath(QStringLiteral("Pictures/Velmora/"));
    const QString page = dir.filePath(QStringLiteral("page.png"));
    WriteBytes(page, EncodePng(TestPage(12, 10), 6));
    Windows w;
    ScriptedMainForm& f = *w.form;
    ErrorBoxRecorder errors;
    f.OutputWriter().SetPendingFolder(Native(pending));

    const QString typed = dir.filePath(QStringLiteral("typed/"));
    f.Edit2->setText(typed);
    f.fileAnswers = {page, page};
    f.Button2->click();
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY2(errors.texts[0].contains(typed + QStringLiteral("page.bmp")),
             qPrintable(errors.texts[0]));
    QVERIFY(!QFileInfo::exists(typed));
    QVERIFY(!QFileInfo::exists(pending));

    f.Edit2->setText(pending);
    f.Button2->click();
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY(QFileInfo(pending + QStringLiteral("page.bmp")).isFile());
  }

  // A pending folder that cannot be made fails the job naming the file and the reason.
  void pendingFolderThatCannotBeMade() {
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("Pictures")), {'x'});
    const QString pending = dir.filePath(QStringLiteral("Pictures/Velmora/"));
    const QString page = dir.filePath(QStringLiteral("page.png"));
    WriteBytes(page, EncodePng(TestPage(12, 10), 6));
    Windows w;
    ErrorBoxRecorder errors;
    w.form->OutputWriter().SetPendingFolder(Native(pending));
    w.form->Edit2->setText(pending);
    w.form->fileAnswers = {page};
    w.form->Button2->click();
    QCOMPARE(errors.texts,
             QStringList{pending + Utf8("page.bmp に書き込めません（フォルダではありません）")});
  }

  // The image and settings dialogs open where a file was last chosen in them, in a later
  // run too; a folder that is gone is not used, and nothing is remembered at first.
  void dialogsOpenInTheLastFolderUsed() {
    QTemporaryDir samples;
    QTemporaryDir settings;
    {
      Windows w;
      ScriptedMainForm& f = *w.form;
      f.fileAnswers = {std::nullopt, samples.filePath(QStringLiteral("missing.jpg")), std::nullopt,
                       settings.filePath(QStringLiteral("a.vm"))};
      f.N5->trigger();
      f.N5->trigger();
      f.N1->trigger();
      ErrorBoxRecorder errors;  // the settings file does not exist
      f.N2->trigger();
      QCOMPARE(f.dialogsShown.size(), size_t{4});
      QVERIFY(f.dialogsShown[0].initialDir.isEmpty());
      QVERIFY(f.dialogsShown[2].initialDir.isEmpty());
    }
    {
      Windows w;  // the next run
      ScriptedMainForm& f = *w.form;
      f.N5->trigger();
      f.N1->trigger();
      f.ToolButton2->click();
      QCOMPARE(f.dialogsShown.size(), size_t{3});
      QCOMPARE(f.dialogsShown[0].initialDir, samples.path());
      QCOMPARE(f.dialogsShown[1].initialDir, settings.path());
      QCOMPARE(f.dialogsShown[2].initialDir, settings.path());
      // Nothing but the two folders is kept.
      for (const QString& key : StoredKeys())
        QVERIFY2(key.startsWith(QLatin1String("dialogs/")), qPrintable(key));
      QCOMPARE(StoredKeys().size(), 2);
    }
    QVERIFY(QDir(samples.path()).removeRecursively());
    Windows w;
    w.form->N5->trigger();
    QVERIFY(w.form->dialogsShown[0].initialDir.isEmpty());
  }
};

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::UserFoldersTest)
#include "user_folders_test.moc"
