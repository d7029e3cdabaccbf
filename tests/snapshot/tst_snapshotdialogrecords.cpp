// The snapshot viewer's five settings dialogs on their own: each is built offscreen
// from the records the viewer holds, edited through its controls, ended with one of
// its buttons, and what it returns is applied as the viewer's slot applies it. No
// viewer, no engine and no modal loop; tst_snapshotdialogs drives the same dialogs
// through the viewer on systems of the engine.
#include "snapshot/atomsettingsdialog.h"
#include "snapshot/computefixdialog.h"
#include "snapshot/globalsettingsdialog.h"
#include "snapshot/regionsdialog.h"
#include "snapshot/typecolorsdialog.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// The plain members of the viewer's state, by name.
// clang-format off
#define VIEWER_FIELDS(X)                                                                           \
    X(xsize) X(ysize) X(hrot) X(vrot) X(zoom) X(centerX) X(centerY) X(centerZ) X(centerDynamic)    \
    X(upX) X(upY) X(upZ) X(bodyStyle) X(ellipsoidStyle) X(ellipsoidRefine) X(triStyle)            \
    X(bodySize) X(ellipsoidSize) X(lineWidth) X(triSize) X(bodyColor) X(ellipsoidColor)            \
    X(lineColor) X(triColor) X(showBodies) X(showEllipsoids) X(showLines) X(showTris) X(atomSize)  \
    X(bondSize) X(atomScale) X(shiny) X(bondcut) X(atomOpacity) X(bondOpacity) X(atomColor)        \
    X(atomDiameter) X(atomColorMap) X(atomMapMin) X(atomMapMax) X(atomMapReverse) X(bondColorMap)  \
    X(bondMapMin) X(bondMapMax) X(bondMapReverse) X(bondColor) X(bondDiameter) X(customColoring)   \
    X(showAtoms) X(showBonds) X(autobond) X(elementsKnown) X(hasRadius) X(hasPairDiameters)        \
    X(showBox) X(boxDiameter) X(boxColor) X(boxOpacity) X(showSubbox) X(subboxDiameter)            \
    X(showAxes) X(axesLength) X(axesDiameter) X(axesOpacity) X(axesLocation) X(backColor)          \
    X(backColor2) X(useGradient) X(antialias) X(ssao) X(ssaoStrength) X(ssaoSamples) X(depthcue)   \
    X(depthcueIntensity) X(depthcueColor) X(depthcueStart) X(defocus) X(defocusIntensity)          \
    X(defocusStart) X(outline) X(outlineWidth) X(outlineColor) X(specular) X(metal)                \
    X(metalIntensity) X(metalFinish) X(ambientLight) X(keyLight) X(fillLight) X(backLight)         \
    X(gamma)
// clang-format on

std::pair<QString, QString> splitAt(const QString &assignment, QChar separator)
{
    // Splits at the first separator only, so a value may itself hold the separator: "a=b=c" gives
    // "a" and "b=c". With no separator, indexOf gives -1 and left(-1) returns the whole text, so
    // the key is the whole assignment and the value is a null string. "upY=" gives "upY" and an
    // empty value.
    const qsizetype at = assignment.indexOf(separator);
    return {assignment.left(at), at < 0 ? QString() : assignment.mid(at + 1)};
}

// "member=value" of every plain member, and "typeN=name #rrggbb" of every type colour.
QMap<QString, QString> describe(const ViewerState &s)
{
    // QMap keeps its keys sorted. Two descriptions of different states therefore list their
    // entries in the same order, and the comparisons can match them line by line.
    QMap<QString, QString> fields;
// Makes one entry per member named in VIEWER_FIELDS, keyed by the member's name as written and
// rendered as text through QVariant. A member left out of that list is never compared.
#define DESCRIBE(f) fields.insert(QStringLiteral(#f), QVariant::fromValue(s.f).toString());
    VIEWER_FIELDS(DESCRIBE)
#undef DESCRIBE
    for (qsizetype i = 0; i < s.typeColors.size(); ++i)
        fields.insert(QStringLiteral("type%1").arg(i + 1),
                      s.typeColors[i].name + QLatin1Char(' ') + s.typeColors[i].color.name());
    // The type colours are keyed "type1", "type2" and so on, one entry per element of typeColors.
    // A list that grows in a row therefore shows up as extra lines.
    return fields;
}

// Joins each key and value with '=' in key order. QCOMPARE on two such lists then reports the
// first differing member by name, not as an opaque map difference.
QStringList lines(const QMap<QString, QString> &fields)
{
    QStringList out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    return out;
}

