/*
 * Builds the General tab and handles its two font buttons. The constructor fills a two-column grid
 * row by row, with a running row counter and separator lines between groups. Most controls come
 * from SettingControls and are stored by the dialog's OK. The layout radio buttons and the shell
 * combo box are instead found by the dialog through their object names. The font slots differ:
 * each opens a font dialog seeded by loadGuiFonts, applies the choice at once through updateFonts
 * and writes it to the settings immediately, so a later Cancel does not undo it.
 */
#include "preferences/generaltab.h"

#include "core/appfonts.h"
#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/smallwidgets.h"
#include "editor/codeeditor.h"
#include "mainwindow/varnokgui.h"
#include "output/commandwindow.h"
#include "output/logwindow.h"
#include "preferences/preferences.h"
#include "preferences/settingcontrols.h"
#include "tutorials/tutorialwizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>

// The base is the global font override when it is set, else the application font. QFontInfo gives
// the family and point size that base actually resolved to, and these serve as defaults. A stored
// but empty family falls back to the resolved one. The stored size is read through settingSize
// with the font size limits. The base's style hint is copied so the chosen family is matched the
// same way.
void loadGuiFonts(QSettings *settings, QFont &allFont, QFont &textFont)
{
    const QFont base = GUI_ALLFONT ? *GUI_ALLFONT : QApplication::font();
    const QFontInfo resolved(base);
    QFont font;
    const QString family = settingString(*settings, Keys::ALLFAMILY, resolved.family());
    font.setFamily(family.isEmpty() ? resolved.family() : family);
    font.setPointSize(
        settingSize(*settings, Keys::ALLSIZE, resolved.pointSize(), FONT_SIZE_MIN, FONT_SIZE_MAX));
    font.setStyleHint(base.styleHint(), QFont::PreferDefault);
    allFont = font;
    // The text font is not read from the given store here but taken from monoFontFromSettings.
    textFont = monoFontFromSettings();
}

GeneralTab::GeneralTab(QSettings *settings, SettingControls &controls, VarnokGui *mainWindow, QWidget *parent)
    : QWidget(parent), settings(settings), mainWindow(mainWindow)
{
    auto *grid = new QGridLayout(this);
    int row = 0;
    // Both lambdas capture the grid and the row counter by reference. separator spans both columns
    // and advances the row itself, so callers must not advance it again.
    auto separator = [&] { grid->addWidget(new QHline(this), row++, 0, 1, 2); };
    auto spinBox = [&](const IntSetting &setting, const QString &name) {
        QSpinBox *spin = controls.spin(setting, name, this);
        // Adaptive steps scale with the value: from 1000 one step moves by 100, from 250 by 10.
        spin->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
        return spin;
    };

    // Window layout and maximised start.
    const bool docked = readSetting(*settings, Decl::DOCKED);
    auto *layoutRow = new QHBoxLayout;
    auto *windows = new QRadioButton("Individual Windows", this);
    windows->setObjectName("layoutwindows");
    windows->setToolTip("Show the Output, Charts, Image, Slide Show and Variables views as\n"
                        "individual windows that are placed and stacked freely.");
    auto *combined = new QRadioButton("Combined Main Window", this);
    combined->setObjectName("layoutdocked");
    combined->setToolTip("Show those views as panels docked around the editor inside the\n"
                         "main window: charts, image and slide show in a tabbed group on\n"
                         "the right, output and variables across the bottom.");
    // The button group makes the two layout buttons exclusive. The stored layout is used only for
    // their initial state; at OK the dialog compares the "layoutdocked" button with the store to
    // decide on a relaunch.
    auto *layoutGroup = new QButtonGroup(this);
    layoutGroup->addButton(windows);
    layoutGroup->addButton(combined);
    windows->setChecked(!docked);
    combined->setChecked(docked);
    layoutRow->addWidget(new QLabel("Window Layout Style:", this));
    layoutRow->addWidget(windows);
    layoutRow->addWidget(combined);
    grid->addLayout(layoutRow, row++, 0, 1, 2);
    separator();

    // Each row holds two check boxes: the one in column 0 leaves the counter alone, the one in
    // column 1 advances it.
    grid->addWidget(controls.check(Decl::ECHO, Keys::ECHO, "Echo input to output buffer", this), row, 0);
    grid->addWidget(controls.check(Decl::CITE, Keys::CITE, "Include citation details", this), row++, 1);
    separator();

    grid->addWidget(controls.check(Decl::VIEWLOG, Keys::VIEWLOG, "Show Output window by default", this), row, 0);
    grid->addWidget(controls.check(Decl::VIEWCHART, Keys::VIEWCHART, "Show Charts window by default", this),
                    row++, 1);
    grid->addWidget(controls.check(Decl::VIEWSLIDE, Keys::VIEWSLIDE, "Show Slide Show window by default", this),
                    row, 0);
    auto *maximized = controls.check(Decl::MAXIMIZED, Keys::MAXIMIZED, "Open main window maximized", this);
    maximized->setToolTip("Start with the main window filling the screen instead of\n"
                          "restoring the size it had when it was last closed.\n"
                          "Only applies to the combined main window: with individual\n"
                          "windows the output windows would end up behind it.");
    // Maximised start only applies to the combined layout.
    maximized->setEnabled(docked);
    // Clearing the box under the individual layout makes OK store false for it, because the stored
    // value is read from the check state even while the box is disabled.
    if (!docked) maximized->setChecked(false);
    // Keeps the same rule while the dialog is open: choosing the combined layout enables the box
    // but leaves it unchecked, and leaving it clears the box.
    connect(combined, &QAbstractButton::toggled, maximized, [maximized](bool on) {
        maximized->setEnabled(on);
        if (!on) maximized->setChecked(false);
    });
    grid->addWidget(maximized, row++, 1);
    separator();

    grid->addWidget(controls.check(Decl::SOLUTION, Keys::SOLUTION, "Download tutorial solutions enabled", this),
                    row, 0);
    grid->addWidget(controls.check(Decl::WEBPAGE, Keys::WEBPAGE, "Open tutorial webpage enabled", this), row++, 1);
    separator();

    const QIcon fontIcon(":/icons/preferences-desktop-font.svg");
    auto *allFontButton = new QPushButton(fontIcon, "Select &Default Font...", this);
    auto *textFontButton = new QPushButton(fontIcon, "Select &Text Font...", this);
    connect(allFontButton, &QPushButton::released, this, &GeneralTab::newAllFont);
    connect(textFontButton, &QPushButton::released, this, &GeneralTab::newTextFont);
    grid->addWidget(allFontButton, row, 0);
    grid->addWidget(textFontButton, row++, 1);
    separator();

    grid->addWidget(new QLabel("Data update interval (ms):", this), row, 0);
    grid->addWidget(spinBox(Decl::UPDFREQ, Keys::UPDFREQ), row++, 1);
    grid->addWidget(new QLabel("Charts update interval (ms):", this), row, 0);
    grid->addWidget(spinBox(Decl::UPDCHART, Keys::UPDCHART), row++, 1);
    separator();

    // A proxy from the environment overrides the stored one; without a field named
    // "proxyval" the dialog's accept leaves the stored proxy alone.
    grid->addWidget(new QLabel("HTTPS proxy setting (empty for no proxy):", this), row, 0);
    const QString envProxy = QString::fromLocal8Bit(qgetenv("https_proxy"));
    if (!envProxy.isEmpty())
        grid->addWidget(new QLabel(envProxy, this), row++, 1);
    else
        grid->addWidget(controls.line(Decl::HTTPS_PROXY, "proxyval", this), row++, 1);
    grid->addWidget(new QLabel("Download timeout (seconds):", this), row, 0);
    auto *timeout = spinBox(Decl::DOWNLOAD_TIMEOUT, "downloadtimeout");
    timeout->setToolTip("Abort a download when no data has arrived for this many seconds.\n"
                        "Increase this value on a slow internet connection, so that large\n"
                        "downloads like the VARNOK shared library are not canceled prematurely.");
    grid->addWidget(timeout, row++, 1);
    separator();

    grid->addWidget(new QLabel("Command window shell:", this), row, 0);
    auto *shell = new QComboBox(this);
    shell->setObjectName(Keys::SHELL);
    shell->setToolTip("Command interpreter started by the Command window.\n"
                      "Takes effect when the next shell starts: when the window\n"
                      "is first opened, or on File > Restart Shell.");
    // If the preferred shell is not among the available ones, it is inserted at the top and
    // selected. The current choice is therefore always shown, and OK stores it back by its text.
    shell->addItems(CommandWindow::availableShells());
    const QString preferred = CommandWindow::preferredShell();
    // The match is exact and case-sensitive, so a preferred "Bash" does not match an entry "bash"
    // and is inserted separately.
    int index = shell->findText(preferred, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        shell->insertItem(0, preferred);
        index = 0;
    }
    shell->setCurrentIndex(index);
    grid->addWidget(shell, row++, 1);

    // Expanding spacers under the last row push every row to the top of the tab.
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 1);
}

