#include "editor/codeeditor.h"
#include "editor/findandreplace.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

namespace {
// Columns 0..12 hold line 1 (the line feed at 12), line 2 starts at 13.
// "foo" matches ignoring case at 0, 4, 8 (inside "food"), 17, 21; with case at 0, 8, 17;
// as a whole word at 0, 4, 17, 21; with case and as a whole word at 0, 17.
const QString TEXT = QStringLiteral("foo Foo food\nbar foo FOO");
const int LINE2 = 13;

void placeCursor(CodeEditor &editor, int position)
{
    QTextCursor c(editor.document());
    c.setPosition(position);
    editor.setTextCursor(c);
}
} // namespace

class TestFindAndReplace : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialog();
    void findNext_data();
    void findNext();
    void replaceAll_data();
    void replaceAll();
    void replaceNext();
    void emptySearchDoesNothing();
    void searchTextIsNeverAPattern();

private:
    void setOptions(bool withcase, bool whole, bool wrap);
    CodeEditor *editor = nullptr;
    FindAndReplace *dlg = nullptr;
};

void TestFindAndReplace::init()
{
    editor = new CodeEditor;
    editor->setPlainText(TEXT);
    dlg = new FindAndReplace(editor, nullptr);
    dlg->search->setText(QStringLiteral("foo"));
}

void TestFindAndReplace::cleanup()
{
    delete dlg;
    delete editor;
}

void TestFindAndReplace::setOptions(bool withcase, bool whole, bool wrap)
{
    dlg->withcase->setChecked(withcase);
    dlg->whole->setChecked(whole);
    dlg->wrap->setChecked(wrap);
}

void TestFindAndReplace::dialog()
{
    QCOMPARE(dlg->windowTitle(), "VARNOK-GUI - Find and Replace");
    QVERIFY(!dlg->withcase->isChecked());
    QVERIFY(dlg->wrap->isChecked());
    QVERIFY(!dlg->whole->isChecked());
    QStringList buttons;
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        buttons << b->text();
    QCOMPARE(buttons, QStringList({"&Next", "&Replace", "Replace &All", "&Done"}));
    // The buttons act on release.
    placeCursor(*editor, LINE2);
    dlg->findChildren<QPushButton *>().at(0)->click();
    QCOMPARE(editor->textCursor().selectionStart(), 17);
    // Ctrl+Q asks only a main window to quit; under any other parent it does nothing.
    dlg->quit();
    QCOMPARE(editor->toPlainText(), TEXT);
}

void TestFindAndReplace::findNext_data()
{
    QTest::addColumn<bool>("withcase");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QList<int>>("starts"); // selection start after each of five Next
    QTest::newRow("any case, part, wrap") << false << false << true << QList<int>{17, 21, 0, 4, 8};
    QTest::newRow("any case, part, no wrap")
        << false << false << false << QList<int>{17, 21, 21, 21, 21};
    QTest::newRow("case, part, wrap") << true << false << true << QList<int>{17, 0, 8, 17, 0};
    QTest::newRow("case, part, no wrap") << true << false << false << QList<int>{17, 17, 17, 17, 17};
    QTest::newRow("any case, whole, wrap") << false << true << true << QList<int>{17, 21, 0, 4, 17};
    QTest::newRow("any case, whole, no wrap")
        << false << true << false << QList<int>{17, 21, 21, 21, 21};
    QTest::newRow("case, whole, wrap") << true << true << true << QList<int>{17, 0, 17, 0, 17};
    QTest::newRow("case, whole, no wrap") << true << true << false << QList<int>{17, 17, 17, 17, 17};
}

void TestFindAndReplace::findNext()
{
    QFETCH(bool, withcase);
    QFETCH(bool, whole);
    QFETCH(bool, wrap);
    QFETCH(QList<int>, starts);
    setOptions(withcase, whole, wrap);
    placeCursor(*editor, LINE2);
    QList<int> seen;
    for (int i = 0; i < starts.size(); ++i) {
        dlg->findNext();
        const QTextCursor c = editor->textCursor();
        QCOMPARE(c.selectionEnd() - c.selectionStart(), 3);
        seen << c.selectionStart();
    }
    QCOMPARE(seen, starts);
    QCOMPARE(editor->toPlainText(), TEXT);
}

void TestFindAndReplace::replaceAll_data()
{
    // The replacement holds the search text under every case rule, so a loop that finds
    // its own replacements again would never end.
    QTest::addColumn<bool>("withcase");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor"); // after the last replacement; with wrapping at the top
    QTest::newRow("any case, part, wrap")
        << false << false << true << "[foo] [foo] [foo]d\nbar [foo] [foo]" << 0;
    QTest::newRow("any case, part, no wrap")
        << false << false << false << "foo Foo food\nbar [foo] [foo]" << 28;
    QTest::newRow("case, part, wrap") << true << false << true << "[foo] Foo [foo]d\nbar [foo] FOO" << 0;
    QTest::newRow("case, part, no wrap") << true << false << false << "foo Foo food\nbar [foo] FOO" << 22;
    QTest::newRow("any case, whole, wrap")
        << false << true << true << "[foo] [foo] food\nbar [foo] [foo]" << 0;
    QTest::newRow("any case, whole, no wrap")
        << false << true << false << "foo Foo food\nbar [foo] [foo]" << 28;
    QTest::newRow("case, whole, wrap") << true << true << true << "[foo] Foo food\nbar [foo] FOO" << 0;
    QTest::newRow("case, whole, no wrap") << true << true << false << "foo Foo food\nbar [foo] FOO" << 22;
}

