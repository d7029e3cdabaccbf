// Silencing of standard output around engine commands, and collection of toolkit
// messages.
#include "../engine/fdutil.h"
#include "core/outputsilencer.h"
#include "testsupport.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// One message as the outer handler received it.
struct Seen {
    QtMsgType type;
    QString text;
};
// A file-level list because a QtMessageHandler is a plain function pointer and cannot capture test
// state; each test clears it first.
QList<Seen> seenByOuter;

// Installed as the handler in place before any silencer, so the tests can see which messages get
// past the silencers.
void outerHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    seenByOuter.append({type, text});
}

} // namespace

class TestOutputSilencer : public QObject
{
    Q_OBJECT
private slots:
    void nestedBrackets()
    {
        // Identities of what the descriptor refers to are compared, since redirection keeps
        // STDOUT_FILENO the same number while changing its target.
        const auto original = fdIdentity(STDOUT_FILENO);
        const auto null = pathIdentity("/dev/null");
        QVERIFY(original != null);

        silenceStdout();
        QVERIFY(isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), null);
        // A second request nests: the first restore below only lowers the count, and output stays
        // on the null device until the second restore.
        silenceStdout();
        // Written while silenced, so it goes to the null device.
        std::printf("discarded\n");
        restoreStdout();
        QVERIFY(isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), null);
        restoreStdout();
        QVERIFY(!isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);

        // An unmatched restore with nothing silenced changes nothing.
        restoreStdout();
        QVERIFY(!isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        // ... and the counter did not go negative: one request silences again.
        silenceStdout();
        QCOMPARE(fdIdentity(STDOUT_FILENO), null);
        restoreStdout();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void unmatchedRestoreUndoesSilence()
    {
        // The capture releases a silence once before it redirects.
        const auto original = fdIdentity(STDOUT_FILENO);
        silenceStdout();
        silenceStdout();
        restoreStdout();
        // Two silences and one restore leave one silence standing; only the second restore brings
        // back the original output.
        QVERIFY(isStdoutSilenced());
        restoreStdout();
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void ignoredWhileCaptureActive()
    {
        const auto original = fdIdentity(STDOUT_FILENO);
        // While a capture is reported active, silence requests are neither counted nor redirect
        // anything.
        notifyCaptureState(true);
        silenceStdout();
        QVERIFY(!isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        notifyCaptureState(false);
        restoreStdout(); // finds nothing counted and nothing silenced
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
        silenceStdout(); // the ignored request left no count behind
        restoreStdout();
        QVERIFY(!isStdoutSilenced());
        QCOMPARE(fdIdentity(STDOUT_FILENO), original);
    }

    void collectsMessages()
    {
        seenByOuter.clear();
        // qInstallMessageHandler returns the previous handler, kept so it can be put back at the
        // end.
        const QtMessageHandler before = qInstallMessageHandler(outerHandler);
        {
            QtMessageSilencer silencer;
            qDebug("first %d", 1);
            qWarning("second");
            qInfo("third");
            // Critical messages are not collected: "bad" goes on to the outer handler, which is
            // why seenByOuter holds it first.
            qCritical("bad");
            // Collected text is the messages joined by line feeds, with qDebug's format arguments
            // already filled in; "bad" is absent.
            QCOMPARE(silencer.messages(), QString("first 1\nsecond\nthird"));
        }
        qWarning("after");
        // Only the critical message and the one logged after the silencer ended reached the outer
        // handler.
        QCOMPARE(seenByOuter.size(), 2);
        QCOMPARE(seenByOuter[0].type, QtCriticalMsg);
        QCOMPARE(seenByOuter[0].text, QString("bad"));
        QCOMPARE(seenByOuter[1].text, QString("after"));
        qInstallMessageHandler(before);
    }

    void nestedSilencers()
    {
        seenByOuter.clear();
        const QtMessageHandler before = qInstallMessageHandler(outerHandler);
        {
            QtMessageSilencer outer;
            qWarning("to outer");
            {
                QtMessageSilencer inner;
                // While inner exists, messages go to it alone; outer gets nothing from this block.
                qWarning("to inner");
                qCritical("critical inside");
                QCOMPARE(inner.messages(), QString("to inner"));
            }
            // Once inner is destroyed, collection returns to outer.
            qWarning("outer again");
            QCOMPARE(outer.messages(), QString("to outer\nouter again"));
            // A silencer made and destroyed within one expression has collected nothing.
            QVERIFY(QtMessageSilencer().messages().isEmpty());
        }
        qWarning("free");
        QCOMPARE(seenByOuter.size(), 2);
        QCOMPARE(seenByOuter[0].text, QString("critical inside"));
        QCOMPARE(seenByOuter[1].text, QString("free"));
        // Reinstalling before returns the handler then in place; getting outerHandler shows both
        // silencers handed it back.
        QVERIFY(qInstallMessageHandler(before) == &outerHandler);
    }

    void otherThreadsAreNotCollected()
    {
        seenByOuter.clear();
        const QtMessageHandler before = qInstallMessageHandler(outerHandler);
        {
            QtMessageSilencer silencer;
            // The worker's warning is not collected by this thread's silencer and reaches the
            // outer handler instead.
            std::thread worker([] { qWarning("from a worker"); });
            worker.join();
            qWarning("from here");
            QCOMPARE(silencer.messages(), QString("from here"));
        }
        QCOMPARE(seenByOuter.size(), 1);
        QCOMPARE(seenByOuter[0].text, QString("from a worker"));
        qInstallMessageHandler(before);
    }

    // A worker decoding images silences its own messages while the GUI thread has a
    // silencer of its own that ends first: each collects its own, and once both are
    // gone the handler from before is back.
    void silencersInSeveralThreads()
    {
        seenByOuter.clear();
        const QtMessageHandler before = qInstallMessageHandler(outerHandler);
        {
            auto mine = std::make_unique<QtMessageSilencer>();
            // made ensures the worker's silencer exists before this thread logs; mineGone holds
            // the worker back until this thread's silencer is gone, so the silencers end in
            // creation order, not the reverse.
            QSemaphore made;
            QSemaphore mineGone;
            QString workerMessages;
            std::thread worker([&] {
                QtMessageSilencer silencer;
                made.release();
                mineGone.acquire();
                qWarning("in the worker");
                workerMessages = silencer.messages();
            });
            made.acquire();
            qWarning("here");
            // Only this thread's message, not anything from the worker.
            QCOMPARE(mine->messages(), QString("here"));
            mine.reset();
            // With mine gone, this thread's message reaches the outer handler even though the
            // worker's silencer still exists.
            qWarning("here, free");
            mineGone.release();
            worker.join();
            // workerMessages is written by the worker and read only after join.
            QCOMPARE(workerMessages, QString("in the worker"));
        }
        qWarning("all gone");
        // Only the two messages logged with no silencer on their thread arrive.
        QCOMPARE(seenByOuter.size(), 2);
        QCOMPARE(seenByOuter[0].text, QString("here, free"));
        QCOMPARE(seenByOuter[1].text, QString("all gone"));
        QVERIFY(qInstallMessageHandler(before) == &outerHandler);
    }
};

VG_TEST_MAIN_CORE(TestOutputSilencer)
#include "tst_outputsilencer.moc"
