#include "editor/highlighter.h"

#include "core/theme.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPalette>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <cmath>

namespace {

struct PaletteRow
{
    QColor light;
    QColor dark;
    int weightLight;
    int weightDark;
};

const std::array<PaletteRow, Highlighter::NUM_FORMATS> &paletteTable()
{
    static const std::array<PaletteRow, Highlighter::NUM_FORMATS> table = {{
        {QColor(Qt::darkGreen), QColor(144, 238, 144), 700, 700},  // lattice commands
        {QColor(Qt::darkYellow), QColor(255, 255, 0), 700, 700},   // output commands
        {QColor(Qt::magenta), QColor(240, 128, 128), 700, 700},    // modify commands
        {QColor(Qt::darkRed), QColor(205, 92, 92), 700, 700},      // particle commands
        {QColor(Qt::darkBlue), QColor(135, 206, 250), 700, 700},   // run commands, styles
        {QColor(Qt::darkCyan), QColor(0, 255, 255), 700, 700},     // setup commands
        {QColor(Qt::darkMagenta), QColor(255, 0, 255), 700, 700},  // special commands
        {QColor(), QColor(), 700, 700},                            // other commands
        {QColor(Qt::blue), QColor(30, 144, 255), 400, 400},        // IDs, labels, numbers
        {QColor(Qt::darkGreen), QColor(0, 255, 0), 400, 400},      // groups, files, strings
        {QColor(Qt::red), QColor(255, 0, 0), 400, 700},            // comments
        {QColor(Qt::darkGray), QColor(211, 211, 211), 700, 700},   // references
        {QColor(Qt::darkMagenta), QColor(255, 0, 255), 700, 700},  // '&', special words
        {QColor(70, 130, 180), QColor(100, 149, 237), 700, 700},   // known substyles
    }};
    return table;
}

bool isReferenceWord(const QString &word)
{
    static const char *const prefixes[] = {"i2_", "d2_", "c_", "C_", "f_", "F_", "i_", "d_", "v_"};
    for (const char *prefix : prefixes) {
        const QLatin1String p(prefix);
        if (word.size() > p.size() && word.startsWith(p)) return true;
    }
    return false;
}

// The text of each argument of a line, as argumentTexts gives it, for the line's time
// only: an argument of one piece refers to the line's characters instead of a copy,
// which spares an allocation per word on every highlighted line.
class LineArguments
{
public:
    LineArguments(const LineTokens &lt, const QString &line)
    {
        const int n = int(line.size());
        for (const Token &t : lt.tokens) {
            if (t.arg < 0 || t.type == TokType::Comment || t.type == TokType::Continuation) continue;
            if (t.start < 0 || t.start >= n) continue;
            if (t.arg >= texts.size()) {
                // Grown by doubling: a long line holds many thousands of words.
                if (t.arg >= texts.capacity()) texts.reserve(2 * (qsizetype(t.arg) + 1));
                texts.resize(t.arg + 1);
            }
            const QStringView piece = QStringView(line).mid(t.start, std::min(t.length, n - t.start));
            QString &arg = texts[t.arg];
            if (arg.isNull())
                arg = QString::fromRawData(piece.data(), piece.size());
            else
                arg += piece; // a copy from here on
        }
    }
    int size() const { return int(texts.size()); }
    QString value(int i) const { return i >= 0 && i < texts.size() ? texts[i] : QString(); }

private:
    QVarLengthArray<QString, 16> texts;
};

enum Slot { LABEL = 8, STRING = 9, COMMENT = 10, REFERENCE = 11, SPECIAL = 12, SUBSTYLE = 13,
            STYLE = 4 };

} // namespace

double wcagLuminance(const QColor &color)
{
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(color.redF()) + 0.7152 * lin(color.greenF()) + 0.0722 * lin(color.blueF());
}

