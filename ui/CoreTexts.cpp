/*
 * Gives the core's fixed texts in the language of the window. The small functions take a source
 * text from the core's entry for a slider, switch, format or pack, or from a constant, and pass it
 * to CoreText, which asks Qt's installed translators. Nothing is cached here, so a call made after
 * a translator is installed gives the new language.
 */
#include "ui/CoreTexts.h"

#include <QCoreApplication>

#include "settings/SettingsFile.h"
#include "util/AppInfo.h"

namespace velmora {

namespace {

// Must equal the context spelled out in the entries below, since Qt looks a text up by context and
// source together; with another name the lookups would fall back to the source text. The entries
// repeat it because the translation tools read literals.
constexpr const char* kContext = "velmora::CoreTexts";

// Every text of the core's tables that the window shows, spelled out so that the
// translation tools find them. A test checks that each text of the tables is here.
[[maybe_unused]] constexpr const char* kTexts[] = {
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "ヴェルモラ"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "設定ファイルが見つかりません"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "画質"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "縮小"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "下地処理"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "ノイズ処理"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "再ノイズ処理"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "黒補完"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "漂泊(RG)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "漂泊(B)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "漂泊"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "プレビュー"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "Bitmap"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "Jpeg"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "PNG"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "GIF"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "TIFF"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "&Output(Bitmap)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "&Output(Jpeg)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "&Output(PNG)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "&Output(GIF)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "&Output(TIFF)"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "ページ単位"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "CBZ"),
    QT_TRANSLATE_NOOP("velmora::CoreTexts", "PDF"),
};

}  // namespace

// The text is itself the key, in UTF-8, so it has to equal its entry in kTexts to the character.
QString CoreText(const char* text) { return QCoreApplication::translate(kContext, text); }

QString SliderLabel(Slider slider) { return CoreText(SpecOf(slider).label); }
QString SwitchCaption(Switch sw) { return CoreText(SpecOf(sw).caption); }
QString FormatCaption(OutputFormat format) { return CoreText(SpecOf(format).caption); }
QString FormatMenuCaption(OutputFormat format) { return CoreText(SpecOf(format).menuCaption); }
QString PackCaption(PackKind pack) { return CoreText(SpecOf(pack).caption); }
QString AppTitle() { return CoreText(kAppTitle); }
QString SettingsNotFoundMessage() { return CoreText(kSettingsNotFoundMessage); }

}  // namespace velmora
