// The window's language: chosen from the locale or the command line, Japanese texts left
// exactly as they are written, every text English in the English window, Qt's own texts
// following the same choice.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTranslator>

#include "UiTestSupport.h"
#include "ui/Language.h"

namespace velmora::test {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Every text the three windows show or hand to a dialog, each tagged with where it is.
QStringList WindowTexts(TMainForm& form) {
  QStringList texts;
  // Entries read like "Label2.text=変換元フォルダ", so a failed comparison names the widget at once.
  // Empty texts are dropped, which keeps unset tool tips and titles from padding the list.
  auto add = [&](const QObject* where, const QString& what, const QString& text) {
    if (!text.isEmpty())
      texts << where->objectName() + QLatin1Char('.') + what + QLatin1Char('=') + text;
  };
  // PreviewForm and AboutBox are globals, so a Windows object must be alive while this runs. The
  // casts give the three different pointers one element type for the braced list.
  for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(PreviewForm),
                          static_cast<QWidget*>(AboutBox)}) {
    add(window, QStringLiteral("title"), window->windowTitle());
    // The search is recursive, so widgets inside group boxes and other containers are reached as
    // well.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
      // The folder fields hold paths, not texts of the program.
      if (qobject_cast<QLineEdit*>(w)) continue;
      add(w, QStringLiteral("toolTip"), w->toolTip());
      if (auto* label = qobject_cast<QLabel*>(w)) add(w, QStringLiteral("text"), label->text());
      // QAbstractButton is the shared base of push buttons, tool buttons and check boxes, so one
      // cast covers them all.
      if (auto* button = qobject_cast<QAbstractButton*>(w))
        add(w, QStringLiteral("text"), button->text());
      if (auto* box = qobject_cast<QGroupBox*>(w)) add(w, QStringLiteral("title"), box->title());
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) add(w, QStringLiteral("item"), combo->itemText(i));
      }
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        add(w, QStringLiteral("text"), memo->toPlainText());
    }
  }
  // Menu texts live in actions, which the widget search above does not return. One level of
  // drop-down items is walked; an action without a menu adds just its own text.
  for (QAction* menu : form.MainMenu1->actions()) {
    add(menu, QStringLiteral("menu"), menu->text());
    if (menu->menu()) {
      for (QAction* item : menu->menu()->actions()) add(item, QStringLiteral("item"), item->text());
    }
  }
  // The dialogs are plain records with a title and filters, not widgets, so their texts are tagged
  // with the form's name.
  for (const TFileDialog* dialog : {&form.OpenDialog1, &form.OpenDialog2, &form.SaveDialog1}) {
    add(&form, QStringLiteral("dialogTitle"), dialog->title);
    for (const QString& filter : dialog->filters)
      add(&form, QStringLiteral("dialogFilter"), filter);
  }
  return texts;
}

