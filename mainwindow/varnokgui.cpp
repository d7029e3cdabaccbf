// The main window itself: construction in its documented order, the editor hooks,
// window size, fonts, closing, and the file dialogs that tests replace.
#include "mainwindow/varnokgui.h"

#include "charts/chartwindow.h"
#include "core/appfonts.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/relaunch.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "core/smallwidgets.h"
#include "core/viewchrome.h"
#include "core/windowplacement.h"
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "engine/enginesetup.h"
#include "engine/stdcapture.h"
#include "mainwindow/startstate.h"
#include "mainwindow/windowlayout.h"
#include "output/commandwindow.h"
#include "output/logwindow.h"
#include "slideshow/slideshow.h"
#include "snapshot/imageviewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QSettings>
#include <QTextBlock>

VarnokGui::VarnokGui(QWidget *parent, const QString &file, int width, int height)
    : QMainWindow(parent), capture(new StdCapture), mainWidth(width), mainHeight(height)
{
    showMinimized();
    QSettings settings;

    // Fonts are written back so that every start leaves them in the store.
    const QFontInfo allInfo(GUI_ALLFONT ? *GUI_ALLFONT : QApplication::font());
    QFont guiFont;
    const QString family = settingString(settings, Keys::ALLFAMILY, allInfo.family());
    guiFont.setFamily(family.isEmpty() ? allInfo.family() : family);
    guiFont.setPointSize(settingSize(settings, Keys::ALLSIZE, allInfo.pointSize(), FONT_SIZE_MIN, FONT_SIZE_MAX));
    if (GUI_ALLFONT) guiFont.setStyleHint(GUI_ALLFONT->styleHint());
    settings.setValue(Keys::ALLFAMILY, guiFont.family());
    settings.setValue(Keys::ALLSIZE, guiFont.pointSize());

    QFont monoFont = monoFontFromSettings();
    if (monoFont.pointSize() <= 0) monoFont.setPointSize(QFontInfo(monoFont).pointSize());
    settings.setValue(Keys::MONOFAMILY, monoFont.family());
    settings.setValue(Keys::MONOSIZE, monoFont.pointSize());

    setupUi(guiFont, monoFont);
    currentFile.clear();

    currentDir = QDir(".").absolutePath();
    if (isUnsuitableStartDir(currentDir)) currentDir = QDir::homePath();
    QDir::setCurrent(currentDir);
    dirLabel->setText(" Directory: " + currentDir);

    setAutoFillBackground(true);
    purgeLibraryLeftovers();
    setupAccelerators(settings);
    baseArgs = {"VARNOK-GUI", "-log", "none"};
    installEventFilter(this);
    // A relaunch during a run must hand the new program the real standard output, and
    // the user's thread environment rather than the last engine's.
    setRelaunchCleanup(this, [this]() {
        if (capture) capture->endCapture();
        restoreUserOmpThreads();
    });
    settings.sync();
    updateRecents(QString());

    // The unnamed title first: a file that is refused leaves the buffer unnamed.
    updateEditorTitle(QString());
    if (!file.isEmpty() && !file.endsWith("varnok-gui.exe")) openFile(file);

    startVarnok();
    populateSyntax();
    editor->setCommandList(syntax.completionList(StyleCat::Command, false));
    editor->setVariableList(syntax.completionList(StyleCat::Variable, false));
    editor->setUnitsList(syntax.completionList(StyleCat::Units, false));
    editor->setExtraList(syntax.completionList(StyleCat::Extra, false));
    editor->setColorList(syntax.completionList(StyleCat::Color, false));
    editor->setImageKwList(syntax.completionList(StyleCat::ImageKw, false));
    editor->setFileList();
    editor->setFixList(syntax.completionList(StyleCat::Fix, false));
    editor->setComputeList(syntax.completionList(StyleCat::Compute, false));
    editor->setDumpList(syntax.completionList(StyleCat::Dump, false));
    editor->setAtomList(syntax.completionList(StyleCat::Atom, false));
    editor->setPairList(syntax.completionList(StyleCat::Pair, true));
    editor->setBondList(syntax.completionList(StyleCat::Bond, true));
    editor->setAngleList(syntax.completionList(StyleCat::Angle, true));
    editor->setDihedralList(syntax.completionList(StyleCat::Dihedral, true));
    editor->setImproperList(syntax.completionList(StyleCat::Improper, true));
    editor->setKspaceList(syntax.completionList(StyleCat::Kspace, true));
    editor->setRegionList(syntax.completionList(StyleCat::Region, false));
    editor->setIntegrateList(syntax.completionList(StyleCat::Integrate, false));
    editor->setMinimizeList(syntax.completionList(StyleCat::Minimize, false));

    editor->reformatOnReturn = readSetting(settings, Decl::RETURN);
    editor->automaticCompletion = readSetting(settings, Decl::AUTOMATIC);

    applyProxySetting(wrapper, settings);

    if (dockedLayout() && readSetting(settings, Decl::MAXIMIZED))
        showMaximized();
    else
        showNormal();
}

