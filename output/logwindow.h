// The output view of a run: the engine's captured screen output with its warnings
// and errors marked, a summary box, saving and YAML export.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class FlagWarnings;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTextDocument;
class ViewHost;

// Whether the line is one of the engine's thermodynamic YAML output lines.
bool isYamlLine(const QString &line);
// The lines of the document that are YAML output lines, in document order.
QStringList yamlLines(const QTextDocument *document);
// The error-page address in the line (tabs count as blanks), or an empty string.
QString errorUrlInLine(const QString &line);
// The whitespace-delimited word of the line around position `pos`.
QString wordAt(const QString &line, int pos);

class LogWindow : public QPlainTextEdit
{
    Q_OBJECT

public:
    LogWindow(const QString &file, ViewHost *mainwin, QWidget *parent = nullptr);
    ~LogWindow() override;

    void reset(const QString &file);
    bool checkYaml() const;

    // Dialog-free parts of the two save commands: write to the chosen name (the
    // suffix added when it has none); a failure is reported in a warning box.
    bool saveToFile(const QString &name);
    bool extractYamlToFile(const QString &name);

    // The context menu for a click at the position (viewport coordinates); the
    // caller owns it.
    QMenu *buildContextMenu(const QPoint &pos);

    FlagWarnings *warnings() const { return flagWarnings; }
    QLabel *summaryLabel() const { return summary; }
    QString errorUrl() const { return errorPage; }

public Q_SLOTS:
    void extractYaml();
    void quit();
    void saveAs();
    void stopRun();
    void runBuffer();
    void nextWarning();
    void openErrorUrl();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString defaultName(const QString &suffix) const;
    QString logText() const;
    bool writeText(const QString &name, const QString &text);
    void noteChange(int from, int charsRemoved, int charsAdded);
    void splitLongLines();

    QString runFile;
    ViewHost *mainwin;
    QString errorPage;
    FlagWarnings *flagWarnings;
    QLabel *summary;
    QMenuBar *menuBar;
    QAction *saveAction;
    QAction *yamlAction;
    QAction *urlAction;
    QAction *nextAction;
    QAction *closeAction;
    QAction *quitAction;
    // Span of text added since the last check for overlong lines; -1 when none.
    int addedFrom = -1;
    int addedTo = -1;
    bool breakingLines = false;
    // Numbers of the blocks that continue a line broken for showing, ascending; the
    // saved log joins them to the block before, as the engine printed them.
    QList<int> pieceBlocks;
    // What checkYaml found, and up to where; text removed starts it afresh.
    mutable bool yamlSeen = false;
    mutable int yamlCheckedTo = 0;
};
