// The kept output of a run without a window: bytes in arbitrary pieces, the line
// count, YAML detection, the cap with its note, the saved log and the YAML export, on
// disk and in memory (when no file can be written).
#include "output/outputspool.h"

#include "output/logtext.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Points the temporary folder at one that does not exist while it lives: no spool
// file can be made, and the spool keeps the output in memory.
class NoTemporaryFolder
{
public:
    NoTemporaryFolder() : saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QDir(vgtest::testRoot()).filePath("no/such/folder").toLocal8Bit());
    }
    ~NoTemporaryFolder() { qputenv("TMPDIR", saved); }

private:
    QByteArray saved;
};

// Appends the text's bytes in pieces of `step` bytes, cutting through characters.
void appendInPieces(OutputSpool &spool, const QByteArray &bytes, qsizetype step)
{
    for (qsizetype at = 0; at < bytes.size(); at += step)
        spool.append(QByteArrayView(bytes).sliced(at, qMin(step, bytes.size() - at)));
}

QString saved(OutputSpool &spool, bool yaml)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const QString error = yaml ? spool.writeYaml(out) : spool.writeLog(out);
    return error.isEmpty() ? QString::fromUtf8(out.data()) : "<error: " + error + ">";
}

QString yamlLinesOf(const QString &text)
{
    QString yaml;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        if (isYamlLine(line)) yaml += line + "\n";
    return yaml;
}
} // namespace

