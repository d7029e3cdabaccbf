// The main window: the input editor, menus and status bar, the engine instance and
// the pointers to every output view.
#pragma once

#include "core/userfile.h"
#include "core/viewhost.h"
#include "editor/inputvariables.h"
#include "editor/varnoksyntax.h"
#include "engine/enginesetup.h"
#include "engine/outputpacing.h"
#include "engine/thermogaps.h"
#include "engine/varnokwrapper.h"
#include "mainwindow/runstatus.h"

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QSettings;
class QStatusBar;
class QTimer;
class ChartWindow;
class CodeEditor;
class CommandWindow;
class FileViewer;
class Highlighter;
class ImageViewer;
class LogWindow;
class SlideShow;
class StdCapture;
class TutorialWizard;
class VarnokRunner;
class WindowLayout;

class VarnokGui : public QMainWindow, public ViewHost
{
    Q_OBJECT

public:
    explicit VarnokGui(QWidget *parent = nullptr, const QString &file = QString(), int width = 0,
                       int height = 0);
    ~VarnokGui() override;

    // Views opened by one restart-file inspection.
    struct InspectData {
        QPointer<FileViewer> infoView;
        QPointer<FileViewer> dataView;
        QPointer<ImageViewer> imageView;
    };
    // The main window's Run, View, Tutorials and About menus that exist, in this order.
    QList<QMenu *> sharedMenus() const override;

    void doRun(bool useBuffer, bool dryRun) override;
    void openFile(const QString &path) override;
    // How long reading a file may take before its progress dialog shows.
    int openProgressDelayMs = 1000;
    void viewFile(const QString &path) override;
    void openImageFiles(const QList<QString> &paths) override;
    bool plotFile(const QString &path) override;
    virtual void setFont(const QFont &font);

    // Documents.
    void writeFile(const QString &path);
    void autoSave();
    void updateEditorTitle(const QString &name);
    void updateRecents(const QString &path);
    void purgeInspectList();
    void saveToPath(const QString &answer);
    QString proposedSaveName() const;
    // The absolute path of the buffer's file; empty for an unnamed buffer.
    QString currentFilePath() const;

    // Engine instance.
    void setupAccelerators(QSettings &settings);
    void startVarnok();
    void closeVarnokInstance();
    // Replaces an open instance by a fresh one (New and Open).
    void renewVarnokInstance();
    bool hasSystemState();
    void setupPlugin(QSettings &settings);
    bool engineOpen();
    // An operation that needs an idle engine must not start while this is true.
    bool runInProgress();
    // Ends an active run and waits for its worker. The output it prints meanwhile goes
    // to the output view, or is dropped when the run is thrown away with its views (New,
    // Open, Quit, relaunch); such a run's end gives no advice about its output either.
    enum class RunOutput { Keep, Drop };
    void abortRun(RunOutput output = RunOutput::Keep);
    void populateSyntax();
    int eagerHighlightLines() const;
    void setDocver();
    void inspectFile(const QString &path);

    // Run life cycle.
    void launchRunner(std::string text, std::string file, bool clearFirst);
    void beginRunStatus(const QString &text);
    int updateRunStatus();
    void verifyLibraryCapture();
    void reportCaptureFailure();
    void warnHighBufferUsage();
    // Takes a tick's part of the run's captured output into the output view (dropped
    // without one).
    OutputTake takeRunOutput();
    // One tick's look at the engine: run line, live charts, slide show; true when
    // anything was new.
    bool followEngine();
    // Hands every thermo row printed since the last reading to the charts; true when
    // there was one.
    bool takeThermoRows();
    // Hands the newest image to the slide show; true when it was not seen before.
    bool updateSlideShow(const QString &imageName);
    bool confirmLintIssues();
    // Writes a restart file of the current system to the chosen name.
    void writeRestartTo(const QString &answer);

    // Input-script variables.
    void refreshVariables();
    void updateVariables();
    void clearVariables();
    QStringList presetVariableNames() const;
    // Ends the program after a fatal start-up error; replaceable so callers can observe it.
    static void (*exitProgram)(int status);

    // Views.
    void createLogWindow(QSettings &settings);
    void createChartWindow(QSettings &settings);
    // Reads the engine's units and thermo normalisation for the chart window; called
    // before a worker starts, since the engine must not be read while it runs an input.
    void readChartEngineInfo();
    void createVariableWindow();
    void createCommandWindow();
    void closeOutputWindows();

    // Tutorials: sets up a tutorial in its (existing) folder; called by the wizard, which
    // names the outermost folder it made for it (removed again when the set-up fails).
    void setupTutorial(int collection, int tutorial, const QString &folder, bool purge,
                       bool solution, bool webPage, const QString &createdFolder = QString());

    // Menus.
    void updateMenuBarForFocus(QWidget *now);
    QString aboutVersionText() const;

