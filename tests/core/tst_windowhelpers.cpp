/*
 * Tests the helpers shared by the main window and the viewers. These include the choice between
 * the docked layout and individual windows, the shortcut registry, per-view menu bars and
 * tool-button sizes. They also cover fitting a viewer window, the monospace font and stored window
 * sizes read from settings, grey images, light-theme detection, menu actions and the relaunch
 * path. The layout answer depends on three shared pieces of state: the forcedlayout value, a
 * recorded layout in use and the stored setting. cleanup resets all three after each test, so no
 * test sees another's choice. The relaunch test replaces the exec and exit hooks with recorders
 * defined here.
 */
#include "core/appfonts.h"
#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/relaunch.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "core/theme.h"
#include "core/viewchrome.h"
#include "core/windowplacement.h"

#include "testsupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// These record the last arguments given to failingExec; exitStatus stays -1 until recordExit runs.
QByteArray execPath;
QList<QByteArray> execArgs;
int exitStatus = -1;

// The path and the null-terminated argv are copied, then -1 is returned so relaunchOrExit follows
// its failure branch.
int failingExec(const char *path, char *const argv[])
{
    execPath = path;
    execArgs.clear();
    for (int i = 0; argv[i]; ++i)
        execArgs << argv[i];
    return -1;
}

// Installed as relaunchExit: it records the status and returns, so the test process keeps running.
void recordExit(int status)
{
    exitStatus = status;
}

// Counts its slot calls, showing that each menu action is connected.
struct Receiver : QObject {
    int calls = 0;
    void slot() { ++calls; }
};
} // namespace

class TstWindowHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The resources live in the static library; register them as the program does.
    void initTestCase() { Q_INIT_RESOURCE(varnokgui); }

    // A forcedlayout of -1 means no forced layout; together with the other two resets, the next
    // test reads only its own settings.
    void cleanup()
    {
        forcedlayout = -1;
        clearLayoutInUse();
        vgtest::clearSettings();
    }

    // The stored setting is read on each call. A damaged value counts as not docked, and
    // forceLayout overrides the setting either way without writing it.
    void layoutFollowsSettingUnlessForced()
    {
        QSettings().setValue(Keys::DOCKED, true);
        QVERIFY(dockedLayout());
        QSettings().setValue(Keys::DOCKED, false);
        QVERIFY(!dockedLayout()); // read anew on every call
        QSettings().setValue(Keys::DOCKED, "perhaps");
        QVERIFY(!dockedLayout()); // a damaged value is the default, not "true"
        QSettings().setValue(Keys::DOCKED, true);
        forceLayout(false); // -w
        QVERIFY(!dockedLayout());
        forceLayout(true);
        QSettings().setValue(Keys::DOCKED, false);
        QVERIFY(dockedLayout());
        QVERIFY(!QSettings().value(Keys::DOCKED).toBool()); // never written
    }

    // Once a main window records its layout, that is the answer, whatever is stored
    // since; a relaunch is needed only for a layout neither stored nor shown.
    void layoutInUseAndRelaunch()
    {
        QSettings().setValue(Keys::DOCKED, true);
        setLayoutInUse(false);
        QVERIFY(!dockedLayout()); // not the stored layout
        QSettings().setValue(Keys::DOCKED, false);
        setLayoutInUse(true);
        QVERIFY(dockedLayout());
        forceLayout(false); // the command line comes first
        QVERIFY(!dockedLayout());
        // Assigning -1 directly drops the forced value, as cleanup does, so the recorded layout
        // answers again.
        forcedlayout = -1;
        QVERIFY(dockedLayout());
        clearLayoutInUse(); // the main window is gone: the setting again, read anew
        QVERIFY(!dockedLayout());
        QSettings().setValue(Keys::DOCKED, true);
        QVERIFY(dockedLayout());

        // chosen is the layout picked, stored the setting, inUse the layout the main window shows,
        // and relaunch the expected answer. Across the rows, a relaunch is needed only when the
        // choice differs from both the stored and the shown layout: chosen true against stored
        // false and inUse false needs one, while chosen true against stored true does not.
        struct Case {
            bool chosen, stored, inUse, relaunch;
            const char *what;
        };
        const Case cases[] = {
            {false, false, false, false, "nothing changed"},
            {true, false, false, true, "a new layout"},
            {false, true, false, false, "back to the layout on screen after a declined relaunch"},
            {true, true, false, false, "the declined layout again"},
            {false, true, true, true, "a new layout, from docked"},
            {true, false, true, false, "docked forced with individual windows stored"},
        };
        for (const Case &c : cases)
            QVERIFY2(layoutChoiceNeedsRelaunch(c.chosen, c.stored, c.inUse) == c.relaunch, c.what);
    }

    // Only whole registered sequences match, so "Ctrl+K" alone does not match "Ctrl+K, Ctrl+C".
    // The empty sequence never matches, and a new call replaces the whole registry.
    void shortcutRegistry()
    {
        setMainWindowShortcuts({QKeySequence("Ctrl+S"), QKeySequence(), QKeySequence("Ctrl+K, Ctrl+C")});
        QVERIFY(isMainWindowShortcut(QKeySequence("Ctrl+S")));
        QVERIFY(isMainWindowShortcut(QKeySequence("Ctrl+K, Ctrl+C")));
        QVERIFY(!isMainWindowShortcut(QKeySequence("Ctrl+K")));
        QVERIFY(!isMainWindowShortcut(QKeySequence())); // even though registered
        setMainWindowShortcuts({});
        QVERIFY(!isMainWindowShortcut(QKeySequence("Ctrl+S")));
    }

    // Without a view the action gets no shortcut. With one, the shortcut works only within that
    // view and its children, and the action is added to the view.
    void scopedShortcut()
    {
        QWidget view;
        QAction action;
        scopeShortcut(nullptr, &action, QKeySequence("Ctrl+D"));
        QVERIFY(action.shortcut().isEmpty());
        scopeShortcut(&view, &action, QKeySequence("Ctrl+D"));
        QCOMPARE(action.shortcut(), QKeySequence("Ctrl+D"));
        QCOMPARE(action.shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QVERIFY(view.actions().contains(&action));
    }

    // A null widget is accepted. The minimise and maximise hints are removed, CustomizeWindowHint
    // is set, and a parentless dialog becomes a plain window.
    void windowFlags()
    {
        applyWindowFlags(nullptr);
        QDialog dialog;
        dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowMinimizeButtonHint
                              | Qt::WindowMaximizeButtonHint);
        applyWindowFlags(&dialog);
        const Qt::WindowFlags f = dialog.windowFlags();
        QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
        QVERIFY(f & Qt::CustomizeWindowHint);
        QCOMPARE(f & Qt::WindowType_Mask, Qt::Window); // parentless: a plain window
    }

    // A null bar is refused. With individual windows, the bar gets the File menu and each non-null
    // extra menu, and layoutViewMenuBar stretches it across the top of the view's contents. In the
    // docked layout, a new bar stays hidden and empty, and retiring a bar hides it.
    void viewMenuBar()
    {
        QVERIFY(!installViewMenuBar(nullptr, nullptr, {}));
        QWidget view;
        QMenu file("&File"), run("&Run");
        auto *bar = new QMenuBar(&view);
        forceLayout(false);
        QVERIFY(installViewMenuBar(bar, &file, {&run, nullptr}));
        // The null entry in the extra menus adds nothing, leaving File and Run.
        QCOMPARE(bar->actions().size(), 2);
        view.resize(300, 200);
        layoutViewMenuBar(&view, bar);
        QCOMPARE(bar->geometry().topLeft(), view.contentsRect().topLeft());
        QCOMPARE(bar->width(), view.contentsRect().width());

        auto *docked = new QMenuBar(&view);
        forceLayout(true);
        QVERIFY(!installViewMenuBar(docked, &file, {&run}));
        QVERIFY(docked->isHidden());
        QVERIFY(docked->actions().isEmpty());
        retireViewMenuBar(bar);
        QVERIFY(bar->isHidden());
    }

    // The button size is square, the minimum hint height plus 6 each way. styleToolButtons fixes
    // each button at that size with 24x24 icons.
    void toolButtons()
    {
        QToolButton a, b;
        const QSize size = toolButtonSize(&a);
        const int h = a.minimumSizeHint().height();
        QCOMPARE(size, QSize(h + 6, h + 6));
        styleToolButtons(size, {&a, &b});
        QCOMPARE(b.minimumSize(), size);
        QCOMPARE(b.maximumSize(), size);
        QCOMPARE(b.iconSize(), QSize(24, 24));
    }

    void fitWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *area = new QScrollArea;
        area->setWidget(new QLabel("picture"));
        layout->addWidget(area);
        const QSize current(123, 45);
        // A content size with a zero width leaves the window as it is, and the current size comes
        // back.
        QCOMPARE(fitViewerWindow(&window, area, QSize(0, 10), QSize(800, 600), current), current);
        // The scroll area's frame is counted on both sides of the content.
        const int frame = 2 * area->frameWidth();
        const QSize same(100 + frame, 80 + frame);
        QCOMPARE(fitViewerWindow(&window, area, QSize(100, 80), QSize(800, 600), same), same);
        // Hidden: resized, invalid result, and the area can shrink again.
        const QSize result = fitViewerWindow(&window, area, QSize(200, 150), QSize(800, 600), current);
        QVERIFY(!result.isValid());
        QVERIFY(window.width() >= 200 + frame);
        QCOMPARE(area->minimumSize(), QSize(0, 0));
    }

    // GUI_MONOFONT is set here, and reset at the end, because the font read with no stored values
    // comes out fixed-pitch with the monospace style hint. Stored family and size then override
    // it.
    void monoFont()
    {
        GUI_MONOFONT = std::make_unique<QFont>("Monospace");
        GUI_MONOFONT->setStyleHint(QFont::Monospace);
        QFont f = monoFontFromSettings();
        QVERIFY(f.fixedPitch());
        QCOMPARE(f.styleHint(), QFont::Monospace);
        QSettings().setValue(Keys::MONOFAMILY, "Some Family");
        QSettings().setValue(Keys::MONOSIZE, 17);
        f = monoFontFromSettings();
        QCOMPARE(f.family(), QString("Some Family"));
        QCOMPARE(f.pointSize(), 17);
        // A damaged size never renders the text unreadable.
        QSettings().setValue(Keys::MONOSIZE, 999999);
        // A stored size of 999999 is clamped to FONT_SIZE_MAX rather than used.
        QCOMPARE(monoFontFromSettings().pointSize(), FONT_SIZE_MAX);
        // Size 17 is stored again so the font reassertMonoFont applies equals f as read above.
        QSettings().setValue(Keys::MONOSIZE, 17);

        QTextDocument doc;
        reassertMonoFont(nullptr);
        reassertMonoFont(&doc);
        QCOMPARE(doc.defaultFont(), f);
        GUI_MONOFONT.reset();
    }

    // The defaults apply when nothing is stored. A width of 2147483647 is cut to the available
    // screen width, a damaged height gives the default 320, and a negative width gives 500 while a
    // valid height of 200 is kept.
    void storedWindowSizeFitsTheScreen()
    {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QCOMPARE(storedWindowSize(Keys::LOGX, Keys::LOGY, QSize(500, 320)), QSize(500, 320));
        QSettings().setValue(Keys::LOGX, 2147483647);
        QSettings().setValue(Keys::LOGY, "tall");
        QCOMPARE(storedWindowSize(Keys::LOGX, Keys::LOGY, QSize(500, 320)), QSize(screen.width(), 320));
        QSettings().setValue(Keys::LOGX, -3);
        QSettings().setValue(Keys::LOGY, 200);
        QCOMPARE(storedWindowSize(Keys::LOGX, Keys::LOGY, QSize(500, 320)), QSize(500, 200));
    }

    // Alpha is kept as it is. The grey levels map black to 87, white to 189 and 145 to itself, and
    // the pixmap variant gives the same result.
    void grayscale()
    {
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0, 0, 0, 255));
        image.setPixel(1, 0, qRgba(255, 255, 255, 100));
        image.setPixel(2, 0, qRgba(145, 145, 145, 7));
        const QImage grey = grayscaleImage(image);
        QCOMPARE(grey.pixel(0, 0), qRgba(87, 87, 87, 255));
        QCOMPARE(grey.pixel(1, 0), qRgba(189, 189, 189, 100));
        QCOMPARE(grey.pixel(2, 0), qRgba(145, 145, 145, 7));
        QCOMPARE(grayscalePixmap(QPixmap::fromImage(image)).toImage().pixel(0, 0), qRgba(87, 87, 87, 255));
    }

    // Black text on white counts as light, and white text on a 30-grey window does not. The
    // original palette is put back for later tests.
    void lightTheme()
    {
        QPalette light;
        light.setColor(QPalette::WindowText, Qt::black);
        light.setColor(QPalette::Window, Qt::white);
        const QPalette old = QApplication::palette();
        QApplication::setPalette(light);
        QVERIFY(isLightTheme());
        QPalette dark = light;
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        QVERIFY(!isLightTheme());
        QApplication::setPalette(old);
    }

    // An empty icon path gives no icon, while a path into the resources registered in initTestCase
    // gives one. No shortcut is set, and both actions call the receiver's slot.
    void menuAction()
    {
        QMenu menu;
        Receiver receiver;
        QAction *plain = addMenuAction(&menu, "&Plain", QString(), &receiver, &Receiver::slot);
        QAction *icon = addMenuAction(&menu, "&Icon", ":/icons/dialog-ok.svg", &receiver, &Receiver::slot);
        QCOMPARE(menu.actions().size(), 2);
        QVERIFY(plain->icon().isNull());
        QVERIFY(!icon->icon().isNull());
        QVERIFY(plain->shortcut().isEmpty());
        plain->trigger();
        icon->trigger();
        QCOMPARE(receiver.calls, 2);
    }

    // Both hooks are replaced, so the failed exec is only recorded. With no file given, exec
    // receives the application's own path and a single argument. The failure then shows one error
    // box and calls the exit hook with status 1.
    void relaunchFailureShowsErrorAndExits()
    {
        QSettings().setValue(Keys::DOCKED, true); // must be on disk before the exec
        relaunchExec = failingExec;
        relaunchExit = recordExit;
        vgtest::AutoAnswer answer;
        relaunchOrExit(nullptr);
        QCOMPARE(QString::fromUtf8(execPath), QCoreApplication::applicationFilePath());
        QCOMPARE(execArgs.size(), 1); // no options, no input file
        QCOMPARE(exitStatus, 1);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("VARNOK-GUI Error"));
        QCOMPARE(answer.seen[0].text, QString("Relaunching VARNOK-GUI failed."));

        // The buffer's file is the new program's only argument, as an absolute path
        // (a relative one might begin with "-" and be read as an option).
        const QString file = QDir::temp().filePath("a folder/-in.melt");
        // The second argument is always made absolute: an absolute name inside a folder with a
        // blank in it, and the bare relative "-in.melt", which is resolved against the current
        // folder.
        for (const QString &given : {file, QString("-in.melt")}) {
            // execArgs is cleared by failingExec on every call, so each pass sees only its own
            // arguments.
            relaunchOrExit(nullptr, given);
            QCOMPARE(execArgs.size(), 2);
            QCOMPARE(QString::fromLocal8Bit(execArgs[1]), QFileInfo(given).absoluteFilePath());
        }
    }
};

VG_TEST_MAIN(TstWindowHelpers)
#include "tst_windowhelpers.moc"
