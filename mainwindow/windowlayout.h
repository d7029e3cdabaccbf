// Places the main window's views: separate top-level windows, or docks inside the
// main window with saved arrangement, area shares and a focus cycle.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <initializer_list>

class QDockWidget;
class QMainWindow;
class QWidget;

// The six values run from 0 to 5 with no gaps, matching VIEW_SLOT_COUNT. A slot added here needs
// that constant raised too, or the per-slot arrays below are one entry short.
enum class ViewSlot : int { Log = 0, Chart = 1, Image = 2, Slides = 3, Variables = 4, Command = 5 };
enum class LayoutMode : int { Individual = 0, Docked = 1 };

// Sizes the per-slot arrays views and docks and must equal the number of ViewSlot values.
constexpr int VIEW_SLOT_COUNT = 6;

class WindowLayout : public QObject
{
    Q_OBJECT

public:
    WindowLayout(QMainWindow *mainWindow, LayoutMode mode);
    ~WindowLayout() override;

    LayoutMode layoutMode() const { return mode; }
    void saveState() const;

    void place(ViewSlot slot, QWidget *view);
    void show(ViewSlot slot);
    void hide(ViewSlot slot);
    void setVisible(ViewSlot slot, bool visible);
    void raise(ViewSlot slot);
    bool isVisible(ViewSlot slot) const;
    bool toggle(ViewSlot slot);
    QWidget *view(ViewSlot slot) const;
    QWidget *presenter(ViewSlot slot) const;
    QDockWidget *dock(ViewSlot slot) const;
    void forget(QObject *object);

    void addAuxiliaryView(QWidget *view, ViewSlot tabWith, const QString &title);
    // Returns the list by value, so a caller that keeps it does not see docks added later by
    // addAuxiliaryView.
    QList<QDockWidget *> auxiliaryDocks() const { return auxDocks; }

    QList<QDockWidget *> orderedPanels() const;
    void focusNextPane(bool forward);
    void deferShortcutsToMainWindow(QWidget *view);
    void prepareDockedView(QWidget *view);
    QDockWidget *sizingDock(std::initializer_list<ViewSlot> candidates) const;

    double rightSplitShare() const { return rightShare; }
    double bottomSplitShare() const { return bottomShare; }
    bool isSplitPending() const { return splitPending; }

Q_SIGNALS:
    void viewActivated(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSplit();
    void applySplit();
    void updateDockChrome();
    void makeDockChrome(QDockWidget *dock, const QString &title);
    void createDocks();
    void connectDockVisibility(QDockWidget *dock);
    int slotOfView(QObject *object) const;
    void placeWindow(QWidget *window);

    QMainWindow *mainWindow;
    LayoutMode mode;
    bool splitPending = false;
    bool applyingSplit = false;
    bool suppressActivation = false;
    // Both shares start at 0.0. They are read only through rightSplitShare and bottomSplitShare.
    double rightShare = 0.0;
    double bottomShare = 0.0;
    // The empty braces value-initialise both arrays, so every slot starts as a null view and a
    // null dock.
    std::array<QWidget *, VIEW_SLOT_COUNT> views{};
    std::array<QDockWidget *, VIEW_SLOT_COUNT> docks{};
    QList<QDockWidget *> auxDocks;
    int auxCounter = 0;
    // Windows placed so far in the individual layout; the next one cascades below them.
    int cascadeCount = 0;
    bool keepingOnScreen = false;
};
