// The output view shown on a real X server: what following a run's output repaints.
#include "output/logwindow.h"

#include "testsupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

// Wide enough for any font to pass a 400-pixel view many times over.
const QString fullLine = QString(600, QLatin1Char('x'));
} // namespace

class TestLogWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    // Ticks that end inside a line wider than the view: the view follows the output down
    // and stays where the user put it across; neither bar repaints for what it does not show.
    void followsDownNotSideways_data()
    {
        QTest::addColumn<bool>("scrolledAcross");
        QTest::newRow("at the line starts") << false;
        QTest::newRow("scrolled across") << true;
    }
    void followsDownNotSideways()
    {
        QFETCH(bool, scrolledAcross);
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        // Set up as the main window sets it up.
        LogWindow view("in.melt", nullptr);
        LogWindow::setUpForRunOutput(view);
        view.resize(400, 300);
        // Many short lines, so that a handful more move the vertical handle by a pixel at
        // most; then a page of wide lines, the widest the view will hold.
        QString lines;
        for (int i = 0; i < 20000; ++i) lines += QString("%1 1.5 2.5\n").arg(i);
        for (int i = 0; i < 40; ++i) lines += fullLine + QLatin1Char('\n');
        const int half = int(fullLine.size() / 2);
        lines += fullLine.left(half);
        view.appendEngineOutput(lines);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *down = view.verticalScrollBar();
        QScrollBar *across = view.horizontalScrollBar();
        QTRY_VERIFY(across->isVisible() && across->maximum() > 0);
        // The open last line ends out of view: beyond its right edge at the line starts,
        // before its left edge at the ends of the full lines.
        const int column = scrolledAcross ? across->maximum() : 0;
        across->setValue(column);
        QVERIFY(!view.viewport()->rect().contains(view.cursorRect()));

        PaintCounter text(view.viewport()), downPaints(down), acrossPaints(across);
        // Every widget the window repaints is painted in one pass: once the text has been
        // painted after a tick, so have the bars if they were to be.
        auto painted = [&]() {
            const int before = text.count;
            view.viewport()->update();
            return QTest::qWaitFor([&]() { return text.count > before; });
        };
        QVERIFY(painted());
        downPaints.count = acrossPaints.count = 0;
        QSignalSpy movedAcross(across, &QScrollBar::valueChanged);
        for (int tick = 0; tick < 50; ++tick) {
            view.appendEngineOutput(fullLine.mid(half) + QLatin1Char('\n') + fullLine.left(half));
            QVERIFY(painted());
            QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
            QCOMPARE(across->value(), column);
            const QRect end = view.cursorRect();
            QVERIFY(end.top() >= 0 && end.bottom() <= view.viewport()->height());
        }
        view.followEnd();
        QVERIFY(painted());
        QCOMPARE(across->value(), column);
        QCOMPARE(movedAcross.count(), 0);
        QVERIFY2(downPaints.count <= 5, qPrintable(QString::number(downPaints.count)));
        QVERIFY2(acrossPaints.count <= 5, qPrintable(QString::number(acrossPaints.count)));

        // A cursor the user moved, with a selection, goes back to the end, and the view
        // with it, down only.
        QTextCursor moved(view.document());
        moved.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        view.setTextCursor(moved);
        across->setValue(column);
        QVERIFY(down->value() < 10);
        view.followEnd();
        QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
        QVERIFY(!view.textCursor().hasSelection());
        QCOMPARE(across->value(), column);
        const QRect end = view.cursorRect();
        QVERIFY(end.top() >= 0 && end.bottom() <= view.viewport()->height());

        // The summary box still grows with its text, whole and in the view.
        QLabel *summary = view.summaryLabel();
        const int narrower = summary->width();
        view.appendEngineOutput(QString("\nWARNING: a\n").repeated(10));
        QTRY_VERIFY(summary->width() > narrower);
        QCOMPARE(summary->width(), summary->sizeHint().width());
        QVERIFY(view.rect().contains(summary->parentWidget()->geometry()));

        // Moving a bar still repaints it.
        across->setValue(column == 0 ? across->maximum() : 0);
        QTRY_VERIFY(acrossPaints.count > 0);
        down->setValue(0);
        QTRY_VERIFY(downPaints.count > 0);
        // So does a range that changes the handle, if a moment later.
        downPaints.count = 0;
        down->setRange(0, down->maximum() / 100);
        QTRY_VERIFY(downPaints.count > 0);
    }
};

VG_TEST_MAIN(TestLogWindowScreen)
#include "tst_logwindowscreen.moc"
