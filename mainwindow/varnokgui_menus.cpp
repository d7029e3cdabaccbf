// Menus, shared menus, the docked menu swap, the status bar and the help entries.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/manualurl.h"
#include "core/messages.h"
#include "core/openurl.h"
#include "core/version.h"
#include "core/viewchrome.h"
#include "editor/codeeditor.h"
#include "editor/findandreplace.h"
#include "mainwindow/windowlayout.h"

#include <QAction>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace {

// Front end's own documentation site.
const QString HOWTO_URL = QStringLiteral("https://varnok-gui.example/");

// Shown as the informative rich text of the Quick Help box, and read there with fromLatin1, so
// each byte becomes one Latin-1 character.
const char *const QUICK_HELP =
    "<p>VARNOK-GUI is a graphical text editor customized for editing VARNOK input files that is "
    "linked to the VARNOK library and thus can run VARNOK directly using the contents of the "
    "editor's text buffer as input. It can retrieve and display information from VARNOK while "
    "it is running and display images created with the dump image command.</p>"
    "<p>The main window of VARNOK-GUI is a text editor window with VARNOK-specific syntax "
    "highlighting. When typing <b>Ctrl-Enter</b> or using the entry <i>Run VARNOK from Editor "
    "Buffer</i> in the <i>Run</i> menu, VARNOK runs the contents of the buffer. Its output is "
    "captured into an <i>Output</i> window and its thermodynamic data into a <i>Charts</i> "
    "window; both are updated regularly during the run, as is the progress bar in the main "
    "window. Typing <b>Ctrl-/</b> or using <i>Stop VARNOK</i> stops the run cleanly. While no "
    "run is active, <b>Ctrl-i</b> or <i>Create Image</i> renders an image of the current system "
    "in an image viewer whose settings can be changed through its buttons. Images written by a "
    "dump image command of the input are loaded and shown in a slide show.</p>"
    "<p>Opening a file makes its folder the working directory, so that a run reads other files "
    "of that folder, a data file for example. The status bar shows the working directory. "
    "Files can also be given as the first command-line argument or dropped onto the editor "
    "from a file manager.</p>"
    "<p>Almost every command has a keyboard shortcut, shown next to its menu entry. "
    "<b>Ctrl-?</b> or the editor's context menu opens the documentation of the command in the "
    "current line. The output, chart, slide show and image windows close with <b>Ctrl-W</b> and "
    "the program ends with <b>Ctrl-Q</b>.</p>"
    "<p>The <i>About</i> dialog shows the VARNOK version and the features of the linked VARNOK "
    "library. The <i>Preferences</i> dialog (<i>View</i> menu or <b>Ctrl-P</b>) adjusts settings "
    "including the accelerator package and the number of OpenMP threads. VARNOK-GUI cannot run "
    "VARNOK in parallel with MPI.</p>";

} // namespace

// Every menu entry goes through here. The action is owned by this window, so it lives as long as
// the window. It gets an icon only for a non-empty path and a shortcut only for a non-empty
// string, in native text. Connecting with this as context ends the connection with the window. The
// action is returned so callers can set a menu role, data or enabled state.
template <typename Slot>
QAction *VarnokGui::addMenuAction(QMenu *menu, const QString &iconPath, const QString &text,
                                  const QString &shortcut, Slot slot)
{
    auto *action = new QAction(iconPath.isEmpty() ? QIcon() : QIcon(iconPath), text, this);
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
    connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    return action;
}