class TestOutputSpool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { vgtest::clearSettings(); }

    void storage_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("on disk") << false;
        QTest::newRow("in memory") << true;
    }

    // Everything that came is saved as it came, whatever the pieces cut through.
    void keepsEverything_data() { storage_data(); }
    void keepsEverything()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoTemporaryFolder> noFolder(inMemory ? new NoTemporaryFolder : nullptr);
        OutputSpool spool;
        QVERIFY(!spool.hasOutput());
        QCOMPARE(spool.totalLines(), 0);
        QCOMPARE(saved(spool, false), QString());

        const QString text = "VARNOK (2 Sep 2026)\nWARNING: ÄÖ € 😀 line\nStep Temp\n0 1.5\nkeywo";
        appendInPieces(spool, text.toUtf8(), 3);
        QVERIFY(!spool.yamlSeen());
        QCOMPARE(spool.totalLines(), 5);
        QCOMPARE(spool.fullText(), text);
        spool.append("rds: ['Step', 'Temp']\n");
        QVERIFY(spool.yamlSeen());
        QCOMPARE(spool.totalLines(), 6);
        QVERIFY(!spool.isCut());
        QCOMPARE(spool.cutNote(), QString());
        // The saved log ends with a line end; the export has the YAML lines alone.
        QCOMPARE(saved(spool, false), text + "rds: ['Step', 'Temp']\n");
        spool.append("data:\n  - [0, 1.5]\nlast");
        QCOMPARE(saved(spool, false), text + "rds: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\nlast\n");
        QCOMPARE(saved(spool, true), QString("keywords: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\n"));

        spool.reset();
        QVERIFY(!spool.hasOutput());
        QVERIFY(!spool.yamlSeen());
        spool.append("only line\n");
        QCOMPARE(spool.totalLines(), 2);
        QCOMPARE(spool.fullText(), QString("only line\n"));
        // An open last line that is a YAML line counts.
        spool.append("---");
        QVERIFY(spool.yamlSeen());
    }

    // Past the cap the oldest part goes at a line start: the note says how many lines
    // and bytes, the rest is the output from there on, whole, and the line count is
    // the whole output's.
    void capDropsTheOldestLines_data() { storage_data(); }
    void capDropsTheOldestLines()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoTemporaryFolder> noFolder(inMemory ? new NoTemporaryFolder : nullptr);
        OutputSpool spool;
        const qint64 limit = 64 * 1024;
        spool.setLimit(limit);
        QByteArray all;
        for (int chunk = 0; chunk < 100; ++chunk) {
            QByteArray bytes;
            for (int i = 0; i < 200; ++i)
                bytes += QString("line %1 ÄÖ 1.5e+00\n").arg(chunk * 200 + i).toUtf8();
            // Pieces that end inside characters, as the capture hands them over.
            appendInPieces(spool, bytes, 1001);
            all += bytes;
        }
        QCOMPARE(spool.totalLines(), 20001);
        QVERIFY(spool.isCut());
        const QString log = saved(spool, false);
        QVERIFY(log.toUtf8().size() < limit + 200);
        const QString note = spool.cutNote();
        QVERIFY(log.startsWith(note));
        const QRegularExpression counts(
            R"(^\[output cut here: the first (\d+) lines \((\d+) bytes\) of the output were dropped to keep )"
            R"(the saved output under 0.0625 MiB\]\n$)");
        const QRegularExpressionMatch m = counts.match(note);
        QVERIFY2(m.hasMatch(), qPrintable(note));
        QCOMPARE(m.captured(1).toLongLong(), spool.droppedLines());
        QCOMPARE(m.captured(2).toLongLong(), spool.droppedBytes());
        const QByteArray rest = log.mid(note.size()).toUtf8();
        QVERIFY(rest.startsWith(QString("line %1 ÄÖ").arg(spool.droppedLines()).toUtf8()));
        QVERIFY(all.endsWith(rest));
        QCOMPARE(spool.droppedBytes(), all.size() - rest.size());
        QCOMPARE(spool.fullText(), note + QString::fromUtf8(rest));
        // Without YAML data nothing of it was cut: the export has no comment.
        QCOMPARE(spool.yamlCutComment(), QString());
        QCOMPARE(saved(spool, true), QString());

        spool.reset();
        QVERIFY(!spool.isCut());
        spool.append("only line\n");
        QCOMPARE(saved(spool, false), QString("only line\n"));
    }

    // A YAML block longer than the cap: the export says first that its start was cut,
    // then has the YAML lines kept, as they came.
    void cutYamlExportSaysSo_data() { storage_data(); }
    void cutYamlExportSaysSo()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoTemporaryFolder> noFolder(inMemory ? new NoTemporaryFolder : nullptr);
        OutputSpool spool;
        const qint64 limit = 8 * 1024;
        spool.setLimit(limit);
        QByteArray all = "Step Temp\n---\nkeywords: ['Step', 'Temp']\ndata:\n";
        for (int i = 0; i < 1400; ++i) all += QString("  - [%1, 1.5]\n").arg(i).toUtf8();
        all += "...\nLoop time\n";
        appendInPieces(spool, all, 333);
        QVERIFY(spool.yamlCut());
        const QString comment = spool.yamlCutComment();
        QCOMPARE(comment,
                 QString("# output cut here: the first %1 lines (%2 bytes) of the output were "
                         "dropped to keep "
                         "the saved output under %3 MiB; the YAML data among them is missing from "
                         "this file\n")
                     .arg(spool.droppedLines())
                     .arg(spool.droppedBytes())
                     .arg(double(limit) / (1 << 20), 0, 'g', 4));
        const QString rest = saved(spool, false).mid(spool.cutNote().size());
        QVERIFY(QString::fromUtf8(all).endsWith(rest));
        const QString yaml = saved(spool, true);
        QCOMPARE(yaml, comment + yamlLinesOf(rest));
        QVERIFY(yaml.endsWith("  - [1399, 1.5]\n...\n"));

        // YAML that starts after the cut is whole: no comment.
        spool.reset();
        QByteArray text;
        for (int i = 0; i < 1000; ++i) text += QString("plain line %1\n").arg(i).toUtf8();
        text += "---\nkeywords: ['Step']\ndata:\n  - [0]\n...\n";
        appendInPieces(spool, text, 500);
        QVERIFY(spool.isCut());
        QVERIFY(!spool.yamlCut());
        QCOMPARE(saved(spool, true), QString("---\nkeywords: ['Step']\ndata:\n  - [0]\n...\n"));
    }

    // A line longer than the cap is cut between characters, never inside one.
    void longLineCutBetweenCharacters_data() { storage_data(); }
    void longLineCutBetweenCharacters()
    {
        QFETCH(bool, inMemory);
        std::unique_ptr<NoTemporaryFolder> noFolder(inMemory ? new NoTemporaryFolder : nullptr);
        OutputSpool spool;
        spool.setLimit(4096);
        QByteArray line = "x";
        while (line.size() < 40000) line += "€😀é";
        const QByteArray all = "first\n" + line + "\nlast\n";
        appendInPieces(spool, all, 777);
        QVERIFY(spool.isCut());
        QCOMPARE(spool.totalLines(), 4);
        const QString log = saved(spool, false);
        const QString rest = log.mid(spool.cutNote().size());
        QVERIFY(!rest.contains(QChar::ReplacementCharacter));
        QVERIFY(all.endsWith(rest.toUtf8()));
        QCOMPARE(spool.droppedBytes(), all.size() - rest.toUtf8().size());
        QVERIFY(rest.endsWith("\nlast\n"));
    }
};

VG_TEST_MAIN_CORE(TestOutputSpool)
#include "tst_outputspool.moc"
