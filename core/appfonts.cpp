/*
 * Builds the monospace font from the saved settings, starting from GUI_MONOFONT when it exists or
 * else the system's fixed font, and sets it as a text document's default font.
 */
#include "core/appfonts.h"

#include "core/constants.h"
#include "core/settings.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSettings>
#include <QTextDocument>

std::unique_ptr<QFont> GUI_MONOFONT;
std::unique_ptr<QFont> GUI_ALLFONT;

QFont monoFontFromSettings()
{
    const QFont base =
        GUI_MONOFONT ? *GUI_MONOFONT : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The defaults are the family and size the base font really resolves to.
    const QFontInfo matched(base);
    QSettings settings;
    QFont font;
    const QString family = settingString(settings, Keys::MONOFAMILY, matched.family());
    font.setFamily(family.isEmpty() ? matched.family() : family);
    font.setPointSize(
        settingSize(settings, Keys::MONOSIZE, matched.pointSize(), FONT_SIZE_MIN, FONT_SIZE_MAX));
    font.setStyleHint(base.styleHint(), QFont::PreferDefault);
    font.setFixedPitch(true);
    return font;
}

void reassertMonoFont(QTextDocument *doc)
{
    if (!doc) return;
    const QFont font = monoFontFromSettings();
    // Set only when it differs, so an unchanged font leaves the document alone.
    if (doc->defaultFont() != font) doc->setDefaultFont(font);
}
