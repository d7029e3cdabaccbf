// Shared helpers for the QtTest executables: an isolated settings store, automatic
// answers to modal dialogs, recorders for browser addresses and a folder of fake
// outside programs on PATH.
#pragma once

#include "core/viewhost.h"

#include <QDialogButtonBox>
#include <QList>
#include <QMessageBox>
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
// The private folder made by initTestEnvironment().
QString testRoot();
// Removes every key of the (private) settings store.
void clearSettings();

// A seen modal box or dialog.
struct SeenDialog {
    QString className;
    QString title;
    QString text;
    QString informative;
};

// Answers every modal dialog that opens while it exists. A message box is answered
// with `button` when it has it, else with its default/escape button; another dialog
// is accepted or rejected per `acceptDialogs`. An optional hook sees each dialog first
// and may handle it itself (return true).
class AutoAnswer : public QObject
{
    Q_OBJECT
public:
    explicit AutoAnswer(QMessageBox::StandardButton button = QMessageBox::Ok,
                        bool acceptDialogs = true);
    ~AutoAnswer() override;
    void setButton(QMessageBox::StandardButton b) { m_button = b; }
    void setAcceptDialogs(bool accept) { m_accept = accept; }
    void setHook(std::function<bool(QWidget *)> hook) { m_hook = std::move(hook); }
    QList<SeenDialog> seen;
    int count() const { return seen.size(); }
    bool sawText(const QString &part) const;

private:
    void poll();
    QTimer m_timer;
    QMessageBox::StandardButton m_button;
    bool m_accept;
    std::function<bool(QWidget *)> m_hook;
};

// One answer to a file dialog: puts `path` in and accepts once the dialog shows it. A
// dialog still reading its folder may put its own proposal back after the first
// try, so false means "not yet": call again at the next poll.
bool fillAndAcceptFileDialog(QWidget *dialog, const QString &path);
// Answers every file dialog with `path` that way (and rejects a dialog that does not
// take the name within ten seconds, so the test fails instead of hanging); an empty
// `path` cancels every file dialog. Other dialogs get the default answers.
void answerFileDialog(AutoAnswer &answer, const QString &path);

// Records the addresses the program hands to the desktop browser (http and https).
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> urls;
public Q_SLOTS:
    void openUrl(const QUrl &url) { urls.append(url); }
};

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
    void adoptChartResult(ChartWindow *, const QString &title) override { calls << "adopt " + title; }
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

#define VG_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vgtest::initTestEnvironment();                                                             \
        Q_INIT_RESOURCE(varnokgui);                                                                \
        QApplication app(argc, argv);                                                              \
        vgtest::initTestApplication();                                                             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define VG_TEST_MAIN_CORE(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vgtest::initTestEnvironment();                                                             \
        Q_INIT_RESOURCE(varnokgui);                                                                \
        QCoreApplication app(argc, argv);                                                          \
        vgtest::initTestApplication();                                                             \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
