// The chart window's dialog classes on the offscreen platform, without their modal
// loops: each is built from a record, its controls are changed as a user would change
// them, and the record it returns is read back.
#include "charts/chartstyledialog.h"
#include "charts/eosdialogs.h"
#include "charts/eosequation.h"
#include "charts/referencelinesdialog.h"

#include "testsupport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// Registering these record types lets QTest::addColumn take them as data columns and QFETCH read
// them back per row.
Q_DECLARE_METATYPE(ChartStyle)
Q_DECLARE_METATYPE(ReferenceLines)
Q_DECLARE_METATYPE(EosSetup)

namespace {

// Clicks a colour button and answers its colour dialog with `color`, or cancels it
// for an invalid colour.
void pickColor(QPushButton *button, const QColor &color)
{
    vgtest::AutoAnswer answer;
    // The hook returns false for any widget that is not a QColorDialog and true only once it has
    // accepted or rejected a picker; `color` is captured by value so the lambda does not depend on
    // the caller's argument.
    answer.setHook([color](QWidget *w) {
        auto *picker = qobject_cast<QColorDialog *>(w);
        if (!picker) return false;
        // An invalid colour is how an empty table value means "cancel": setControl turns "" into
        // QColor(), so the picker is rejected and the record should keep its old colour.
        if (color.isValid()) {
            picker->setCurrentColor(color);
            picker->accept();
        } else {
            picker->reject();
        }
        return true;
    });
    // The click is what opens the picker that the hook answers; after it returns, the dialog's
    // record reflects the pick or the cancel.
    button->click();
}

// Sets a control as the user would: a combo's index, a spin's value, an edit's text, a
// check box's state, or a colour button's choice.
void setControl(QWidget *control, const QString &value)
{
    // A combo takes the value as an index, not as a stored enum value, so "4" on the legend combo
    // selects its fifth entry; a check box is checked only for exactly "1", and any other text
    // unchecks it.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(value.toInt());
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control))
        spin->setValue(value.toDouble());
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value.toInt());
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value);
    else if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setChecked(value == "1");
    else if (auto *button = qobject_cast<QPushButton *>(control))
        pickColor(button, value.isEmpty() ? QColor() : QColor(value));
    else
        QFAIL(qPrintable("no control to set: " + control->objectName()));
}

// The controls of that name not removed from the dialog, in order.
QList<QWidget *> liveControls(QDialog &dialog, const QString &name)
{
    // Hidden widgets are skipped, so row numbers in an edit count only the rows still shown: after
    // "add" on two lines the new row is 2, and "remove:2" then finds its button.
    QList<QWidget *> found;
    for (QWidget *w : dialog.findChildren<QWidget *>(name))
        if (!w->isHidden()) found << w;
    return found;
}

// Records are flattened to text so QCOMPARE prints both sides on a mismatch; modes go out as ints
// and colours as their #rrggbb name, so alpha does not take part in the comparison.
QString describe(const SeriesStyle &s)
{
    return QString("%1 %2 %3 %4")
        .arg(int(s.mode))
        .arg(s.color.name())
        .arg(s.width)
        .arg(s.pointSize);
}

QString describe(const ChartStyle &s)
{
    // The three-string arg fills %1 to %3 in one pass, then width and legend fill %4 and %5.
    return QString("raw %1 | smooth %2 | error %3 %4 | legend %5")
        .arg(describe(s.raw), describe(s.smooth), s.errorColor.name())
        .arg(s.errorWidth)
        .arg(int(s.legend));
}

QString describe(const ReferenceLines &r)
{
    QStringList parts;
    // Each line gives orientation, value, quoted label, colour and anchor; an invalid colour
    // prints "unset" so rows that expect grey can tell the two apart.
    for (const RefLine &l : r.lines)
        parts << QString("%1 %2 '%3' %4 %5")
                     .arg(int(l.orientation))
                     .arg(l.value)
                     .arg(l.label, l.color.isValid() ? l.color.name() : QString("unset"))
                     .arg(int(l.anchor));
    // The label options come last, once per record, so an empty line list still compares its size,
    // gap and boxed flag.
    parts << QString("size %1 gap %2 boxed %3").arg(r.labelSize).arg(r.labelGap).arg(r.labelBoxed);
    return parts.join(" | ");
}

// Widths 3.0 and 2.5 and point sizes 8 and 6 sit inside the dialog's ranges, so the "unchanged"
// row can expect the same record back.
ChartStyle someStyle()
{
    ChartStyle s;
    s.raw = {ChartDisplayMode::Lines, QColor(100, 150, 255), 3.0, 8.0};
    s.smooth = {ChartDisplayMode::LinesPoints, QColor(255, 125, 125), 2.5, 6.0};
    s.errorColor = QColor(0, 0, 0);
    s.errorWidth = 1.5;
    s.legend = LegendPos::TopRight;
    return s;
}

