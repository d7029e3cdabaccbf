// What the views ask of the window that hosts them: its shared menus and the
// program's commands. Views hold this interface, never the main window itself; a view
// without a host (the viewer modes, windows opened from data files) skips these calls.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ChartWindow;
class QMenu;

class ViewHost
{
public:
    virtual ~ViewHost() = default;

    // The host's Run, View, Tutorials and About menus that exist, in this order; a view
    // appends them to its own menu bar after its File menu.
    virtual QList<QMenu *> sharedMenus() const = 0;
    // The program's Quit; returns when the user keeps the program running.
    virtual void quit() = 0;
    // Asks the engine to end the running run.
    virtual void stopRun() = 0;
    virtual void doRun(bool useBuffer, bool dryRun) = 0;
    virtual void runBuffer() = 0;
    // Opens an input file in the editor, after the host's own checks and questions.
    virtual void openFile(const QString &path) = 0;
    // Shows a text file in a text viewer.
    virtual void viewFile(const QString &path) = 0;
    // Shows image and movie files in one new slide show.
    virtual void openImageFiles(const QList<QString> &paths) = 0;
    // Plots a data file; false only when the user cancelled the reading or the column choice.
    virtual bool plotFile(const QString &path) = 0;
    // Shows a chart result window as an auxiliary view.
    virtual void adoptChartResult(ChartWindow *window, const QString &title) = 0;
};

// A host pointer that turns null once a host that is a QObject has been destroyed;
// a view that may outlive its host holds this.
class ViewHostRef
{
public:
    ViewHostRef(ViewHost *host = nullptr)
        : host(host), guard(dynamic_cast<QObject *>(host)), guarded(guard != nullptr)
    {}
    ViewHost *get() const { return guarded && !guard ? nullptr : host; }
    ViewHost *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    ViewHost *host;
    QPointer<QObject> guard;
    bool guarded;
};
