#include "core/largepages.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Run as "<test> --probe <args>": makes the start-up request, then prints whether a
// large block got the huge-page advice ("hg" in its mapping's flags, or "-"), the
// tunables it hands on, the marker, its arguments and its process name, one per line.
int probe(int argc, char **argv)
{
    requestLargePagesForLargeBlocks(argv);
    const std::size_t size = std::size_t(64) << 20;
    auto *block = static_cast<char *>(std::malloc(size));
    const auto at = reinterpret_cast<quintptr>(block);
    QByteArray advice = "-";
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (block && maps.open(QIODevice::ReadOnly)) {
        bool inBlock = false;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int dash = line.indexOf('-');
            const int space = line.indexOf(' ');
            if (dash > 0 && space > dash && line[space - 1] != ':') {
                const quintptr from = line.left(dash).toULongLong(nullptr, 16);
                const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
                inBlock = from <= at && at < to;
            } else if (inBlock && line.startsWith("VmFlags:")) {
                if (line.split(' ').contains("hg")) advice = "hg";
            }
        }
    }
    std::free(block);
    auto value = [](const char *name) {
        const char *v = std::getenv(name);
        return v ? QByteArray(v) : QByteArray("<none>");
    };
    QByteArray args;
    for (int i = 2; i < argc; ++i) args += QByteArray(argv[i]) + '|';
    QFile comm(QStringLiteral("/proc/self/comm"));
    const QByteArray name =
        comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    std::printf("%s\n%s\n%s\n%s\n%s\n", advice.constData(), value("GLIBC_TUNABLES").constData(),
                value("VARNOK_GUI_USER_TUNABLES").constData(), args.constData(), name.constData());
    return 0;
}
} // namespace

class TstLargePages : public QObject
{
    Q_OBJECT
private slots:
    // The program asks for huge pages through the allocator's start-up tunables where
    // that helps, keeps a choice the user made, and hands programs it starts the
    // environment it was given.
    void tunablesOnlyForItself_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("advised");
        QTest::newRow("none") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("others") << QByteArray("glibc.malloc.arena_max=2") << true;
        QTest::newRow("user's own choice") << QByteArray("glibc.malloc.hugetlb=0") << false;
    }
    void tunablesOnlyForItself()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, advised);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GLIBC_TUNABLES"));
        env.remove(QStringLiteral("VARNOK_GUI_USER_TUNABLES"));
        if (!user.isNull()) env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(user));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe"), QStringLiteral("a b"), QStringLiteral("ü")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 5);
        const QByteArray given = user.isNull() ? QByteArray("<none>") : user;
        // Where huge pages come anyway or never, or the build has its own allocator,
        // the program starts once, as it was started.
        QCOMPARE(lines[0], QByteArray(advised && largePagesOnRequest() ? "hg" : "-"));
        QCOMPARE(lines[1], given);
        QCOMPARE(lines[2], QByteArray("<none>"));
        QCOMPARE(QString::fromUtf8(lines[3]), QStringLiteral("a b|ü|"));
        // Users find the program by its name, not by that of the link it restarts from.
        QCOMPARE(lines[4],
                 QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15).toUtf8());
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return probe(argc, argv);
    QCoreApplication app(argc, argv);
    TstLargePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_largepages.moc"