// A state with the given "member=value" assignments.
ViewerState stateWith(const QStringList &assignments)
{
    // Starts from a default-constructed state. Any member not named in the assignments keeps its
    // default.
    ViewerState s;
    for (const QString &assignment : assignments) {
        // A value may contain '=' because only the first one splits.
        const auto [key, value] = splitAt(assignment, QLatin1Char('='));
        bool known = false;
// Converts the text through QVariant into the member's own type, so "zoom=2.5" stores 2.5 and
// "showAxes=true" stores true. A text QVariant cannot convert leaves a default-constructed value
// of that type.
#define ASSIGN(f)                                                                                  \
    if (key == QLatin1String(#f)) {                                                                \
        s.f = QVariant(value).value<decltype(s.f)>();                                              \
        known = true;                                                                              \
    }
        // Expands to one comparison per listed member. Exactly the member whose name equals the
        // key is assigned.
        VIEWER_FIELDS(ASSIGN)
#undef ASSIGN
        if (!known) qWarning("no member %s", qPrintable(key));
    }
    // An unknown key only warns and does not fail. The start lists in the data rows are expected
    // to name real members.
    return s;
}

// The lines of `records` with `changes` ("key=value") put in; a key that is not there
// adds a line, so a misspelt one fails the comparison.
QStringList changed(QMap<QString, QString> records, const QStringList &changes)
{
    // The records are taken by value, so the caller's map is left as it was. insert replaces the
    // value of a key that exists. A change to "zoom=2" over "zoom=1" yields the line "zoom=2",
    // while "zom=2" adds a line the state's own description never has.
    for (const QString &change : changes) {
        const auto [key, value] = splitAt(change, QLatin1Char('='));
        records.insert(key, value);
    }
    return lines(records);
}

// Gives a control a value: a text, "true" or "false" for a switch, a number for a
// spin box, an entry's text for a choice.
bool setControl(QWidget *w, const QString &value)
{
    // The casts are tried in this order, so check boxes and radio buttons, which are both
    // QAbstractButton, take "true" or "false". The two spin box kinds are told apart because they
    // need a double and an int. A non-number text becomes 0, and the spin box keeps the value
    // within its range.
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(value);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setChecked(value == QLatin1String("true"));
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) {
        spin->setValue(value.toDouble());
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(value.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // For a combo box, success means its current text became exactly the requested entry text.
        // An entry that does not exist therefore fails the edit instead of silently leaving the
        // old choice.
        combo->setCurrentText(value);
        return combo->currentText() == value;
    } else {
        // Any other widget kind cannot be set, and the caller reports the edit.
        return false;
    }
    return true;
}

// "name=value" sets the control named `name`; "name~text" clears the text field and
// types `text` into it, as a user does.
void editControls(QWidget *dialog, const QStringList &edits)
{
    // A '~' marks typing only when it comes before any '='. "type1~skyblue" types "skyblue" into
    // type1, while "a=b~c" sets a to the text "b~c".
    for (const QString &edit : edits) {
        const bool typing = edit.indexOf(QLatin1Char('~')) >= 0
            && (edit.indexOf(QLatin1Char('=')) < 0
                || edit.indexOf(QLatin1Char('~')) < edit.indexOf(QLatin1Char('=')));
        const auto [name, value] = splitAt(edit, QLatin1Char(typing ? '~' : '='));
        // findChild searches the whole widget tree by object name and takes the first match. The
        // edit names are therefore the controls' object names, not their labels.
        QWidget *w = dialog->findChild<QWidget *>(name);
        // QVERIFY2 returns only from this helper. The test is already marked failed, but the
        // caller goes on to end the dialog and compare.
        QVERIFY2(w, qPrintable("no control " + name));
        if (typing) {
            auto *field = qobject_cast<QLineEdit *>(w);
            QVERIFY2(field, qPrintable(name + " is no text field"));
            // setText emits no textEdited, but key clicks do, one character at a time. Typing thus
            // exercises whatever the dialog does as the user types, such as looking up a colour
            // name.
            field->clear();
            QTest::keyClicks(field, value);
        } else {
            QVERIFY2(setControl(w, value), qPrintable(edit));
        }
    }
}

// Checks each named control for the expected enabled state. A name with no control fails as well,
// so a misspelt name cannot pass unnoticed.
void checkEnabled(QWidget *dialog, const QStringList &names, bool enabled)
{
    for (const QString &name : names) {
        auto *w = dialog->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable("no control " + name));
        QVERIFY2(w->isEnabled() == enabled, qPrintable(name));
    }
}

// The texts include the '&' mnemonic because button texts are compared exactly.
const QString APPLY = QStringLiteral("&Apply");
const QString CANCEL = QStringLiteral("&Cancel");
const QString RESET = QStringLiteral("&Reset");

// Ends the dialog with the button of that text, which must finish it with its own
// code (Apply accepts, Cancel rejects, Reset resets); the code, -1 when it did not
// finish.
int endWith(QDialog &dialog, const QString &buttonText)
{
    // The spy is attached before the click. The dialog is never shown or executed, so finished is
    // caught when the button's click ends the dialog directly.
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Clicks only the first button whose text matches. If none matches, nothing finishes and the
    // code stays -1.
    for (auto *button : dialog.findChildren<QPushButton *>())
        if (button->text() == buttonText) {
            button->click();
            break;
        }
    // Exactly one finished signal gives its result code. No signal, or more than one, gives -1.
    const int code = finished.size() == 1 ? finished.first().first().toInt() : -1;
    // Apply must accept and Reset must return the type-colour dialog's ResetColors code. Any other
    // button, in practice Cancel, must reject.
    const int expected = buttonText == APPLY ? int(QDialog::Accepted)
        : buttonText == RESET                ? TypeColorsDialog::ResetColors
                                             : int(QDialog::Rejected);
    // A wrong code is recorded as a failure but still returned. Callers apply the dialog's input
    // only when the returned code is Accepted.
    if (code != expected)
        QTest::qFail(qPrintable(buttonText + " ended the dialog wrongly"), __FILE__, __LINE__);
    return code;
}