double wcagContrast(const QColor &a, const QColor &b)
{
    const double la = wcagLuminance(a), lb = wcagLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Highlighter::Highlighter(const VarnokSyntax *syntax, QTextDocument *document)
    : QSyntaxHighlighter(document), syntax(syntax)
{
    const bool light = isLightTheme();
    const auto &table = paletteTable();
    for (int i = 0; i < NUM_FORMATS; ++i) {
        const QColor &color = light ? table[i].light : table[i].dark;
        if (color.isValid()) formats[i].setForeground(QBrush(color));
        formats[i].setFontWeight(light ? table[i].weightLight : table[i].weightDark);
    }
    underlineColor = light ? QColor(Qt::red) : QColor(255, 69, 0);
    baseColor = QPalette().color(QPalette::Active, QPalette::Base);

    // The toolkit queues a whole-document pass for later and ignores edits until it
    // ran: a large file loaded before that pass would be highlighted all at once.
    // Doing the pass now (the document is small here) lets loads be handled lazily.
    rehighlight();

    lazyTimer.setInterval(0);
    connect(&lazyTimer, &QTimer::timeout, this, [this]() {
        // A slice short enough that typing and scrolling stay smooth.
        if (highlightPending(8)) {
            lazyTimer.stop();
            emit highlightingDone();
        }
    });
    watchEdits(document);
}

void Highlighter::watchEdits(QTextDocument *document)
{
    disconnect(editWatch);
    if (!document) return;
    editWatch = connect(document, &QTextDocument::contentsChange, this, [this](int position, int, int) {
        if (!lazyTimer.isActive()) return;
        const QTextBlock block = this->document()->findBlock(position);
        if (block.isValid()) scanFrom = std::min(scanFrom, block.blockNumber());
    });
}

void Highlighter::attach(QTextDocument *document, int eagerLines)
{
    lazyTimer.stop();
    deferFrom = INT_MAX;
    scanFrom = 0;
    if (this->document() != document) setDocument(document);
    watchEdits(document);
    if (!document) return;
    if (document->blockCount() <= LAZY_MIN_LINES) {
        rehighlight();
        return;
    }
    // The lines below the first screen are marked directly, and the first screen is
    // highlighted from its top until it meets them.
    deferFrom = std::max(eagerLines, 1);
    for (QTextBlock b = document->findBlockByNumber(deferFrom); b.isValid(); b = b.next())
        b.setUserState(PENDING);
    rehighlightBlock(document->firstBlock());
    lazyTimer.start();
}

Highlighter::~Highlighter()
{
    // The base class clears the formats when it lets go of the document, an edit that
    // must not reach this half-destroyed object.
    disconnect(editWatch);
}

void Highlighter::startLazy(int eagerLines)
{
    deferFrom = std::max(eagerLines, 1);
    scanFrom = 0;
    lazyTimer.start();
}

void Highlighter::deferBeyond(int eagerLines, int totalLines)
{
    if (totalLines <= LAZY_MIN_LINES) return;
    startLazy(eagerLines);
}

void Highlighter::rehighlightLazily(int eagerLines)
{
    QTextDocument *doc = document();
    if (!doc) return;
    if (doc->blockCount() <= LAZY_MIN_LINES) {
        rehighlight();
        return;
    }
    startLazy(eagerLines);
    // Lines below keep their old look until their turn comes.
    for (QTextBlock b = doc->findBlockByNumber(deferFrom); b.isValid(); b = b.next())
        b.setUserState(PENDING);
    for (QTextBlock b = doc->firstBlock(); b.isValid() && b.blockNumber() < deferFrom; b = b.next())
        rehighlightBlock(b);
}

void Highlighter::finishNow()
{
    if (!lazyTimer.isActive()) return;
    highlightPending(-1);
    lazyTimer.stop();
    emit highlightingDone();
}

bool Highlighter::highlightPending(int budgetMs)
{
    QTextDocument *doc = document();
    if (!doc) return true;
    // The toolkit's own pass keeps a format per character and compares them all: the
    // pending lines, which hold no formats yet, get theirs straight from the colouring
    // (the same spans, merged the same way), and the layout learns of a whole run of
    // them at once.
    constexpr int CHECK_EVERY = 64;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = doc->findBlockByNumber(scanFrom);
    if (!block.isValid()) block = doc->firstBlock();
    for (;;) {
        while (block.isValid() && block.userState() != PENDING) block = block.next();
        if (!block.isValid()) {
            deferFrom = INT_MAX;
            scanFrom = 0;
            return true;
        }
        int number = block.blockNumber();
        const int from = block.position();
        const QTextBlock before = block.previous();
        int state = before.isValid() ? std::max(before.userState(), 0) : 0;
        int done = 0;
        bool laidOut = false;
        while (block.isValid() && block.userState() == PENDING) {
            laidOut = laidOut || block.layout()->lineCount() > 0;
            state = highlightDirectly(block, state, number);
            block.setUserState(state);
            block = block.next();
            ++number;
            if (++done % CHECK_EVERY == 0 && budgetMs >= 0 && clock.elapsed() >= budgetMs) break;
        }
        const int to = block.isValid() ? block.position() : doc->characterCount();
        {
            // Lines never laid out (off screen so far) need no repaint: the layout's
            // call for one, a repaint of the whole view, would come after every slice.
            const QSignalBlocker quiet(laidOut ? nullptr : doc->documentLayout());
            doc->markContentsDirty(from, to - from);
        }
        scanFrom = number;
        deferFrom = std::max(deferFrom, number);
        // A line already highlighted follows: it was coloured after a line that was still
        // pending, so the toolkit redoes it and what follows while states change.
        if (block.isValid() && block.userState() != PENDING) {
            deferFrom = std::max(deferFrom, number + 1);
            rehighlightBlock(block);
        }
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) return false;
    }
}

