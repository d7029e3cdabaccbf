/*
 * Find and Replace dialog bound to one CodeEditor. The constructor builds the fields and buttons
 * and connects the buttons' released signals to the slots. The check boxes are read at each
 * action, so a change takes effect on the next click. findNext searches from the editor cursor and
 * may wrap once to the top. replaceNext replaces the selection only when it equals the search text
 * and then moves on, while replaceAll collects every match before editing and does all the edits
 * in one undo step.
 */
#include "editor/findandreplace.h"
#include "core/viewchrome.h"

#include "core/constants.h"
#include "core/viewhost.h"
#include "editor/codeeditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>

FindAndReplace::FindAndReplace(CodeEditor *editor, QWidget *parent)
    : QDialog(parent), editor(editor), search(new QLineEdit), replace(new QLineEdit),
      withcase(new QCheckBox(QStringLiteral("Match case"))),
      wrap(new QCheckBox(QStringLiteral("Wrap around"))),
      whole(new QCheckBox(QStringLiteral("Whole word")))
{
    // These widgets and the ones made in the initializer list have no parent yet; setLayout below
    // reparents all of them to the dialog.
    auto *next = new QPushButton(QStringLiteral("&Next"));
    auto *replaceOne = new QPushButton(QStringLiteral("&Replace"));
    auto *replaceEvery = new QPushButton(QStringLiteral("Replace &All"));
    auto *done = new QPushButton(QStringLiteral("&Done"));

    auto *layout = new QGridLayout;
    layout->addWidget(new QLabel(QStringLiteral("Find:")), 0, 0, Qt::AlignRight);
    layout->addWidget(search, 0, 1, 1, 2, Qt::AlignLeft);
    layout->addWidget(new QLabel(QStringLiteral("Replace with:")), 1, 0, Qt::AlignRight);
    layout->addWidget(replace, 1, 1, 1, 2, Qt::AlignLeft);
    layout->addWidget(withcase, 2, 0, Qt::AlignLeft);
    layout->addWidget(wrap, 2, 1, Qt::AlignLeft);
    layout->addWidget(whole, 2, 2, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(next);
    buttons->addWidget(replaceOne);
    buttons->addWidget(replaceEvery);
    buttons->addWidget(done);
    layout->addLayout(buttons, 3, 0, 1, 3, Qt::AlignHCenter);
    layout->setSpacing(6);

    // Wrap-around is on by default; case and whole-word matching are off.
    wrap->setChecked(true);

    connect(next, &QPushButton::released, this, &FindAndReplace::findNext);
    connect(replaceOne, &QPushButton::released, this, &FindAndReplace::replaceNext);
    connect(replaceEvery, &QPushButton::released, this, &FindAndReplace::replaceAll);
    connect(done, &QPushButton::released, this, &QDialog::accept);

    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // The shortcut fires only while the focus is in the dialog or one of its children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &FindAndReplace::quit);

    setLayout(layout);
    setProgramIcon(this);
    setWindowTitle(QStringLiteral("VARNOK-GUI - Find and Replace"));
}

static QTextDocument::FindFlags findFlags(const QCheckBox *withcase, const QCheckBox *whole)
{
    // With neither box checked the search ignores case and also matches inside longer words.
    QTextDocument::FindFlags flags;
    if (withcase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (whole->isChecked()) flags |= QTextDocument::FindWholeWords;
    return flags;
}

void FindAndReplace::findNext()
{
    const QString text = search->text();
    if (text.isEmpty()) return;
    const auto flags = findFlags(withcase, whole);
    // find starts at the editor cursor and selects the match it finds. On a miss with wrap on, one
    // more search runs from the top; if that also fails, the cursor stays at the top. An empty
    // search text does nothing.
    if (!editor->find(text, flags) && wrap->isChecked()) {
        editor->moveCursor(QTextCursor::Start);
        editor->find(text, flags);
    }
}

void FindAndReplace::replaceNext()
{
    const QString text = search->text();
    if (text.isEmpty()) return;
    QTextCursor cursor = editor->textCursor();
    const Qt::CaseSensitivity cs = withcase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is replaced only if it equals the search text under the current case setting,
    // as it does after findNext has selected a match. findNext then selects the next match.
    if (cursor.hasSelection() && cursor.selectedText().compare(text, cs) == 0) {
        cursor.insertText(replace->text());
        editor->setTextCursor(cursor);
    }
    findNext();
}

// The matches are collected before anything is replaced, so a replacement that contains
// the search text is never found again and the loop always ends. They are kept as plain
// positions and replaced from the back: live cursors would each be moved by every edit.
void FindAndReplace::replaceAll()
{
    const QString text = search->text();
    if (text.isEmpty()) return;
    const auto flags = findFlags(withcase, whole);
    QTextDocument *doc = editor->document();

    struct Match
    {
        int start;
        int end;
    };
    QList<Match> matches; // in the order the searches reach them
    // The forward pass runs from the editor cursor to the end of the document.
    for (QTextCursor c = doc->find(text, editor->textCursor(), flags); !c.isNull();
         c = doc->find(text, c, flags))
        matches.append({c.selectionStart(), c.selectionEnd()});
    if (wrap->isChecked()) {
        // Up to where the forward pass began, without overlapping its first match.
        const int limit = matches.isEmpty() ? doc->characterCount() : matches.first().start;
        for (QTextCursor c = doc->find(text, 0, flags); !c.isNull() && c.selectionEnd() <= limit;
             c = doc->find(text, c, flags))
            matches.append({c.selectionStart(), c.selectionEnd()});
    }
    // With wrapping the search that finds nothing more has moved the cursor to the top.
    if (matches.isEmpty()) {
        if (wrap->isChecked()) editor->moveCursor(QTextCursor::Start);
        return;
    }

    const QString replacement = replace->text();
    // Taken before sorting: the last match the searches reached, where the cursor ends up when
    // wrap is off.
    const Match last = matches.last();
    std::sort(matches.begin(), matches.end(),
              [](const Match &a, const Match &b) { return a.start > b.start; });
    // Without wrapping the cursor ends after the last replacement, shifted by those before it.
    int shift = 0;
    // Replacing "ab" with "xyz" where two matches lie before the last one gives shift = 2 × (3 −
    // 2) = 2.
    for (const Match &m : matches)
        if (m.start < last.start) shift += int(replacement.size()) - (m.end - m.start);

    QTextCursor edit(doc);
    // One edit block makes the whole replacement a single undo step.
    edit.beginEditBlock();
    for (const Match &m : matches) {
        edit.setPosition(m.start);
        edit.setPosition(m.end, QTextCursor::KeepAnchor);
        edit.insertText(replacement);
    }
    edit.endEditBlock();
    if (wrap->isChecked()) {
        editor->moveCursor(QTextCursor::Start);
        return;
    }
    // The cursor lands just after the last replacement: its start, moved by the growth of the
    // earlier edits, plus the replacement's length.
    edit.setPosition(last.start + shift + int(replacement.size()));
    editor->setTextCursor(edit);
}

void FindAndReplace::quit()
{
    // Acts only when the parent window is a ViewHost; any other parent leaves Ctrl+Q doing nothing
    // here.
    QWidget *window = parentWidget();
    if (auto *host = dynamic_cast<ViewHost *>(window)) host->quit();
}
