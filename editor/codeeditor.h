// The input-script editor: a plain-text editor with a line-number gutter, run and
// error marks, marks on overridden index-variable values, reformatting, completion,
// commenting, documentation look-up and a context menu.
//
// The editor never includes the main window. What it needs from it (engine state,
// run and file commands) arrives through EditorHooks, which the main window fills
// once after creating the editor; an unset hook means "not available" (the menu
// then offers the run entries, nothing opens, the engine reads as not running).
#pragma once

#include "editor/completion.h"
#include "editor/inputvariables.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QCompleter;
class QMenu;
class QShortcut;
class VarnokSyntax;
// Completion lists read from a script: its groups ("all" first), fix and compute
// references, its variable names and their references (the engine's are added when
// the lists are set).
struct ScriptIdLists {
    QStringList groups, fixes, computes, variableNames, variables;
};

class CodeEditor;

// Calls from the editor into its main window.
struct EditorHooks
{
    std::function<bool()> isRunning;       // VarnokGui::runInProgress (a run is active)
    std::function<QString()> gitBranch;    // engine global "git_branch" as text, empty without engine
    std::function<void()> stopRun;         // VarnokGui::stopRun
    std::function<void()> runBuffer;       // VarnokGui::runBuffer
    std::function<void()> runFile;         // VarnokGui::runFile
    std::function<void()> editVariables;   // VarnokGui::editVariables
    std::function<void(const QString &)> viewFile;    // VarnokGui::viewFile
    std::function<void(const QString &)> inspectFile; // VarnokGui::inspectFile
    std::function<void(const QString &)> openFile;    // VarnokGui::openFile (dropped files)
    // The engine's variable names, VarnokWrapper::idName("variable", i) for every i.
    std::function<QStringList()> variableNames;
};

class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(CodeEditor *editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CodeEditor *codeEditor;
};

class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    // "No line" for setCursor/setHighlight.
    static constexpr int NO_LINE = 0x40000000;

    explicit CodeEditor(QWidget *parent = nullptr);
    ~CodeEditor() override;

    void setHooks(const EditorHooks &hooks) { this->hooks = hooks; }

    // Font of the gutter and default font of the document; the widget's own font stays.
    // The gutter's width and rows are measured in this font.
    void setFont(const QFont &font);
    int lineNumberAreaWidth();
    void lineNumberAreaPaintEvent(QPaintEvent *event);

    // Replaces the text, a large one in pieces of whole lines: after each piece
    // progress(done, total) in characters may let the event loop run and returns false
    // to stop. A large text fills a document of its own, not shown and without undo
    // or highlighting, which then replaces the editor's; a stopped load drops it and
    // leaves the editor's text as it was. The undo history starts afresh.
    static constexpr qsizetype LOAD_PIECE = 1 << 20;
    bool loadText(const QString &text, const std::function<bool(qint64, qint64)> &progress);

Q_SIGNALS:
    // After a large load: the document the editor now shows, new or (after a stopped
    // load) the old one. Its highlighters, children of the document, are attached to
    // it but have not highlighted it; what watched another document must follow.
    void documentReplaced(QTextDocument *document);