// The cell in the column headed `header` of the row of `id`, in the table headed
// `table` ("Region ID:", "Compute ID:", "Fix ID:") of a dialog laid out on one grid.
QWidget *tableCell(QDialog *dialog, const QString &table, const QString &id, const QString &header)
{
    // The dialog's top layout must be a QGridLayout. Otherwise grid is null, the loop below never
    // runs, and no cell is found.
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    // Gives null for an empty cell or for a cell whose widget is not a QLabel. Control cells
    // therefore never match a heading or an ID.
    auto labelAt = [grid](int row, int column) -> QLabel * {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    };
    // Finds a row whose first cell is the table's heading. It then looks along that row for the
    // column whose label equals the column heading.
    for (int top = 0; grid && top < grid->rowCount(); ++top) {
        if (!labelAt(top, 0) || labelAt(top, 0)->text() != table) continue;
        int column = 0;
        // When no column heading matches, column ends at columnCount. itemAtPosition then finds
        // nothing there and the lookup yields null.
        while (column < grid->columnCount()
               && !(labelAt(top, column) && labelAt(top, column)->text() == header))
            ++column;
        // The rows follow the heading and its line, up to the closing line.
        for (int row = top + 2; labelAt(row, 0); ++row)
            if (labelAt(row, 0)->text() == id) {
                // The ID row's widget in that column is the cell. A null item, meaning no widget
                // under that heading, also yields null.
                QLayoutItem *item = grid->itemAtPosition(row, column);
                return item ? item->widget() : nullptr;
            }
    }
    // Reached when no table with that heading holds a row with that ID.
    return nullptr;
}

// "kind id Header=value": kind "compute", "fix" or "region", the record's ID and the
// column's heading without its colon.
void editCells(QDialog *dialog, const QStringList &edits)
{
    // "fix wall Color Style=const" gives place "fix wall Color Style" and value "const". The kind
    // "fix" becomes the heading "Fix ID:", the ID is "wall", and section(' ', 2) keeps the rest
    // with its spaces, giving "Color Style:".
    for (const QString &edit : edits) {
        const auto [place, value] = splitAt(edit, QLatin1Char('='));
        const QString kind = place.section(QLatin1Char(' '), 0, 0);
        // Capitalises only the first letter of the kind, so "region" finds "Region ID:".
        const QString table = kind.left(1).toUpper() + kind.mid(1) + QStringLiteral(" ID:");
        QWidget *cell = tableCell(dialog, table, place.section(QLatin1Char(' '), 1, 1),
                                  place.section(QLatin1Char(' '), 2) + QLatin1Char(':'));
        QVERIFY2(cell, qPrintable("no cell " + place));
        // An empty value, as in "fix ch Opacity=", still reaches the cell and sets it to an empty
        // text.
        QVERIFY2(setControl(cell, value), qPrintable(edit));
    }
}

// Owns the heap records handed to the dialogs through the records map and deletes each one when
// the table goes.
template <class Record> struct Table {
    std::map<std::string, Record *> records;
    Table() = default;
    // Copying is deleted so that two tables can never delete the same records.
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table()
    {
        for (auto &entry : records) delete entry.second;
    }
};

// "compute ID" or "fix ID" -> "show=... colorStyle=... color=... opacity=... flag1=... flag2=...".
QMap<QString, QString> describe(const std::map<std::string, ImageInfo *> &computes,
                                const std::map<std::string, ImageInfo *> &fixes)
{
    // The "compute " and "fix " prefixes keep a compute and a fix with one ID as separate keys,
    // such as "compute ch" and "fix ch".
    QMap<QString, QString> records;
    // Each pair names a kind and points at its table. One loop thus describes both tables in the
    // same format.
    for (const auto &[kind, table] : {std::pair{"compute ", &computes}, std::pair{"fix ", &fixes}})
        for (const auto &[id, r] : *table)
            records.insert(
                QLatin1String(kind) + QString::fromStdString(id),
                QStringLiteral("show=%1 colorStyle=%2 color=%3 opacity=%4 flag1=%5 flag2=%6")
                    .arg(QVariant(r->show).toString())
                    .arg(r->colorStyle)
                    .arg(r->color)
                    .arg(r->opacity)
                    .arg(r->flag1)
                    .arg(r->flag2));
    return records;
}

// "ID" -> "show=... style=... color=... diameter=... npoints=... opacity=...".
QMap<QString, QString> describe(const std::map<std::string, RegionInfo *> &table)
{
    // The regions are keyed by bare ID because only one table is described.
    QMap<QString, QString> records;
    for (const auto &[id, r] : table)
        records.insert(QString::fromStdString(id),
                       QStringLiteral("show=%1 style=%2 color=%3 diameter=%4 npoints=%5 opacity=%6")
                           .arg(QVariant(r->show).toString())
                           .arg(r->style)
                           .arg(r->color)
                           .arg(r->diameter)
                           .arg(r->npoints)
                           .arg(r->opacity));
    return records;
}

// A start state away from the defaults in every member the global dialog shows.
const QStringList GLOBAL_CUSTOM = {"showAxes=true",
                                   "axesLocation=upperright",
                                   "axesLength=0.8",
                                   "axesDiameter=0.1",
                                   "axesOpacity=0.5",
                                   "showBox=false",
                                   "boxColor=navy",
                                   "boxDiameter=0.05",
                                   "boxOpacity=0.75",
                                   "showSubbox=true",
                                   "subboxDiameter=0.04",
                                   "hrot=120",
                                   "vrot=-45",
                                   "backColor=white",
                                   "backColor2=navy",
                                   "useGradient=false",
                                   "zoom=2.5",
                                   "antialias=true",
                                   "ssao=true",
                                   "ssaoStrength=0.3",
                                   "ssaoSamples=16",
                                   "shiny=0.3",
                                   "specular=narrow",
                                   "depthcue=true",
                                   "depthcueIntensity=0.7",
                                   "depthcueColor=navy",
                                   "depthcueStart=0.25",
                                   "defocus=true",
                                   "defocusIntensity=0.35",
                                   "defocusStart=0.5",
                                   "outline=true",
                                   "outlineWidth=4",
                                   "outlineColor=white",
                                   "metal=true",
                                   "metalIntensity=0.8",
                                   "metalFinish=mirror",
                                   "centerDynamic=true",
                                   "centerX=0.25",
                                   "centerY=0.35",
                                   "centerZ=0.45",
                                   "upX=0",
                                   "upY=1",
                                   "upZ=0",
                                   "ambientLight=0.1",
                                   "keyLight=0.8",
                                   "fillLight=0.4",
                                   "backLight=0.7",
                                   "gamma=2"};

