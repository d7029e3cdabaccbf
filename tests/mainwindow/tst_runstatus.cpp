// The status bar during a run, the buffer advice and the input check texts.
#include "mainwindow/inputcheck.h"
#include "mainwindow/runstatus.h"

#include "testsupport.h"

#include <QtTest>

#include <cmath>

// Tests the helpers behind the status bar during a run, the buffer advice and the input check
// dialog. Each _data slot fills a table whose rows QtTest feeds to the slot of the same name
// through QFETCH.
class TestRunStatus : public QObject
{
    Q_OBJECT

private slots:
    // Rows give the CPU use in percent, the thread count and the expected state from 0 to 4. The
    // same use reads differently with more threads: 380 percent on four threads gives the state
    // that 95 gives on one.
    void cpuState_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("state");
        QTest::newRow("95 one thread") << 95 << 1 << 4;
        QTest::newRow("130") << 130 << 1 << 3;
        QTest::newRow("155") << 155 << 1 << 2;
        QTest::newRow("40") << 40 << 1 << 1;
        QTest::newRow("20") << 20 << 1 << 0;
        QTest::newRow("four threads at 380") << 380 << 4 << 4;
        QTest::newRow("four threads at 150") << 150 << 4 << 1;
        QTest::newRow("four threads at 330") << 330 << 4 << 2;
    }

    void cpuState()
    {
        QFETCH(int, use);
        QFETCH(int, threads);
        QFETCH(int, state);
        QCOMPARE(cpuUseState(use, threads), state);
    }

    void statusFigures()
    {
        // The figure is padded to four characters, so 0 and 95 get leading spaces while 1234 fills
        // the field.
        QCOMPARE(cpuUseText(0), QStringLiteral("   0%CPU"));
        QCOMPARE(cpuUseText(95), QStringLiteral("  95%CPU"));
        QCOMPARE(cpuUseText(1234), QStringLiteral("1234%CPU"));
        // Only part of each style sheet is checked: state 3 names gold and state 0 names black.
        QVERIFY(cpuStateStyle(3).contains("gold"));
        QVERIFY(cpuStateStyle(0).contains("black"));

        // Expected progress values lie between 0 and 999 in these rows. A zero pair and a NaN
        // first argument both give 0, and a zero second argument with a positive first gives 999.
        QCOMPARE(runProgress(0, 0), 0);
        QCOMPARE(runProgress(1, 3), 249); // truncated, never rounded up
        QCOMPARE(runProgress(5, 0), 999);
        QCOMPARE(runProgress(qQNaN(), 1), 0);

        // A dry run wins over the other arguments. The thread count appears only with a second
        // argument of 2 and more than one thread; 0 and 6 fall back to the plain text.
        QCOMPARE(runStatusText(true, 2, 4), QStringLiteral("Checking input with a dry run ..."));
        QCOMPARE(runStatusText(false, 0, 4), QStringLiteral("Running VARNOK ..."));
        QCOMPARE(runStatusText(false, 2, 4), QStringLiteral("Running VARNOK with 4 thread(s)..."));
        QCOMPARE(runStatusText(false, 2, 1), QStringLiteral("Running VARNOK ..."));
        QCOMPARE(runStatusText(false, 6, 4), QStringLiteral("Running VARNOK ..."));

        // An empty list yields a placeholder. Otherwise the lines are joined as given after one
        // leading newline, so each entry must carry its own line break.
        QCOMPARE(variablesViewText({}), QStringLiteral("\n  (none)  "));
        QCOMPARE(variablesViewText({"a = 1\n", "b = 2\n"}), QStringLiteral("\na = 1\nb = 2\n"));
    }

    // In every row with advice, updTo is the update interval divided by five: 5 to 1, 10 to 2 and
    // 100 to 20. No advice is expected at 33.3 percent use, or when the interval is already 1.
    void bufferAdvice_data()
    {
        QTest::addColumn<double>("use");
        QTest::addColumn<int>("thermoEvery");
        QTest::addColumn<int>("updfreq");
        QTest::addColumn<bool>("show");
        QTest::addColumn<int>("updTo");
        QTest::addColumn<bool>("thermo");
        QTest::newRow("low use") << 0.333 << 100 << 10 << false << 0 << false;
        QTest::newRow("interval 1") << 0.9 << 100 << 1 << false << 0 << false;
        QTest::newRow("interval 5") << 0.9 << 100 << 5 << true << 1 << true;
        QTest::newRow("interval 10") << 0.5 << 100 << 10 << true << 2 << true;
        QTest::newRow("interval 100") << 0.5 << 100 << 100 << true << 20 << true;
        // Without thermo output (interval 0) only the update interval can be shortened.
        QTest::newRow("no thermo output") << 0.9 << 0 << 10 << true << 2 << false;
        // lround rounds 0.5 away from zero, so thermo 1 at half use gives 5 x 1 = 5 and the thermo
        // advice stays.
        QTest::newRow("thermo 1, half used") << 0.5 << 1 << 10 << true << 2 << true;
        // 5 x round(0.4) is 0: "increasing from 1 to 0" would be no advice.
        QTest::newRow("thermo 1, rounds to 0") << 0.4 << 1 << 10 << true << 2 << false;
    }

    void bufferAdvice()
    {
        QFETCH(double, use);
        QFETCH(int, thermoEvery);
        QFETCH(int, updfreq);
        QFETCH(bool, show);
        QFETCH(int, updTo);
        QFETCH(bool, thermo);
        const BufferAdvice advice = bufferUsageAdvice(use, thermoEvery, updfreq);
        QCOMPARE(advice.show, show);
        // Rows without advice stop here; the remaining fields are checked only when show is true.
        if (!show) return;
        QCOMPARE(advice.updTo, updTo);
        // int() truncates, so 0.9 becomes 90 percent and 0.5 becomes 50.
        QCOMPARE(advice.percent, int(use * 100));
        QCOMPARE(advice.thermoEvery, thermoEvery);
        // For example, an interval of 100 at 0.5 use gives 5 x lround(50) = 250.
        QCOMPARE(advice.thermoTo, 5 * int(std::lround(thermoEvery * use)));
        QCOMPARE(advice.thermo, thermo);
        const QString text = bufferAdviceText(advice);
        // The thermo clause appears in the text exactly when the thermo flag is set, while the
        // update interval clause is always expected.
        QCOMPARE(text.contains("thermo interval"), thermo);
        QVERIFY(text.contains(QString("from %1 to %2").arg(updfreq).arg(updTo)));
    }

    void bufferAdviceTexts()
    {
        // The full HTML is fixed here. With thermo output 0, the second text drops the thermo
        // clause and keeps only the update interval change from 50 to 10.
        QCOMPARE(bufferAdviceText(bufferUsageAdvice(0.5, 100, 10)),
                 QStringLiteral(
                     "<p align=\"justify\">Please consider reducing the amount of output to the "
                     "screen, for example by increasing the thermo interval in the input from 100 "
                     "to 250, or reducing the data update interval in the preferences from 10 to "
                     "2, or something similar.</p>"));
        QCOMPARE(bufferAdviceText(bufferUsageAdvice(0.9, 0, 50)),
                 QStringLiteral(
                     "<p align=\"justify\">Please consider reducing the amount of output to the "
                     "screen, for example by reducing the data update interval in the preferences "
                     "from 50 to 10, or something similar.</p>"));
    }

    // The tick slows down only while nothing comes, and never below the user's rate;
    // the status figures come a few times a second.
    void tickPace()
    {
        TickPacer pacer;
        pacer.restart(10);
        QCOMPARE(pacer.interval(), 10);
        // The first QUIET_TICKS quiet ticks keep the user's rate. After that the interval doubles
        // per quiet tick until it reaches MAX_MS, where it stays.
        for (int i = 0; i < TickPacer::QUIET_TICKS; ++i) QCOMPARE(pacer.next(false), 10);
        QList<int> backoff;
        for (int i = 0; i < 5; ++i) backoff << pacer.next(false);
        QCOMPARE(backoff, (QList<int>{20, 40, 80, TickPacer::MAX_MS, TickPacer::MAX_MS}));
        // One tick with data snaps back to the user's rate and restarts the quiet count, so the
        // next quiet tick is again 10.
        QCOMPARE(pacer.next(true), 10);
        QCOMPARE(pacer.next(false), 10);

        // A user interval above the ceiling stays as it is; 0 counts as 1.
        pacer.restart(500);
        for (int i = 0; i < 20; ++i) QCOMPARE(pacer.next(false), 500);
        pacer.restart(0);
        QCOMPARE(pacer.interval(), 1);

        // A status is due at the first call, and then again only once STATUS_MS has passed since
        // the last due time. After the status shown at STATUS_MS, STATUS_MS + 10 is too early.
        pacer.restart(10);
        QVERIFY(pacer.statusDueAt(0));
        QVERIFY(!pacer.statusDueAt(TickPacer::STATUS_MS - 1));
        QVERIFY(pacer.statusDueAt(TickPacer::STATUS_MS));
        QVERIFY(!pacer.statusDueAt(TickPacer::STATUS_MS + 10));
        pacer.restart(10); // a new run shows its status at once
        QVERIFY(pacer.statusDueAt(TickPacer::STATUS_MS + 20));
    }

    void lintText()
    {
        // Issues 3 and 5 carry a 1 in the second field and count as errors, the other eight as
        // warnings. Each message holds <, > and &, so escaping inside the pre block can be
        // checked.
        QList<LintIssue> issues;
        for (int i = 1; i <= 10; ++i)
            issues.append(LintIssue{i, quint8(i == 3 || i == 5), QStringLiteral("msg <%1> & more").arg(i)});
        const QString text = lintDialogText(issues, true);
        QVERIFY(text.startsWith("<p>The input check found 10 possible problem(s) (2 error(s), 8 warning(s)):</p><pre>"));
        QVERIFY(text.contains("msg &lt;1&gt; &amp; more"));
        QVERIFY(!text.contains("<1>"));
        QVERIFY(text.endsWith("</pre><p>Do you want to run the input anyway?</p>"));
        QVERIFY(!lintDialogText(issues, false).contains("anyway"));
        // firstErrorLine gives the line of the first error. mid(5) keeps issues 6 to 10, all of
        // them warnings, so the result is 0.
        QCOMPARE(firstErrorLine(issues), 3);
        QCOMPARE(firstErrorLine(issues.mid(5)), 0);
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output must be included after
// it for the slots to be registered.
VG_TEST_MAIN_CORE(TestRunStatus)
#include "tst_runstatus.moc"
