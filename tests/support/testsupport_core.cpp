#include "testsupport_core.h"

#include "core/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace vgtest {

namespace {
QTemporaryDir *g_root = nullptr;
}

void initTestEnvironment()
{
    if (!g_root) {
        g_root = new QTemporaryDir(QDir::tempPath() + "/vgtest-XXXXXX");
        g_root->setAutoRemove(true);
        std::atexit([] {
            delete g_root;
            g_root = nullptr;
        });
    }
    const QByteArray root = g_root->path().toLocal8Bit();
    QDir(g_root->path()).mkpath("config");
    QDir(g_root->path()).mkpath("data");
    QDir(g_root->path()).mkpath("cache");
    QDir(g_root->path()).mkpath("tmp");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // Tests that look for files left behind in the temporary folder must see only their
    // own process's (and its children's): other tests run beside them. Others may pass
    // through to what is below, as through the shared one (a test acting as an ordinary
    // user opens its files there), but not list it.
    const QFile::Permissions passable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(g_root->path(), passable);
    QFile::setPermissions(g_root->path() + "/tmp", passable);
    qputenv("TMPDIR", root + "/tmp");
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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, testRoot() + "/config");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testRoot() + "/config");
    clearSettings();
}

int exec(QObject *testObject, int argc, char **argv)
{
    // Engine runs capture descriptor 1 and engine queries silence it, for a while; a log
    // line written meanwhile (a toolkit warning, a failure) would become part of a run's
    // output, be lost, or wait on a pipe that the engine keeps full. The toolkit's
    // loggers keep the stream that `stdout` names when logging starts in qInit (the C
    // library lets it be set), so for that moment it names a copy of descriptor 1: one
    // that shares its file position and that nothing redirects.
    FILE *const processStdout = stdout;
    const int logFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE *const log = logFd >= 0 ? fdopen(logFd, "w") : nullptr;
    if (logFd >= 0 && !log) ::close(logFd);
    if (log) stdout = log;
    QTest::qInit(testObject, argc, argv);
    stdout = processStdout;
    const int result = QTest::qRun();
    // A logger that took the copy closes it, as it is not `stdout`.
    QTest::qCleanup();
    return result;
}

QString testRoot()
{
    return g_root ? g_root->path() : QDir::tempPath();
}

void clearSettings()
{
    QSettings s;
    s.clear();
    s.sync();
}

PathFixture::PathFixture() : m_oldPath(qgetenv("PATH"))
{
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
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

QString PathFixture::addRecorder(const QString &name)
{
    const QString log = m_dir.path() + "/" + name + ".args";
    return addScript(name,
                     QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                             "printf '%s\\n' '--end--' >> '%1'\nexit 0")
                         .arg(log));
}

QStringList PathFixture::recordedArgs(const QString &name) const
{
    QFile f(m_dir.path() + "/" + name + ".args");
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void PathFixture::isolate(const QStringList &keep)
{
    QStringList parts{m_dir.path()};
    parts += keep;
    qputenv("PATH", parts.join(':').toLocal8Bit());
}

bool FakeHost::plotFile(const QString &path)
{
    calls << "plot " + path;
    return !cancelPlots.contains(QFileInfo(path).fileName());
}

QString fixturePath(const QString &sub)
{
    const QByteArray base = qgetenv("VG_TEST_DATA");
    return QString::fromLocal8Bit(base) + "/" + sub;
}

} // namespace vgtest
