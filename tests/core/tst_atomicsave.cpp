// Saving a user's file: on a full disk the real reason is reported and the old
// file stays intact.
#include "core/atomicsave.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 64 KiB file system of its own, mounted while the object lives (only the
// superuser may mount one).
class SmallTmpfs
{
public:
    SmallTmpfs()
    {
        if (::geteuid() != 0 || !dir.isValid()) return;
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted) QProcess::execute("umount", {dir.path()});
    }
    QTemporaryDir dir;
    bool mounted = false;
};

} // namespace

class TestAtomicSave : public QObject
{
    Q_OBJECT

private slots:
    void writesAndReplaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("in.melt");
        QCOMPARE(saveFileAtomically(path, "units lj\n"), QString());
        QCOMPARE(readAll(path), QByteArray("units lj\n"));
        QCOMPARE(saveFileAtomically(path, "units real\n"), QString());
        QCOMPARE(readAll(path), QByteArray("units real\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"in.melt"});
    }

    // A file written a piece at a time replaces the old one only when every piece was
    // written: a writer that fails half-way leaves the old file and no temporary file.
    void piecewiseWriterCommitsOnlyWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("run.log");
        QVERIFY(writeBytes(path, "old contents\n"));
        const QString error = saveFileAtomically(path, [](QIODevice &out) {
            out.write("half of the ");
            return QStringLiteral("Cannot read the output kept for saving");
        });
        QCOMPARE(error, QString("Cannot read the output kept for saving"));
        QCOMPARE(readAll(path), QByteArray("old contents\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.log"});

        const QString done = saveFileAtomically(path, [](QIODevice &out) {
            for (const char *piece : {"step 1\n", "step 2\n"})
                if (out.write(piece) < 0) return out.errorString();
            return QString();
        });
        QCOMPARE(done, QString());
        QCOMPARE(readAll(path), QByteArray("step 1\nstep 2\n"));
    }

    void refusedTargetsReportWhy()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QVERIFY(!saveFileAtomically(dir.filePath("sub"), "x").isEmpty());
        QVERIFY(!saveFileAtomically(dir.filePath("missing/in.melt"), "x").isEmpty());
    }

    void specialFilesAreNeverReplaced()
    {
        // Renaming over a FIFO or a device would replace the node itself; through a link
        // as well, since the save follows links.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo");
        const QString link = dir.filePath("link");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, link));
        for (const QString &target : {fifo, link}) {
            const QString error = saveFileAtomically(target, QByteArray("text"));
            QVERIFY2(error.contains("not a regular file"), qPrintable(error));
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 2);
    }

    // Callers that name the failing step in their message, and that move the old file
    // aside, get the step and a hook that runs after the write and before the swap.
    void stepsAndHook()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        int hookRuns = 0;
        SaveOutcome refused = saveFileAtomicallyInSteps(dir.filePath("sub"), "x", [&]() { ++hookRuns; });
        QCOMPARE(refused.failedAt, SaveStep::Open);
        QVERIFY(!refused.error.isEmpty());
        QCOMPARE(hookRuns, 0);

        const QString path = dir.filePath("in.melt");
        QVERIFY(writeBytes(path, "old\n"));
        QByteArray seenInHook;
        const SaveOutcome saved = saveFileAtomicallyInSteps(path, "new\n", [&]() {
            ++hookRuns;
            seenInHook = readAll(path);
        });
        QVERIFY(saved.ok());
        QCOMPARE(saved.error, QString());
        QCOMPARE(hookRuns, 1);
        QCOMPARE(seenInHook, QByteArray("old\n"));
        QCOMPARE(readAll(path), QByteArray("new\n"));
    }

    void fullDiskSaysSo()
    {
        SmallTmpfs fs;
        if (!fs.mounted) QSKIP("a small file system can only be mounted by the superuser");
        const QString path = fs.dir.filePath("in.melt");
        QVERIFY(writeBytes(path, "old contents\n"));
        // Fill what is left.
        writeBytes(fs.dir.filePath("filler"), QByteArray(128 * 1024, 'f'));
        QVERIFY(QStorageInfo(fs.dir.path()).bytesAvailable() < 4096);

        const QString error = saveFileAtomically(path, QByteArray(32 * 1024, 'n'));
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(readAll(path), QByteArray("old contents\n"));
        QCOMPARE(QDir(fs.dir.path()).entryList(QDir::Files), (QStringList{"filler", "in.melt"}));
    }

    // Where no file system can be mounted, a file size limit makes the write fail
    // too; whatever the system says, it is not the text of the cancelled write.
    void failedWriteKeepsItsReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("in.melt");
        QVERIFY(writeBytes(path, "old contents\n"));
        struct rlimit old;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString error = saveFileAtomically(path, QByteArray(64 * 1024, 'n'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains("canceled"));
        QCOMPARE(readAll(path), QByteArray("old contents\n"));
    }
};

VG_TEST_MAIN_CORE(TestAtomicSave)
#include "tst_atomicsave.moc"