void VarnokGui::createFileMenu()
{
    fileMenu = new QMenu("&File", this);
    mainMenuBar->addMenu(fileMenu);
    addMenuAction(fileMenu, ":/icons/document-new.svg", "&New Input File", "Ctrl+N", &VarnokGui::newDocument);
    addMenuAction(fileMenu, ":/icons/document-open.svg", "&Open Input File", "Ctrl+O", &VarnokGui::open);
    addMenuAction(fileMenu, ":/icons/document-save.svg", "&Save Input File", "Ctrl+S", &VarnokGui::save);
    addMenuAction(fileMenu, ":/icons/document-save-as.svg", "Save Input File &As", "Ctrl+Shift+S",
                  &VarnokGui::saveAs);
    fileMenu->addSeparator();
    addMenuAction(fileMenu, ":/icons/txt-file-icon.svg", "&View Text File", "Ctrl+Shift+F", &VarnokGui::view);
    addMenuAction(fileMenu, ":/icons/image-x-generic.svg", "View &Image or Movie File(s)...",
                  "Ctrl+Shift+J", &VarnokGui::openImages);
    addMenuAction(fileMenu, ":/icons/x-office-drawing.svg", "&Plot Data File...", "Ctrl+Shift+P",
                  &VarnokGui::plotDataFile);
    fileMenu->addSeparator();
    addMenuAction(fileMenu, ":/icons/binary-file-icon.svg", "Inspect &Restart File", "Ctrl+Shift+R",
                  &VarnokGui::inspect);
    addMenuAction(fileMenu, ":/icons/document-save-as.svg", "&Write Restart File...", QString(),
                  &VarnokGui::writeRestart);
    fileMenu->addSeparator();
    // Five slots, each starting visible with only its number as text; updateRecents hides them all
    // and shows one per stored path, filling in the file name and keeping the full path as data
    // for openRecent.
    recentActions = QList<QAction *>(5, nullptr);
    for (int i = 1; i <= 5; ++i)
        recentActions[i - 1] = addMenuAction(fileMenu, ":/icons/document-open-recent.svg",
                                             QString("&%1.").arg(i), QString(), &VarnokGui::openRecent);
    fileMenu->addSeparator();
    QAction *quitAction = addMenuAction(fileMenu, ":/icons/application-exit.svg", "&Quit", "Ctrl+Q",
                                        &VarnokGui::quit);
    // With QuitRole, Qt may move the entry into the application menu on macOS. The Ctrl+Q shortcut
    // comes with it.
    quitAction->setMenuRole(QAction::QuitRole);
}

void VarnokGui::createEditMenu()
{
    editMenu = new QMenu("&Edit", this);
    mainMenuBar->addMenu(editMenu);
    addMenuAction(editMenu, ":/icons/edit-undo.svg", "&Undo", "Ctrl+Z", &VarnokGui::undo);
    addMenuAction(editMenu, ":/icons/edit-redo.svg", "&Redo", "Ctrl+Shift+Z", &VarnokGui::redo);
    editMenu->addSeparator();
    addMenuAction(editMenu, ":/icons/edit-copy.svg", "&Copy", "Ctrl+C", &VarnokGui::copy);
    addMenuAction(editMenu, ":/icons/edit-cut.svg", "Cu&t", "Ctrl+X", &VarnokGui::cut);
    addMenuAction(editMenu, ":/icons/edit-paste.svg", "&Paste", "Ctrl+V", &VarnokGui::paste);
    editMenu->addSeparator();
    addMenuAction(editMenu, ":/icons/search.svg", "&Find and Replace...", "Ctrl+F", &VarnokGui::findAndReplace);
}

