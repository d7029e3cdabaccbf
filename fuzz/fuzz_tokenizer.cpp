// Tokenizes arbitrary text line by line with the block state carried, starting from an
// arbitrary state, and checks that every position stays inside its line.
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include "fuzzsupport.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const VarnokSyntax &syntax()
{
    // Built once per process, so the spec table is read from the resources before the first
    // completion query and never again.
    static VarnokSyntax s = [] {
        initResources();
        VarnokSyntax v;
        v.loadCommandSpecs(QStringLiteral(":/command_specs.table"));
        return v;
    }();
    return s;
}

// Checks one line's tokens against that line, given the state carried in from the line before;
// prev may be any int, negative included, because the first line's state comes from fuzzed bytes.
static void checkLine(const QString &line, int prev, const LineTokens &lt)
{
    const int n = int(line.size());
    FUZZ_ASSERT(lt.state >= 0);
    // The state a line hands on has no bit set outside the mask 0x07ffffff.
    FUZZ_ASSERT((lt.state & ~0x07ffffff) == 0);
    // A line left unterminated must hand on a zero state.
    FUZZ_ASSERT(!(lt.unterminated && lt.state != 0));
    // The command field is only ever carried over, never made up.
    const int S = prev < 0 ? 0 : prev;
    FUZZ_ASSERT(BlockState::specField(lt.state)
                == (BlockState::carriesOver(S) ? BlockState::specField(S) : 0)
                || lt.state == 0);
    int end = 0;
    bool commentSeen = false;
    for (int i = 0; i < lt.tokens.size(); ++i) {
        const Token &t = lt.tokens.at(i);
        FUZZ_ASSERT(t.length >= 1);
        // Tokens are in order and never overlap: each starts at or after the previous token's end.
        FUZZ_ASSERT(t.start >= end);
        FUZZ_ASSERT(t.start + t.length <= n);
        end = t.start + t.length;
        // Nothing but the continuation follows a comment.
        FUZZ_ASSERT(!commentSeen || t.type == TokType::Continuation);
        commentSeen = commentSeen || t.type == TokType::Comment;
        if (t.type == TokType::Comment || t.type == TokType::Continuation)
            FUZZ_ASSERT(t.arg == -1);
        else
            FUZZ_ASSERT(t.arg >= 0);
        if (t.type == TokType::Continuation)
            FUZZ_ASSERT(i == lt.tokens.size() - 1 && line.at(t.start) == QLatin1Char('&'));
    }
    const QHash<int, QString> texts = argumentTexts(lt, line);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        FUZZ_ASSERT(it.key() >= 0 && it.value().size() <= n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // When there are at least four bytes, they are copied raw into the starting state, so any int
    // is tried, negative values and high bits included; shorter inputs start from zero.
    int state = 0;
    if (size >= 4) {
        std::memcpy(&state, data, 4);
        data += 4;
        size -= 4;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const VarnokSyntax &s = syntax();
    int prev = state;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const LineTokens lt = tokenizeLine(line, prev);
        checkLine(line, prev, lt);
        for (const Token &r : findVarRefs(line)) {
            FUZZ_ASSERT(r.type == TokType::VarRef && r.length >= 1);
            FUZZ_ASSERT(r.start >= 0 && r.start + r.length <= line.size());
        }
        // The cursor column is drawn from the carried state and reduced into 0..line length; e.g.
        // prev 7 on a 4-character line gives 7 % 5 = 2. The unsigned cast keeps a negative state
        // from yielding a negative column.
        const int column = line.isEmpty() ? 0 : int(unsigned(prev) % unsigned(line.size() + 1));
        const CompletionTarget t = s.completionTarget(prev, line, column);
        FUZZ_ASSERT(t.start >= -1 && t.length >= 0 && t.start + t.length <= line.size());
        // A start of -1 means no target and is allowed only with kind None.
        FUZZ_ASSERT(t.start >= 0 || t.kind == CompletionKind::None);
        // Each line's resulting state feeds the next line, just as the editor carries block states
        // from line to line.
        prev = lt.state;
    }
    return 0;
}