RefLine line(RefOrient orientation, double value, const QString &label, const QColor &color,
             RefAnchor anchor)
{
    RefLine l;
    l.orientation = orientation;
    l.value = value;
    l.label = label;
    l.color = color;
    l.anchor = anchor;
    return l;
}

// Two rows, a horizontal one with a label and a vertical one with an empty label at -1, so edits
// can address row 0 or row 1.
ReferenceLines someLines()
{
    ReferenceLines r;
    r.lines = {line(RefOrient::Horizontal, 2.5, "mean", QColor(255, 0, 0), RefAnchor::Center),
               line(RefOrient::Vertical, -1, "", QColor(0, 0, 255), RefAnchor::TopLeft)};
    r.labelSize = 11.5;
    r.labelGap = 6;
    r.labelBoxed = true;
    return r;
}

// The colour the dialog reports for a line whose colour is invalid, and for a newly added line.
const QColor GREY(80, 80, 80);

// with(change): a copy of `base` with `change` applied, for the rows of a table.
template <class Record> auto changedFrom(const Record &base)
{
    // Each call copies `base` afresh, so one row's change never leaks into another;
    // with(s.errorWidth = 2.5) is someStyle() with only that field altered.
    return [base](auto change) {
        Record record = base;
        change(record);
        return record;
    };
}

} // namespace

class TstChartDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // vgtest::clearSettings runs before every test function and every data row.
    void init() { vgtest::clearSettings(); }

    void chartStyle_data()
    {
        QTest::addColumn<ChartStyle>("given");
        QTest::addColumn<QString>("control"); // object name; empty: no change
        QTest::addColumn<QString>("value");
        QTest::addColumn<ChartStyle>("expected");
        const ChartStyle base = someStyle();
        const auto with = changedFrom(base);
        // No control is touched, so the dialog must hand back exactly the record it was built
        // from.
        QTest::newRow("unchanged") << base << ""
                                   << "" << base;
        QTest::newRow("raw as points")
            << base << "rawMode"
            << "1" << with([](ChartStyle &s) { s.raw.mode = ChartDisplayMode::Points; });
        QTest::newRow("processed as lines")
            << base << "smoothMode"
            << "0" << with([](ChartStyle &s) { s.smooth.mode = ChartDisplayMode::Lines; });
        // 100 is above the width spin's maximum, so the spin keeps 20.
        QTest::newRow("raw width above range")
            << base << "rawWidth"
            << "100" << with([](ChartStyle &s) { s.raw.width = 20; });
        // 0.2 is below the point-size minimum, so the spin keeps 1.
        QTest::newRow("processed point size below range")
            << base << "smoothPointSize"
            << "0.2" << with([](ChartStyle &s) { s.smooth.pointSize = 1; });
        QTest::newRow("error width") << base << "errorWidth"
                                     << "2.5" << with([](ChartStyle &s) { s.errorWidth = 2.5; });
        // The placements are listed clockwise; the record keeps the stored values.
        QTest::newRow("legend bottom left")
            << base << "legend"
            << "4" << with([](ChartStyle &s) { s.legend = LegendPos::BottomLeft; });
        // Combo index 3 is bottom right while index 4 is bottom left.
        QTest::newRow("legend bottom right")
            << base << "legend"
            << "3" << with([](ChartStyle &s) { s.legend = LegendPos::BottomRight; });
        // "#102030" parses to red 16, green 32, blue 48.
        QTest::newRow("raw colour picked")
            << base << "rawColor"
            << "#102030" << with([](ChartStyle &s) { s.raw.color = QColor(16, 32, 48); });
        QTest::newRow("error colour picked")
            << base << "errorColor"
            << "#ffa028" << with([](ChartStyle &s) { s.errorColor = QColor(255, 160, 40); });
        // An empty value cancels the picker, so the smoothed colour stays as given.
        QTest::newRow("colour picker cancelled") << base << "smoothColor"
                                                 << "" << base;
        // Enum values 9 and 7 lie outside the listed choices; with no control changed, the dialog
        // reports Off and Lines for them.
        const ChartStyle odd = with([](ChartStyle &s) {
            s.legend = LegendPos(9);
            s.raw.mode = ChartDisplayMode(7);
        });
        QTest::newRow("unknown legend and mode") << odd << ""
                                                 << "" << with([](ChartStyle &s) {
                                                        s.legend = LegendPos::Off;
                                                        s.raw.mode = ChartDisplayMode::Lines;
                                                    });
    }
    void chartStyle()
    {
        QFETCH(ChartStyle, given);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(ChartStyle, expected);
        // The dialog is built but never exec'd; style() is read straight after the control
        // changes.
        ChartStyleDialog dialog(given, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Chart Style"));
        if (!control.isEmpty()) {
            // findChild searches all descendants by object name; QVERIFY ends the row if the name
            // is absent.
            auto *widget = dialog.findChild<QWidget *>(control);
            QVERIFY(widget);
            setControl(widget, value);
        }
        // Comparing the text forms gives a readable diff and needs no equality operator on
        // ChartStyle.
        QCOMPARE(describe(dialog.style()), describe(expected));
    }

    void referenceLines_data()
    {
        QTest::addColumn<ReferenceLines>("given");
        // "control:row:value" with row among the listed rows, "add" or "remove:row".
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<ReferenceLines>("expected");
        const ReferenceLines base = someLines();
        const auto with = changedFrom(base);
        QTest::newRow("unchanged") << base << QStringList() << base;
        // A line given with an invalid colour comes back with GREY.
        QTest::newRow("unset colour is grey")
            << with([](ReferenceLines &r) { r.lines[1].color = QColor(); }) << QStringList()
            << with([](ReferenceLines &r) { r.lines[1].color = GREY; });
        // Anchor 5 is outside the listed anchors and comes back as BottomRight.
        QTest::newRow("anchor out of range")
            << with([](ReferenceLines &r) { r.lines[0].anchor = RefAnchor(5); }) << QStringList()
            << with([](ReferenceLines &r) { r.lines[0].anchor = RefAnchor::BottomRight; });
        // A gap of 4.7 comes back as 4, cut rather than rounded, and a size of 2 is raised to 5.
        QTest::newRow("gap in whole pixels, size in range") << with([](ReferenceLines &r) {
            r.labelGap = 4.7;
            r.labelSize = 2;
        }) << QStringList() << with([](ReferenceLines &r) {
            r.labelGap = 4;
            r.labelSize = 5;
        });
        // A new line is appended after the given ones: vertical at 0, no label, grey, top-left.
        QTest::newRow("add line") << base << QStringList{"add"} << with([](ReferenceLines &r) {
            r.lines << line(RefOrient::Vertical, 0, "", GREY, RefAnchor::TopLeft);
        });
        QTest::newRow("remove first") << base << QStringList{"remove:0"}
                                      << with([](ReferenceLines &r) { r.lines.removeFirst(); });
        // The added line is live row 2, so removing it leaves the given record.
        QTest::newRow("add and remove it") << base << QStringList{"add", "remove:2"} << base;
        // After both removals the record has no lines but keeps its label options.
        QTest::newRow("remove all") << base << QStringList{"remove:1", "remove:0"}
                                    << with([](ReferenceLines &r) { r.lines.clear(); });
        // Orientation index 0 is vertical and anchor index 0 is top-left; the label's surrounding
        // spaces are trimmed.
        QTest::newRow("edit a row")
            << base
            << QStringList{"orientation:0:0", "value:0:-3", "label:0:  peak  ", "anchor:0:0",
                           "color:0:#102030"}
            << with([](ReferenceLines &r) {
                   r.lines[0] = line(RefOrient::Vertical, -3, "peak", QColor(16, 32, 48),
                                     RefAnchor::TopLeft);
               });
        // A label of only spaces comes back empty.
        QTest::newRow("blank label") << base << QStringList{"label:0:   "}
                                     << with([](ReferenceLines &r) { r.lines[0].label.clear(); });
        // 1e20 exceeds the value spin's range, so 1e15 is kept.
        QTest::newRow("value beyond range")
            << base << QStringList{"value:1:1e20"}
            << with([](ReferenceLines &r) { r.lines[1].value = 1e15; });
        // An empty colour value cancels the picker for row 1, leaving blue.
        QTest::newRow("colour picker cancelled") << base << QStringList{"color:1:"} << base;
        // The label options have an empty row field, which reads as row 0 of their single control;
        // a gap of 99 is held at 50.
        QTest::newRow("label options")
            << base << QStringList{"labelSize::12.5", "labelGap::99", "labelBoxed::0"}
            << with([](ReferenceLines &r) {
                   r.labelSize = 12.5;
                   r.labelGap = 50;
                   r.labelBoxed = false;
               });
    }
    void referenceLines()
    {
        QFETCH(ReferenceLines, given);
        QFETCH(QStringList, edits);
        QFETCH(ReferenceLines, expected);
        ReferenceLinesDialog dialog(given, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Reference Lines"));
        for (const QString &edit : edits) {
            // For "label:0:  peak  " the name is "label", the row 0 and, from section 2 to the
            // end, the value "  peak  " with its spaces.
            const QString name = edit.section(':', 0, 0);
            // "add" has no row field; toInt gives 0, which is not used.
            const int row = edit.section(':', 1, 1).toInt();
            if (name == "add") {
                dialog.findChild<QPushButton *>("addLine")->click();
                continue;
            }
            const QList<QWidget *> controls =
                liveControls(dialog, name == "remove" ? QString("remove") : name);
            // The failing edit text is printed when it names a row that is not shown.
            QVERIFY2(row < controls.size(), qPrintable(edit));
            if (name == "remove")
                qobject_cast<QPushButton *>(controls[row])->click();
            else
                setControl(controls[row], edit.section(':', 2));
        }
        // The record is read once, after all edits have been applied in order.
        QCOMPARE(describe(dialog.referenceLines()), describe(expected));
    }

    // The position names follow the orientation: along a horizontal line left and
    // right, along a vertical one top and bottom.
    void referenceLineRowFollowsOrientation()
    {
        // Row 1 of someLines() is vertical, so its anchor names start with Top.
        ReferenceLinesDialog dialog(someLines(), nullptr);
        auto *orientation = qobject_cast<QComboBox *>(liveControls(dialog, "orientation")[1]);
        auto *anchor = qobject_cast<QComboBox *>(liveControls(dialog, "anchor")[1]);
        QCOMPARE(anchor->itemText(0), QString("Top"));
        // Index 1 turns row 1 horizontal, and its anchor names change to Left and Right.
        orientation->setCurrentIndex(1);
        QCOMPARE(anchor->itemText(0), QString("Left"));
        QCOMPARE(anchor->itemText(2), QString("Right"));
        // Row 0's colour button still shows red's name, so changing row 1 did not touch it.
        QCOMPARE(liveControls(dialog, "color")[0]->property("text").toString(), QString("#ff0000"));
    }

    void eosAtoms_data()
    {
        QTest::addColumn<EosSetup>("given");
        QTest::addColumn<int>("atoms"); // set in the dialog; 0: left as shown
        QTest::addColumn<int>("expected");
        // The y title holds '<' and '>' so the label escaping is exercised.
        const EosSetup base{"vol", "pe<1>", 1};
        QTest::newRow("default one") << base << 0 << 1;
        QTest::newRow("four per cell") << base << 4 << 4;
        // 5000 is held at the spin's maximum of 1000.
        QTest::newRow("above range") << base << 5000 << 1000;
        QTest::newRow("given count") << EosSetup{"vol", "pe<1>", 2} << 0 << 2;
        // A given count of -3 is shown and returned as 1.
        QTest::newRow("given count below range") << EosSetup{"vol", "pe<1>", -3} << 0 << 1;
    }
    void eosAtoms()
    {
        QFETCH(EosSetup, given);
        QFETCH(int, atoms);
        QFETCH(int, expected);
        EosAtomsDialog dialog(given, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Birch-Murnaghan EOS Fit \u2014 Column Setup"));
        // The axis titles are the user's text, shown escaped.
        QCOMPARE(dialog.findChild<QLabel *>("xAxis")->text(), QString("<b>vol</b>"));
        // The angle brackets are escaped so the rich-text label shows "<1>" instead of reading it
        // as a tag.
        QCOMPARE(dialog.findChild<QLabel *>("yAxis")->text(), QString("<b>pe&lt;1&gt;</b>"));
        // A table value of 0 leaves the spin as the dialog filled it.
        if (atoms != 0) dialog.findChild<QSpinBox *>("atoms")->setValue(atoms);
        const EosSetup got = dialog.setup();
        QCOMPARE(got.atoms, expected);
        // The titles come back as given, unescaped.
        QCOMPARE(got.xTitle, given.xTitle);
        QCOMPARE(got.yTitle, given.yTitle);
    }

    void eosResultShowsTheRows()
    {
        // Each pair is a rich-text name and its value; the value labels are named value0, value1
        // by position.
        EosResultDialog dialog({{"<i>E</i><sub>0</sub>", "-3.5"}, {"a<sub>0</sub>", "4"}}, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Birch-Murnaghan EOS Fit"));
        QCOMPARE(dialog.findChild<QLabel *>("value0")->text(), QString("-3.5"));
        QCOMPARE(dialog.findChild<QLabel *>("value1")->text(), QString("4"));
        // Only two rows were given, so there is no third value label.
        QVERIFY(!dialog.findChild<QLabel *>("value2"));
        // The equation is drawn as a pixmap of the size eosequation.h declares.
        QCOMPARE(dialog.findChild<QLabel *>("equation")->pixmap().size(), EOS_EQUATION_SIZE);
    }
};

VG_TEST_MAIN(TstChartDialogs)
#include "tst_chartdialogs.moc"