void VarnokGui::createRunMenu()
{
    runMenu = new QMenu("&Run", this);
    mainMenuBar->addMenu(runMenu);
    addMenuAction(runMenu, ":/icons/system-run.svg", "&Run VARNOK from Editor Buffer", "Ctrl+Return",
                  &VarnokGui::runBuffer);
    addMenuAction(runMenu, ":/icons/run-file.svg", "Run VARNOK from &File", "Ctrl+Shift+Return",
                  &VarnokGui::runFile);
    addMenuAction(runMenu, ":/icons/process-stop.svg", "&Stop VARNOK", "Ctrl+/", &VarnokGui::stopRun);
    addMenuAction(runMenu, ":/icons/extend-run.svg", "&Extend Run...", "Ctrl+E", &VarnokGui::extendRun);
    runMenu->addSeparator();
    addMenuAction(runMenu, ":/icons/system-restart.svg", "Relaunch &VARNOK Instance", QString(),
                  &VarnokGui::restartVarnok);
    runMenu->addSeparator();
    addMenuAction(runMenu, ":/icons/document-check.svg", "Chec&k Input via Heuristics", "Ctrl+K",
                  &VarnokGui::checkInput);
    addMenuAction(runMenu, ":/icons/system-dryrun.svg", "Check Input via &Dry Run", "Ctrl+Shift+K",
                  &VarnokGui::dryRunBuffer);
    runMenu->addSeparator();
    addMenuAction(runMenu, ":/icons/preferences-desktop.svg", "Set &Variables...", "Ctrl+Shift+V",
                  &VarnokGui::editVariables);
    runMenu->addSeparator();
    addMenuAction(runMenu, ":/icons/image-viewer.svg", "Create &Image", "Ctrl+I", &VarnokGui::renderImage);
    runMenu->addSeparator();
    addMenuAction(runMenu, ":/icons/utilities-terminal.svg", "Open Comman&d Window", "Ctrl+Shift+X",
                  &VarnokGui::openCommandWindow);
    runMenu->addSeparator();
    // startExe tells the programs apart by the action's data. Each entry is enabled only if hasExe
    // finds the program when this menu is built; the shown code never checks again.
    QAction *ovito = addMenuAction(runMenu, ":/icons/ovito.png", "View in &OVITO", "Ctrl+Shift+O",
                                   &VarnokGui::startExe);
    ovito->setData("ovito");
    ovito->setEnabled(hasExe("ovito"));
    QAction *vmd = addMenuAction(runMenu, ":/icons/vmd.svg", "View in VM&D", "Ctrl+Shift+D", &VarnokGui::startExe);
    vmd->setData("vmd");
    vmd->setEnabled(hasExe("vmd"));
}

void VarnokGui::createViewMenu()
{
    viewMenu = new QMenu("&View", this);
    mainMenuBar->addMenu(viewMenu);
    addMenuAction(viewMenu, ":/icons/utilities-terminal.svg", "&Output Window", "Ctrl+Shift+L",
                  &VarnokGui::viewLog);
    addMenuAction(viewMenu, ":/icons/x-office-drawing.svg", "&Charts Window", "Ctrl+Shift+C",
                  &VarnokGui::viewChart);
    addMenuAction(viewMenu, ":/icons/image-viewer.svg", "&Image Window", "Ctrl+Shift+I", &VarnokGui::viewImage);
    addMenuAction(viewMenu, ":/icons/image-x-generic.svg", "&Slide Show Window", "Ctrl+L",
                  &VarnokGui::viewSlides);
    addMenuAction(viewMenu, ":/icons/utilities-terminal.svg", "&Variables Window", "Ctrl+Shift+W",
                  &VarnokGui::viewVariables);
    addMenuAction(viewMenu, ":/icons/utilities-terminal.svg", "Co&mmand Window", QString(),
                  &VarnokGui::viewCommand);
    // Only the docked layout has panes to cycle: F6 moves focus forward and Shift+F6 backward. The
    // lambdas test windowLayout because it may be null when they fire.
    if (dockedLayout()) {
        viewMenu->addSeparator();
        auto *next = new QAction(QIcon(":/icons/go-next-2.svg"), "&Next Panel", this);
        next->setShortcut(QKeySequence("F6", QKeySequence::NativeText));
        connect(next, &QAction::triggered, this, [this]() {
            if (windowLayout) windowLayout->focusNextPane(true);
        });
        viewMenu->addAction(next);
        auto *previous = new QAction(QIcon(":/icons/go-previous-2.svg"), "&Previous Panel", this);
        previous->setShortcut(QKeySequence("Shift+F6", QKeySequence::NativeText));
        connect(previous, &QAction::triggered, this, [this]() {
            if (windowLayout) windowLayout->focusNextPane(false);
        });
        viewMenu->addAction(previous);
    }
    viewMenu->addSeparator();
    QAction *prefs = addMenuAction(viewMenu, ":/icons/preferences-desktop.svg", "P&references...", "Ctrl+P",
                                   &VarnokGui::preferences);
    // PreferencesRole lets Qt place the entry in the application menu on macOS, as for About and
    // Quit.
    prefs->setMenuRole(QAction::PreferencesRole);
    addMenuAction(viewMenu, ":/icons/preferences-reset.svg", "Reset Preferences to &Defaults", QString(),
                  &VarnokGui::defaults);
}

