// The stand-alone viewer modes with the files a user may name on the command line.
#include "core/startmodes.h"

#include "charts/chartwindow.h"
#include "output/fileviewer.h"
#include "plotdata/plotdatadialog.h"
#include "slideshow/slideshow.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>

#include <unistd.h>

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Closes the mode's window the way the user would; it deletes itself.
void closeWindow(const ModeStart &start)
{
    QPointer<QWidget> window = start.window;
    if (!window) return;
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    window->close();
    QTRY_VERIFY(window.isNull());
}

// The superuser reads every file: for the unreadable case the file is opened as an
// ordinary user; the real user stays root, so the rights come back afterwards.
class OrdinaryUser
{
public:
    explicit OrdinaryUser(bool wanted) : active(wanted && ::geteuid() == 0)
    {
        if (active) active = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~OrdinaryUser()
    {
        if (!active) return;
        [[maybe_unused]] const int u = ::seteuid(0);
        [[maybe_unused]] const int g = ::setegid(0);
    }

private:
    bool active;
};
} // namespace

class TstStartModes : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath("sub");
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(dir.filePath("sub/pic.png")));
        QVERIFY(image.save(dir.filePath("second.png")));
        // A picture under a text-like name is still recognised by its content.
        QVERIFY(image.save(dir.filePath("snapshot"), "png"));
        writeFile(dir.filePath("clip.mp4"), "not really a movie");
        writeFile(dir.filePath("data.bin"), QByteArray("Step\0\1\2", 7));
        writeFile(dir.filePath("log.txt"), "Step Temp\n0 1.5\n");
        writeFile(dir.filePath("locked.txt"), "secret\n");
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.log")).constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.log.gz")).constData(), 0600), 0);
        QFile::setPermissions(dir.filePath("locked.txt"), QFile::Permissions());
        // Only the file's own rights keep an ordinary user out, not the folder's.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
    }

    // -t: what is refused with a box, and what opens in the viewer with which text.
    void textMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");   // box title; empty: the viewer opens
        QTest::addColumn<QString>("message"); // box text, or a part of the viewer's text
        QTest::newRow("picture") << "sub/pic.png" << "Cannot View Image as Text"
                                 << "\"pic.png\" is an image file. Use -i/--image to open it.";
        QTest::newRow("picture without suffix") << "snapshot" << "Cannot View Image as Text"
                                                << "\"snapshot\" is an image file. Use -i/--image to open it.";
        QTest::newRow("movie") << "clip.mp4" << "Cannot View Movie as Text"
                               << "\"clip.mp4\" is a movie file. Use -i/--image to open it.";
        QTest::newRow("binary") << "data.bin" << "Cannot View Binary File as Text"
                                << "\"data.bin\" appears to be a binary file.";
        QTest::newRow("text") << "log.txt" << "" << "Step Temp\n0 1.5";
        QTest::newRow("gzip text") << "log.txt.gz" << "" << "Step Temp\n0 1.5";
        QTest::newRow("xz text") << "log.txt.xz" << "" << "Step Temp\n0 1.5";
        QTest::newRow("lzma text") << "log.txt.lzma" << "" << "Step Temp\n0 1.5";
        QTest::newRow("missing") << "absent.txt" << "" << "Could not open";
        // Nothing that is not a regular file is opened: a FIFO would wait for a writer
        // before any window shows, a device would never end.
        QTest::newRow("folder") << "sub" << "Cannot View File as Text"
                                << "\"%1\" is not a regular file (it is a folder).";
        QTest::newRow("fifo") << "pipe.log" << "Cannot View File as Text"
                              << "\"%1\" is not a regular file (it is a FIFO).";
        QTest::newRow("fifo gz") << "pipe.log.gz" << "Cannot View File as Text"
                                 << "\"%1\" is not a regular file (it is a FIFO).";
        QTest::newRow("device") << "/dev/zero" << "Cannot View File as Text"
                                << "\"%1\" is not a regular file (it is a device).";
        QTest::newRow("empty name") << "" << "" << "Could not open";
        QTest::newRow("unreadable") << "locked.txt" << "" << "Could not open";
    }
    void textMode()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const QString suffix = QFileInfo(name).suffix();
        if ((suffix == "gz" || suffix == "xz" || suffix == "lzma") && !name.startsWith("pipe")) {
            const QString program = suffix == "gz" ? "gzip" : suffix == "xz" ? "xz" : "xz --format=lzma";
            if (QStandardPaths::findExecutable(program.section(' ', 0, 0)).isEmpty())
                QSKIP("compressor not installed");
            // Compressed text holds NUL bytes; it must not be taken for a binary file.
            const QString script = QString("%1 -c '%2' > '%3'").arg(program, dir.filePath("log.txt"),
                                                                    dir.filePath(name));
            QCOMPARE(QProcess::execute("sh", {"-c", script}), 0);
        }
        const QString path = name.isEmpty() || name.startsWith('/') ? name : dir.filePath(name);
        message.replace("%1", path);

        vgtest::AutoAnswer answer;
        ModeStart start;
        {
            OrdinaryUser user(name == "locked.txt");
            if (name == "locked.txt" && ::geteuid() == 0) QSKIP("cannot act as an ordinary user");
            start = startTextMode(path);
        }
        if (!title.isEmpty()) {
            QVERIFY(!start.window);
            QCOMPARE(start.status, 1);
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.seen[0].title, title);
            QCOMPARE(answer.seen[0].text, message);
            QCOMPARE(answer.seen[0].informative, QString());
            return;
        }
        QCOMPARE(answer.count(), 0);
        auto *viewer = qobject_cast<FileViewer *>(start.window);
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QVERIFY2(viewer->toPlainText().contains(message), qPrintable(viewer->toPlainText()));
        closeWindow(start);
    }

    void chartModeWithoutData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "absent.csv";
        QTest::newRow("folder") << "sub";
        QTest::newRow("binary") << "data.bin";
    }
    void chartModeWithoutData()
    {
        QFETCH(QString, name);
        vgtest::AutoAnswer answer;
        const ModeStart start = startChartMode(dir.filePath(name));
        QVERIFY(!start.window);
        QCOMPARE(start.status, 1);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("Plot Data File"));
        QCOMPARE(answer.seen[0].text, QString("Could not read data from file:"));
        QVERIFY(!answer.seen[0].informative.isEmpty());
    }

    // `-c` with a file read off the GUI thread (the size lowered here): Cancel on the
    // progress dialog ends the mode as a cancelled column choice does, with no chart,
    // no column dialog and no message; without Cancel the chart shows the file.
    void chartModeCancelledWhileReading()
    {
        const QString path = dir.filePath("read.dat");
        writeFile(path, "# x y\n1 2\n2 4\n3 8\n");
        PlotReadSeam &seam = plotReadSeam();
        const PlotReadSeam saved = seam;
        const auto restore = qScopeGuard([&] { seam = saved; });
        seam.backgroundBytes = 0;
        auto release = std::make_shared<std::atomic_bool>(false);
        auto worker = std::make_shared<std::atomic<QThread *>>(nullptr);
        seam.beforeBackgroundRead = [release, worker]() {
            *worker = QThread::currentThread();
            while (!*release) QThread::msleep(5);
        };
        vgtest::AutoAnswer answer;
        answer.setHook([&](QWidget *w) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress) return false;
            if (auto *cancel = progress->findChild<QPushButton *>()) cancel->click();
            return true;
        });
        const ModeStart start = startChartMode(path);
        QVERIFY(!start.window);
        QCOMPARE(start.status, 0);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].className, QString("QProgressDialog"));
        QPointer<QThread> thread(worker->load());
        QVERIFY(thread);
        *release = true;
        QTRY_VERIFY(thread.isNull());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ChartWindow *>(w) && !qobject_cast<PlotDataDialog *>(w));

        seam.beforeBackgroundRead = nullptr;
        answer.setHook(nullptr);
        const ModeStart shown = startChartMode(path);
        QVERIFY(qobject_cast<ChartWindow *>(shown.window));
        closeWindow(shown);
    }

    void imageModeIgnoresRepeats()
    {
        vgtest::AutoAnswer answer;
        const QString a = dir.filePath("sub/pic.png");
        const QString b = dir.filePath("second.png");
        const ModeStart start = startImageMode({a, b, a});
        auto *slides = qobject_cast<SlideShow *>(start.window);
        QVERIFY(slides);
        QCOMPARE(slides->imagefiles, (QStringList{a, b}));
        closeWindow(start);
    }

    void imageModeWithNothingToShow()
    {
        // A movie whose frames cannot be imported leaves nothing: the mode ends with 0.
        vgtest::AutoAnswer answer;
        const ModeStart start = startImageMode({dir.filePath("clip.mp4")});
        QVERIFY(!start.window);
        QCOMPARE(start.status, 0);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<SlideShow *>(w));
    }
};

VG_TEST_MAIN(TstStartModes)
#include "tst_startmodes.moc"
