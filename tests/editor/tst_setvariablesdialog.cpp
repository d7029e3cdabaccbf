/*
 * Exercises the SetVariables dialog, which edits a QList<VariableEntry> given at construction. It
 * shows one row per entry with name and value fields and a delete button, and it has an "addRow"
 * button. Accept writes the rows back into the list, while reject leaves the list untouched. The
 * helpers reach widgets through the dialog's QVBoxLayout: two items come before the rows and two
 * after, and each row layout holds the name edit, the value edit and the delete button in that
 * order.
 */
#include "editor/setvariablesdialog.h"
#include "testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QVBoxLayout *mainLayout(SetVariables &dlg)
{
    return qobject_cast<QVBoxLayout *>(dlg.layout());
}

int rowCount(SetVariables &dlg)
{
    // Subtracts the two leading labels and the trailing spacer and button box, so an empty dialog
    // has 4 items and 0 rows.
    return mainLayout(dlg)->count() - 4;
}

QLineEdit *field(SetVariables &dlg, int row, int column)
{
    // Row r sits at layout item 2 + r; column 0 is the name field and column 1 the value field.
    return qobject_cast<QLineEdit *>(mainLayout(dlg)->itemAt(2 + row)->layout()->itemAt(column)->widget());
}

QPushButton *deleteButton(SetVariables &dlg, int row)
{
    return qobject_cast<QPushButton *>(mainLayout(dlg)->itemAt(2 + row)->layout()->itemAt(2)->widget());
}

QStringList describe(const QList<VariableEntry> &entries)
{
    QStringList out;
    for (const VariableEntry &e : entries)
        out << QStringLiteral("%1=%2|%3").arg(e.name, e.value, e.scriptValue);
    return out;
}

} // namespace

class TestSetVariablesDialog : public QObject
{
    Q_OBJECT
private slots:
    void emptyList();
    void overrideMarking();
    void deleteRenumbers();
    void addRowAndAccept();
    void cancelKeepsList();
};

void TestSetVariablesDialog::emptyList()
{
    QList<VariableEntry> vars;
    SetVariables dlg(vars);
    QCOMPARE(mainLayout(dlg)->count(), 4); // two labels, spacer, buttons
    QCOMPARE(dlg.windowTitle(), QStringLiteral("VARNOK-GUI - Set Variables"));
    // Accept replaces the list with the dialog rows, so an entry appended after construction
    // disappears when there are no rows.
    vars.append({"stale", "1", ""});
    dlg.accept();
    QVERIFY(vars.isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestSetVariablesDialog::overrideMarking()
{
    // The padded " 1 2 3 " equals the script value "1 2 3" after trimming, so the field starts
    // unmarked, with the cursor at position 0.
    QList<VariableEntry> vars{{"a", " 1 2 3 ", "1 2 3"}, {"b", "x", ""}};
    SetVariables dlg(vars);
    QLineEdit *a = field(dlg, 0, 1);
    QVERIFY(!a->styleSheet().contains("bold"));
    QCOMPARE(a->toolTip(), QStringLiteral("Value from the input script"));
    QCOMPARE(a->cursorPosition(), 0);

    // A different value turns the field bold and names the script value in the tooltip; clearing
    // it restores the plain state.
    a->setText("4");
    QCOMPARE(a->styleSheet(), QStringLiteral("font-weight: bold"));
    QCOMPARE(a->toolTip(), QStringLiteral("Overrides the input script value: 1 2 3"));
    a->clear();
    QCOMPARE(a->styleSheet(), QString());
    QCOMPARE(a->toolTip(), QStringLiteral("Value from the input script"));

    // A variable only referred to never overrides anything.
    QLineEdit *b = field(dlg, 1, 1);
    QCOMPARE(b->styleSheet(), QString());
    QCOMPARE(b->toolTip(), QString());
}

void TestSetVariablesDialog::deleteRenumbers()
{
    QList<VariableEntry> vars{{"a", "1", "1"}, {"b", "2", "2"}, {"c", "3", "3"}};
    SetVariables dlg(vars);
    // Each delete button's objectName equals its row's layout index, so the first row's button is
    // "2".
    QCOMPARE(deleteButton(dlg, 0)->objectName(), QStringLiteral("2"));

    // Deleting a row renames the buttons behind it, so names keep matching layout indexes: b's
    // button becomes "2" and c's "3".
    deleteButton(dlg, 0)->click();
    QCOMPARE(rowCount(dlg), 2);
    QCOMPARE(deleteButton(dlg, 0)->objectName(), QStringLiteral("2"));
    QCOMPARE(deleteButton(dlg, 1)->objectName(), QStringLiteral("3"));
    QCOMPARE(field(dlg, 0, 0)->text(), QStringLiteral("b"));

    // The button of the last row removes its own row.
    deleteButton(dlg, 1)->click();
    QCOMPARE(rowCount(dlg), 1);
    QCOMPARE(field(dlg, 0, 0)->text(), QStringLiteral("b"));
    // Processes pending deferred deletes before accept reads the remaining rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dlg.accept();
    // The surviving row keeps its scriptValue "2".
    QCOMPARE(describe(vars), QStringList{"b=2|2"});
}

void TestSetVariablesDialog::addRowAndAccept()
{
    QList<VariableEntry> vars{{"a", "5", "1"}};
    SetVariables dlg(vars);
    auto *add = dlg.findChild<QPushButton *>(QStringLiteral("addRow"));
    QVERIFY(add);
    add->click();
    add->click();
    // Added rows continue the numbering after the existing row, taking "3" and "4".
    QCOMPARE(rowCount(dlg), 3);
    QCOMPARE(deleteButton(dlg, 1)->objectName(), QStringLiteral("3"));
    QCOMPARE(deleteButton(dlg, 2)->objectName(), QStringLiteral("4"));
    field(dlg, 1, 0)->setText("t");
    // The value is stored verbatim, with its blanks and quotes, and an added row has an empty
    // scriptValue.
    field(dlg, 1, 1)->setText(" it's \"x\" ");

    // Delete an added row: the rows behind it follow.
    deleteButton(dlg, 2)->click();
    QCOMPARE(rowCount(dlg), 2);

    dlg.accept();
    // The untouched row keeps its scriptValue "1", and the new row is written back unchanged.
    QCOMPARE(describe(vars), (QStringList{"a=5|1", "t= it's \"x\" |"}));
}

void TestSetVariablesDialog::cancelKeepsList()
{
    QList<VariableEntry> vars{{"a", "5", "1"}};
    const QStringList before = describe(vars);
    SetVariables dlg(vars);
    field(dlg, 0, 1)->setText("9");
    dlg.findChild<QPushButton *>(QStringLiteral("addRow"))->click();
    // Edits, added rows and deletions are all discarded on reject.
    deleteButton(dlg, 0)->click();
    dlg.reject();
    QCOMPARE(describe(vars), before);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

VG_TEST_MAIN(TestSetVariablesDialog)
#include "tst_setvariablesdialog.moc"