// A start state away from the defaults in every member the atoms and bonds dialog
// shows, as after an earlier explicit choice.
const QStringList ATOM_CUSTOM = {
    "customColoring=true",  "showAtoms=false",      "atomColor=vx",      "atomDiameter=1.5",
    "atomOpacity=0.5",      "atomColorMap=Viridis", "atomMapMin=-1",     "atomMapMax=2.5",
    "atomMapReverse=true",  "showBonds=true",       "bondColor=engpot",  "bondDiameter=0.20",
    "bondOpacity=0.75",     "bondColorMap=Viridis", "bondMapMin=min",    "bondMapMax=3",
    "bondMapReverse=true",  "bodyColor=type",       "bodySize=0.3",      "bodyStyle=2",
    "showEllipsoids=false", "ellipsoidColor=index", "ellipsoidSize=0.4", "ellipsoidStyle=2",
    "ellipsoidRefine=5",    "lineColor=type",       "lineWidth=0.5",     "triColor=index",
    "triSize=0.6",          "triStyle=1",           "bondcut=2",         "atomSize=0.75",
    "bondSize=0.2"};

// Each flag named in the list turns on the fact of that name, and a flag not listed leaves it
// false.
AtomDialogFacts factsOf(const QStringList &flags)
{
    AtomDialogFacts facts;
    facts.peratomProperties = peratomPropertyList(false, PeratomFacts{});
    facts.molecular = flags.contains("molecular");
    facts.autobondsPossible = flags.contains("autobonds");
    facts.bodies = flags.contains("bodies");
    facts.ellipsoids = flags.contains("ellipsoids");
    facts.lines = flags.contains("lines");
    facts.tris = flags.contains("tris");
    // The neighbour cut-off is fixed at 2.8 for every row. The row with "cutoff=5.0" therefore
    // expects bondcut=2.8.
    facts.neighCutmax = 2.8;
    return facts;
}

// The flag names of the four extended particle kinds, as factsOf reads them.
const QStringList ALL_PARTICLES = {"bodies", "ellipsoids", "lines", "tris"};

} // namespace

