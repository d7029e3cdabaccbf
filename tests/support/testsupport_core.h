// Shared helpers for every QtTest executable, on QtCore alone: an isolated settings
// store, a folder of fake outside programs on PATH, a recording view host and the test
// entry of the tests without a GUI.
#pragma once

#include "core/viewhost.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace vgtest {

// A wait in a test is a hang guard, never a speed check: it must hold on a loaded
// machine running the sanitizer build.
constexpr int HANG_GUARD_MS = 60000;

// Call before the application object exists: points the settings store, the
// standard locations and the temporary folder of this process at a private folder.
void initTestEnvironment();
// Call right after the application object exists (VG_TEST_MAIN does both).
void initTestApplication();
// Runs the test object as QTest::qExec does, but with the test log on a copy of
// standard output that captures and silences of descriptor 1 leave alone (the test
// entries use it).
int exec(QObject *testObject, int argc, char **argv);
// The private folder made by initTestEnvironment().
QString testRoot();
// Removes every key of the (private) settings store.
void clearSettings();

// A private folder put first on PATH while the object lives, for fake outside programs.
class PathFixture
{
public:
    PathFixture();
    ~PathFixture();
    QString dir() const { return m_dir.path(); }
    // Writes an executable shell script `name` with the given body (after "#!/bin/sh").
    QString addScript(const QString &name, const QString &body);
    // A script that appends each of its arguments on one line to <dir>/<name>.args.
    QString addRecorder(const QString &name);
    QStringList recordedArgs(const QString &name) const;
    // Removes the other folders of PATH, keeping only this one plus `keep`.
    void isolate(const QStringList &keep = {});

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// A view host that records what the views ask of it; it opens no engine and no window.
class FakeHost : public QObject, public ViewHost
{
public:
    QStringList calls;
    QList<QMenu *> menus;    // answered as the shared menus
    QStringList cancelPlots; // file names whose column choice the user cancels

    QList<QMenu *> sharedMenus() const override { return menus; }
    void quit() override { calls << "quit"; }
    void stopRun() override { calls << "stopRun"; }
    void doRun(bool useBuffer, bool dryRun) override
    {
        calls << QString("doRun %1 %2").arg(useBuffer).arg(dryRun);
    }
    void runBuffer() override { doRun(true, false); }
    void openFile(const QString &path) override { calls << "edit " + path; }
    void viewFile(const QString &path) override { calls << "view " + path; }
    void openImageFiles(const QList<QString> &paths) override
    {
        calls << "images " + QStringList(paths).join(' ');
    }
    bool plotFile(const QString &path) override;
    void adoptChartResult(ChartWindow *, const QString &title) override
    {
        calls << "adopt " + title;
    }
};

// The folder of committed test fixtures, tests/<sub>.
QString fixturePath(const QString &sub);

} // namespace vgtest

// The QTRY_ macros without a time-out wait as long as the hang guard, not the
// toolkit's 5 s: they return as soon as the condition holds.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_COMPARE_EQ
#undef QTRY_COMPARE_NE
#undef QTRY_COMPARE_LT
#undef QTRY_COMPARE_LE
#undef QTRY_COMPARE_GT
#undef QTRY_COMPARE_GE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, vgtest::HANG_GUARD_MS)
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_EQ(left, right)                                                               \
    QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_NE(left, right)                                                               \
    QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_LT(left, right)                                                               \
    QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_LE(left, right)                                                               \
    QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_GT(left, right)                                                               \
    QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)
#define QTRY_COMPARE_GE(left, right)                                                               \
    QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, vgtest::HANG_GUARD_MS)

#define VG_TEST_MAIN_CORE(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vgtest::initTestEnvironment();                                                             \
        Q_INIT_RESOURCE(varnokgui);                                                                \
        QCoreApplication app(argc, argv);                                                          \
        vgtest::initTestApplication();                                                             \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return vgtest::exec(&tc, argc, argv);                                                      \
    }