void TestFindAndReplace::replaceAll()
{
    QFETCH(bool, withcase);
    QFETCH(bool, whole);
    QFETCH(bool, wrap);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    setOptions(withcase, whole, wrap);
    dlg->replace->setText(QStringLiteral("[foo]"));
    placeCursor(*editor, LINE2);
    dlg->replaceAll();
    QCOMPARE(editor->toPlainText(), expected);
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), cursor);
    // One undo step brings the text back.
    editor->undo();
    QCOMPARE(editor->toPlainText(), TEXT);

    // A match selected when Replace All starts is passed over at first and reached only
    // after wrapping around.
    QTextCursor sel(editor->document());
    sel.setPosition(17);
    sel.setPosition(20, QTextCursor::KeepAnchor);
    editor->setTextCursor(sel);
    dlg->replace->setText(QStringLiteral("FOO"));
    dlg->replaceAll();
    QCOMPARE(editor->toPlainText().mid(17, 3), wrap ? QString("FOO") : QString("foo"));

    // Nothing to replace: the text stays; a wrapped search has gone to the top.
    editor->setPlainText(TEXT);
    placeCursor(*editor, 5);
    dlg->search->setText(QStringLiteral("nowhere"));
    dlg->replaceAll();
    QCOMPARE(editor->toPlainText(), TEXT);
    QCOMPARE(editor->textCursor().position(), wrap ? 0 : 5);
}

void TestFindAndReplace::replaceNext()
{
    dlg->replace->setText(QStringLiteral("[foo]"));
    // Nothing selected: nothing replaced, the next match selected.
    placeCursor(*editor, LINE2);
    dlg->replaceNext();
    QCOMPARE(editor->toPlainText(), TEXT);
    QCOMPARE(editor->textCursor().selectedText(), "foo");
    QCOMPARE(editor->textCursor().selectionStart(), 17);
    // The selected match is replaced and the following one selected.
    dlg->replaceNext();
    QCOMPARE(editor->toPlainText(), "foo Foo food\nbar [foo] FOO");
    QCOMPARE(editor->textCursor().selectedText(), "FOO");

    // A selection that differs only in case is a match unless "Match case" is on;
    // "Whole word" plays no part in the comparison.
    for (const bool withcase : {false, true}) {
        editor->setPlainText(TEXT);
        setOptions(withcase, true, true);
        QTextCursor sel(editor->document());
        sel.setPosition(4);
        sel.setPosition(7, QTextCursor::KeepAnchor);
        editor->setTextCursor(sel);
        dlg->replaceNext();
        QCOMPARE(editor->toPlainText(),
                 withcase ? TEXT : QString("foo [foo] food\nbar foo FOO"));
        QCOMPARE(editor->textCursor().selectionStart(), withcase ? 17 : 19);
    }

    // A selection that is no match is left alone.
    editor->setPlainText(TEXT);
    setOptions(false, false, true);
    QTextCursor sel(editor->document());
    sel.setPosition(13);
    sel.setPosition(16, QTextCursor::KeepAnchor);
    editor->setTextCursor(sel);
    dlg->replaceNext();
    QCOMPARE(editor->toPlainText(), TEXT);
    QCOMPARE(editor->textCursor().selectionStart(), 17);
}

void TestFindAndReplace::emptySearchDoesNothing()
{
    dlg->search->clear();
    dlg->replace->setText(QStringLiteral("x"));
    placeCursor(*editor, 5);
    dlg->findNext();
    dlg->replaceNext();
    dlg->replaceAll();
    QCOMPARE(editor->toPlainText(), TEXT);
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), 5);
}

void TestFindAndReplace::searchTextIsNeverAPattern()
{
    editor->setPlainText(QStringLiteral("a.b*(c) axbbb(c) [x] a.b*(c)\n\\d+ 12"));
    const struct
    {
        const char *search;
        const char *expected;
    } cases[] = {{"a.b*(c)", "# axbbb(c) [x] #\n\\d+ 12"},
                 {"[x]", "a.b*(c) axbbb(c) # a.b*(c)\n\\d+ 12"},
                 {"\\d+", "a.b*(c) axbbb(c) [x] a.b*(c)\n# 12"},
                 {"(", "a.b*#c) axbbb#c) [x] a.b*#c)\n\\d+ 12"}};
    for (const auto &k : cases) {
        const QString original = editor->toPlainText();
        dlg->search->setText(QString::fromLatin1(k.search));
        dlg->replace->setText(QStringLiteral("#"));
        dlg->replaceAll();
        QCOMPARE(editor->toPlainText(), QString::fromLatin1(k.expected));
        editor->setPlainText(original);
    }

    // A large text with many matches whose replacement contains the search text ends.
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("fix %1 all nve\n").arg(i);
    editor->setPlainText(big);
    placeCursor(*editor, big.size() / 2);
    dlg->search->setText(QStringLiteral("nve"));
    dlg->replace->setText(QStringLiteral("nve/nve"));
    dlg->replaceAll();
    QCOMPARE(editor->toPlainText().count(QStringLiteral("nve/nve")), 20000);
    QCOMPARE(editor->toPlainText().count(QStringLiteral("nve")), 40000);
}

VG_TEST_MAIN(TestFindAndReplace)
#include "tst_findandreplace.moc"
