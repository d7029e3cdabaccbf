// The data-file readers: format choice, the rules of each reader, bad input.
#include "plotdata/plotfile.h"
#include "plotdata/plotreaders.h"
#include "plotdata/plottablereader.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using Rows = QList<QList<double>>;
// Registers the nested list type with Qt's meta-type system, so that QTest::addColumn<Rows> and
// QFETCH can carry whole expected tables as row data.
Q_DECLARE_METATYPE(Rows)

namespace {
// Turns the column-major table into a list of rows, so expected data can be written row by row.
// For example, columns {1, 4} and {2, 5} give rows {1, 2} and {4, 5}.
Rows rowsOf(const PlotData &d)
{
    Rows rows;
    // The row count comes from the first column alone, and the inner loop reads index r of every
    // column. It therefore relies on all columns having equal length. A table with no columns
    // gives no rows.
    const std::size_t n = d.columns.empty() ? 0 : d.columns.front().size();
    for (std::size_t r = 0; r < n; ++r) {
        QList<double> row;
        for (const auto &c : d.columns)
            row.append(c[r]);
        rows.append(row);
    }
    return rows;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    // An open failure or a short write gives an empty path. Callers pass the result straight on,
    // so a failed write shows up as a failed load rather than as its own error.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return f.fileName();
}

// The text with its "\n" line ends in one style: "LF", "CRLF", "CR" or "mixed" (the
// three in turn, line by line).
QByteArray withLineEnds(const QByteArray &text, const QString &style)
{
    // Only "LF", "CRLF" and "CR" are matched; any other style falls to the mixed cycle of CR, LF,
    // CRLF.
    const QList<QByteArray> ends = style == "LF" ? QList<QByteArray>{"\n"}
        : style == "CRLF"                        ? QList<QByteArray>{"\r\n"}
        : style == "CR"                          ? QList<QByteArray>{"\r"}
                                                 : QList<QByteArray>{"\r", "\n", "\r\n"};
    QByteArray out;
    qsizetype i = 0;
    // i counts only newline characters, so the n-th "\n" becomes ends[n % size]. For example,
    // mixed "a\nb\nc\nd\n" becomes "a\rb\nc\r\nd\r". Every other byte is copied unchanged.
    for (const char c : text) out += c == '\n' ? ends[i++ % ends.size()] : QByteArray(1, c);
    return out;
}
} // namespace