int Highlighter::highlightDirectly(const QTextBlock &block, int prevState, int blockNo)
{
    struct Span
    {
        int start, length;
        QTextCharFormat format;
    };
    const QString text = block.text();
    const int n = int(text.size());
    QVarLengthArray<Span, 16> spans;
    const int state = colorLine(text, prevState, blockNo,
                                [&](int start, int length, const QTextCharFormat &fmt) {
                                    // Clipped to the line as the toolkit clips it.
                                    if (start < 0 || start >= n) return;
                                    spans.append({start, std::min(start + length, n) - start, fmt});
                                });
    QList<QTextLayout::FormatRange> ranges;
    if (!spans.isEmpty()) {
        // The span that colours each character last, then runs of equal formats.
        QVarLengthArray<int, 256> owner(n, -1);
        for (int s = 0; s < spans.size(); ++s)
            std::fill_n(owner.begin() + spans[s].start, spans[s].length, s);
        const QTextCharFormat none;
        int i = 0;
        while (i < n) {
            const int s = owner[i];
            if (s < 0 || spans[s].format == none) {
                ++i;
                continue;
            }
            QTextLayout::FormatRange r;
            r.start = i;
            r.format = spans[s].format;
            while (i < n && (owner[i] == s || (owner[i] >= 0 && spans[owner[i]].format == r.format))) ++i;
            r.length = i - r.start;
            ranges.append(r);
        }
    }
    // A line may still show its look from before new styles (rehighlightLazily).
    QTextLayout *layout = block.layout();
    if (!ranges.isEmpty() || !layout->formats().isEmpty()) layout->setFormats(ranges);
    return state;
}

const QTextCharFormat &Highlighter::cmdFormat(CmdCat category) const
{
    const int i = static_cast<int>(category);
    return formats[i >= 0 && i <= 6 ? i : 7];
}

