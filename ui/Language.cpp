/*
 * Picks the window's language from the command line or from locale variables, and installs the
 * translators it needs. LanguageFromArguments leaves the language empty when no option names one,
 * which leaves the choice to LanguageFromEnvironment. The environment is read through a function
 * argument, so the same rules work on any source of values.
 */
#include "ui/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora {

namespace {

// The language part of a locale name: "ja" of "ja_JP.UTF-8@euro".
QString LanguagePart(const QString& locale) {
  qsizetype end = 0;
  while (end < locale.size() && locale[end] != QLatin1Char('_') &&
         locale[end] != QLatin1Char('.') && locale[end] != QLatin1Char('@')) {
    ++end;
  }
  return locale.left(end).toLower();
}

bool IsCLocale(const QString& locale) {
  // Tested on the whole name, since "C.UTF-8" counts as C too; an empty name means that no
  // variable was set.
  return locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
         locale.startsWith(QLatin1String("C."));
}

std::optional<UiLanguage> KnownLanguage(const QString& locale) {
  const QString language = LanguagePart(locale);
  if (language == QLatin1String("ja")) return UiLanguage::Japanese;
  if (language == QLatin1String("en")) return UiLanguage::English;
  return std::nullopt;
}

}  // namespace

UiLanguage LanguageFromEnvironment(const EnvironmentReader& readEnvironment) {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = readEnvironment(name);
    // The first non-empty variable decides even if its language is unknown: LC_ALL=de hides
    // LANG=ja.
    if (!locale.isEmpty()) break;
  }
  // Must come before LANGUAGE is read: with LANG=C, LANGUAGE=ja still gives English.
  if (IsCLocale(locale)) return UiLanguage::English;
  // Unknown entries are passed over, so "de:ja:en" gives Japanese. An empty LANGUAGE yields one
  // empty entry, which matches nothing.
  for (const QString& entry : readEnvironment("LANGUAGE").split(QLatin1Char(':'))) {
    if (const std::optional<UiLanguage> known = KnownLanguage(entry)) return *known;
  }
  return KnownLanguage(locale).value_or(UiLanguage::English);
}

UiLanguage LanguageFromEnvironment() {
  return LanguageFromEnvironment([](const char* name) { return qEnvironmentVariable(name); });
}

// With repeated options the last one wins. An error ends the scan at once and may leave an earlier
// language set, so check error first.
LanguageChoice LanguageFromArguments(const QStringList& arguments) {
  LanguageChoice choice;
  const QString option = QStringLiteral("--lang");
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString value;
    if (arguments[i] == option) {
      if (i + 1 >= arguments.size()) {
        choice.error = QStringLiteral("--lang needs a value: ja or en");
        return choice;
      }
      // Steps over the value so that the loop does not examine it as an argument.
      value = arguments[++i];
    } else if (arguments[i].startsWith(option + QLatin1Char('='))) {
      value = arguments[i].mid(option.size() + 1);
    } else {
      continue;
    }
    if (value == QLatin1String("ja")) {
      choice.language = UiLanguage::Japanese;
    } else if (value == QLatin1String("en")) {
      choice.language = UiLanguage::English;
    } else {
      choice.error = QStringLiteral("--lang takes ja or en, not \"%1\"").arg(value);
      return choice;
    }
  }
  return choice;
}

QString LanguageCode(UiLanguage language) {
  return language == UiLanguage::Japanese ? QStringLiteral("ja") : QStringLiteral("en");
}

bool InstallTranslations(QCoreApplication& app, UiLanguage language) {
  const QString code = LanguageCode(language);
  QLocale::setDefault(QLocale(code));
  bool complete = true;
  // The window's texts are written in Japanese; other languages come from the program's
  // own resources.
  if (language != UiLanguage::Japanese) {
    // Installing does not pass ownership; the application, as parent, deletes the translator.
    auto* window = new QTranslator(&app);
    if (window->load(QStringLiteral(":/i18n/velmora_") + code)) {
      QCoreApplication::installTranslator(window);
    } else {
      delete window;
      // A missing file is only recorded, and start-up goes on with untranslated texts.
      complete = false;
    }
  }
  // Qt's own texts are written in English.
  if (language != UiLanguage::English) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_") + code,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
    } else {
      delete qt;
      complete = false;
    }
  }
  return complete;
}

}  // namespace velmora