// All test functions share the one temporary folder. For that reason every file written in it gets
// a name unique across rows and functions, for example the "plain-", "bom-" and style prefixes
// used below.
class TstPlotReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Each row names a reader, its input bytes, the expected names and rows, and the expected
    // error. An empty error means the read must succeed and leave the error text untouched. "*"
    // accepts any non-empty message whose wording is not fixed.
    void readers_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("error");
        // The generic names expected whenever the input gives no usable header: column1, column2,
        // and so on, one per field of the first data row.
        const QStringList g2{"column1", "column2"}, g3{"column1", "column2", "column3"};
        // A numeric first line counts as data, not as a header, so the names are generic.
        QTest::newRow("csv numeric first line") << "csv" << QByteArray("1,2,3\n4,5,6\n") << g3 << Rows{{1, 2, 3}, {4, 5, 6}} << "";
        QTest::newRow("csv header with empty name") << "csv" << QByteArray("a,,c\n1,2,3\n") << QStringList{"a", "", "c"} << Rows{{1, 2, 3}} << "";
        // Only "1,2" and "8 , 9" survive. "1,2,3" and "4" have the wrong width, "5," has an empty
        // field, and "\"6\"" is quoted, so all of those are dropped. Spaces around a field are
        // accepted.
        QTest::newRow("csv skips odd lines") << "csv" << QByteArray("x,y\n1,2\n1,2,3\n4\n5,\n\"6\",7\n8 , 9\n")
                                             << QStringList{"x", "y"} << Rows{{1, 2}, {8, 9}} << "";
        // The empty line between the CRLF-ended rows is skipped without breaking the table.
        QTest::newRow("csv windows line ends") << "csv" << QByteArray("x,y\r\n1,2\r\n\r\n3,4\r\n") << QStringList{"x", "y"}
                                               << Rows{{1, 2}, {3, 4}} << "";
        // A header with no data row after it is an error, not an empty table.
        QTest::newRow("csv header only") << "csv" << QByteArray("x,y\n") << QStringList() << Rows() << "no CSV data found";
        // Unlike the YAML keywords below, CSV header fields keep their quote characters.
        QTest::newRow("csv quotes stay") << "csv" << QByteArray("\"x\",y\n1,2\n") << QStringList{"\"x\"", "y"} << Rows{{1, 2}} << "";
        // Of the comment lines before the data, the one just above the first row gives the names,
        // and "# title" is ignored. "# later" in the middle neither renames the columns nor adds a
        // row.
        QTest::newRow("ws comment names") << "ws" << QByteArray("# title\n# TimeStep v_a v_b\n0 1 2\n10 3 4\n# later\n20 5 6\n")
                                          << QStringList{"TimeStep", "v_a", "v_b"} << Rows{{0, 1, 2}, {10, 3, 4}, {20, 5, 6}} << "";
        // The comment line holds two words but the rows hold three fields, so generic names are
        // used instead.
        QTest::newRow("ws word count differs") << "ws" << QByteArray("# Step Temp\n1 2 3\n") << g3 << Rows{{1, 2, 3}} << "";
        // The first row fixes the width at 2. "1 2 # note" has a trailing comment, "3" is too
        // short, "4 5 6" is too wide and "x y" is not numeric, so all four are dropped. A tab
        // separates fields like a space.
        QTest::newRow("ws skips") << "ws" << QByteArray("1 2\n1 2 # note\n3\n4 5 6\nx y\n7\t8\n") << g2
                                  << Rows{{1, 2}, {7, 8}} << "";
        // nan and inf count as numbers in any letter case, and inf may carry a sign. The expected
        // table has two rows, so the line starting with "-nan" is dropped.
        QTest::newRow("ws nan inf") << "ws" << QByteArray("nan -inf\nINF +1e3\n-nan 1\n") << g2
                                    << Rows{{NAN, -INFINITY}, {INFINITY, 1000}} << "";
        // Non-ASCII space characters separate fields, may lead or trail a line, and may follow the
        // comment mark.
        QTest::newRow("ws unicode spaces") << "ws" << QByteArray("#\xc2\xa0" "a b\n1\xc2\xa0" "2\n\xe3\x80\x80" "3 4\xe3\x80\x80\n")
                                           << QStringList{"a", "b"} << Rows{{1, 2}, {3, 4}} << "";
        // A single number with no final line end still makes a one-column, one-row table.
        QTest::newRow("ws one number") << "ws" << QByteArray("42") << QStringList{"column1"} << Rows{{42}} << "";
        QTest::newRow("ws empty") << "ws" << QByteArray() << QStringList() << Rows() << "no whitespace-separated data found";
        QTest::newRow("ws no numbers") << "ws" << QByteArray("# a b\nx\n") << QStringList() << Rows() << "no whitespace-separated data found";
        QTest::newRow("ws old mac ends")
            << "ws" << QByteArray("1 2\r3 4\r") << QStringList{"column1", "column2"}
            << Rows{{1, 2}, {3, 4}} << "";
        // Quotes around keywords are stripped. A trailing comma inside a row list is accepted, and
        // a row with a non-number is dropped. The document markers "---" and "..." and the "data:"
        // line add no rows.
        QTest::newRow("yaml list rows") << "yaml" << QByteArray("---\nkeywords: ['Step', \"Temp\"]\ndata:\n  - [0, 1.5]\n  - [1, 2, ]\n  - [1, x]\n...\n")
                                        << QStringList{"Step", "Temp"} << Rows{{0, 1.5}, {1, 2}} << "";
        // Three keywords over two-field rows do not match, so generic names are used.
        QTest::newRow("yaml keywords count differs") << "yaml" << QByteArray("keywords: [a, b, c]\n- [1, 2]\n") << g2 << Rows{{1, 2}} << "";
        // The first mapping's keys, in their order, give the names. Later rows are matched by key
        // in any order, so "{b: 3, a: 4}" becomes {4, 3}. Rows with a missing key, an extra key or
        // a non-numeric value are dropped.
        QTest::newRow("yaml key-value by key") << "yaml" << QByteArray("- {a: 1, b: 2}\n- {b: 3, a: 4}\n- {a: 5, c: 6}\n- {a: 7}\n- {a: 8, b: x}\n")
                                               << QStringList{"a", "b"} << Rows{{1, 2}, {4, 3}} << "";
        // Keywords fix the column order, and each mapping value is placed by its key.
        QTest::newRow("yaml key-value under keywords") << "yaml" << QByteArray("keywords: [Step, Temp]\n- {Temp: 2, Step: 1}\n")
                                                       << QStringList{"Step", "Temp"} << Rows{{1, 2}} << "";
        // A mapping without a colon is skipped; the names then come from the first valid mapping.
        QTest::newRow("yaml bad key-value row") << "yaml" << QByteArray("- {a 1}\n- {a: 1}\n") << QStringList{"a"} << Rows{{1}} << "";
        QTest::newRow("yaml nothing") << "yaml" << QByteArray("---\nkeywords: [a]\n...\n") << QStringList() << Rows() << "no YAML data found";
        // The first row fixes the width at 2, so "[3]" and the bare 7 are dropped. The expected
        // {0, 0} shows that, in JSON, a row of the right width with a string and a boolean reads
        // as zeros rather than being dropped.
        QTest::newRow("json rows") << "json" << QByteArray("[[1, 2], [3], [4, 5], 7, [\"s\", true]]") << g2
                                   << Rows{{1, 2}, {4, 5}, {0, 0}} << "";
        // Object members become columns in sorted key order, not in their order in the text.
        QTest::newRow("json columns sorted") << "json" << QByteArray("{\"b\": [1], \"a\": [2]}") << QStringList{"a", "b"}
                                             << Rows{{2, 1}} << "";
        QTest::newRow("json empty array") << "json" << QByteArray("[]") << QStringList() << Rows() << "unsupported JSON array shape";
        QTest::newRow("json scalar rows") << "json" << QByteArray("[1, 2]") << QStringList() << Rows() << "unsupported JSON array shape";
        // An empty first row gives this error even though a later row holds a value.
        QTest::newRow("json empty row") << "json" << QByteArray("[[], [1]]") << QStringList() << Rows() << "no JSON rows found";
        QTest::newRow("json empty object") << "json" << QByteArray("{}") << QStringList() << Rows() << "no JSON data found";
        QTest::newRow("json empty columns") << "json" << QByteArray("{\"a\": []}") << QStringList() << Rows() << "no JSON data found";
        QTest::newRow("json member not array") << "json" << QByteArray("{\"a\": [1], \"b\": 2}") << QStringList() << Rows()
                                               << "JSON object values must be arrays";
        QTest::newRow("json unequal") << "json" << QByteArray("{\"a\": [1], \"b\": [2, 3]}") << QStringList() << Rows()
                                      << "JSON columns have unequal length";
        // A top-level scalar and a truncated document both fail in the JSON parser itself, so only
        // a non-empty message is required.
        QTest::newRow("json scalar") << "json" << QByteArray("3") << QStringList() << Rows() << "*";
        QTest::newRow("json broken") << "json" << QByteArray("[[1,") << QStringList() << Rows() << "*";
    }
    // Text readers get the bytes decoded as UTF-8, while the JSON reader gets the raw bytes. The
    // error text starts as "untouched" so the test can tell whether a successful read wrote to it.
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QFETCH(Rows, rows);
        QFETCH(QString, error);
        QString why = "untouched";
        const QString s = QString::fromUtf8(text);
        const PlotData d = reader == "csv"  ? parsePlotCsv(s, &why)
                           : reader == "ws" ? parsePlotWhitespace(s, &why)
                           : reader == "yaml" ? parsePlotYaml(s, &why)
                                              : parsePlotJson(text, &why);
        // On success the reader must not write an error at all. On failure both names and columns
        // must be empty, so no half-read table leaks out.
        if (error.isEmpty()) {
            QCOMPARE(why, QString("untouched"));
        } else {
            QVERIFY(d.names.isEmpty() && d.columns.empty());
            if (error == "*") QVERIFY(!why.isEmpty() && why != "untouched");
            else QCOMPARE(why, error);
            return;
        }
        QCOMPARE(d.names, names);
        const Rows got = rowsOf(d);
        QCOMPARE(got.size(), rows.size());
        // Cells are compared one by one, because NaN never equals itself and a whole-list compare
        // would fail on the nan row. The message names the row and column of a mismatch.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const double a = got[r][c], b = rows[r][c];
                QVERIFY2(a == b || (std::isnan(a) && std::isnan(b)), qPrintable(QString("row %1 col %2").arg(r).arg(c)));
            }
        // a null error pointer is allowed
        if (reader == "ws") QCOMPARE(parsePlotWhitespace(s, nullptr).names, names);
    }

    // Fields are numbers exactly when QString::toDouble accepts them.
    void numbersAsQString()
    {
        const char *fields[] = {"1", "+1", "-1", "1e5", "1E+05", "1e", "e5", ".5", "5.", "+.5", "-.5e-3", "inf", "INF",
                                "+inf", "-Inf", "infinity", "nan", "NaN", "-nan", "+nan", "nan(1)", "0x10", "1e999",
                                "-1e999", "1e-400", "1e-310", "2e-324", "1,000", "1_0", ".", "+", "-", "1.2.3",
                                "00012", "1e+", "--1", "+-1", "1d5", "-0", "12345678901234567890123"};
        for (const char *f : fields) {
            bool ok = false;
            const double expected = QString::fromLatin1(f).toDouble(&ok);
            double v = 0.0;
            // The field is passed as a begin and end pointer pair over its bytes.
            const bool parsed = plotparse::parseNumber(f, f + qstrlen(f), v);
            QVERIFY2(parsed == ok, f);
            if (ok) QVERIFY2(v == expected || (std::isnan(v) && std::isnan(expected)), f);
            // The sign bit is checked apart from the value, because -0 == 0 compares equal and a
            // lost sign on "-0" would otherwise pass.
            if (ok) QVERIFY2(std::signbit(v) == std::signbit(expected), f);
        }
        // the byte-wise white-space table agrees with QChar::isSpace
        for (char32_t u = 0x80; u < 0x10000; ++u) {
            // Surrogate code units are not characters on their own, so there is nothing to encode
            // for them.
            if (u >= 0xD800 && u < 0xE000) continue;
            const QByteArray b = QString(QChar(char16_t(u))).toUtf8();
            // spaceLength gives the byte length of a space character at the start of the range, or
            // 0 if there is none. Only zero versus non-zero is compared here.
            QCOMPARE(plotparse::spaceLength(b.constData(), b.constData() + b.size()) != 0, QChar(char16_t(u)).isSpace());
        }
    }

    // The file name's suffix, in any case, or else the content, decides the reader. The keywords
    // line is found after a blank line and indentation, a leading "- {" marks YAML, and JSON is
    // found past leading white space.
    void formatChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("suffix in any case") << "data.CSV" << QByteArray("a,b\n1,2\n") << QStringList{"a", "b"};
        QTest::newRow("keywords line") << "data.txt" << QByteArray("\n  keywords: ['a']\n- [1]\n") << QStringList{"a"};
        QTest::newRow("key-value line") << "data" << QByteArray("- {x: 1}\n") << QStringList{"x"};
        QTest::newRow("json by content") << "data" << QByteArray(" \n\t{\"q\": [1]}") << QStringList{"q"};
        QTest::newRow("whitespace by content") << "data.out" << QByteArray("1 2\n") << QStringList{"column1", "column2"};
        QTest::newRow("yml") << "d.yml" << QByteArray("keywords: [u]\n- [1]\n") << QStringList{"u"};
        QTest::newRow("json suffix") << "d.json" << QByteArray("[[1, 2]]") << QStringList{"column1", "column2"};
    }
    // Loads through the file path, so both the format choice and the reader run. An error passed
    // in empty must stay empty on success.
    void formatChoice()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        const QString path = writeFile(dir, name, text);
        QString error;
        QCOMPARE(loadPlotData(path, &error).names, names);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // What is not a regular file is refused before it is opened; limits stop the
    // read early with a message.
    void refusals()
    {
        // The same error text is reused. Each refusal overwrites it, and each check looks for its
        // own message.
        QString error;
        QVERIFY(loadPlotData(dir.filePath("missing.dat"), &error).columns.empty());
        QCOMPARE(error, "cannot open file: " + dir.filePath("missing.dat"));
        QVERIFY(loadPlotData(dir.path(), &error).columns.empty());
        QVERIFY(error.contains("a folder"));
        const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
        // mkfifo returns 0 on success. Opening this FIFO for reading with no writer would block,
        // so returning at all shows the type check runs before any open.
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(loadPlotData(dir.filePath("fifo"), &error).columns.empty()); // never blocks
        QVERIFY(error.contains("a FIFO"));

        QByteArray bytes;
        const QString small = writeFile(dir, "small.dat", QByteArray("1 2\n").repeated(100));
        // The limits are a byte limit and a line-length limit. 399 bytes is one short of the file
        // size, so the read fails and leaves the output empty.
        QVERIFY(!readPlotFile(small, &bytes, &error, {399, 64}));
        QVERIFY(error.contains("larger than"));
        QVERIFY(bytes.isEmpty());
        // A 400-byte limit fits exactly, and 3 bytes fits the longest line, so the line end is not
        // counted.
        QVERIFY(readPlotFile(small, &bytes, &error, {400, 3}));
        QCOMPARE(bytes.size(), 400);
        QVERIFY(!readPlotFile(small, &bytes, &error, {400, 2}));
        QVERIFY(error.contains("a line is longer than"));
        // a text that starts like JSON may be one long line
        const QString json = writeFile(dir, "one.txt", "[[" + QByteArray("1,").repeated(50) + "1]]");
        // The text is 105 bytes on one line, well over the 10-byte line limit, yet it is accepted
        // because it starts like JSON.
        QVERIFY(readPlotFile(json, &bytes, &error, {1000, 10}));
    }

    // A file that reports a size above the limit is refused before a byte is read
    // (the process's read count barely moves), whatever its content.
    void sizeRefusedBeforeReading()
    {
        // A file of 8 bytes of CSV is grown to 8 MiB by resize, which reports the large size
        // without writing the data.
        const QString path = dir.filePath("big.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("a,b\n1,2\n") == 8);
            QVERIFY(f.resize(qint64(8) << 20)); // sparse: nothing written to disk
        }
        // On Linux, rchar in /proc/self/io counts all bytes this process has read. It returns -1
        // when that file or line is missing, and the check below then fails.
        const auto bytesRead = [] {
            QFile io("/proc/self/io");
            if (!io.open(QIODevice::ReadOnly)) return qint64(-1);
            for (const QByteArray &line : io.readAll().split('\n'))
                if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
            return qint64(-1);
        };
        const qint64 before = bytesRead();
        QVERIFY(before >= 0);
        QByteArray bytes;
        QString error;
        // The 1 MiB limit is below the 8 MiB reported size. A read count rise under 64 KiB, which
        // also covers small reads such as /proc/self/io itself, shows the refusal came from the
        // size alone.
        QVERIFY(!readPlotFile(path, &bytes, &error, {qint64(1) << 20, 64}));
        QCOMPARE(error, "file is larger than 1 MiB: " + path);
        QVERIFY2(bytesRead() - before < (qint64(64) << 10), qPrintable(QString::number(bytesRead() - before)));
    }

    // One leading UTF-8 byte-order mark never belongs to the first line, whichever reader
    // or sniffing reads it: the table equals the one without the mark.
    void byteOrderMark_data()
    {
        // The rows cover CSV with and without a header, whitespace data, YAML by suffix and by
        // content, and JSON by content. Both the readers and the content sniffing must skip the
        // mark.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("csv header") << "t.csv" << QByteArray("x,y\n1,2\n") << QStringList{"x", "y"};
        QTest::newRow("csv numeric first row") << "t.csv" << QByteArray("1,2\n3,4\n") << QStringList{"column1", "column2"};
        QTest::newRow("whitespace names") << "t.dat" << QByteArray("# Step Temp\n1 2\n") << QStringList{"Step", "Temp"};
        QTest::newRow("whitespace first row") << "t.dat" << QByteArray("1 2\n3 4\n") << QStringList{"column1", "column2"};
        QTest::newRow("yaml in txt") << "t.txt" << QByteArray("keywords: [a, b]\ndata:\n  - [1, 2]\n") << QStringList{"a", "b"};
        QTest::newRow("yaml key-value in txt") << "t.txt" << QByteArray("- {a: 1, b: 2}\n") << QStringList{"a", "b"};
        QTest::newRow("yaml suffix") << "t.yaml" << QByteArray("keywords: [a]\n- [1]\n") << QStringList{"a"};
        QTest::newRow("json by content") << "t.out" << QByteArray("{\"q\": [1, 2]}") << QStringList{"q"};
    }
    // The same bytes are written with and without a leading mark, under distinct names. The marked
    // load must succeed and give the same names and rows as the plain one.
    void byteOrderMark()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QString plainError, markError;
        const PlotData plain = loadPlotData(writeFile(dir, "plain-" + name, text), &plainError);
        const PlotData marked = loadPlotData(writeFile(dir, "bom-" + name, "\xEF\xBB\xBF" + text), &markError);
        QVERIFY2(markError.isEmpty(), qPrintable(markError));
        QCOMPARE(marked.names, names);
        QCOMPARE(marked.names, plain.names);
        QCOMPARE(rowsOf(marked), rowsOf(plain));
    }

    // Tables wider than maxPlotColumns are refused with a message that says so, and a
    // wide first row over many short lines reserves no more than the bytes can fill.
    void wideTables_data()
    {
        // Each row gives the field separator and the text placed before and after a row's fields,
        // so one builder can write all three formats.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("csv") << "csv" << QByteArray(",") << QByteArray() << QByteArray();
        QTest::newRow("whitespace") << "ws" << QByteArray(" ") << QByteArray() << QByteArray();
        QTest::newRow("yaml") << "yaml" << QByteArray(", ") << QByteArray("- [") << QByteArray("]");
    }
    void wideTables()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, separator);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // Builds one row of width fields holding the digits 0 to 9 in turn. For example, width 3
        // gives "0,1,2\n" for CSV and "- [0, 1, 2]\n" for YAML.
        const auto row = [&](int width) {
            QByteArray line = before;
            for (int i = 0; i < width; ++i)
                line += (i ? separator : QByteArray()) + QByteArray::number(i % 10);
            return line + after + "\n";
        };
        // The byte-based reader entry points are used directly, with no file involved.
        const auto read = [&](const QByteArray &text, QString *error) {
            return reader == "csv" ? parsePlotCsvBytes(text, error)
                   : reader == "ws" ? parsePlotWhitespaceBytes(text, error)
                                    : parsePlotYamlBytes(text, error);
        };
        QString error;
        // Exactly maxPlotColumns fields is still accepted, as two rows of that width.
        PlotData d = read(row(maxPlotColumns) + row(maxPlotColumns), &error);
        QCOMPARE(d.columns.size(), std::size_t(maxPlotColumns));
        QCOMPARE(d.columns.front().size(), std::size_t(2));
        // One field more in the first row refuses the whole table, even though the next row is
        // only 3 wide.
        d = read(row(maxPlotColumns + 1) + row(3), &error);
        QVERIFY(d.columns.empty());
        QCOMPARE(error, tooWideText());

        // 1,000 columns over 1,000,000 empty lines: a row per line would be 8 GB.
        const QByteArray wide = row(1000) + QByteArray(1000000, '\n');
        d = read(wide, &error);
        QCOMPARE(d.columns.size(), std::size_t(1000));
        // Sums the reserved bytes over all columns. The bound of four times the text size plus 8
        // bytes per column is about 4 MB here, far below the 8 GB that a row per line would take.
        std::size_t reserved = 0;
        for (const auto &c : d.columns)
            reserved += c.capacity() * sizeof(double);
        QVERIFY2(reserved <= 4 * std::size_t(wide.size()) + 8 * 1000, qPrintable(QString::number(reserved)));
    }

    // "\n", "\r\n" and a lone "\r" each end a line, in every reader, read whole or line
    // by line; a table too wide is refused naming the file.
    void lineEnds_data()
    {
        // Five files in four line-end styles give 20 rows. The whitespace file also holds a blank
        // line and has no final line end, and the JSON file spreads its arrays over several lines.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("style");
        const QList<QPair<QString, QByteArray>> files = {
            {"t.csv", "t,v\n1,10\n2,20\n3,30\n4,40\n5,50\n6,60\n"},
            {"t.dat", "# t v\n1 10\n2 20\n3 30\n\n4 40\n5 50\n6 60"},
            {"t.yaml",
             "keywords: [t, v]\ndata:\n  - [1, 10]\n  - [2, 20]\n  - [3, 30]\n  - [4, 40]\n  - [5, "
             "50]\n"
             "  - [6, 60]\n...\n"},
            {"kv.txt",
             "- {t: 1, v: 10}\n- {t: 2, v: 20}\n- {t: 3, v: 30}\n- {t: 4, v: 40}\n- {t: 5, v: 50}\n"
             "- {t: 6, v: 60}\n"},
            {"t.json", "{\n\"t\": [1, 2, 3,\n4, 5, 6],\n\"v\": [10, 20, 30,\n40, 50, 60]\n}\n"},
        };
        // Each row name joins the file name and style, so failures show which pair broke.
        for (const auto &[name, text] : files)
            for (const char *style : {"LF", "CRLF", "CR", "mixed"})
                QTest::newRow(qPrintable(name + " " + style))
                    << name << withLineEnds(text, style) << QString(style);
    }
    // The same bytes are read from the file and, through decodePlotData, from memory with the
    // path. Both must give the same six rows and the names t and v.
    void lineEnds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, style);
        const Rows expected = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}};
        const QString path = writeFile(dir, style + "-" + name, text);
        QString error;
        const PlotData streamed = loadPlotData(path, &error);
        QCOMPARE(error, QString());
        QCOMPARE(rowsOf(streamed), expected);
        QCOMPARE(streamed.names, QStringList({"t", "v"}));
        const PlotData whole = decodePlotData(path, text, &error);
        QCOMPARE(error, QString());
        QCOMPARE(rowsOf(whole), expected);
        QCOMPARE(whole.names, streamed.names);

        // Too wide: the first row, then one row to keep.
        const int wide = maxPlotColumns + 1;
        QByteArray row;
        // Each field gets a separator in front, and mid(1) then drops the first one, so the row
        // has maxPlotColumns + 1 fields.
        for (int i = 0; i < wide; ++i)
            row += (name.endsWith(".dat") ? " " : ",") + QByteArray::number(i % 10);
        row = row.mid(1);
        // For kv.txt, replace turns "0,1,2" into "0: 1, x1: 1, x2", and the closing ": 1}"
        // completes "- {0: 1, x1: 1, x2: 1}". So the mapping has one key per field. The CSV and
        // whitespace tables add a second row of "1" and "2".
        QByteArray table = name.endsWith(".yaml") ? "- [" + row + "]\n- [1, 2]\n"
            : name.endsWith(".json")              ? "[[" + row + "],\n[1, 2]]\n"
            : name.endsWith(".txt")               ? "- {" + row.replace(",", ": 1, x") + ": 1}\n"
                                    : row + "\n1" + (name.endsWith(".dat") ? " " : ",") + "2\n";
        table = withLineEnds(table, style);
        const QString widePath = writeFile(dir, style + "-wide-" + name, table);
        QVERIFY(loadPlotData(widePath, &error).columns.empty());
        // The expected text spells out 5000, so it matches only while maxPlotColumns is 5000.
        QCOMPARE(error, "the table has more than 5000 columns, more than can be read: " + widePath);
        // Cleared, so the second check shows that decodePlotData writes its own message.
        error.clear();
        QVERIFY(decodePlotData(widePath, table, &error).columns.empty());
        QCOMPARE(error, "the table has more than 5000 columns, more than can be read: " + widePath);
    }

    // Files read line by line give the tables of the same bytes read whole, for files
    // of several read chunks whose rows change length (so that the room reserved from
    // the first rows runs out) and whose lines cross the chunks' edges.
    void streamedEqualsWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("head");
        // The CSV head starts with a byte-order mark, so the mark is also checked over a long
        // streamed file.
        QTest::newRow("csv") << "s.csv" << QByteArray(",") << QByteArray() << QByteArray() << QByteArray("\xEF\xBB\xBFt,a,b\n");
        QTest::newRow("whitespace") << "s.dat" << QByteArray(" ") << QByteArray() << QByteArray() << QByteArray("# t a b\n");
        QTest::newRow("yaml by content") << "s.txt" << QByteArray(", ") << QByteArray("  - [") << QByteArray("]")
                                         << QByteArray("keywords: [t, a, b]\ndata:\n");
    }
    void streamedEqualsWhole()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, separator);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, head);
        QByteArray text = head;
        // Adds rows until the text reaches 3 MiB. Rows written while it is under 1 MiB carry long
        // fractions; later ones carry short integers, so room reserved from early rows runs out.
        for (int r = 0; text.size() < (3 << 20); ++r) {
            // long rows first, then short ones; now and then a line no reader keeps
            const bool early = text.size() < (1 << 20);
            text += before + QByteArray::number(r) + separator
                + QByteArray::number(early ? r * 1.000123456789 : r % 7) + separator
                + QByteArray::number(early ? -r * 3.25e-7 : 1) + after
                + (r % 89 == 0  ? "\r"
                       : r % 97 ? "\n"
                                : "\r\n");
            // Every 1013th row is followed by a blank line, a comment line and a line holding only
            // a non-ASCII space.
            if (r % 1013 == 0) text += "\n# note\n\xc2\xa0\n";
        }
        const QString path = writeFile(dir, name, text);
        QString streamedError, wholeError;
        const PlotData streamed = loadPlotData(path, &streamedError);
        const PlotData whole = decodePlotData(path, text, &wholeError);
        QCOMPARE(streamedError, wholeError);
        // Requiring over 40,000 rows keeps the equality below from passing on two empty tables.
        QVERIFY(rowsOf(whole).size() > 40000);
        QCOMPARE(streamed.names, whole.names);
        // Columns are compared as whole vectors of doubles, with exact equality.
        QVERIFY(streamed.columns == whole.columns);
    }

    // Columns are sized from lines spread through the whole text, not from its first
    // rows: whatever the shape of the rows, a table of a few MB grows in at most two
    // steps (each step copies every column), ends with little spare room, and is read
    // the same line by line and whole.
    void regrowth_data()
    {
        // Each row sets how many long and short rows there are and which come first, the leading
        // zeros on long fields, and the most capacity changes allowed.
        QTest::addColumn<int>("longRows");
        QTest::addColumn<int>("shortRows");
        QTest::addColumn<bool>("longFirst");
        QTest::addColumn<int>("zeros"); // leading zeros of each long field
        QTest::addColumn<int>("maxSteps");
        QTest::newRow("long first rows, then short") << 2000 << 400000 << true << 0 << 1;
        QTest::newRow("short rows, then long") << 60000 << 200000 << false << 0 << 2;
        QTest::newRow("uniform") << 0 << 300000 << true << 0 << 1;
        QTest::newRow("a few rows") << 3 << 2 << true << 0 << 1;
        QTest::newRow("one huge row over short ones") << 1 << 200000 << true << 200000 << 1;
    }
    void regrowth()
    {
        QFETCH(int, longRows);
        QFETCH(int, shortRows);
        QFETCH(bool, longFirst);
        QFETCH(int, zeros);
        QFETCH(int, maxSteps);
        const int width = 4;
        std::vector<std::vector<double>> expected(width);
        QByteArray text = "a,b,c,d\n";
        const auto add = [&](int r, bool isLong) {
            for (int c = 0; c < width; ++c) {
                // A long field has 13 fixed decimals, plus any leading zeros; for r = 2, c = 1 it
                // reads "1.2469135780246". A short field is (r + c) % 100, which gives "3" for the
                // same cell.
                const QByteArray field = isLong
                    ? QByteArray(zeros, '0') + QByteArray::number(r * 0.1234567890123 + c, 'f', 13)
                    : QByteArray::number((r + c) % 100);
                text += (c ? "," : "") + field;
                expected[std::size_t(c)].push_back(field.toDouble());
            }
            text += '\n';
        };
        int r = 0;
        // When longFirst, part 0 holds the long rows, otherwise the short ones. r keeps counting
        // across both parts.
        for (int part = 0; part < 2; ++part)
            for (int i = 0, n = (part == 0) == longFirst ? longRows : shortRows; i < n; ++i)
                add(r++, (part == 0) == longFirst);

        // The reader's growth, step by step.
        plotparse::RowRoom room(text.size(), plotparse::estimateLines(text));
        PlotData grown;
        // columns.front() is read before the first append, so the four generic names are set
        // first.
        grown.setColumnNames(genericColumnNames(width));
        int steps = 0;
        std::vector<double> row;
        bool header = true;
        plotparse::forEachLine(text, [&](QByteArrayView line) {
            // Every line's size, including the header and blank lines that are skipped, is passed
            // on, so the count of bytes consumed follows the text.
            room.advance(line.size());
            if (header || line.isEmpty()) {
                header = false;
                return;
            }
            row.clear();
            for (const QByteArray &f : line.toByteArray().split(',')) row.push_back(f.toDouble());
            // A step is counted whenever beforeAppend changes the first column's capacity.
            const std::size_t before = grown.columns.front().capacity();
            room.beforeAppend(grown);
            if (grown.columns.front().capacity() != before) ++steps;
            grown.appendRow(row);
        });
        const std::size_t rows = expected.front().size();
        QVERIFY2(steps <= maxSteps, qPrintable(QString::number(steps)));
        // Spare room is bounded by a sixteenth plus 128. For example, 2,000 long and 400,000 short
        // rows give 402,000 rows, which allows up to 427,253.
        QVERIFY2(grown.columns.front().capacity() <= rows + rows / 16 + 128,
                 qPrintable(QString::number(grown.columns.front().capacity())));

        const QString path = writeFile(
            dir,
            QStringLiteral("regrowth-%1-%2-%3.csv").arg(longRows).arg(shortRows).arg(longFirst),
            text);
        QString error;
        const PlotData streamed = loadPlotData(path, &error);
        QCOMPARE(error, QString());
        QVERIFY(streamed.columns == expected);
        const PlotData whole = decodePlotData(path, text, &error);
        QCOMPARE(error, QString());
        QVERIFY(whole.columns == expected);
        // Both the file load and the in-memory load must give exactly the expected columns, within
        // a looser bound of an eighth plus 64 spare.
        for (const PlotData *d : {&streamed, &whole})
            for (const auto &c : d->columns) QVERIFY(c.capacity() <= rows + rows / 8 + 64);
    }

    // A 100 MiB line (a sparse file: nothing is written to disk) is refused after
    // reading little more than the line limit.
    void hugeLine()
    {
        // The 100 MiB file is made by resize after five bytes, so it holds no line end at all and
        // forms one 100 MiB line.
        const QString path = dir.filePath("huge.dat");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("1 2 3") == 5);
            QVERIFY(f.resize(qint64(100) << 20));
        }
        QString error;
        QVERIFY(loadPlotData(path, &error).columns.empty());
        // No limits are passed to loadPlotData, and the message names 64 MiB as its line limit.
        QVERIFY2(error.contains("a line is longer than 64 MiB"), qPrintable(error));
    }

    // Binary junk and rows of varying width give an error or a consistent table.
    void binary()
    {
        // A fixed 4096-byte pattern of varied bytes, followed by lines of two and then three
        // numbers.
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919) % 256));
        // Each suffix sends the same bytes to a different reader.
        for (const char *name : {"junk.csv", "junk.yaml", "junk.json", "junk.dat"}) {
            QString error;
            const PlotData d = loadPlotData(writeFile(dir, name, junk + "\n1 2\n3 4 5\n"), &error);
            // Whatever is read, there is one name per column, every column has the same length,
            // and an empty table always comes with an error message.
            QCOMPARE(d.names.size(), qsizetype(d.columns.size()));
            for (const auto &c : d.columns)
                QCOMPARE(c.size(), d.columns.front().size());
            QVERIFY(!d.columns.empty() || !error.isEmpty());
        }
    }
};

VG_TEST_MAIN_CORE(TstPlotReaders)
#include "tst_plotreaders.moc"