public:

    // 0-based lines; a line that does not exist moves nothing.
    void setCursor(int line);
    // Sets the mark, moves the cursor to the line and repaints; ends the marking of a run.
    void setHighlight(int line, bool error);
    // The same without moving the cursor.
    void setMark(int line, bool error);
    // A run starts: from now on the user's typing, cursor moves and scrolling are noted,
    // also before its first mark.
    void beginRunMarking();
    // Ends the marking of a run, leaving mark and cursor; true when the user typed,
    // moved the cursor or scrolled during the run, so that its end must not move them.
    bool endRunMarking();
    // The line the engine executes, on every update tick of a run: the run mark moves
    // there, repainting only the gutter rows that change. When the line changes, the
    // cursor moves to it (scrolling it into view) only while the user has not typed,
    // moved the cursor or scrolled since the run's first mark; the user's cursor and
    // view are never taken back during that run.
    void markRunLine(int line);
    void setVariableOverrides(const QList<VariableEntry> &entries);

    // Completion lists from the syntax tables (each replaces its completer's model).
    void setCommandList(const QStringList &words);
    void setFixList(const QStringList &words);
    void setComputeList(const QStringList &words);
    void setDumpList(const QStringList &words);
    void setAtomList(const QStringList &words);
    void setPairList(const QStringList &words);
    void setBondList(const QStringList &words);
    void setAngleList(const QStringList &words);
    void setDihedralList(const QStringList &words);
    void setImproperList(const QStringList &words);
    void setKspaceList(const QStringList &words);
    void setRegionList(const QStringList &words);
    void setIntegrateList(const QStringList &words);
    void setMinimizeList(const QStringList &words);
    void setVariableList(const QStringList &words);
    void setUnitsList(const QStringList &words);
    void setExtraList(const QStringList &words);
    void setColorList(const QStringList &words);
    void setImageKwList(const QStringList &words);

    // Lists rebuilt from the buffer and the working directory.
    void setGroupList();
    void setFixIDList();
    void setComputeIDList();
    void setFileList();
    // Variable references: "${gui_run}", "v_gui_run", the engine's variables and the
    // buffer's variable definitions. The engine's names come from the variableNames
    // hook when it is set; otherwise from the names passed last to the first overload.
    void setVarNameList(const QStringList &engineVariableNames);
    void setVarNameList();
    // Groups, fix and compute IDs and variable references from one pass over the buffer.
    void setScriptIdLists();
    // The same from lists already read from the text (scanScriptIds), e.g. on another
    // thread while the text was being loaded.
    void setScriptIdLists(const ScriptIdLists &lists);
    // The completion lists of the IDs the text defines, sorted; safe on any thread.
    static ScriptIdLists scanScriptIds(const QString &text);

    void popupCompletion(const QString &prefix, QAbstractItemView *previousPopup);
    // prevState: the block state the line above leaves; triple-quoted text keeps its blanks.
    QString reformatLine(const QString &line, int prevState = 0);

    void findHelp(QString &page, QString &name);
    // The context menu for a viewport position (contextMenuEvent runs it); the caller owns it.
    QMenu *buildContextMenu(const QPoint &pos);
    void setDocver();

    // Fields the main window writes directly.
    VarnokSyntax *syntax = nullptr;
    bool reformatOnReturn = false;
    bool automaticCompletion = true;

public slots:
    void updateLineNumberAreaWidth(int blockCount);
    void updateLineNumberArea(const QRect &rect, int dy);
    void getHelp();
    void openHelp();
    void openUrl();
    void viewFile();
    void inspectFile();
    void reformatCurrentLine();
    void runCompletion();
    void insertCompletedCommand(const QString &text);
    void commentSelection();
    void uncommentSelection();
    void commentLine();
    void uncommentLine();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;

public:
    // Readable state (tests and the main window inspect it).
    LineNumberArea *lineNumberArea = nullptr;
    QShortcut *helpShortcut = nullptr;
    QCompleter *currentCompleter = nullptr;
    QCompleter *commandCompleter = nullptr;
    QCompleter *fixCompleter = nullptr;
    QCompleter *computeCompleter = nullptr;
    QCompleter *dumpCompleter = nullptr;
    QCompleter *atomCompleter = nullptr;
    QCompleter *pairCompleter = nullptr;
    QCompleter *bondCompleter = nullptr;
    QCompleter *angleCompleter = nullptr;
    QCompleter *dihedralCompleter = nullptr;
    QCompleter *improperCompleter = nullptr;
    QCompleter *kspaceCompleter = nullptr;
    QCompleter *regionCompleter = nullptr;
    QCompleter *integrateCompleter = nullptr;
    QCompleter *minimizeCompleter = nullptr;
    QCompleter *variableCompleter = nullptr;
    QCompleter *unitsCompleter = nullptr;
    QCompleter *groupCompleter = nullptr;
    QCompleter *varNameCompleter = nullptr;
    QCompleter *fixIDCompleter = nullptr;
    QCompleter *computeIDCompleter = nullptr;
    QCompleter *fileCompleter = nullptr;
    QCompleter *extraCompleter = nullptr;
    QCompleter *colorCompleter = nullptr;
    QCompleter *imageKwCompleter = nullptr;
    QHash<QString, VariableEntry> variableOverrides;
    int highlightLine = NO_LINE;
    bool highlightError = false;
    QString docver;
    QMap<QString, QString> commandHelp, fixHelp, computeHelp, pairHelp, bondHelp, angleHelp,
        dihedralHelp, improperHelp;

private:
    QCompleter *completerFor(const CompletionTarget &target) const;
    void replaceCurrentLine(const QString &text);
    void applyTypingRule();
    void openDocPage(const QString &page);
    void guardLongLines(int from, int charsRemoved, int charsAdded);
    void applyLongLineMode(bool longLine, bool wholeText);

    void updateGutterRow(int line);
    void userActed();

    EditorHooks hooks;
    QStringList engineVariables;
    bool unwrappedForLongLine = false;
    bool markingRun = false;   // markRunLine has marked since the last setHighlight
    bool userActedInRun = false;
    bool followingRun = false; // the cursor is being moved to the run line

};