// Reads both fonts fresh from the settings, so the text font passed to updateFonts is the stored
// one. Cancelling changes nothing. On acceptance the fonts are applied first, then the family and
// size are written and synced.
void GeneralTab::newAllFont()
{
    QFont allFont, textFont;
    loadGuiFonts(settings, allFont, textFont);
    QFontDialog dialog(allFont, this);
    dialog.setWindowTitle("Select Default Font");
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    updateFonts(chosen, textFont);
    settings->setValue(Keys::ALLFAMILY, chosen.family());
    settings->setValue(Keys::ALLSIZE, chosen.pointSize());
    settings->sync();
}

// Mirrors newAllFont for the text font: the application font is reloaded and reapplied unchanged,
// and the choice is stored under the mono keys.
void GeneralTab::newTextFont()
{
    QFont allFont, textFont;
    loadGuiFonts(settings, allFont, textFont);
    QFontDialog dialog(textFont, this);
    dialog.setWindowTitle("Select Text Font");
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    updateFonts(allFont, chosen);
    settings->setValue(Keys::MONOFAMILY, chosen.family());
    settings->setValue(Keys::MONOSIZE, chosen.pointSize());
    settings->sync();
}

void GeneralTab::updateFonts(const QFont &allFont, const QFont &textFont)
{
    if (mainWindow) {
        mainWindow->setFont(allFont);
        // Each view pointer is tested before use. The editor and the log take the text font as
        // their document's default font rather than as a widget font.
        if (mainWindow->editor) mainWindow->editor->document()->setDefaultFont(textFont);
        if (mainWindow->tutorialWizard) mainWindow->tutorialWizard->setFont(allFont);
        if (mainWindow->logWindow) mainWindow->logWindow->document()->setDefaultFont(textFont);
        if (mainWindow->variablesLabel) mainWindow->variablesLabel->setFont(textFont);
    }
    // The dialog is looked up among top-level widgets by the object name "preferences", and the
    // last match wins. qobject_cast yields null when there is no match or the match is not a
    // Preferences, and then nothing is set.
    QWidget *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("preferences")) dialog = widget;
    if (auto *preferences = qobject_cast<Preferences *>(dialog)) preferences->setFont(allFont);
}
