/*
 * Gives each test process its own settings, data and cache folders, and supplies helpers that
 * stand in for the user and the desktop. initTestEnvironment makes a temporary root once and
 * points the XDG variables at it. initTestApplication then sets the program's identity, sends
 * QSettings there, and empties the store; before a root exists, testRoot falls back to the system
 * temp folder. AutoAnswer polls for modal dialogs and closes each one it finds, while UrlRecorder
 * takes over http and https links. PathFixture places fake executables first on PATH and reads
 * back the arguments they were called with.
 */
#include "testsupport.h"

#include "core/version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>

namespace vgtest {

namespace {
// Created once per process and deleted at exit. Its auto-remove setting then deletes the whole
// folder tree.
QTemporaryDir *g_root = nullptr;
}

void initTestEnvironment()
{
    if (!g_root) {
        g_root = new QTemporaryDir(QDir::tempPath() + "/vgtest-XXXXXX");
        g_root->setAutoRemove(true);
        std::atexit([] { delete g_root; g_root = nullptr; });
    }
    const QByteArray root = g_root->path().toLocal8Bit();
    QDir(g_root->path()).mkpath("config");
    QDir(g_root->path()).mkpath("data");
    QDir(g_root->path()).mkpath("cache");
    // QStandardPaths follows these variables on XDG platforms, so data and cache paths land under
    // the private root.
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // No QStandardPaths test mode: it would put every test process into the one shared
    // ~/.qttest folder, and tests running side by side would see each other's files.
}

void initTestApplication()
{
    // Same identity as the program, but the store lives in the private folder.
    QCoreApplication::setOrganizationName("VARNOK-GUI-test");
    QCoreApplication::setOrganizationDomain("varnok-gui.test");
    QCoreApplication::setApplicationName("VARNOK-GUI (QT6)");
    QCoreApplication::setApplicationVersion(VARNOK_GUI_VERSION);
    // Both formats are redirected, so a QSettings opened in either one stays under the test root.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, testRoot() + "/config");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testRoot() + "/config");
    // Runs after the names are set, because a default-constructed QSettings is located by
    // organization and application name.
    clearSettings();
}

QString testRoot()
{
    return g_root ? g_root->path() : QDir::tempPath();
}

void clearSettings()
{
    QSettings s;
    s.clear();
    // sync writes the cleared store out at once, so QSettings objects made later start empty.
    s.sync();
}

AutoAnswer::AutoAnswer(QMessageBox::StandardButton button, bool acceptDialogs)
    : m_button(button), m_accept(acceptDialogs)
{
    connect(&m_timer, &QTimer::timeout, this, &AutoAnswer::poll);
    // Polling every 10 ms works while a dialog runs its own event loop, because timers still fire
    // inside it.
    m_timer.start(10);
}

AutoAnswer::~AutoAnswer() = default;

bool AutoAnswer::sawText(const QString &part) const
{
    for (const auto &s : seen)
        if (s.text.contains(part) || s.informative.contains(part) || s.title.contains(part))
            return true;
    return false;
}

void AutoAnswer::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    // Nothing to do between dialogs. A dialog still open on a later tick is recorded again each
    // time.
    if (!w || !w->isVisible()) return;
    SeenDialog d;
    d.className = QString::fromLatin1(w->metaObject()->className());
    d.title = w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        d.text = box->text();
        d.informative = box->informativeText();
    }
    seen.append(d);
    // A hook that returns true has handled the widget itself. The default answers below are then
    // skipped.
    if (m_hook && m_hook(w)) return;
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        // The requested button is tried first, then the default, then escape, then the first
        // button. With no buttons at all, the box is closed with result 0.
        QAbstractButton *b = box->button(m_button);
        if (!b) b = box->defaultButton();
        if (!b) b = box->escapeButton();
        if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
        if (b) b->click();
        else box->done(0);
        return;
    }
    if (auto *dlg = qobject_cast<QDialog *>(w)) {
        if (m_accept) dlg->accept();
        else dlg->reject();
        return;
    }
    w->close();
}

UrlRecorder::UrlRecorder()
{
    // QDesktopServices calls the slot named openUrl for these schemes, so links go to this object
    // instead of a browser until the destructor unsets the handlers.
    QDesktopServices::setUrlHandler("http", this, "openUrl");
    QDesktopServices::setUrlHandler("https", this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

PathFixture::PathFixture() : m_oldPath(qgetenv("PATH"))
{
    // The fixture folder comes first, so its scripts shadow real programs of the same name. The
    // old value is kept for the destructor.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + m_oldPath);
}

PathFixture::~PathFixture()
{
    qputenv("PATH", m_oldPath);
}

QString PathFixture::addScript(const QString &name, const QString &body)
{
    const QString path = m_dir.path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream ts(&f);
        ts << "#!/bin/sh\n" << body << "\n";
    }
    f.close();
    // Permissions are set even if writing failed, and the path is returned either way.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

QString PathFixture::addRecorder(const QString &name)
{
    const QString log = m_dir.path() + "/" + name + ".args";
    // Every call appends one line per argument and then an --end-- line, so several calls to the
    // same script can be told apart in one log.
    return addScript(name, QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                                   "printf '%s\\n' '--end--' >> '%1'\nexit 0")
                               .arg(log));
}

QStringList PathFixture::recordedArgs(const QString &name) const
{
    QFile f(m_dir.path() + "/" + name + ".args");
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
    // The final newline would otherwise leave an empty last entry.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void PathFixture::isolate(const QStringList &keep)
{
    QStringList parts{m_dir.path()};
    parts += keep;
    // PATH then holds only the fixture folder and the listed folders, so programs anywhere else
    // cannot be found until the destructor restores it.
    qputenv("PATH", parts.join(':').toLocal8Bit());
}

bool FakeHost::plotFile(const QString &path)
{
    calls << "plot " + path;
    // Each call is logged. The call reports cancellation when the file name without its folder is
    // in cancelPlots.
    return !cancelPlots.contains(QFileInfo(path).fileName());
}

QString fixturePath(const QString &sub)
{
    const QByteArray base = qgetenv("VG_TEST_DATA");
    return QString::fromLocal8Bit(base) + "/" + sub;
}

bool fillAndAcceptFileDialog(QWidget *widget, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    if (!dialog) return false;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    // If selectFile does not take, the name is typed into the dialog's fileNameEdit. If that still
    // fails, the whole path is typed. The dialog is accepted only once its first selection
    // matches.
    dialog->selectFile(wanted);
    if (dialog->selectedFiles().value(0) != wanted) {
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            edit->setText(QFileInfo(wanted).fileName());
            // A folder the dialog cannot show (one that does not exist) takes the whole path.
            if (dialog->selectedFiles().value(0) != wanted) edit->setText(wanted);
        }
    }
    if (dialog->selectedFiles().value(0) != wanted) return false;
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

void answerFileDialog(AutoAnswer &answer, const QString &path)
{
    // The counter is shared, so every copy of the hook counts the same attempts. The dialog is
    // given up after more than 1000 failed polls. An empty path rejects at once, and non-file
    // widgets are left to AutoAnswer's default handling.
    auto attempts = std::make_shared<int>(0);
    answer.setHook([path, attempts](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) return false;
        if (path.isEmpty()) dialog->reject();
        else if (!fillAndAcceptFileDialog(dialog, path) && ++*attempts > 1000) dialog->reject();
        return true;
    });
}

} // namespace vgtest
