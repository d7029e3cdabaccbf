/*
 * Tests the alias dialog and the alias list it stores in QSettings: defaults until anything is
 * stored, trimming on save, skipping empty names, reading a damaged array size, refusing bad
 * names, cancelling, and adding and removing table rows. Each test starts from cleared settings,
 * and storeRaw writes entries straight into the settings array, as if edited outside the program.
 */
#include "output/shellaliases.h"

#include "core/constants.h"
#include "testsupport.h"

#include <QItemSelectionModel>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

namespace {
// Returns the dialog's first QTableWidget child, or null if it has none; addAndRemoveRows checks
// for that.
QTableWidget *tableOf(ShellAliases &dialog)
{
    return dialog.findChild<QTableWidget *>();
}

// Writes the array as given, untrimmed and unchecked, under the same keys the dialog reads.
void storeRaw(const QList<QPair<QString, QString>> &entries)
{
    QSettings s;
    s.beginWriteArray(Keys::ALIASES, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue(Keys::NAME, entries.at(i).first);
        s.setValue(Keys::VALUE, entries.at(i).second);
    }
    s.endArray();
}
} // namespace

class TestShellAliases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With settings cleared, aliases() sees a never-stored list and returns the defaults.
    void init() { vgtest::clearSettings(); }

    void damagedSizeIsCapped()
    {
        storeRaw({{"a", "echo a"}});
        // Replaces the size that endArray stored (1) with a huge one, while only entry 0 exists.
        QSettings().setValue(Keys::ALIASES + "/size", 2000000000);
        // Read up to the cap only, not two thousand million times.
        QCOMPARE(ShellAliases::aliases(), (ShellAliasList{{"a", "echo a"}}));
    }

    void defaultsUntilStored()
    {
        const ShellAliasList defaults{{"ls", "ls -aCF"}, {"ll", "ls -laCF"}};
        QCOMPARE(ShellAliases::aliases(), defaults);
        ShellAliases dialog;
        QCOMPARE(dialog.rows(), defaults);
        // An emptied table is stored as an empty list, not as "never stored".
        dialog.setRows({});
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QSettings().value(Keys::ALIASES + "/size").toInt(), 0);
        QVERIFY(ShellAliases::aliases().isEmpty());
    }

    void storedTrimmedAndRead()
    {
        ShellAliases dialog;
        // Names and values are both trimmed on save, and the row with an empty name is dropped.
        dialog.setRows({{"  gs ", "  git status  "}, {"", "dropped"}, {"q", "echo it's"}});
        dialog.accept();
        QCOMPARE(ShellAliases::aliases(), (ShellAliasList{{"gs", "git status"}, {"q", "echo it's"}}));
        // Entries edited outside the program: an empty name is skipped, values as stored.
        storeRaw({{"  ", "x"}, {" a ", " b "}});
        // Read back, names are trimmed but values are not: " b " stays as stored.
        QCOMPARE(ShellAliases::aliases(), (ShellAliasList{{"a", " b "}}));
    }

    void restoreDefaultsThenCancel()
    {
        storeRaw({{"x", "y"}});
        ShellAliases dialog;
        // Only the table changes here; reject leaves the stored x, y in place.
        dialog.resetDefaults();
        QCOMPARE(dialog.rows(), ShellAliases::defaults());
        dialog.reject();
        QCOMPARE(ShellAliases::aliases(), (ShellAliasList{{"x", "y"}}));
    }

    void invalidNamesRefused()
    {
        storeRaw({{"x", "y"}});
        vgtest::AutoAnswer answer;
        ShellAliases dialog;
        // The two bad names appear in one message, joined by ", ", and nothing is stored.
        dialog.setRows({{"ok", "ls"}, {"rm -rf", "x"}, {"$(reboot)", "x"}});
        dialog.accept();
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.sawText("rm -rf, $(reboot)"));
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(ShellAliases::aliases(), (ShellAliasList{{"x", "y"}}));
    }

    void addAndRemoveRows()
    {
        ShellAliases dialog;
        dialog.setRows({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
        QTableWidget *table = tableOf(dialog);
        QVERIFY(table);
        table->clearSelection();
        dialog.removeRow(); // nothing selected: nothing removed
        QCOMPARE(table->rowCount(), 4);
        auto *sel = table->selectionModel();
        // Rows 1 and 3 are not next to each other; removeRow drops both, leaving a and c.
        sel->select(table->model()->index(1, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(table->model()->index(3, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog.removeRow();
        QCOMPARE(dialog.rows(), (ShellAliasList{{"a", "1"}, {"c", "3"}}));
        // The new, empty row goes at index 2 and becomes current; rows() leaves it out.
        dialog.addRow();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->currentRow(), 2);
        QCOMPARE(dialog.rows().size(), 2); // the new row has no name yet
    }
};

VG_TEST_MAIN(TestShellAliases)
#include "tst_shellaliases.moc"