    // Members, in the order of the main window's description.
    CodeEditor *editor = nullptr;
    QMenuBar *mainMenuBar = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *borrowedFileMenu = nullptr;
    QMenu *runMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *tutorialsMenu = nullptr;
    QMenu *aboutMenu = nullptr;
    QStatusBar *mainStatusBar = nullptr;
    QList<QAction *> recentActions;
    VarnokSyntax syntax;
    bool dryRun = false;
    Highlighter *highlighter = nullptr;
    StdCapture *capture = nullptr;
    // How the run's output is taken from the capture in force.
    OutputPacing outputPacing() const { return OutputPacing(*capture); }
    QLabel *statusLabel = nullptr;
    QLabel *cpuLabel = nullptr;
    int cpuState = -1;
    LogWindow *logWindow = nullptr;
    ImageViewer *imageWindow = nullptr;
    ChartWindow *chartWindow = nullptr;
    SlideShow *slideShow = nullptr;
    CommandWindow *commandWindow = nullptr;
    QTimer *updateTimer = nullptr;
    TickPacer pacer;
    qint64 rowSerial = -1;  // the engine's row counter when the charts last took rows
    // The last row the charts took in this run, after which a gap is counted.
    std::optional<ThermoRowPlace> rowTaken;
    QString shownImage;     // the newest image the slide show was given
    QLabel *dirLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *engineIcon = nullptr;
    QLabel *variablesLabel = nullptr;
    TutorialWizard *tutorialWizard = nullptr;
    WindowLayout *windowLayout = nullptr;
    QList<InspectData *> inspectList;
    QString currentDir;
    QStringList recentFiles;
    QList<VariableEntry> variables;
    VarnokWrapper wrapper;
    // Guarded: the runner deletes itself once its thread ends, which may come while
    // the end of its run still drains the output.
    QPointer<VarnokRunner> runner;
    QString docPath;
    QString captureProblem;
    int runCounter = 0;
    bool showSlides = true;
    int lastExtend = 1000;
    QList<QByteArray> baseArgs;
    // The engine-start settings of the instance (opened or next to open); its thread
    // count labels the run and scales the CPU gauge.
    EngineStart engineStart;
    int mainWidth = 0;
    int mainHeight = 0;
    // From the start of the worker until the run is done; checked together with the
    // engine's own running flag.
    bool runActive = false;
    // Stop was pressed during the active run; the timeout is forced again on every tick,
    // since the input may switch it off before the engine has seen it.
    bool stopRequested = false;
    // The active run was thrown away with its output (abortRun with RunOutput::Drop).
    bool runDiscarded = false;
    // The chart window's engine values, read by readChartEngineInfo().
    bool chartUnitsKnown = false;
    QString chartUnits;
    bool chartNorm = false;

    // Earlier names of the variables view and the progress bar, kept for callers.
    QLabel *&variableWindow = variablesLabel;
    QProgressBar *&runProgress = progressBar;

public Q_SLOTS:
    void quit() override;
    void stopRun() override;
    void runBuffer() override;
    void newDocument();
    void open();
    void view();
    void openImages();
    void inspect();
    void writeRestart();
    void openRecent();
    void getDirectory();
    void startExe();
    void save();
    void saveAs();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    void findAndReplace();
    void runFile();
    void extendRun();
    void checkInput();
    void dryRunBuffer();
    void restartVarnok();
    void editVariables();
    void renderImage();
    void plotDataFile();
    void adoptChartResult(ChartWindow *window, const QString &title) override;
    bool viewSlides();
    void viewImage();
    void viewChart();
    void viewLog();
    void viewCommand();
    void openCommandWindow();
    bool viewVariables();
    void about();
    void help();
    void manual();
    void tutorialWeb();
    void startTutorial(int collection, int tutno);
    void howto();
    void logUpdate();
    void modified();
    void preferences();
    void defaults();
    void runDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString currentFile;

private:
    void setupUi(QFont &guiFont, QFont &monoFont);
    void applyWindowSize();
    void createFileMenu();
    void createEditMenu();
    void createRunMenu();
    void createViewMenu();
    void createTutorialMenu();
    void createAboutMenu();
    void createStatusBar();
    void enterBannerState();
    void refreshBufferLists();
    // The unsaved-changes question; false when the operation must be abandoned.
    bool askToSave(const QString &informative);
    // Quit's questions about a running run and unsaved text, then the run ended and the
    // window size stored; false when the user keeps the program as it is.
    bool readyToLeave(const QString &stopInformative, const QString &saveInformative);

    bool saveFailed = false;
    // The buffer's file is saved back in the encoding it was read in.
    TextEncoding fileEncoding = TextEncoding::Utf8;

    template <typename Slot>
    QAction *addMenuAction(QMenu *menu, const QString &iconPath, const QString &text,
                           const QString &shortcut, Slot slot);
};
