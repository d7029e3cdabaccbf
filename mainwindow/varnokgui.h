// The main window. Until the main-window work lands this is a plain window that
// offers the calls the views make on it; the views depend only on these members.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

class QMenu;
class QLabel;
class QProgressBar;
class QPlainTextEdit;
class ChartWindow;
class LogWindow;
class TutorialWizard;

class VarnokGui : public QMainWindow
{
    Q_OBJECT

public:
    explicit VarnokGui(QWidget *parent = nullptr, const QString &file = QString(), int width = 0,
                       int height = 0);
    ~VarnokGui() override;

    // The main window's Run, View, Tutorials and About menus that exist, in this order.
    virtual QList<QMenu *> sharedMenus() const;

    virtual void doRun(bool useBuffer, bool dryRun);
    virtual void openFile(const QString &path);
    virtual void viewFile(const QString &path);
    virtual void openImageFiles(const QList<QString> &paths);
    virtual bool plotFile(const QString &path);
    virtual void setFont(const QFont &font);

    QString currentDir;
    int nthreads = 1;
    QPlainTextEdit *editor = nullptr;
    LogWindow *logWindow = nullptr;
    QLabel *variableWindow = nullptr;
    QLabel *statusLabel = nullptr;
    QProgressBar *runProgress = nullptr;
    QLabel *dirLabel = nullptr;
    TutorialWizard *tutorialWizard = nullptr;

public Q_SLOTS:
    virtual void quit();
    virtual void stopRun();
    virtual void runBuffer();
    virtual void adoptChartResult(ChartWindow *window, const QString &title);

protected:
    QString currentFile;
};
