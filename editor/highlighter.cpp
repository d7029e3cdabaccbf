#include "editor/highlighter.h"

#include "core/windowhelpers.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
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
    // Lines handed to the highlighter in one go: its own loop carries the state from
    // line to line, so only the first of them is asked for here.
    constexpr int STEP = 256;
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
        const int number = block.blockNumber();
        scanFrom = number;
        deferFrom = std::max(deferFrom, number + STEP);
        rehighlightBlock(block);
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) return false;
    }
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
    if (!color.isValid()) return colorFormats.insert(word, formats[STRING]).value();

    QTextCharFormat fmt;
    fmt.setForeground(QBrush(color));
    fmt.setFontWeight(700);
    if (wcagContrast(color, baseColor) < 3.0) {
        const QColor dark(32, 32, 32), light(232, 232, 232);
        fmt.setBackground(QBrush(wcagContrast(color, light) > wcagContrast(color, dark) ? light : dark));
    }
    return colorFormats.insert(word, fmt).value();
}

void Highlighter::highlightBlock(const QString &text)
{
    if (deferFrom != INT_MAX && currentBlock().blockNumber() >= deferFrom) {
        setCurrentBlockState(PENDING);
        return;
    }
    const int prev = std::max(previousBlockState(), 0);
    const LineTokens lt = tokenizeLine(text, prev);
    const QHash<int, QString> args = argumentTexts(lt, text);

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
        for (auto it = args.constBegin(); it != args.constEnd(); ++it)
            if (it.key() >= from && it.value() == keyword && (found < 0 || it.key() < found))
                found = it.key();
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

    const int blockNo = currentBlock().blockNumber();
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
    setCurrentBlockState(state);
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