const QTextCharFormat &Highlighter::colorFormat(const QString &word)
{
    auto it = colorFormats.constFind(word);
    if (it != colorFormats.constEnd()) return it.value();
    const QColor color = QColor::fromString(word);
    // The word may lie on a line's own characters (LineArguments): the key is a copy.
    const QString key(word.constData(), word.size());
    if (!color.isValid()) return colorFormats.insert(key, formats[STRING]).value();

    QTextCharFormat fmt;
    fmt.setForeground(QBrush(color));
    fmt.setFontWeight(700);
    if (wcagContrast(color, baseColor) < 3.0) {
        const QColor dark(32, 32, 32), light(232, 232, 232);
        fmt.setBackground(QBrush(wcagContrast(color, light) > wcagContrast(color, dark) ? light : dark));
    }
    return colorFormats.insert(key, fmt).value();
}

void Highlighter::highlightBlock(const QString &text)
{
    const int blockNo = currentBlock().blockNumber();
    if (deferFrom != INT_MAX && blockNo >= deferFrom) {
        setCurrentBlockState(PENDING);
        return;
    }
    const int state = colorLine(text, std::max(previousBlockState(), 0), blockNo,
                                [this](int start, int length, const QTextCharFormat &fmt) {
                                    setFormat(start, length, fmt);
                                });
    setCurrentBlockState(state);
}

