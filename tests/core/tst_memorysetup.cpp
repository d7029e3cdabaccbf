// The allocator's set-up for large text buffers: such a buffer comes from the heap,
// whose room is marked for large pages where the system gives them on request, and
// the freed memory goes back to the system when asked.
#include "core/memorysetup.h"

#include "testsupport.h"

#include <QFile>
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

} // namespace

class TstMemorySetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeBuffersComeFromTheHeap()
    {
        if (!allocatorSetUpApplies()) QSKIP("the allocator is not the C library's here");
        setUpAllocatorForLargeBuffers();
        // As large as the output view's kept text: by default it would be mapped alone.
        const std::size_t size = std::size_t(48) << 20;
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

VG_TEST_MAIN_CORE(TstMemorySetup)
#include "tst_memorysetup.moc"