// Finds translators by parent: those that are children of the application object are unhooked and
// deleted. findChildren returns its own list, so deleting inside the loop does not disturb the
// iteration.
void RemoveTranslations() {
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

// The ranges cover CJK punctuation with hiragana and katakana, the common ideographs, and the
// full-width and half-width forms. A single matching character is enough to count a text as
// Japanese.
const QRegularExpression kJapanese(
    QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

}  // namespace

// Two table-driven tests check how the language is chosen, without opening a window; two more
// install a language and then read the texts of freshly built windows. Translators belong to the
// application and would outlive a test, so cleanup takes them away again.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after each test function and each data row, failed ones included, so the
  // next one starts without translators.
  void cleanup() { RemoveTranslations(); }

  // Each column name and type must match a QFETCH in the test function below.
  void languageFollowsTheLocale_data() {
    QTest::addColumn<QString>("language");  // LANGUAGE
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("japanese");
    // A null string stands for a variable that is not set.
    const QString none;
    QTest::newRow("Japanese LANG") << none << none << none << "ja_JP.UTF-8" << true;
    QTest::newRow("bare ja") << none << none << none << "ja" << true;
    QTest::newRow("EUC locale") << none << none << none << "ja_JP.eucJP" << true;
    QTest::newRow("English LANG") << none << none << none << "en_US.UTF-8" << false;
    QTest::newRow("German LANG") << none << none << none << "de_DE.UTF-8" << false;
    // Guards against matching on the first letter alone.
    QTest::newRow("Javanese is not Japanese") << none << none << none << "jv_ID.UTF-8" << false;
    QTest::newRow("nothing set") << none << none << none << none << false;
    QTest::newRow("LC_ALL over LANG") << none << "ja_JP.UTF-8" << none << "en_US.UTF-8" << true;
    // LC_ALL decides even when it names the C locale, so the Japanese LANG is not consulted.
    QTest::newRow("LC_ALL C over LANG") << none << "C" << none << "ja_JP.UTF-8" << false;
    QTest::newRow("LC_MESSAGES over LANG") << none << none << "ja_JP.UTF-8"
                                           << "en_GB.UTF-8" << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << none << "en_US.UTF-8"
                                             << "ja_JP.UTF-8" << none << false;
    QTest::newRow("LANGUAGE over the locale") << "ja" << none << none << "en_US.UTF-8" << true;
    // The list is read from the left: en_GB is known and comes before ja, so the result is English
    // despite the Japanese locale.
    QTest::newRow("LANGUAGE English first") << "en_GB:ja" << none << none << "ja_JP.UTF-8" << false;
    // fr is skipped because the window has no French texts; ja_JP is the next entry and wins over
    // the later en.
    QTest::newRow("LANGUAGE first known entry")
        << "fr:ja_JP:en" << none << none << "de_DE.UTF-8" << true;
    // With neither fr nor de known, the choice falls back to the locale, here Japanese.
    QTest::newRow("LANGUAGE without a known entry")
        << "fr:de" << none << none << "ja_JP.UTF-8" << true;
    // C.UTF-8 counts as the C locale although it carries a character set suffix.
    QTest::newRow("LANGUAGE ignored in the C locale") << "ja" << none << none << "C.UTF-8" << false;
    QTest::newRow("LANGUAGE ignored without a locale") << "ja" << none << none << none << false;
  }
  void languageFollowsTheLocale() {
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, japanese);
    // The lookup goes through this map rather than the process environment, so the variables of
    // the machine running the test have no influence.
    const QMap<QString, QString> env = {
        {"LANGUAGE", language}, {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
    const UiLanguage chosen = LanguageFromEnvironment(
        [&](const char* name) { return env.value(QString::fromLatin1(name)); });
    // Only Japanese against everything else is compared, so the German and empty rows simply
    // expect false.
    QCOMPARE(chosen == UiLanguage::Japanese, japanese);
  }

  void commandLineOverridesTheLocale_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("language");  // -1: follow the locale, 0: Japanese, 1: English
    QTest::addColumn<bool>("error");
    QTest::newRow("none") << QStringList{"velmora"} << -1 << false;
    QTest::newRow("--lang ja") << QStringList{"velmora", "--lang", "ja"} << 0 << false;
    QTest::newRow("--lang=en") << QStringList{"velmora", "--lang=en"} << 1 << false;
    // Mixes the two spellings, with = and with a separate value, to show that they override each
    // other.
    QTest::newRow("last one wins")
        << QStringList{"velmora", "--lang=en", "--lang", "ja"} << 0 << false;
    QTest::newRow("other arguments left alone")
        << QStringList{"velmora", "-x", "--lang", "en", "a.jpg"} << 1 << false;
    // In the error rows the -1 is a filler: the test returns before it looks at the language.
    QTest::newRow("value missing") << QStringList{"velmora", "--lang"} << -1 << true;
    QTest::newRow("unknown language") << QStringList{"velmora", "--lang", "fr"} << -1 << true;
    QTest::newRow("empty value") << QStringList{"velmora", "--lang="} << -1 << true;
  }
  void commandLineOverridesTheLocale() {
    QFETCH(QStringList, arguments);
    QFETCH(int, language);
    QFETCH(bool, error);
    const LanguageChoice choice = LanguageFromArguments(arguments);
    // The presence of an error message is checked, not its wording.
    QCOMPARE(!choice.error.isEmpty(), error);
    if (error) return;
    // No language on the command line must stay distinguishable from a chosen one, so that the
    // caller can go on to the locale. The check also guards the dereference below, as a failed
    // QCOMPARE leaves the function.
    QCOMPARE(choice.language.has_value(), language >= 0);
    if (language >= 0) QCOMPARE(*choice.language == UiLanguage::English, language == 1);
  }

  // The Japanese window is the window as written: installing Japanese changes none of its
  // texts, while Qt's own texts turn Japanese.
  void japaneseWindowKeepsEveryText() {
    QStringList written;
    {
      // The block destroys the first set of windows before the translators are installed and the
      // second set is built.
      Windows w;
      written = WindowTexts(*w.form);
    }
    // Installed before the windows are built, so their texts are set with the translators in
    // place.
    QVERIFY(InstallTranslations(*QCoreApplication::instance(), UiLanguage::Japanese));
    Windows w;
    QCOMPARE(WindowTexts(*w.form), written);
    // Pins one known text, since two equally empty or equally wrong lists would also compare
    // equal.
    QVERIFY(written.contains(Utf8("Label2.text=変換元フォルダ")));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), Utf8("キャンセル"));
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:").contains(kJapanese));
  }

  // Not one Japanese character is left in the English window, and the texts read as
  // they should.
  void englishWindowHasNoJapaneseText() {
    QVERIFY(InstallTranslations(*QCoreApplication::instance(), UiLanguage::English));
    Windows w;
    TMainForm& f = *w.form;
    const QStringList texts = WindowTexts(f);
    // Without this lower bound the loop below would pass on an empty list.
    QVERIFY(texts.size() > 50);
    for (const QString& text : texts) QVERIFY2(!text.contains(kJapanese), qPrintable(text));
    QCOMPARE(f.windowTitle(), QStringLiteral("Velmora (C) 2026 The Velmora developers"));
    QCOMPARE(f.Label2->text(), QStringLiteral("Input folder"));
    QCOMPARE(f.CheckBox4->text(), QStringLiteral("Preview"));
    QCOMPARE(f.ComboBox1->itemText(0), QStringLiteral("Actual size"));
    QCOMPARE(f.X1->text(), QStringLiteral("E&xit"));
    // The menu title is rewritten when a format is chosen, so this checks a text made after the
    // window was built.
    f.GIF1->trigger();
    QCOMPARE(f.Fomat1->title(), QStringLiteral("&Output (GIF)"));
    QCOMPARE(f.OpenDialog1.filters.front(), QStringLiteral("JPEG Files (*.jpg)"));
    // Qt's texts are written in English.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  }
};

}  // namespace velmora::test

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included here,
// after the class.
VELMORA_UI_TEST_MAIN(velmora::test::LanguageTest)
#include "language_test.moc"