template <typename SetFormat>
int Highlighter::colorLine(const QString &text, int prev, int blockNo, SetFormat &&setFormat)
{
    const LineTokens lt = tokenizeLine(text, prev);
    const LineArguments args(lt, text);

    // The command of this line, or the one it continues.
    const bool begins = !BlockState::carriesOver(prev);
    QString command;
    int specIdx = -1;
    if (begins) {
        command = args.value(0);
        if (syntax) specIdx = syntax->specIndex.value(command, -1);
    } else {
        specIdx = BlockState::specField(prev) - 1;
        const CommandSpec *spec = syntax ? syntax->spec(specIdx) : nullptr;
        if (spec) command = spec->name;
    }
    const bool commandsKnown =
        syntax && !syntax->knownNames[static_cast<int>(StyleCat::Command)].isEmpty();
    const bool dumpCommand = command == QLatin1String("dump") || command == QLatin1String("dump_modify");
    const QString style3 = args.value(3);
    const bool imageDump = command == QLatin1String("dump")
                           && (style3 == QLatin1String("image") || style3 == QLatin1String("movie"));

    // A sub-command embedded in write_dump (modify ...) or rerun (dump ...).
    int k = -1, subSpec = -1, base = 0;
    QString subName;
    bool subIsDumpModify = false;
    auto findKeyword = [&](int from, const QString &keyword) {
        int found = -1;
        for (int i = from; i < args.size() && found < 0; ++i)
            if (args.value(i) == keyword) found = i;
        return found;
    };
    if (command == QLatin1String("write_dump")) {
        k = findKeyword(4, QStringLiteral("modify"));
        subName = QStringLiteral("dump_modify");
        base = 2;
        subIsDumpModify = true;
    } else if (command == QLatin1String("rerun")) {
        k = findKeyword(2, QStringLiteral("dump"));
        subName = QStringLiteral("read_dump");
        base = 3;
    }
    if (k >= 0 && syntax) subSpec = syntax->specIndex.value(subName, -1);
    if (k < 0) subIsDumpModify = false;

    for (const Token &tok : lt.tokens) {
        QTextCharFormat fmt;
        bool unknown = false;
        switch (tok.type) {
        case TokType::Comment: fmt = formats[COMMENT]; break;
        case TokType::Continuation: fmt = formats[SPECIAL]; break;
        case TokType::String:
        case TokType::TripleString: fmt = formats[STRING]; break;
        case TokType::Word: break;
        default: continue;
        }
        if (tok.type == TokType::Word) {
            if (tok.arg < 0) continue;
            const int i = tok.arg;
            const QString word = args.value(i);
            const bool plain = !tok.hasVarRef && !tok.joined;
            if (i == 0) {
                fmt = cmdFormat(syntax ? syntax->commandCategory(word) : CmdCat::Other);
                unknown = commandsKnown && plain && !syntax->knownStyle(StyleCat::Command, word);
            } else {
                const bool afterSub = k >= 0 && i > k;
                ArgSpec a;
                if (syntax) a = afterSub ? syntax->argSpec(subSpec, base + (i - k - 1))
                                         : syntax->argSpec(specIdx, i);
                switch (a.role) {
                case ArgRole::DefId:
                case ArgRole::Label: fmt = formats[LABEL]; break;
                case ArgRole::Group:
                case ArgRole::File:
                case ArgRole::Keyword: fmt = formats[STRING]; break;
                case ArgRole::Style:
                    fmt = formats[STYLE];
                    unknown = commandsKnown && plain && !syntax->knownStyle(a.style, word);
                    break;
                case ArgRole::Substyle:
                    if (commandsKnown && syntax->knownStyle(a.style, word)) fmt = formats[SUBSTYLE];
                    break;
                default: break;
                }
                if (tok.numeric)
                    fmt = formats[LABEL];
                else if (syntax && syntax->specialWords.contains(word))
                    fmt = formats[SPECIAL];
                else if (isReferenceWord(word))
                    fmt = formats[REFERENCE];

                if (syntax && (afterSub ? subIsDumpModify : dumpCommand)) {
                    if (syntax->knownStyle(StyleCat::Color, word))
                        fmt = colorFormat(word);
                    else if (imageDump && i > 7 && syntax->knownStyle(StyleCat::ImageKw, word))
                        fmt = formats[STRING];
                }
                if (i == k) fmt = cmdFormat(syntax ? syntax->commandCategory(subName) : CmdCat::Other);
            }
        }
        if (unknown) {
            const bool typing = blockNo == cursorBlock && cursorColumn >= tok.start
                                && cursorColumn <= tok.start + tok.length;
            if (!typing) {
                fmt.setUnderlineStyle(QTextCharFormat::WaveUnderline);
                fmt.setUnderlineColor(underlineColor);
            }
        }
        if (fmt.propertyCount() > 0) setFormat(tok.start, tok.length, fmt);
    }

    // $-references stand out everywhere except inside comments.
    // The comment ranges are gathered once: a long line may hold many references.
    if (text.contains(QLatin1Char('$'))) {
        QVarLengthArray<const Token *, 2> comments;
        for (const Token &tok : lt.tokens)
            if (tok.type == TokType::Comment) comments.append(&tok);
        for (const Token &ref : findVarRefs(text)) {
            bool inComment = false;
            for (const Token *c : comments)
                inComment = inComment || (c->start <= ref.start && ref.start < c->start + c->length);
            if (!inComment) setFormat(ref.start, ref.length, formats[REFERENCE]);
        }
    }

    int state = lt.state;
    if (state != 0) {
        if (begins && syntax && syntax->spec(specIdx)) state = BlockState::withSpecField(state, specIdx + 1);
        if (k >= 0 && syntax && syntax->spec(subSpec)) {
            state = BlockState::withSpecField(state, subSpec + 1);
            const int a = BlockState::argField(state);
            state = BlockState::withArgField(state, (base + a - k - 1) & 0xff);
        }
    }
    return state;
}

void Highlighter::setCursorPos(int block, int column)
{
    QTextDocument *doc = document();
    // A line never highlighted belongs to a text loaded while the highlighter was idle:
    // redoing it would run on through every line after it.
    const auto redo = [this](const QTextBlock &b) {
        if (b.isValid() && b.userState() != -1) rehighlightBlock(b);
    };
    if (block == cursorBlock) {
        if (column == cursorColumn) return;
        cursorColumn = column;
        if (doc) redo(doc->findBlockByNumber(block));
        return;
    }
    const int old = cursorBlock;
    cursorBlock = block;
    cursorColumn = column;
    if (!doc) return;
    if (old >= 0) redo(doc->findBlockByNumber(old));
    redo(doc->findBlockByNumber(block));
}
