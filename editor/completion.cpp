/*
 * Works out what kind of completion fits the cursor column of one script line. completionTarget
 * tokenizes the line with the block state the line above left and joins the tokens of each
 * argument into one word with its extent. It then finds the argument under the cursor and resolves
 * the command, from the first word on a fresh line or from the state's spec field on a
 * carried-over line. It picks the kind from the argument's role in the command spec, the word's
 * prefix and a few rules for single commands. completionList gives the words of a style category,
 * with "none" merged in on request.
 */
#include "editor/completion.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QSet>

#include <algorithm>

namespace {

// One argument of a line, possibly split over several tokens: text is their concatenation, start
// is the first token's column and end is one past the last token's end. Both stay -1 until a token
// is seen.
struct ArgExtent
{
    QString text;
    int start = -1;
    int end = -1;
};

} // namespace

CompletionTarget VarnokSyntax::completionTarget(int prevState, const QString &line,
                                                int column) const
{
    static const QSet<QString> colorAfter{"bond", "line", "tri", "ellipsoid", "body"};
    static const QSet<QString> colorSecond{"compute", "fix", "region"};
    static const QSet<QString> colorFourth{"depthcue", "outline"};
    static const QSet<QString> modifyColorAfter{"backcolor", "backcolor2", "boxcolor"};
    static const QSet<QString> modifyColorSecond{"acolor", "bcolor"};

    CompletionTarget result;
    // A negative state counts as 0, with nothing carried over from the line above.
    const int S = prevState < 0 ? 0 : prevState;
    const LineTokens lt = tokenizeLine(line, S);

    QHash<int, ArgExtent> args;
    int cursorArg = -1;
    for (const Token &t : lt.tokens) {
        // Comments, continuation marks and tokens with no argument index never form part of a
        // word.
        if (t.arg < 0 || t.type == TokType::Comment || t.type == TokType::Continuation)
            continue;
        ArgExtent &a = args[t.arg];
        a.text += QStringView(line).mid(t.start, t.length);
        if (a.start < 0)
            a.start = t.start;
        a.end = t.start + t.length;
        // Both ends count, so a cursor right after a word's last character still selects that
        // word. When two tokens touch, the later one wins.
        if (t.start <= column && column <= t.start + t.length)
            cursorArg = t.arg;
    }
    // A cursor in blank space between words gives kind None with start -1.
    if (cursorArg < 0)
        return result;

    const ArgExtent &cur = args[cursorArg];
    result.start = cur.start;
    // The length spans from the first piece to the end of the last piece, including anything
    // between the pieces.
    result.length = cur.end - cur.start;
    const QString &word = cur.text;
    auto textOf = [&](int i) { return args.value(i).text; };

    QString command;
    int row = -1;
    // On a fresh line argument 0 is the command word itself. On a carried-over line, argument 0
    // gets no completion.
    if (!BlockState::carriesOver(S)) {
        if (cursorArg == 0) {
            result.kind = CompletionKind::Command;
            return result;
        }
        command = textOf(0);
        row = specIndex.value(command, -1);
    } else {
        if (cursorArg == 0) {
            result.kind = CompletionKind::None;
            return result;
        }
        // The state holds row + 1, so 0 means no known command: row stays -1 and command stays
        // empty.
        const int f = BlockState::specField(S);
        if (f > 0 && spec(f - 1)) {
            row = f - 1;
            command = spec(row)->name;
        }
    }

    auto style = [&](StyleCat c) {
        result.kind = CompletionKind::Style;
        result.category = c;
        return result;
    };

    const ArgSpec a = argSpec(row, cursorArg);
    // The spec role is checked before any prefix, so a Style, File or Group argument gets its own
    // list even when its word starts with "v_" or "f_".
    switch (a.role) {
    case ArgRole::Style:
        return style(a.style);
    case ArgRole::File:
        result.kind = CompletionKind::File;
        return result;
    case ArgRole::Group:
        result.kind = CompletionKind::Group;
        return result;
    default:
        break;
    }

    const QLatin1String star("*");
    // With both type arguments "*", argument 3 is taken as a file: "pair_coeff * * Cu.eam" with
    // the cursor on "Cu.eam" gives File.
    if (command == QLatin1String("pair_coeff") && cursorArg == 3 && textOf(1) == star
        && textOf(2) == star) {
        result.kind = CompletionKind::File;
    } else if (command == QLatin1String("read_data") && cursorArg > 1
               && word.startsWith(QLatin1String("ex"))) {
        result.kind = CompletionKind::Extra;
    } else if (word.startsWith(QLatin1String("v_")) || word.startsWith(QLatin1Char('$'))) {
        // The variable list holds both the v_ and the $ forms.
        result.kind = CompletionKind::Variable;
    } else if (word.startsWith(QLatin1String("c_")) || word.startsWith(QLatin1String("C_"))) {
        result.kind = CompletionKind::Compute;
    } else if (word.startsWith(QLatin1String("f_")) || word.startsWith(QLatin1String("F_"))) {
        result.kind = CompletionKind::Fix;
    } else if (word.isEmpty() || !word.at(0).isLetter()) {
        result.kind = CompletionKind::None;
    } else if (a.role == ArgRole::Substyle) {
        return style(a.style);
    } else if (command == QLatin1String("dump") && cursorArg >= 8
               && (!args.contains(3) || textOf(3) == QLatin1String("image")
                   || textOf(3) == QLatin1String("movie"))) {
        // A value is a color when the word before it, the word two back or the word three back
        // names a colored item. For example, "bond" right before the cursor gives Color. Negative
        // indices read as empty text and match nothing.
        const bool color = colorAfter.contains(textOf(cursorArg - 1))
                           || colorSecond.contains(textOf(cursorArg - 2))
                           || colorFourth.contains(textOf(cursorArg - 3));
        return style(color ? StyleCat::Color : StyleCat::ImageKw);
    } else if (command == QLatin1String("dump_modify") && cursorArg > 1) {
        if (modifyColorAfter.contains(textOf(cursorArg - 1))
            || modifyColorSecond.contains(textOf(cursorArg - 2)))
            return style(StyleCat::Color);
        // Other dump_modify arguments get no list at all.
        result.kind = CompletionKind::None;
    }
    return result;
}

// An unknown category gives an empty list. With withNone the list is sorted and de-duplicated, so
// "none" appears once even if the category already holds it; without it the stored order is kept.
QStringList VarnokSyntax::completionList(StyleCat category, bool withNone) const
{
    const int c = styleCatIndex(category);
    if (c < 0)
        return {};
    QStringList list = completions[c];
    if (withNone) {
        list.append(QStringLiteral("none"));
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return list;
}