void VarnokGui::createAboutMenu()
{
    aboutMenu = new QMenu("&About", this);
    mainMenuBar->addMenu(aboutMenu);
    QAction *aboutAction = addMenuAction(aboutMenu, ":/icons/varnok-gui-icon-128x128.png",
                                         "&About VARNOK-GUI", "Ctrl+Shift+A", &VarnokGui::about);
    aboutAction->setMenuRole(QAction::AboutRole);
    addMenuAction(aboutMenu, ":/icons/help-faq.svg", "Quick &Help", "Ctrl+Shift+H", &VarnokGui::help);
    addMenuAction(aboutMenu, ":/icons/system-help.svg", "VARNOK-&GUI Documentation", "Ctrl+Shift+G",
                  &VarnokGui::howto);
    addMenuAction(aboutMenu, ":/icons/help-browser.svg", "VARNOK Online &Manual", "Ctrl+Shift+M",
                  &VarnokGui::manual);
    addMenuAction(aboutMenu, ":/icons/tutorial-logo.png", "VARNOK &Tutorial Website", "Ctrl+Shift+T",
                  &VarnokGui::tutorialWeb);
}

// Widgets appear left to right in the order they are added. The engine icon, CPU label and
// progress bar start hidden; other code shows them while an engine is open or a run is going.
void VarnokGui::createStatusBar()
{
    const bool docked = dockedLayout();
    mainStatusBar = new QStatusBar(this);
    setStatusBar(mainStatusBar);

    engineIcon = new QLabel;
    engineIcon->setPixmap(QPixmap(Cfg::VARNOK_ICON).scaled(22, 22, Qt::KeepAspectRatio, Qt::FastTransformation));
    engineIcon->setToolTip("VARNOK instance is active");
    mainStatusBar->addWidget(engineIcon, 0);
    engineIcon->hide();

    // Each button reacts to released, so a press dragged off the button does nothing.
    auto makeButton = [this](const QString &icon, const QString &tip, void (VarnokGui::*slot)()) {
        auto *button = makeToolButton(icon, tip);
        connect(button, &QPushButton::released, this, slot);
        mainStatusBar->addWidget(button, 0);
        return button;
    };
    QPushButton *saveButton = makeButton(":/icons/document-save.svg", "Save edit buffer to file", &VarnokGui::save);
    QPushButton *runButton = makeButton(":/icons/system-run.svg", "Run VARNOK on input", &VarnokGui::runBuffer);
    QPushButton *stopButton = makeButton(":/icons/process-stop.svg", "Stop VARNOK", &VarnokGui::stopRun);
    QPushButton *imageButton =
        makeButton(":/icons/image-viewer.svg", "Create snapshot image", &VarnokGui::renderImage);
    // All four buttons get the size measured on the save button, so they match.
    styleToolButtons(toolButtonSize(saveButton), {saveButton, runButton, stopButton, imageButton});

    cpuLabel = new QLabel(Cfg::STATUS_ZERO_CPU);
    cpuLabel->setFixedWidth(90);
    mainStatusBar->addWidget(cpuLabel, 0);
    cpuLabel->hide();
    statusLabel = new QLabel(Cfg::STATUS_READY);
    statusLabel->setFixedWidth(300);
    mainStatusBar->addWidget(statusLabel, 0);

    dirLabel = new QLabel(" Directory: (unknown)");
    progressBar = new QProgressBar;
    // A range of 0 to 1000 gives the bar steps of a tenth of a percent.
    progressBar->setRange(0, 1000);
    // Docked, the label and bar ignore their size hints and share the spare width with stretch 1,
    // so they can shrink. With separate windows, each is at least 400 pixels wide and does not
    // stretch.
    for (QWidget *widget : {static_cast<QWidget *>(dirLabel), static_cast<QWidget *>(progressBar)}) {
        if (docked)
            widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        else
            widget->setMinimumWidth(400);
    }
    mainStatusBar->addWidget(dirLabel, docked ? 1 : 0);
    mainStatusBar->addWidget(progressBar, docked ? 1 : 0);
    progressBar->hide();
}

