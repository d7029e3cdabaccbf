// The application fonts and the monospace font of the settings.
#pragma once

#include <QFont>

#include <memory>

class QTextDocument;

// The application fonts; created by the program entry, deleted at exit. Null before.
extern std::unique_ptr<QFont> GUI_MONOFONT;
extern std::unique_ptr<QFont> GUI_ALLFONT;

// The monospace font of the settings, falling back to the matched GUI_MONOFONT.
QFont monoFontFromSettings();
void reassertMonoFont(QTextDocument *doc);