// Each test builds one dialog from known records and edits it through named controls or table
// cells. It ends the dialog with one button and applies the result only on Accepted. It then
// compares the full description of the records against the starting one with the row's expected
// changes put in.
class TstSnapshotDialogRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row of every test function, so no row depends on what an earlier row left
    // behind.
    void init() { vgtest::clearSettings(); }

    // Columns: start assignments, dimension, control edits, the closing button, the controls that
    // must be disabled, and the members expected to change.
    void globalSettings_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("changes");
        // Controls governed by the gradient and effect switches. effects.mid(1) leaves out
        // backColor2, which the default rows expect enabled while the other effect fields are
        // disabled.
        const QStringList effects = {"backColor2",    "depthcueIntensity", "depthcueColor",
                                     "depthcueStart", "defocusIntensity",  "defocusStart",
                                     "outlineWidth",  "outlineColor",      "metalIntensity",
                                     "metalFinish"};
        // Applying the dialog untouched must give back exactly the state it was built from.
        QTest::newRow("defaults shown and read back")
            << QStringList() << 3 << QStringList() << APPLY << effects.mid(1) << QStringList();
        // With every member off its default, only backColor2 is expected disabled, since
        // GLOBAL_CUSTOM turns the gradient off and the four effects on.
        QTest::newRow("every member shown and read back")
            << GLOBAL_CUSTOM << 3 << QStringList() << APPLY << QStringList{"backColor2"}
            << QStringList();
        // Control names differ from member names in places. "axes_upperright=true" is the radio
        // button that yields axesLocation=upperright, "centerDynamic=Dynamic:" is the combo entry
        // giving centerDynamic=true, and "depthcueColor= auto " is expected back trimmed as
        // "auto".
        QTest::newRow("edited values")
            << QStringList() << 3
            << QStringList{"showAxes=true",
                           "axes_upperright=true",
                           "axesLength=0.8",
                           "boxColor=navy",
                           "showBox=false",
                           "zoom=2",
                           "useGradient=false",
                           "depthcue=true",
                           "depthcueColor= auto ",
                           "depthcueStart=0.25",
                           "ssaoSamples=8",
                           "shiny=0.5",
                           "specular=narrow",
                           "outline=true",
                           "outlineWidth=3",
                           "metal=true",
                           "metalFinish=polished",
                           "centerDynamic=Dynamic:",
                           "centerX=0.2",
                           "upX=1",
                           "upZ=0",
                           "vrot=-90",
                           "keyLight=0.5",
                           "gamma=1.5"}
            << APPLY << QStringList{"backColor2", "defocusIntensity", "defocusStart"}
            << QStringList{"showAxes=true",
                           "axesLocation=upperright",
                           "axesLength=0.8",
                           "boxColor=navy",
                           "showBox=false",
                           "zoom=2",
                           "useGradient=false",
                           "depthcue=true",
                           "depthcueColor=auto",
                           "depthcueStart=0.25",
                           "ssaoSamples=8",
                           "shiny=0.5",
                           "specular=narrow",
                           "outline=true",
                           "outlineWidth=3",
                           "metal=true",
                           "metalFinish=polished",
                           "centerDynamic=true",
                           "centerX=0.2",
                           "upX=1",
                           "upZ=0",
                           "vrot=-90",
                           "keyLight=0.5",
                           "gamma=1.5"};
        // Each edit is out of range, not a number, an unknown colour or empty. The row expects
        // every such member to keep its start value, so no changes at all.
        QTest::newRow("refused texts keep their members")
            << GLOBAL_CUSTOM << 3 << QStringList{"axesLength=0",
                                                 "axesOpacity=1.5",
                                                 "boxColor=nosuchcolour",
                                                 "boxDiameter=abc",
                                                 "backColor=",
                                                 "zoom=20",
                                                 "depthcueColor=nosuchcolour",
                                                 "depthcueStart=far",
                                                 "defocusStart=",
                                                 "outlineColor=#fff",
                                                 "subboxDiameter=-1"}
            << APPLY << QStringList{"backColor2"} << QStringList();
        // Three zeros would make no direction. The row expects the start vector to stay untouched.
        QTest::newRow("a zero camera-up vector is refused")
            << GLOBAL_CUSTOM << 3 << QStringList{"upX=0", "upY=0", "upZ=0"} << APPLY
            << QStringList{"backColor2"} << QStringList();
        // An empty component refuses the whole vector. upX=1 is not taken either, and nothing
        // changes.
        QTest::newRow("an incomplete camera-up vector is refused")
            << QStringList() << 3 << QStringList{"upX=1", "upY=", "upZ=0"} << APPLY
            << effects.mid(1) << QStringList();
        // The row expects a count of 3 to be stored as 0.
        QTest::newRow("fewer than four samples are automatic")
            << GLOBAL_CUSTOM << 3 << QStringList{"ssaoSamples=3"} << APPLY
            << QStringList{"backColor2"} << QStringList{"ssaoSamples=0"};
        // In two dimensions the view angles and the up vector's z are expected disabled, besides
        // the effect fields that are off by default.
        QTest::newRow("2d: view angles and the camera's z fixed")
            << QStringList() << 2 << QStringList() << APPLY
            << effects.mid(1) + QStringList{"hrot", "vrot", "upZ"} << QStringList();
        // Turning the switches on and the gradient off before Apply leaves only backColor2
        // disabled. This shows each switch enabling its fields straight away.
        QTest::newRow("switches enable their fields")
            << QStringList() << 3
            << QStringList{"useGradient=false", "depthcue=true", "defocus=true", "outline=true",
                           "metal=true"}
            << APPLY << QStringList{"backColor2"}
            << QStringList{"useGradient=false", "depthcue=true", "defocus=true", "outline=true",
                           "metal=true"};
        // The edits are made, but Cancel means nothing is applied and no member may change.
        QTest::newRow("cancel") << GLOBAL_CUSTOM << 3
                                << QStringList{"showAxes=false", "axesLength=0.3", "zoom=1",
                                               "gamma=1", "hrot=10"}
                                << CANCEL << QStringList{"backColor2"} << QStringList();
    }
    // before is a copy taken ahead of the dialog, so it keeps the start values whatever the dialog
    // does with state.
    void globalSettings()
    {
        QFETCH(QStringList, start);
        QFETCH(int, dimension);
        QFETCH(QStringList, edits);
        QFETCH(QString, button);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, changes);

        ViewerState state = stateWith(start);
        const ViewerState before = state;
        GlobalSettingsDialog dialog(state, dimension);
        QCOMPARE(dialog.windowTitle(), "VARNOK-GUI - Global image settings");
        editControls(&dialog, edits);
        checkEnabled(&dialog, disabled, false);
        // The global input is applied only when Apply accepted. After Cancel, state must still
        // equal before.
        if (endWith(dialog, button) == QDialog::Accepted)
            applyGlobalSettings(state, dialog.input());
        // Compares every member, so a member changed but not named in changes fails as an extra
        // difference.
        QCOMPARE(lines(describe(state)), changed(describe(before), changes));
    }

    // Like the global rows, with an added list of the system's facts and a list of controls that
    // must be enabled.
    void atomSettings_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("changes");
        const QStringList particles = ALL_PARTICLES;
        const QStringList custom = {"customColoring=true"};
        const QStringList atomic = QStringList{"autobonds"} + particles;
        // The bond colour-map controls, checked together for being enabled or disabled.
        const QStringList bondMap = {"bmap", "bmapmin", "bmapmax", "brevbutton"};

        // An atomic system without extended particles: no bonds, no particle rows.
        QTest::newRow("atomic defaults")
            << QStringList() << QStringList{"autobonds"} << QStringList() << APPLY
            << QStringList{"atoms", "vdwbutton", "autobutton", "cutoff", "bncolor"}
            << QStringList{"amap",       "arevbutton", "bonds", "bodies", "bcolor",
                           "ellipsoids", "erefine",    "lines", "tris"}
                + bondMap
            << QStringList{"customColoring=true", "showBodies=false", "showEllipsoids=false",
                           "showLines=false", "showTris=false"};
        // With every fact present and every member custom, Apply must change nothing. The
        // colour-map and particle controls are expected enabled.
        QTest::newRow("every member shown and read back")
            << ATOM_CUSTOM << QStringList{"molecular"} + atomic << QStringList() << APPLY
            << QStringList{"amap", "bonds", "bodies", "erefine", "tris"} + bondMap << QStringList()
            << QStringList();
        // The row expects atomSize 0.75 alongside atomDiameter 1.5. The empty cut-off leaves
        // bondcut unchanged, and the chosen atom property enables its colour map.
        QTest::newRow("edited values")
            << QStringList() << QStringList{"autobonds"}
            << QStringList{"acolor=vx", "amap=Viridis",   "adiam=1.5",       "aopacity=0.5",
                           "amapmax=2", "vdwbutton=true", "autobutton=true", "cutoff="}
            << APPLY << QStringList{"amap", "arevbutton"} << QStringList{"bncolor", "bonds"}
            << QStringList{"customColoring=true",  "atomColor=vx",    "atomColorMap=Viridis",
                           "atomDiameter=1.5",     "atomSize=0.75",   "atomOpacity=0.5",
                           "atomMapMax=2",         "autobond=true",   "showBodies=false",
                           "showEllipsoids=false", "showLines=false", "showTris=false"};
        QTest::newRow("refused texts keep their members")
            << custom << atomic << QStringList{"aopacity=2", "amapmin=abc", "bnopacity=-1",
                                               "bmapmax=",   "bsize=0",     "esize=9",
                                               "lsize=",     "tsize=x"}
            << APPLY << QStringList() << QStringList() << QStringList();
        // A cut-off of 0.05 is expected to be refused, leaving bondcut as it was.
        QTest::newRow("bond cut-off below the floor")
            << custom << atomic << QStringList{"cutoff=0.05"} << APPLY << QStringList()
            << QStringList() << QStringList();
        QTest::newRow("bond cut-off not a number")
            << custom << atomic << QStringList{"cutoff=abc"} << APPLY << QStringList()
            << QStringList() << QStringList();
        // A cut-off above the neighbour cut-off that factsOf sets, 2.8, is expected to be stored
        // as 2.8.
        QTest::newRow("bond cut-off beyond the neighbour cut-off")
            << custom << atomic << QStringList{"cutoff=5.0"} << APPLY << QStringList()
            << QStringList() << QStringList{"bondcut=2.8"};
        QTest::newRow("bond cut-off taken")
            << custom << atomic << QStringList{"cutoff=1.2"} << APPLY << QStringList()
            << QStringList() << QStringList{"bondcut=1.2"};
        // Without the autobonds fact, the dynamic-bond switch and the cut-off are expected
        // disabled.
        QTest::newRow("no dynamic bonds without a pair style")
            << QStringList{"customColoring=true", "bondcut=2"} << particles << QStringList()
            << APPLY << QStringList() << QStringList{"autobutton", "cutoff"} << QStringList();
        // Choosing the VDW button is expected to set atomScale to 1.6 and end dynamic bonds.
        QTest::newRow("VDW style ends dynamic bonds")
            << QStringList{"customColoring=true", "autobond=true"} << atomic
            << QStringList{"vdwbutton=true"} << APPLY << QStringList() << QStringList()
            << QStringList{"atomScale=1.6", "autobond=false"};
        // The bond property enables the map controls. "-1e2" is taken as written, while "x" for
        // the maximum is refused.
        QTest::newRow("bond colour by value")
            << QStringList() << QStringList{"molecular"} + atomic
            << QStringList{"bncolor=engpot", "bonds=true", "bmapmin=-1e2", "bmapmax=x"} << APPLY
            << QStringList{"bonds"} + bondMap << QStringList{"amap"}
            << QStringList{"customColoring=true", "bondColor=engpot", "bondMapMin=-1e2",
                           "showBonds=true"};
        // Switching to dynamic bonds is expected to reset bondColor to atom and disable the bond
        // map controls.
        QTest::newRow("dynamic bonds drop the per-bond colours")
            << QStringList{"customColoring=true", "bondColor=engpot", "showBonds=true"}
            << QStringList{"molecular"} + atomic << QStringList{"autobutton=true"} << APPLY
            << QStringList{"bncolor"} << bondMap << QStringList{"autobond=true", "bondColor=atom"};
        // Colouring bodies by index is expected to move atom colouring from vx to type.
        QTest::newRow("a particle colour colours atoms by type")
            << QStringList{"customColoring=true", "atomColor=vx"} << atomic
            << QStringList{"bcolor=index"} << APPLY << QStringList() << QStringList{"amap"}
            << QStringList{"atomColor=type", "bodyColor=index"};
        // Colouring atoms by fx is expected to make the bodies and triangles follow the atoms.
        QTest::newRow("atoms by a property colour every particle by atom")
            << QStringList{"customColoring=true", "bodyColor=index", "triColor=type"} << atomic
            << QStringList{"acolor=fx"} << APPLY << QStringList{"amap"} << QStringList()
            << QStringList{"atomColor=fx", "bodyColor=atom", "triColor=atom"};
        // bodyStyle 3 alone, with no edits, is expected to set shiny to 0 on Apply.
        QTest::newRow("bodies as both shapes turn shininess off")
            << QStringList{"customColoring=true", "bodyStyle=3"} << atomic << QStringList() << APPLY
            << QStringList() << QStringList() << QStringList{"shiny=0"};
        // Cancel after edits must leave every member as it started.
        QTest::newRow("cancel") << ATOM_CUSTOM
                                << QStringList{"molecular"}
                + atomic << QStringList{"acolor=type", "atoms=true", "aopacity=1", "cutoff=3"}
                                << CANCEL << QStringList() << QStringList() << QStringList();
    }
    // The facts are built once and used for both the dialog and the apply step, so both see the
    // same autobondsPossible.
    void atomSettings()
    {
        QFETCH(QStringList, start);
        QFETCH(QStringList, facts);
        QFETCH(QStringList, edits);
        QFETCH(QString, button);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, changes);

        ViewerState state = stateWith(start);
        const ViewerState before = state;
        const AtomDialogFacts known = factsOf(facts);
        AtomSettingsDialog dialog(state, known);
        QCOMPARE(dialog.windowTitle(), "VARNOK-GUI - Atom and bond settings for images");
        editControls(&dialog, edits);
        checkEnabled(&dialog, enabled, true);
        checkEnabled(&dialog, disabled, false);
        if (endWith(dialog, button) == QDialog::Accepted)
            applyAtomSettings(state, dialog.input(), known.autobondsPossible);
        QCOMPARE(lines(describe(state)), changed(describe(before), changes));
    }

    // Columns: how many default colours the viewer holds, how many types the system has, the
    // edits, the button and the expected changes.
    void typeColors_data()
    {
        QTest::addColumn<int>("colours"); // the first so many default colours
        QTest::addColumn<int>("ntypes");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("defaults shown and read back")
            << 16 << 3 << QStringList() << APPLY << QStringList();
        // With 2 colours for 4 types, Apply is expected to add entries for type3 and type4 under
        // their default names.
        QTest::newRow("more types than colours")
            << 2 << 4 << QStringList() << APPLY
            << QStringList{"type3=type3 #ff0000", "type4=type4 #228b22"};
        // Setting row 1's red channel to 0.500 is expected to give #800000 and the name typed for
        // it. Setting row 2's green to 7 is expected to change nothing. An empty name for row 3 is
        // expected to keep its colour under an empty name.
        QTest::newRow("edited values")
            << 16 << 3 << QStringList{"type1=mytype", "red1=0.500", "green2=7", "type3="} << APPLY
            << QStringList{"type1=mytype #800000", "type3= #0000ff"};
        // Typing a name the dialog knows is expected to put that name's colour in the row.
        QTest::newRow("typing a known name shows its colour")
            << 16 << 2 << QStringList{"type1~skyblue"} << APPLY
            << QStringList{"type1=skyblue #87ceeb"};
        // Typing a green channel that no longer matches the row's named colour is expected to
        // rename the row to type2, with green 0x80.
        QTest::newRow("typing channels off a known name renames the row")
            << 16 << 2 << QStringList{"green2~0.5"} << APPLY << QStringList{"type2=type2 #228022"};
        // Channel values that match the known name's colour again are expected to leave the row
        // unchanged.
        QTest::newRow("a known name keeps its colour")
            << 16 << 2 << QStringList{"red1=0.000", "blue1=1.000"} << APPLY << QStringList();
        QTest::newRow("cancel") << 16 << 3 << QStringList{"type1=mytype", "red2=0.1"} << CANCEL
                                << QStringList();
        // Reset is expected to leave the type colours alone and set the four lights to their reset
        // values.
        QTest::newRow("reset") << 16 << 3 << QStringList{"type1=mytype"} << RESET
                               << QStringList{"ambientLight=0", "keyLight=0.9", "fillLight=0.45",
                                              "backLight=0.9"};
    }
    void typeColors()
    {
        QFETCH(int, colours);
        QFETCH(int, ntypes);
        QFETCH(QStringList, edits);
        QFETCH(QString, button);
        QFETCH(QStringList, changes);

        // The lights start away from the reset values, so a reset shows up as changed members.
        ViewerState state =
            stateWith({"ambientLight=0.1", "keyLight=0.8", "fillLight=0.4", "backLight=0.7"});
        // mid(0, colours) takes the first colours default entries. With 2, the dialog gets fewer
        // entries than types.
        state.typeColors = deftypecolors.mid(0, colours);
        const ViewerState before = state;
        // The lights go to the dialog separately from the colour rows and come back through
        // lights().
        const SceneLights lights{state.ambientLight, state.keyLight, state.fillLight,
                                 state.backLight};
        TypeColorsDialog dialog(state.typeColors, ntypes, lights);
        QCOMPARE(dialog.windowTitle(), "VARNOK-GUI - Atom Type Colors");
        editControls(&dialog, edits);
        const int result = endWith(dialog, button);
        // Reset and Accepted are handled apart. Only Accepted copies back the dialog's lights and
        // rows, and Cancel changes nothing.
        if (result == TypeColorsDialog::ResetColors) {
            resetViewerColors(state);
        } else if (result == QDialog::Accepted) {
            const SceneLights kept = dialog.lights();
            state.ambientLight = kept.ambient;
            state.keyLight = kept.key;
            state.fillLight = kept.fill;
            state.backLight = kept.back;
            applyTypeColorRows(state.typeColors, dialog.rows());
        }
        QCOMPARE(lines(describe(state)), changed(describe(before), changes));
    }

    // withComputes false leaves the compute table empty, so the dialog shows fixes only.
    void computeFixGraphics_data()
    {
        QTest::addColumn<bool>("withComputes");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("defaults shown and read back")
            << true << QStringList() << APPLY << QStringList();
        // "Color Style=const" is expected to give colorStyle 2. The non-numeric flag is expected
        // to leave flag1 at 0.
        QTest::newRow("edited values")
            << true << QStringList{"fix wall Show=true",   "fix wall Color Style=const",
                                   "fix wall Color=navy",  "fix wall Opacity=0.4",
                                   "fix wall Flag #1=abc", "fix wall Flag #2=0.3"}
            << APPLY
            << QStringList{
                   "fix wall=show=true colorStyle=2 color=navy opacity=0.4 flag1=0 flag2=0.3"};
        // An unknown or empty colour and an out-of-range or empty opacity are each expected to
        // keep the record's value.
        QTest::newRow("refused texts keep the record's")
            << true
            << QStringList{"compute ch Color=nosuchcolour", "compute ch Opacity=1.5",
                           "fix ch Opacity=", "fix ch Color="}
            << APPLY << QStringList();
        // Editing fix ch must not touch compute ch and the reverse. The two tables' cells for one
        // ID are told apart by their headings.
        QTest::newRow("a compute and a fix of one ID stay apart")
            << true << QStringList{"fix ch Color=navy", "compute ch Show=true"} << APPLY
            << QStringList{"fix ch=show=true colorStyle=1 color=navy opacity=0.5 flag1=1 flag2=2.5",
                           "compute ch=show=true colorStyle=0 color=red opacity=1 flag1=0 flag2=0"};
        QTest::newRow("fixes only")
            << false << QStringList{"fix wall Show=true", "fix ch Flag #2=-1"} << APPLY
            << QStringList{"fix wall=show=true colorStyle=0 color=green opacity=1 flag1=0 flag2=0",
                           "fix ch=show=true colorStyle=1 color=blue opacity=0.5 flag1=1 flag2=-1"};
        QTest::newRow("cancel") << true
                                << QStringList{"fix wall Show=true", "compute ch Color=navy"}
                                << CANCEL << QStringList();
    }
    // The records are made with new and owned by the tables. The dialog and the apply functions
    // work on the same maps.
    void computeFixGraphics()
    {
        QFETCH(bool, withComputes);
        QFETCH(QStringList, edits);
        QFETCH(QString, button);
        QFETCH(QStringList, changes);

        Table<ImageInfo> computes, fixes;
        if (withComputes)
            computes.records["ch"] = new ImageInfo{false, "chunk/atom", 0, "red", 1.0, 0.0, 0.0};
        fixes.records["ch"] = new ImageInfo{true, "indent", 1, "blue", 0.5, 1.0, 2.5};
        fixes.records["wall"] = new ImageInfo{false, "wall/reflect", 0, "green", 1.0, 0.0, 0.0};
        // Captured before the dialog is built, so anything the dialog writes into the records
        // before Apply counts as a change.
        const QMap<QString, QString> before = describe(computes.records, fixes.records);
        ComputeFixDialog dialog(computes.records, fixes.records,
                                {{"chunk/atom", "compute_chunk_atom.html"}},
                                {{"wall/reflect", "fix_wall_reflect.html"}});
        QCOMPARE(dialog.windowTitle(), "VARNOK-GUI - Visualize Compute and Fix Graphics Objects");
        editCells(&dialog, edits);
        // The compute and fix rows are applied each to their own table, keeping records with one
        // ID apart.
        if (endWith(dialog, button) == QDialog::Accepted) {
            applyGraphicsRows(computes.records, dialog.computeRows());
            applyGraphicsRows(fixes.records, dialog.fixRows());
        }
        QCOMPARE(lines(describe(computes.records, fixes.records)), changed(before, changes));
    }

    // Columns: the region cell edits, the closing button and the expected changes, keyed by region
    // ID.
    void regionGraphics_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("defaults shown and read back") << QStringList() << APPLY << QStringList();
        // "Style=points" is expected to give style 3, and each other cell the value typed.
        QTest::newRow("edited values")
            << QStringList{"region ball Show=true",        "region ball Style=points",
                           "region ball Color=navy",       "region ball Size=0.05",
                           "region ball # Points=1000000", "region ball Opacity=0.25"}
            << APPLY
            << QStringList{
                   "ball=show=true style=3 color=navy diameter=0.05 npoints=1000000 opacity=0.25"};
        // A zero size, point counts outside the accepted range, an unknown or empty colour and an
        // opacity of 2 are each expected to keep the record's value.
        QTest::newRow("refused texts keep the record's") << QStringList{
            "region ball Size=0",  "region corner # Points=50", "region box Color=nosuchcolour",
            "region box Size=abc", "region box Opacity=2",      "region box # Points=2000000",
            "region corner Color="} << APPLY << QStringList();
        QTest::newRow("cancel") << QStringList{"region ball Show=true", "region box Style=frame"}
                                << CANCEL << QStringList();
    }
    void regionGraphics()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, button);
        QFETCH(QStringList, changes);

        Table<RegionInfo> regions;
        regions.records["ball"] = new RegionInfo{false, 0, "green", 0.2, 0.5, 100000};
        regions.records["box"] = new RegionInfo{true, 2, "red", 0.5, 0.8, 500};
        regions.records["corner"] = new RegionInfo{false, 0, "blue", 0.2, 0.5, 100000};
        const QMap<QString, QString> before = describe(regions.records);
        // The dialog gets the map of owned records, and applyRegionRows writes into the same
        // records on Apply.
        RegionsDialog dialog(regions.records);
        QCOMPARE(dialog.windowTitle(), "VARNOK-GUI - Visualize Regions");
        editCells(&dialog, edits);
        if (endWith(dialog, button) == QDialog::Accepted)
            applyRegionRows(regions.records, dialog.rows());
        QCOMPARE(lines(describe(regions.records)), changed(before, changes));
    }
};

VG_TEST_MAIN(TstSnapshotDialogRecords)
#include "tst_snapshotdialogrecords.moc"
