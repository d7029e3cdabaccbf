// Placement of the views: the docked layout inside the main window (docks, toggles,
// focus cycle, menu swap, auxiliary docks, shares) and the individual-windows layout.
#include "mainwindow/windowlayout.h"

#include "charts/chartwindow.h"
#include "charts/postprocessdialog.h"
#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/windowplacement.h"
#include "editor/codeeditor.h"
#include "mainwindow/varnokgui.h"
#include "output/commandwindow.h"
#include "output/logwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

QStringList menuTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *action : bar->actions()) titles << action->text();
    return titles;
}

bool hasFocusIn(QWidget *widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

    // A docked main window with the output and chart views placed and shown.
    std::unique_ptr<VarnokGui> dockedGui()
    {
        forceLayout(true);
        auto gui = std::make_unique<VarnokGui>();
        QSettings settings;
        gui->createLogWindow(settings);
        gui->createChartWindow(settings);
        QApplication::setActiveWindow(gui.get());
        if (!QTest::qWaitForWindowActive(gui.get())) qWarning("main window not active");
        gui->editor->setFocus();
        QCoreApplication::processEvents();
        return gui;
    }

private slots:
    void init()
    {
        vgtest::clearSettings();
        qputenv("VARNOK_ENGINE_PACKAGES", "OPT");
    }

    void docksAndMenus()
    {
        auto gui = dockedGui();
        WindowLayout *layout = gui->windowLayout;
        QCOMPARE(layout->layoutMode(), LayoutMode::Docked);
        const struct {
            ViewSlot slot;
            const char *name;
            Qt::DockWidgetArea area;
        } expected[] = {{ViewSlot::Log, "dock_output", Qt::BottomDockWidgetArea},
                        {ViewSlot::Chart, "dock_charts", Qt::RightDockWidgetArea},
                        {ViewSlot::Image, "dock_image", Qt::RightDockWidgetArea},
                        {ViewSlot::Slides, "dock_slideshow", Qt::RightDockWidgetArea},
                        {ViewSlot::Variables, "dock_variables", Qt::BottomDockWidgetArea},
                        {ViewSlot::Command, "dock_commands", Qt::BottomDockWidgetArea}};
        for (const auto &row : expected) {
            QDockWidget *dock = layout->dock(row.slot);
            QVERIFY(dock);
            QCOMPARE(dock->objectName(), QString(row.name));
            QCOMPARE(gui->dockWidgetArea(dock), row.area);
            QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
        }
        QCOMPARE(layout->dock(ViewSlot::Log)->widget(), gui->logWindow);
        QVERIFY(layout->isVisible(ViewSlot::Log));
        QVERIFY(layout->isVisible(ViewSlot::Chart));
        QVERIFY(!layout->isVisible(ViewSlot::Variables));
        QVERIFY(!layout->dock(ViewSlot::Image)->isVisible());
        // A lone dock shows the tab-like title; one with a visible tab sibling none.
        QDockWidget *logDock = layout->dock(ViewSlot::Log);
        QCOMPARE(logDock->titleBarWidget()->objectName(), QString("dockTabTitle"));
        layout->show(ViewSlot::Variables);
        QTRY_COMPARE(logDock->titleBarWidget()->objectName(), QString("dockEmptyTitle"));
        layout->hide(ViewSlot::Variables);
        QTRY_COMPARE(logDock->titleBarWidget()->objectName(), QString("dockTabTitle"));
        // Docked views have no minimum size of their own.
        QCOMPARE(gui->logWindow->minimumSize(), QSize(0, 0));
        // The panel entries exist in the docked layout.
        QStringList viewEntries;
        for (QAction *action : gui->viewMenu->actions()) viewEntries << action->text();
        QVERIFY(viewEntries.contains("&Next Panel"));
        QVERIFY(viewEntries.contains("&Previous Panel"));
        // The title of a run carries its number in the docked layout.
        gui->runCounter = 3;
        gui->updateEditorTitle("in.lj");
        QCOMPARE(gui->windowTitle(), QString("VARNOK-GUI - Editor - in.lj - Run 3"));
        QCOMPARE(gui->dirLabel->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(gui->editor->minimumSize(), QSize(0, 0));
        // New keeps the number of the last run in the title until the next run.
        gui->newDocument();
        QCOMPARE(gui->windowTitle(), QString("VARNOK-GUI - Editor - *unknown* - Run 3"));
        QCOMPARE(gui->runCounter, 0);
        QVERIFY(!layout->view(ViewSlot::Log));
        QVERIFY(!layout->dock(ViewSlot::Log)->isVisible());
        gui->quit();
    }

    void maximizedOnlyWhenDocked_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::newRow("docked") << true;
        QTest::newRow("individual") << false;
    }
    void maximizedOnlyWhenDocked()
    {
        QFETCH(bool, docked);
        forceLayout(docked);
        QSettings().setValue(Keys::MAXIMIZED, true);
        VarnokGui gui;
        QCOMPARE(gui.isMaximized(), docked);
        // A maximised window does not store its size on quit.
        gui.quit();
        QCOMPARE(QSettings().contains(docked ? Keys::DOCKMAINX : Keys::MAINX), !docked);
    }

    void focusCycleAndMenuSwap()
    {
        auto gui = dockedGui();
        WindowLayout *layout = gui->windowLayout;
        const QList<QDockWidget *> panels = layout->orderedPanels();
        QCOMPARE(panels, (QList<QDockWidget *>{layout->dock(ViewSlot::Chart), layout->dock(ViewSlot::Log)}));
        QVERIFY(hasFocusIn(gui->editor));
        QCOMPARE(menuTitles(gui->mainMenuBar),
                 (QStringList{"&File", "&Edit", "&Run", "&View", "&Tutorials", "&About"}));

        // F6 and Shift+F6 are the View menu's panel entries.
        QAction *nextPanel = nullptr;
        QAction *previousPanel = nullptr;
        for (QAction *action : gui->viewMenu->actions()) {
            if (action->text() == "&Next Panel") nextPanel = action;
            if (action->text() == "&Previous Panel") previousPanel = action;
        }
        QVERIFY(nextPanel && previousPanel);
        QCOMPARE(nextPanel->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(previousPanel->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
        nextPanel->trigger();
        QVERIFY(hasFocusIn(gui->chartWindow));
        nextPanel->trigger();
        QVERIFY(hasFocusIn(gui->logWindow));
        // The output view's File menu stands in for File and Edit.
        QCOMPARE(gui->mainMenuBar->actions().first()->menu()->objectName(), Cfg::VIEW_FILE_MENU);
        QVERIFY(!menuTitles(gui->mainMenuBar).contains("&Edit"));
        QCOMPARE(gui->mainMenuBar->actions().size(), 5);
        {
            // Ctrl+S still saves the buffer while the view's File menu is shown.
            vgtest::AutoAnswer answer(QMessageBox::Cancel, false);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            QTRY_COMPARE(answer.count(), 1);
            QCOMPARE(answer.seen.first().title, QString("Save"));
        }
        QApplication::setActiveWindow(gui.get());
        QTRY_VERIFY(hasFocusIn(gui->logWindow));
        layout->focusNextPane(true);
        QVERIFY(hasFocusIn(gui->editor));
        QCOMPARE(menuTitles(gui->mainMenuBar),
                 (QStringList{"&File", "&Edit", "&Run", "&View", "&Tutorials", "&About"}));
        previousPanel->trigger();
        QVERIFY(hasFocusIn(gui->logWindow));
        previousPanel->trigger();
        QVERIFY(hasFocusIn(gui->chartWindow));
        // New deletes the views while one of them lends its File menu: File and Edit return.
        previousPanel->trigger();
        previousPanel->trigger();
        QVERIFY(hasFocusIn(gui->logWindow));
        QVERIFY(!menuTitles(gui->mainMenuBar).contains("&Edit"));
        gui->newDocument();
        QTRY_COMPARE(menuTitles(gui->mainMenuBar),
                     (QStringList{"&File", "&Edit", "&Run", "&View", "&Tutorials", "&About"}));
        QVERIFY(!gui->borrowedFileMenu);
        gui->quit();
    }

    void toggleAndClose()
    {
        auto gui = dockedGui();
        WindowLayout *layout = gui->windowLayout;
        QVERIFY(hasFocusIn(gui->editor));
        // A visible panel without the focus comes to the front; nothing is stored.
        QVERIFY(layout->toggle(ViewSlot::Log));
        QVERIFY(!QSettings().contains(Keys::VIEWLOG));
        QVERIFY(hasFocusIn(gui->logWindow));
        // Focused: it hides and the choice is stored.
        QVERIFY(!layout->toggle(ViewSlot::Log));
        QVERIFY(!layout->isVisible(ViewSlot::Log));
        QCOMPARE(QSettings().value(Keys::VIEWLOG).toBool(), false);
        QVERIFY(layout->toggle(ViewSlot::Log));
        QCOMPARE(QSettings().value(Keys::VIEWLOG).toBool(), true);
        // Slots without a view do nothing.
        QVERIFY(!layout->toggle(ViewSlot::Image));
        QVERIFY(!QSettings().contains(Keys::VIEWCHART));
        // A close request of a standard view only hides its dock.
        QPointer<LogWindow> log = gui->logWindow;
        log->close();
        QVERIFY(log);
        QVERIFY(!layout->dock(ViewSlot::Log)->isVisible());
        // Deleting the views (New) empties the slots and hides their docks.
        gui->closeOutputWindows();
        QVERIFY(!log);
        QVERIFY(!layout->view(ViewSlot::Log));
        QVERIFY(!layout->dock(ViewSlot::Chart)->isVisible());
        QVERIFY(!layout->toggle(ViewSlot::Chart));
        gui->quit();
    }

    void auxiliaryDocks()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath("notes.txt");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello\n");
        f.close();
        auto gui = dockedGui();
        WindowLayout *layout = gui->windowLayout;
        gui->viewFile(text);
        QCOMPARE(layout->auxiliaryDocks().size(), 1);
        QDockWidget *first = layout->auxiliaryDocks().first();
        QCOMPARE(first->objectName(), QString("dock_aux_1"));
        QCOMPARE(first->windowTitle(), QString("notes.txt"));
        QCOMPARE(first->features(), QDockWidget::DockWidgetClosable);
        QVERIFY(gui->tabifiedDockWidgets(layout->dock(ViewSlot::Chart)).contains(first));
        QPointer<QDockWidget> guard(first);
        first->widget()->close();
        QTRY_VERIFY(!guard);
        QVERIFY(layout->auxiliaryDocks().isEmpty());
        gui->viewFile(text);
        QCOMPARE(layout->auxiliaryDocks().first()->objectName(), QString("dock_aux_2"));
        gui->quit();
    }

    void chartResultsAdopted()
    {
        // Post-processing the live chart: the result window becomes an auxiliary view of
        // the main window, and so does a result of that result.
        auto gui = dockedGui();
        WindowLayout *layout = gui->windowLayout;
        gui->chartWindow->addChart("Temp", 1);
        for (int step = 0; step < 50; ++step) gui->chartWindow->addData(step, std::sin(step * 0.7), 1);
        vgtest::AutoAnswer answer;
        auto chooseNext = [&answer](PostProcessOp op) {
            answer.setHook([op](QWidget *w) {
                if (auto *d = qobject_cast<PostProcessDialog *>(w)) {
                    auto *combo = d->findChild<QComboBox *>("operation");
                    combo->setCurrentIndex(combo->findData(int(op)));
                }
                return qobject_cast<QProgressDialog *>(w) != nullptr;
            });
        };
        chooseNext(PostProcessOp::Autocorrelation);
        gui->chartWindow->postProcess();
        QCOMPARE(layout->auxiliaryDocks().size(), 1);
        QDockWidget *dock = layout->auxiliaryDocks().last();
        QCOMPARE(dock->windowTitle(), QString("ACF: Temp"));
        QVERIFY(gui->tabifiedDockWidgets(layout->dock(ViewSlot::Chart)).contains(dock));
        auto *acf = qobject_cast<ChartWindow *>(dock->widget());
        QVERIFY(acf);
        QCOMPARE(acf->windowTitle(), QString("Autocorrelation - VARNOK-GUI"));
        chooseNext(PostProcessOp::Fourier);
        acf->postProcess();
        QCOMPARE(layout->auxiliaryDocks().size(), 2);
        QCOMPARE(layout->auxiliaryDocks().last()->windowTitle(), QString("FT: ACF: Temp"));
        answer.setHook({});
        QPointer<QDockWidget> guard(dock);
        acf->close();
        QTRY_VERIFY(!guard);
        gui->quit();
    }

    void sharesAndSavedState()
    {
        {
            // Without saved shares: half the width, a quarter of the height.
            QMainWindow main;
            WindowLayout layout(&main, LayoutMode::Docked);
            QCOMPARE(layout.rightSplitShare(), 0.5);
            QCOMPARE(layout.bottomSplitShare(), 0.25);
            // Several requests in one pass post one re-apply.
            QVERIFY(layout.isSplitPending());
            QCoreApplication::processEvents();
            QVERIFY(!layout.isSplitPending());
            layout.place(ViewSlot::Log, new QLabel("log"));
            layout.show(ViewSlot::Log);
            layout.hide(ViewSlot::Log);
            QVERIFY(layout.isSplitPending());
            QCoreApplication::processEvents();
            QVERIFY(!layout.isSplitPending());
        }
        double right = 0;
        {
            auto gui = dockedGui();
            right = gui->windowLayout->rightSplitShare();
            QVERIFY(right > 0 && right < 1);
            gui->quit();
        }
        // The destructor stored the arrangement and the shares.
        QSettings settings;
        QVERIFY(!settings.value(Keys::DOCKSTATE).toByteArray().isEmpty());
        QCOMPARE(settings.value(Keys::DOCKSPLITH).toDouble(), right);
        settings.setValue(Keys::DOCKSPLITH, 0.3);
        {
            QMainWindow main;
            WindowLayout layout(&main, LayoutMode::Docked);
            QCOMPARE(layout.rightSplitShare(), 0.3);
        }
        // A damaged share falls back to its default; the legacy state key goes.
        settings.setValue(Keys::DOCKSPLITV, "wide");
        settings.setValue(Keys::DOCKSPLITH, 0);
        settings.setValue(Keys::DOCKSTATE_LEGACY, QByteArray("old"));
        QMainWindow main;
        WindowLayout layout(&main, LayoutMode::Docked);
        QCOMPARE(layout.rightSplitShare(), 0.5);
        QCOMPARE(layout.bottomSplitShare(), 0.25);
        QVERIFY(!QSettings().contains(Keys::DOCKSTATE_LEGACY));
    }

    void collidingShortcutsSwitchedOff()
    {
        auto gui = dockedGui();
        auto *view = new QWidget;
        auto *save = new QAction("Save", view);
        save->setShortcut(QKeySequence("Ctrl+S"));
        auto *other = new QAction("Other", view);
        other->setShortcut(QKeySequence("Ctrl+Alt+J"));
        gui->windowLayout->place(ViewSlot::Image, view);
        QVERIFY(save->shortcut().isEmpty());
        QCOMPARE(other->shortcut(), QKeySequence("Ctrl+Alt+J"));
        QCOMPARE(view->focusPolicy(), Qt::ClickFocus);
        delete view;
        QVERIFY(!gui->windowLayout->view(ViewSlot::Image));
        gui->quit();
    }

    // Individual windows: each view's frame lies inside the available screen area when
    // shown, and stays there when the window grows itself; result windows cascade; the
    // chart window is wide enough for its controls.
    void individualWindowsOnScreen()
    {
        forceLayout(false);
        VarnokGui gui;
        gui.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui));
        const QRect area = availableScreenArea(&gui);
        QVERIFY(!area.isEmpty());
        const auto inside = [&area](QWidget *w) {
            const QRect frame(w->frameGeometry().topLeft(), w->size().grownBy(windowFrameMargins(w)));
            return area.contains(frame);
        };
        QSettings settings;
        gui.createLogWindow(settings);
        gui.createChartWindow(settings);
        gui.createCommandWindow();
        gui.windowLayout->raise(ViewSlot::Command);
        QWidget *views[] = {gui.logWindow, gui.chartWindow, gui.commandWindow};
        for (QWidget *w : views) {
            QVERIFY(w->isVisible());
            QVERIFY2(inside(w), qPrintable(w->windowTitle()));
        }
        QVERIFY(gui.chartWindow->width() >= qMin(gui.chartWindow->sizeHint().width(), area.width() - 20));

        // A window that grows past the screen is pulled back in (and cut to it).
        gui.logWindow->resize(area.width() + 200, 400);
        QVERIFY(inside(gui.logWindow));
        gui.windowLayout->hide(ViewSlot::Log);
        gui.logWindow->move(area.right() - 10, area.bottom() - 10);
        gui.windowLayout->show(ViewSlot::Log);
        QVERIFY(inside(gui.logWindow));

        QList<QPoint> corners;
        for (int i = 0; i < 4; ++i) {
            auto *result = new QLabel(QString("result %1").arg(i));
            result->resize(area.width() / 2, area.height() / 2);
            gui.windowLayout->addAuxiliaryView(result, ViewSlot::Chart, "result");
            QVERIFY(result->isVisible());
            QVERIFY(inside(result));
            QVERIFY2(!corners.contains(result->frameGeometry().topLeft()), "each result window has its own place");
            corners << result->frameGeometry().topLeft();
        }
        gui.quit();
    }

    void individualWindows()
    {
        QMainWindow main;
        WindowLayout layout(&main, LayoutMode::Individual);
        QVERIFY(!layout.dock(ViewSlot::Log));
        auto *view = new QLabel("log");
        layout.place(ViewSlot::Log, view);
        layout.place(ViewSlot::Variables, view);
        QVERIFY(!layout.isVisible(ViewSlot::Log));
        layout.show(ViewSlot::Log);
        QVERIFY(view->isVisible());
        QCOMPARE(layout.presenter(ViewSlot::Log), static_cast<QWidget *>(view));
        // The first toggle of a visible window hides it.
        QVERIFY(!layout.toggle(ViewSlot::Log));
        QVERIFY(!view->isVisible());
        QCOMPARE(QSettings().value(Keys::VIEWLOG).toBool(), false);
        // A close request closes the window in this layout.
        layout.show(ViewSlot::Log);
        view->close();
        QVERIFY(!view->isVisible());
        // Destroyed: cleared from both slots.
        delete view;
        QVERIFY(!layout.view(ViewSlot::Log));
        QVERIFY(!layout.view(ViewSlot::Variables));
        QVERIFY(!layout.isSplitPending());
        layout.saveState();
        QVERIFY(!QSettings().contains(Keys::DOCKSTATE));
    }
};

VG_TEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
