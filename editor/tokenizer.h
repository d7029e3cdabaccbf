// Lexical layer of the input language, one line at a time. Everything that crosses
// a line end is carried in one non-negative int, the block state, so that a text
// editor's per-block state can drive it line by line.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

enum class TokType : quint8 {
    Word = 0,
    String = 1,
    TripleString = 2,
    Comment = 3,
    Continuation = 4,
    VarRef = 5
};

struct Token
{
    int start = 0;
    int length = 1;
    TokType type = TokType::Word;
    int arg = -1;          // argument index of the word; -1 for comments, '&' and $-references
    bool numeric = false;   // unquoted word that reads as a number
    bool hasVarRef = false; // the word's text on this line holds a '$'
    bool joined = false;    // one half of a word split by a glued '&'
};

struct LineTokens
{
    QList<Token> tokens;
    int state = 0;
    bool unterminated = false; // a quote is open at the end of a line without '&'
};

// Layout of the block state.
namespace BlockState {
constexpr int TRIPLE_QUOTE = 1 << 0;  // line ends inside a triple-quoted string
constexpr int CONTINUED = 1 << 1;     // line ends with '&'
constexpr int GLUED = 1 << 2;         // no blank before the '&'
constexpr int COMMENT = 1 << 3;       // the '&' ends a comment
constexpr int SINGLE_QUOTE = 1 << 4;  // '&' inside a single-quoted string
constexpr int DOUBLE_QUOTE = 1 << 5;  // '&' inside a double-quoted string
constexpr int CARRY_MASK = TRIPLE_QUOTE | CONTINUED | SINGLE_QUOTE | DOUBLE_QUOTE;
constexpr int SPEC_SHIFT = 6;
constexpr int SPEC_MASK = 0x1fff; // 1 + spec index, 0 = none
constexpr int ARG_SHIFT = 19;
constexpr int ARG_MASK = 0xff;

inline int specField(int state) { return (state >> SPEC_SHIFT) & SPEC_MASK; }
inline int argField(int state) { return (state >> ARG_SHIFT) & ARG_MASK; }
inline bool carriesOver(int state) { return (state & CARRY_MASK) != 0; }
inline int withSpecField(int state, int field)
{
    return (state & ~(SPEC_MASK << SPEC_SHIFT)) | ((field & SPEC_MASK) << SPEC_SHIFT);
}
inline int withArgField(int state, int arg)
{
    return (state & ~(ARG_MASK << ARG_SHIFT)) | ((arg & ARG_MASK) << ARG_SHIFT);
}
} // namespace BlockState

LineTokens tokenizeLine(const QString &line, int prevState);
// Argument index -> text of that argument on this line (pieces joined, quotes kept).
QHash<int, QString> argumentTexts(const LineTokens &tokens, const QString &line);
QList<Token> findVarRefs(const QString &text);
bool isNumberWord(const QString &word);
