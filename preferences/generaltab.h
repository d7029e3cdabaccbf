// The General tab: engine echo and citations, default views, window layout, tutorial
// download options, the two fonts, update intervals, proxy, download timeout and the
// command window's shell. The fonts are applied and stored the moment a font dialog
// is accepted; everything else is stored by the dialog's accept.
#pragma once

#include <QFont>
#include <QWidget>

class QSettings;
class SettingControls;
class VarnokGui;

// The application font (stored "allfamily"/"allsize", else the resolved global
// application font) and the text font of the settings.
void loadGuiFonts(QSettings *settings, QFont &allFont, QFont &textFont);

class GeneralTab : public QWidget
{
    Q_OBJECT

public:
    GeneralTab(QSettings *settings, SettingControls &controls, VarnokGui *mainWindow, QWidget *parent = nullptr);

    // Applies the fonts to the main window and its views (when there is a main
    // window) and the application font to the open preferences dialog.
    void updateFonts(const QFont &allFont, const QFont &textFont);

public Q_SLOTS:
    void newAllFont();
    void newTextFont();

private:
    QSettings *settings;
    VarnokGui *mainWindow;
};