void VarnokGui::setupUi(QFont &guiFont, QFont &monoFont)
{
    setObjectName("VarnokGui");
    setWindowTitle("VARNOK-GUI");
    setProgramIcon(this);
    const bool docked = dockedLayout();
    // Recorded first: the menus, views and sizes built below and every view made later
    // ask dockedLayout(), which must answer with this layout, whatever is stored after.
    setLayoutInUse(docked);

    editor = new CodeEditor(this);
    editor->syntax = &syntax;
    editor->setEnabled(true);
    editor->setAcceptDrops(true);
    editor->setStyleSheet(bannerStyle());
    if (!docked) editor->setMinimumSize(400, 300);
    EditorHooks hooks;
    hooks.isRunning = [this]() { return runInProgress(); };
    hooks.gitBranch = [this]() { return wrapper.globalText("git_branch").value_or(QString()); };
    hooks.stopRun = [this]() { stopRun(); };
    hooks.runBuffer = [this]() { runBuffer(); };
    hooks.runFile = [this]() { runFile(); };
    hooks.editVariables = [this]() { editVariables(); };
    hooks.viewFile = [this](const QString &path) { viewFile(path); };
    hooks.inspectFile = [this](const QString &path) { inspectFile(path); };
    hooks.openFile = [this](const QString &path) { openFile(path); };
    hooks.variableNames = [this]() { return wrapper.idNames("variable"); };
    editor->setHooks(hooks);

    mainMenuBar = new QMenuBar(this);
    createFileMenu();
    createEditMenu();
    createRunMenu();
    createViewMenu();
    createTutorialMenu();
    createAboutMenu();
    setMenuBar(mainMenuBar);

    QList<QKeySequence> shortcuts;
    for (QAction *action : findChildren<QAction *>())
        if (!action->shortcut().isEmpty()) shortcuts.append(action->shortcut());
    setMainWindowShortcuts(shortcuts);
    // File and Edit shortcuts keep working while a docked view's File menu replaces them.
    addActions(fileMenu->actions());
    addActions(editMenu->actions());

    createStatusBar();

    editor->document()->setPlainText(citeMe());
    editor->document()->setModified(false);

    syntax.loadCommandSpecs(Cfg::SYNTAX_SPEC_TABLE);
    syntax.setStyles(StyleCat::Color, varnokImageColors());
    highlighter = new Highlighter(&syntax, editor->document());

    // The editor's own signals follow it to a loaded document.
    connect(editor, &QPlainTextEdit::modificationChanged, this, &VarnokGui::modified);
    connect(editor, &CodeEditor::documentReplaced, this,
            [this](QTextDocument *document) { highlighter->attach(document, eagerHighlightLines()); });
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this]() {
        const QTextCursor cursor = editor->textCursor();
        highlighter->setCursorPos(cursor.blockNumber(), cursor.positionInBlock());
    });

    setFont(guiFont);
    editor->setFont(monoFont);
    editor->document()->setDefaultFont(monoFont);
    setCentralWidget(editor);

    applyWindowSize();
    resize(mainWidth, mainHeight);

    windowLayout = new WindowLayout(this, docked ? LayoutMode::Docked : LayoutMode::Individual);
    if (docked) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { updateMenuBarForFocus(now); });
        connect(windowLayout, &WindowLayout::viewActivated, this, &VarnokGui::updateMenuBarForFocus);
    }
    createVariableWindow();
}

void VarnokGui::applyWindowSize()
{
    const bool docked = dockedLayout();
    QSize available;
    if (QScreen *screen = QGuiApplication::primaryScreen()) available = screen->availableGeometry().size();
    // The window manager tells the frame only once the window is framed; until then the
    // style's title bar and frame widths stand in for it.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int edge = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame = QMargins(edge, title + edge, edge, edge);
    }
    const QSize fallback = defaultMainWindowSize(docked, available, frame);
    // A stored size that is not a usable window size counts as not stored.
    const QSize stored = storedWindowSize(docked ? Keys::DOCKMAINX : Keys::MAINX,
                                          docked ? Keys::DOCKMAINY : Keys::MAINY, fallback);
    if (mainWidth < 400) mainWidth = stored.width();
    if (mainHeight < 300) mainHeight = stored.height();
}

VarnokGui::~VarnokGui()
{
    // A worker still running would outlive the window and its capture.
    abortRun(RunOutput::Drop);
    setRelaunchCleanup(this, {});
    if (windowLayout) windowLayout->saveState();
    // No focus or dock signal may reach this half-destroyed window.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete windowLayout;
    windowLayout = nullptr;
    delete highlighter;
    delete capture;
    delete statusLabel;
    delete cpuLabel;
    delete logWindow;
    delete imageWindow;
    delete chartWindow;
    delete dirLabel;
    delete variablesLabel;
    delete slideShow;
    delete commandWindow;
    qDeleteAll(inspectList);
    // Last, so the views torn down above still see the layout they were built for.
    clearLayoutInUse();
}

bool VarnokGui::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        event->ignore();
        quit();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void VarnokGui::setFont(const QFont &font)
{
    QWidget::setFont(font);
    if (editor) {
        editor->setFont(font);
        mainMenuBar->setFont(font);
    }
}

