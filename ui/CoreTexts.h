// The window's texts that live in the core's tables (slider and switch captions, output
// format menu captions, the program's title, the settings loader's message), in the
// window's language. The core keeps them in Japanese, the language the window is written
// in; the translations are looked up here, at the edge of the window.
#pragma once

#include <QString>

#include "jobs/Controls.h"

namespace velmora {

QString SliderLabel(Slider slider);
QString SwitchCaption(Switch sw);
QString FormatCaption(OutputFormat format);      // the menu item
QString FormatMenuCaption(OutputFormat format);  // the menu's title while the item is checked
QString PackCaption(PackKind pack);              // the item of the second menu group
QString AppTitle();                              // "ヴェルモラ"
QString SettingsNotFoundMessage();

// The translation of a text of the core's tables, or the text itself when it has none.
QString CoreText(const char* text);

}  // namespace velmora
