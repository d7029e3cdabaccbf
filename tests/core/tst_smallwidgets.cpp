/*
 * Tests the colour-name list and the small widgets built on it. The list is checked for size,
 * sharing, order and spelling. The validator and completer are then checked against that list, the
 * vertical label for its size hints and turned drawing, and the line widget for its frame style.
 */
#include "core/smallwidgets.h"

#include "testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

class TstSmallWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The list must hold 140 names, come back as the same object on every call and be sorted.
    void colourNames()
    {
        const QStringList &names = varnokImageColors();
        QCOMPARE(names.size(), 140);
        // Equal addresses show the function hands out one shared list rather than building a new
        // one per call.
        QCOMPARE(&names, &varnokImageColors());
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        QVERIFY(names.contains("lightgrey"));
        // Only one spelling per colour is kept, and it is not the same for all: "lightgrey" is
        // present, yet "darkslategray" is spelled with "a".
        QVERIFY(!names.contains("lightgray"));
        QVERIFY(names.contains("darkslategray"));
    }

    // A whole lowercase name is Acceptable even when a longer name starts with it. A prefix or the
    // empty text is Intermediate. Capitals, extra letters or a trailing blank are Invalid, so
    // validate neither folds case nor trims.
    void validator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::newRow("name") << "red" << int(QValidator::Acceptable);
        QTest::newRow("name with longer sibling") << "blue" << int(QValidator::Acceptable);
        QTest::newRow("beginning") << "re" << int(QValidator::Intermediate);
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("capital") << "Red" << int(QValidator::Invalid);
        QTest::newRow("longer") << "reddish" << int(QValidator::Invalid);
        QTest::newRow("trailing blank") << "red " << int(QValidator::Invalid);
    }
    void validator()
    {
        QFETCH(QString, input);
        QColorValidator v;
        // The cursor position and the text are checked afterwards: validate must change neither.
        int pos = 1;
        const QString before = input;
        QFETCH(int, state);
        QCOMPARE(int(v.validate(input, pos)), state);
        QCOMPARE(input, before);
        QCOMPARE(pos, 1);
    }

    // fixup trims blanks and lowers the case, so " Navy " becomes "navy", a text validate would
    // refuse as given.
    void fixup()
    {
        QColorValidator v;
        QString text = " Navy ";
        v.fixup(text);
        QCOMPARE(text, QString("navy"));
    }

    // The completer completes inline over a case-insensitively sorted list, so the prefix "dodg"
    // completes to "dodgerblue".
    void completer()
    {
        QLineEdit edit;
        QColorCompleter c(&edit);
        QCOMPARE(c.completionMode(), QCompleter::InlineCompletion);
        QCOMPARE(c.modelSorting(), QCompleter::CaseInsensitivelySortedModel);
        c.setCompletionPrefix("dodg");
        QCOMPARE(c.currentCompletion(), QString("dodgerblue"));
    }

    // The size hint is a horizontal label's hint turned on its side: the line height plus 4 wide,
    // and the text advance plus 4 tall. Left and right margins add to the width, top and bottom
    // margins to the height, so margins 1,2,3,4 give 1+h+4+3 by 2+advance+4+4.
    void verticalLabel()
    {
        VerticalLabel label("Energy");
        label.setContentsMargins(0, 0, 0, 0);
        const QFontMetrics m(label.font());
        QCOMPARE(label.sizeHint(), QSize(m.height() + 4, m.horizontalAdvance("Energy") + 4));
        label.setContentsMargins(1, 2, 3, 4);
        label.setText("Pressure");
        QCOMPARE(label.text(), QString("Pressure"));
        QCOMPARE(label.sizeHint(), QSize(1 + m.height() + 4 + 3, 2 + m.horizontalAdvance("Pressure") + 4 + 4));
        // The minimum equals the hint, and the width is fixed.
        QCOMPARE(label.minimumSizeHint(), label.sizeHint());
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

        // The text is drawn turned: its ink is taller than wide.
        label.setText("MMMMMMMMMM");
        label.resize(label.sizeHint());
        const QImage shot = label.grab().toImage();
        // The corner pixel is taken as the background; the ink rectangle grows to cover every
        // pixel that differs from it.
        const QRgb background = shot.pixel(0, 0);
        QRect ink;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        // Ten wide letters laid out horizontally would be far wider than tall; the check demands
        // the opposite, by more than a factor of two.
        QVERIFY2(ink.height() > 2 * ink.width(), qPrintable(QString("%1x%2").arg(ink.width()).arg(ink.height())));
    }

    // A parentless QHline is a sunken horizontal frame line.
    void hline()
    {
        QHline line(nullptr);
        QCOMPARE(line.frameShape(), QFrame::HLine);
        QCOMPARE(line.frameShadow(), QFrame::Sunken);
    }
};

VG_TEST_MAIN(TstSmallWidgets)
#include "tst_smallwidgets.moc"
