// The rows a reader of the engine's kept thermo rows missed, named from its readings.
#include "engine/thermogaps.h"

#include "testsupport.h"

#include <QtTest>

namespace {

// Readings separated by "|", rows by blanks: "number@step", "?" for a row the engine
// numbers not, and a reading that starts with "!" says that rows were lost before it.
QList<ThermoRows> readings(const QString &script)
{
    QList<ThermoRows> all;
    for (QString reading : script.split('|')) {
        ThermoRows fresh;
        fresh.lost = reading.startsWith('!');
        if (fresh.lost) reading.remove(0, 1);
        for (const QString &item : reading.split(' ', Qt::SkipEmptyParts)) {
            ThermoRow row;
            const QString number = item.section('@', 0, 0);
            row.number = number == "?" ? -1 : number.toLongLong();
            row.step = item.section('@', 1, 1).toLongLong();
            fresh.rows << row;
        }
        all << fresh;
    }
    return all;
}

} // namespace

class TestThermoGaps : public QObject
{
    Q_OBJECT

private slots:
    void gapsOverReadings_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("every");
        QTest::addColumn<QStringList>("gaps");
        QTest::newRow("no gap") << "1@0 2@10|3@20 4@30|" << qint64(10) << QStringList();
        QTest::newRow("one gap") << "1@0 2@10|!6@50 7@60" << qint64(10)
                                 << QStringList{"from step 20 to step 40 (3 rows)"};
        QTest::newRow("one row") << "1@0|!3@20" << qint64(10) << QStringList{"at step 10 (1 row)"};
        QTest::newRow("two gaps") << "1@0 2@10|!6@50|!9@80 10@90" << qint64(10)
                                  << QStringList{"from step 20 to step 40 (3 rows)",
                                                 "from step 60 to step 70 (2 rows)"};
        QTest::newRow("gap at the start") << "!3618@3617 3619@3618|3620@3619" << qint64(1)
                                          << QStringList{"before step 3617 (3617 rows)"};
        QTest::newRow("last row of a run off the interval")
            << "1@0|!5@1000" << qint64(300) << QStringList{"from step 300 to step 900 (3 rows)"};
        // Runs from 0 to 100 and from 100 to 200: the second repeats the step the first
        // ended with, so more rows than the interval's steps went.
        QTest::newRow("count only: a new run in the gap")
            << "1@0|!17@150" << qint64(10) << QStringList{"between step 0 and step 150 (15 rows)"};
        QTest::newRow("count only: interval unknown")
            << "1@0|!5@40" << qint64(0) << QStringList{"between step 0 and step 40 (3 rows)"};
        QTest::newRow("count only: steps went back")
            << "1@500|!4@0" << qint64(10) << QStringList{"between step 500 and step 0 (2 rows)"};
        // An engine that numbers no rows: its word alone says that rows are missing.
        QTest::newRow("no numbers")
            << "?@0|!?@50|?@60" << qint64(10) << QStringList{"between step 0 and step 50"};
        QTest::newRow("no numbers, at the start")
            << "!?@50" << qint64(10) << QStringList{"before step 50"};
        // The numbers tell: nothing missing whatever the word, and missing without it.
        QTest::newRow("numbers win over the word")
            << "1@0|!2@10|4@30" << qint64(10) << QStringList{"at step 20 (1 row)"};
    }

    void gapsOverReadings()
    {
        QFETCH(QString, script);
        QFETCH(qint64, every);
        QFETCH(QStringList, gaps);
        // As the main window takes them: each reading after the last row taken.
        std::optional<ThermoRowPlace> taken;
        QStringList named;
        for (const ThermoRows &fresh : readings(script)) {
            if (const std::optional<ThermoGap> gap = thermoGapBefore(taken, fresh, every))
                named << thermoGapText(*gap);
            if (!fresh.rows.isEmpty())
                taken = ThermoRowPlace{fresh.rows.last().number, fresh.rows.last().step};
        }
        QCOMPARE(named, gaps);
    }

    void noteKeepsItsStart()
    {
        ThermoGap gap;
        gap.count = 421;
        gap.stepsKnown = true;
        gap.firstStep = 25680;
        gap.lastStep = 26100;
        QCOMPARE(missedRowsNote(gap),
                 QString("the charts miss thermo rows from step 25680 to step 26100 (421 rows): "
                         "VARNOK printed them faster than they could be taken"));
    }
};

VG_TEST_MAIN_CORE(TestThermoGaps)
#include "tst_thermogaps.moc"
