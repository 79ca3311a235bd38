// The core's messages in the window's language: each form in Japanese with its file
// names and numbers kept, nested messages translated at every level, unknown parts kept as
// the core wrote them, and the English window showing the core's own words.
#include <sys/stat.h>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "UiTestSupport.h"
#include "formats/PageFiles.h"
#include "formats/SafeWrite.h"
#include "ui/ErrorTexts.h"
#include "ui/Language.h"
#include "ui/TextBridge.h"

namespace velmora::test {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Words of English left in a text once the file names in it are taken out.
bool HasEnglishWords(QString text, const QStringList& names) {
  for (const QString& name : names) text.remove(name);
  // Format names (BMP, TIFF) are written in capitals in both languages.
  static const QRegularExpression word(QStringLiteral("[a-z]{2,}"));
  return text.contains(word);
}

void RemoveTranslations() {
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

// The message of the exception that f throws.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

class ErrorTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { RemoveTranslations(); }

  void japaneseForms_data() {
    QTest::addColumn<QString>("core");
    QTest::addColumn<QString>("japanese");
    const auto row = [](const char* name, const char* core, const char* japanese) {
      QTest::newRow(name) << Utf8(core) << Utf8(japanese);
    };
    row("read", "cannot read /p/a.png: truncated",
        "/p/a.png を読み込めません（ファイルが途中で切れています）");
    row("system error", (std::string("cannot write /p/a.bmp: ") + std::strerror(ENOSPC)).c_str(),
        "/p/a.bmp に書き込めません（ディスクの空きがありません）");
    row("numbers kept", "cannot read /p/b.bmp: unsupported BMP bit depth 24 with compression 3",
        "/p/b.bmp を読み込めません（対応していない BMP のビット数です（24 ビット、圧縮方式 3））");
    row("nested", "cannot write /p/a.gif: cannot encode GIF: page larger than 65535 pixels",
        "/p/a.gif に書き込めません（GIF 形式に変換できません（ページが 65535 "
        "ピクセルを超えています））");
    row("name with a colon and a blank", "cannot read /p/x: y.jpg: not a JPEG file",
        "/p/x: y.jpg を読み込めません（JPEG ファイルではありません）");
    row("name that looks like a reason", "cannot read /p/truncated: truncated",
        "/p/truncated を読み込めません（ファイルが途中で切れています）");
    row("name with %1 in it", "cannot read /p/%1%2.png: empty file",
        "/p/%1%2.png を読み込めません（ファイルが空です）");
    row("page of a TIFF file", "cannot read /p/m.tif page 3 of 12: no picture size",
        "/p/m.tif の 3/12 ページを読み込めません（画像の大きさが書かれていません）");
    row("numbers with thousands",
        "cannot read /p/m.tif: too many pages: more than 10,000, the limit is 10,000 pages",
        "/p/m.tif を読み込めません（ページが多すぎます（10,000 ページを超えています。上限は 10,000 "
        "ページ））");
    row("a link to a device",
        "cannot write /p/a.bmp: it leads to /dev/sda, a block device, not a regular file",
        "/p/a.bmp に書き込めません（行き先の /dev/sda "
        "はブロックデバイスで、通常のファイルではありません）");
    row("archive without pages",
        "cannot read /p/a.cbz: no page files in it (cannot read /p/a.cbz after entry 3.jpg: "
        "damaged archive; the entries after it are lost)",
        "/p/a.cbz を読み込めません（ページのファイルが入っていません（/p/a.cbz を 3.jpg "
        "より後ろは読み込めません（書庫が壊れています）。それより後ろの項目は失われます））");
    row("pack", "cannot write /p/a.pdf: cannot pack /p/a.jxl: its format cannot be read",
        "/p/a.pdf に書き込めません（/p/a.jxl をまとめられません（形式が読み込めません））");
    row("page of a file", "cannot clean /p/m.tif page 2 of 9: out of memory",
        "/p/m.tif の 2/9 ページを整えられません（メモリが足りません）");
    row("pages failed",
        "/p/m.tif: 2 of 9 pages failed, the others were written; cannot clean /p/m.tif page 2 of "
        "9: out of memory; cannot read /p/m.tif: truncated",
        "/p/m.tif: 9 ページ中 2 ページを整えられませんでした。ほかのページは書き出しました。"
        "/p/m.tif の 2/9 ページを整えられません（メモリが足りません）；"
        "/p/m.tif を読み込めません（ファイルが途中で切れています）");
    row("damaged after the pages read",
        "/p/a.cbz: the pages read were written; cannot read /p/a.cbz page 4 of 4: truncated strip "
        "7",
        "/p/a.cbz: 読み込めたページは書き出しました。/p/a.cbz の 4/4 "
        "ページを読み込めません（ファイルが途中で切れています（ストリップ 7））");
    row("empty result", "No output for /p/a.jpg: the cleaned page is empty (0 x 0 pixels)",
        "/p/a.jpg は書き出しません: 整えたページが空です（0 x 0 ピクセル）");
    // What the tables do not know stays as the core wrote it, inside what they do know.
    row("library's own reason", "cannot read /p/a.jpg: Bogus marker length",
        "/p/a.jpg を読み込めません（Bogus marker length）");
    row("unknown message", "something else went wrong", "something else went wrong");
    // The log lines of the jobs are written the same in both languages.
    row("timing line", "Finished (1,234ms)", "Finished (1,234ms)");
    row("file not found", "File not found", "File not found");
  }
  void japaneseForms() {
    QFETCH(QString, core);
    QFETCH(QString, japanese);
    QCOMPARE(WindowMessage(Native(core)), japanese);
  }

  // The English window shows the core's own words.
  void englishIsTheCoresWording_data() { japaneseForms_data(); }
  void englishIsTheCoresWording() {
    QFETCH(QString, core);
    QVERIFY(InstallTranslations(*QCoreApplication::instance(), UiLanguage::English));
    QCOMPARE(WindowMessage(Native(core)), core);
  }

  // Errors as the core really throws them, so that a change of its wording is noticed:
  // the Japanese text keeps the file name and has no English left in it.
  void realErrorsAreFullyTranslated() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const auto file = [&](const char* name, const QByteArray& bytes) {
      const QString path = root + QLatin1String(name);
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) return QString();
      f.write(bytes);
      return path;
    };
    const std::vector<uint8_t> png = EncodePng(TestPage(8, 8), 6);
    const QByteArray pngBytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QDir(root).mkdir(QStringLiteral("folder.jpg"));
    const QStringList inputs = {
        file("empty.png", {}),
        file("text.jpg", "hello"),
        file("text.gif", "hello"),
        file("text.bmp", "hello"),
        file("text.tif", "hello, this is no TIFF"),
        file("cut.png", pngBytes.left(pngBytes.size() / 2)),
        root + QStringLiteral("missing.jpg"),
        root + QStringLiteral("folder.jpg"),
    };
    for (const QString& input : inputs) {
      const std::string message = ErrorOf([&] { DecodeImageFile(Native(input)); });
      const QString shown = WindowMessage(message);
      QVERIFY2(shown.contains(input) && !HasEnglishWords(shown, {input}),
               qPrintable(QString::fromStdString(message) + " -> " + shown));
    }
    const QString pipe = root + QStringLiteral("pipe.bmp");
    QCOMPARE(::mkfifo(Native(pipe).c_str(), 0600), 0);
    for (const QString& output : {root + QStringLiteral("no/such/folder/out.bmp"), pipe}) {
      const std::string message = ErrorOf([&] {
        DefaultFileWriter().WriteFile(Native(output), {1, 2, 3});
      });
      const QString shown = WindowMessage(message);
      QVERIFY2(shown.contains(output) && !HasEnglishWords(shown, {output}),
               qPrintable(QString::fromStdString(message) + " -> " + shown));
    }
  }

  void errorBoxTexts() {
    QCOMPARE(WindowErrorText(std::bad_alloc()), Utf8("メモリが足りません"));
    QCOMPARE(WindowErrorText(std::runtime_error("cannot read /p/a.png: empty file")),
             Utf8("/p/a.png を読み込めません（ファイルが空です）"));
    // Bytes of a name that are not UTF-8 come through as the window shows such names.
    const std::string name = "/p/\xff.png";
    QCOMPARE(WindowMessage("cannot read " + name + ": empty file"),
             FromNative(name) + Utf8(" を読み込めません（ファイルが空です）"));
    QVERIFY(InstallTranslations(*QCoreApplication::instance(), UiLanguage::English));
    QCOMPARE(WindowErrorText(std::bad_alloc()), QStringLiteral("out of memory"));
    QCOMPARE(UnknownErrorText(), QStringLiteral("Unknown error"));
  }
};

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::ErrorTextsTest)
#include "error_texts_test.moc"