QList<QMenu *> VarnokGui::sharedMenus() const
{
    QList<QMenu *> menus;
    // The order here fixes the order on the menu bar after the File and Edit part. A menu not yet
    // created, such as a missing tutorials menu, is skipped.
    for (QMenu *menu : {runMenu, viewMenu, tutorialsMenu, aboutMenu})
        if (menu) menus.append(menu);
    return menus;
}

// In the docked layout, the front menu follows the focused pane. A pane that provides its own File
// menu shows it in place of File and Edit; any other focus brings the main window's two back. The
// shared menus are added after either.
void VarnokGui::updateMenuBarForFocus(QWidget *now)
{
    if (!mainMenuBar || !windowLayout || windowLayout->layoutMode() != LayoutMode::Docked) return;
    QMenu *found = nullptr;
    // The walk goes up from the focused widget and stops below this window. findChildren searches
    // every level beneath each ancestor, so the closest ancestor that holds such a menu wins.
    for (QWidget *widget = now; widget && widget != this && !found; widget = widget->parentWidget()) {
        for (QMenu *menu : widget->findChildren<QMenu *>()) {
            if (menu->objectName() == Cfg::VIEW_FILE_MENU) {
                found = menu;
                break;
            }
        }
    }
    if (found) {
        // Nothing changed, so the bar is not rebuilt; focus moving inside one pane keeps the same
        // menus.
        if (found == borrowedFileMenu) return;
        borrowedFileMenu = found;
        // clear removes the actions from the bar; the menus stay alive because this window or the
        // pane still owns them.
        mainMenuBar->clear();
        mainMenuBar->addMenu(found);
    } else {
        // The main menus are already on the bar; clearing now would only cause flicker.
        if (!borrowedFileMenu) return;
        borrowedFileMenu = nullptr;
        mainMenuBar->clear();
        mainMenuBar->addMenu(fileMenu);
        mainMenuBar->addMenu(editMenu);
    }
    for (QMenu *menu : sharedMenus()) mainMenuBar->addMenu(menu);
}

void VarnokGui::undo()
{
    editor->undo();
}

void VarnokGui::redo()
{
    editor->redo();
}

void VarnokGui::copy()
{
    editor->copy();
}

void VarnokGui::cut()
{
    editor->cut();
}

void VarnokGui::paste()
{
    editor->paste();
}

void VarnokGui::findAndReplace()
{
    FindAndReplace dialog(editor, this);
    dialog.setFont(font());
    dialog.setObjectName("find");
    dialog.exec();
}

void VarnokGui::viewLog()
{
    windowLayout->toggle(ViewSlot::Log);
}

void VarnokGui::viewChart()
{
    windowLayout->toggle(ViewSlot::Chart);
}

// The command window is made on first use and raised; after that, the entry toggles it like the
// other views.
void VarnokGui::viewCommand()
{
    if (commandWindow) {
        windowLayout->toggle(ViewSlot::Command);
        return;
    }
    createCommandWindow();
    windowLayout->raise(ViewSlot::Command);
}

void VarnokGui::help()
{
    QMessageBox box(this);
    box.setWindowTitle("VARNOK-GUI Quick Help");
    setProgramIcon(&box);
    box.setText("<div>This is VARNOK-GUI version " VARNOK_GUI_VERSION "</div>");
    // The header line goes in the box's text and the long help in the informative text under it.
    box.setInformativeText(QString::fromLatin1(QUICK_HELP));
    box.setIconPixmap(QPixmap(Cfg::MAIN_ICON).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    box.setStandardButtons(QMessageBox::Close);
    styleMessageBoxButtons(box);
    box.setFont(font());
    box.exec();
}

void VarnokGui::howto()
{
    openUrlOrWarn(this, QUrl(HOWTO_URL, QUrl::TolerantMode));
}

void VarnokGui::manual()
{
    // The manual path is worked out on first use and then kept in docPath. If it comes out empty,
    // the next call works it out again.
    if (docPath.isEmpty()) setDocver();
    openUrlOrWarn(this, manualUrl(docPath));
}

void VarnokGui::setDocver()
{
    // value_or turns a branch the engine does not report, such as with no instance open, into an
    // empty string, and manualBranchPath decides the path from that.
    docPath = manualBranchPath(wrapper.globalText("git_branch").value_or(QString()));
}
