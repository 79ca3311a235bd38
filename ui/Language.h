// The language of the window: Japanese, the language its texts are written in, or English.
// It follows the user's locale unless the command line names one, and it is fixed at
// start-up, before the first window is built.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QCoreApplication;

namespace velmora {

enum class UiLanguage { Japanese, English };

// Reads one environment variable; an unset variable gives an empty text.
using EnvironmentReader = std::function<QString(const char* name)>;

// The language of the user's locale, taken as gettext takes it: the locale of messages is
// the first of LC_ALL, LC_MESSAGES and LANG that is set; when it is "C" or "POSIX" (or
// none is set) the window is English. Otherwise the colon-separated list in LANGUAGE, when
// set, names the languages in the user's order and its first Japanese or English entry
// wins; without one the locale itself decides. Japanese for "ja", "ja_JP.UTF-8" and the
// like; English for every other language.
UiLanguage LanguageFromEnvironment(const EnvironmentReader& readEnvironment);
UiLanguage LanguageFromEnvironment();

// What the command line asks for. "--lang ja", "--lang=en" and the like set the language;
// every other argument is left alone (the window takes no other options).
struct LanguageChoice {
  std::optional<UiLanguage> language;  // empty: follow the locale
  QString error;                       // set when --lang has no value or an unknown one
};
LanguageChoice LanguageFromArguments(const QStringList& arguments);

// Loads the window's translation and Qt's own (file dialogs, message box buttons) for the
// language and installs them in the application. Japanese needs no translation of the
// window's texts. Returns false when a translation that the language needs is missing;
// the texts concerned then stay in the language they are written in.
bool InstallTranslations(QCoreApplication& app, UiLanguage language);

// "ja" or "en".
QString LanguageCode(UiLanguage language);

}  // namespace velmora
