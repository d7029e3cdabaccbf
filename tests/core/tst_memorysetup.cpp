// The allocator's set-up for large text buffers: such a buffer comes from the heap,
// whose room is marked for large pages where the system gives them on request, and
// the freed memory goes back to the system when asked; where the user set the
// allocator's settings, the set-up changes nothing.
#include "core/memorysetup.h"

#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The mapping of /proc/self/smaps that holds the address: its name and flags.
struct Mapping {
    QByteArray name;
    QByteArray flags;
};

Mapping mappingOf(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) return {};
    bool inside = false;
    Mapping found;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        // A mapping's line starts with its address range, the lines about it with a key.
        if (dash > 0 && space > dash && !line.left(space).endsWith(':')) {
            bool ok1 = false, ok2 = false;
            const auto from = line.left(dash).toULongLong(&ok1, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            inside = ok1 && ok2 && from <= at && at < to;
            if (inside) found.name = line.simplified().split(' ').value(5);
        } else if (inside && line.startsWith("VmFlags:")) {
            found.flags = line.mid(8);
            return found;
        }
    }
    return found;
}

long residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool largePagesOnRequest()
{
    QFile f("/sys/kernel/mm/transparent_hugepage/enabled");
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("[madvise]");
}

// Set in a copy of this program that only reports where a large block lands, after
// the set-up ("setup") or without it ("none").
const char *const probeVariable = "VG_MEMORY_SETUP_PROBE";
const std::size_t largeBlock = std::size_t(48) << 20;

int probe(const QByteArray &mode)
{
    if (mode == "setup") setUpAllocatorForLargeBuffers();
    char *buffer = static_cast<char *>(std::malloc(largeBlock));
    if (!buffer) return 1;
    std::memset(buffer, 1, largeBlock);
    const Mapping mapping = mappingOf(buffer + largeBlock / 2);
    std::printf("%s%s\n", mapping.name.isEmpty() ? "(anonymous)" : mapping.name.constData(),
                mapping.flags.contains(" hg") ? " hg" : "");
    std::free(buffer);
    return 0;
}

// What the probe reports, started with the environment's allocator settings replaced
// by `name`=`value` (none when `name` is empty).
QByteArray probed(const QByteArray &mode, const QString &name, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith("MALLOC_") || key == "GLIBC_TUNABLES") env.remove(key);
    if (!name.isEmpty()) env.insert(name, value);
    env.insert(probeVariable, QString::fromLatin1(mode));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return "<probe failed: " + child.readAllStandardError() + ">";
    return child.readAllStandardOutput().trimmed();
}

} // namespace

class TstMemorySetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The user's own settings of the allocator, of each kind, are left as they are:
    // a large block lands where it would without the set-up. Other settings, and none,
    // let the set-up take effect.
    void userSettingsLeftAlone_data()
    {
        QTest::addColumn<QString>("setting"); // NAME=value, or none
        QTest::addColumn<bool>("leftAlone");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("trim threshold") << "MALLOC_TRIM_THRESHOLD_=131072" << true;
        QTest::newRow("top pad") << "MALLOC_TOP_PAD_=0" << true;
        QTest::newRow("arena max") << "MALLOC_ARENA_MAX=2" << true;
        QTest::newRow("tunable") << "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072" << true;
        QTest::newRow("among tunables")
            << "GLIBC_TUNABLES=glibc.elision.enable=0:glibc.malloc.arena_max=2" << true;
        QTest::newRow("other tunables") << "GLIBC_TUNABLES=glibc.elision.enable=0" << false;
    }
    void userSettingsLeftAlone()
    {
        if (!allocatorSetUpApplies()) QSKIP("the allocator is not the C library's here");
        QFETCH(QString, setting);
        QFETCH(bool, leftAlone);
        const QString name = setting.section('=', 0, 0);
        const QString value = setting.section('=', 1);
        const QByteArray without = probed("none", name, value);
        const QByteArray with = probed("setup", name, value);
        QVERIFY2(!without.startsWith("<") && !with.startsWith("<"), with + " / " + without);
        QVERIFY2((with == without) == leftAlone, with + " / " + without);
    }

    void largeBuffersComeFromTheHeap()
    {
        if (!allocatorSetUpApplies()) QSKIP("the allocator is not the C library's here");
        if (!setUpAllocatorForLargeBuffers()) QSKIP("the allocator's settings are the user's here");
        // As large as the output view's kept text: by default it would be mapped alone.
        const std::size_t size = largeBlock;
        char *buffer = static_cast<char *>(std::malloc(size));
        QVERIFY(buffer);
        std::memset(buffer, 1, size);
        const Mapping mapping = mappingOf(buffer + size / 2);
        QCOMPARE(mapping.name, QByteArray("[heap]"));
        if (largePagesOnRequest())
            QVERIFY2(mapping.flags.contains(" hg"), mapping.flags.constData());

        // Freed, it stays for the next buffer, until it is given back.
        const long used = residentKiB();
        std::free(buffer);
        releaseFreedMemory();
        const long after = residentKiB();
        QVERIFY2(after < used - 40 * 1024,
                 qPrintable(QString("%1 -> %2 KiB").arg(used).arg(after)));
        // The heap's new room is marked again.
        char *next = static_cast<char *>(std::malloc(size));
        QVERIFY(next);
        if (largePagesOnRequest()) QVERIFY(mappingOf(next + size / 2).flags.contains(" hg"));
        std::free(next);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(probeVariable)) return probe(qgetenv(probeVariable));
    vgtest::initTestEnvironment();
    Q_INIT_RESOURCE(varnokgui);
    QCoreApplication app(argc, argv);
    vgtest::initTestApplication();
    TstMemorySetup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return vgtest::exec(&tc, argc, argv);
}
#include "tst_memorysetup.moc"
