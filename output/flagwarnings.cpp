#include "output/flagwarnings.h"

#include "core/constants.h"
#include "output/logtext.h"

#include <QBrush>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace {
// Block states: whether the block was counted as a flagged line in its last
// highlighting pass (-1: never highlighted). The count is kept per line, so a
// line that is highlighted again (for instance when it arrives in two chunks)
// is not counted twice.
constexpr int NotFlagged = 0;
constexpr int Flagged = 1;

const QString &errorUrlStem()
{
    static const QString stem = Cfg::DOCS_URL + QStringLiteral("/err");
    return stem;
}
} // namespace

FlagWarnings::FlagWarnings(QLabel *label, QTextDocument *doc)
    : QSyntaxHighlighter(doc), summary(label), document(doc)
{
    warningFormat.setFontWeight(QFont::Bold);
    warningFormat.setForeground(QBrush(QColorConstants::Red));
    urlFormat.setFontWeight(QFont::Bold);
    urlFormat.setForeground(QBrush(QColorConstants::Blue));
}

QString FlagWarnings::summaryText(int flagged, int lines)
{
    return QStringLiteral("%1 Warnings / Errors - %2 Lines").arg(flagged).arg(lines);
}

const QRegularExpression &FlagWarnings::warningPattern()
{
    return engineWarningPattern();
}

const QRegularExpression &FlagWarnings::errorUrlPattern()
{
    return engineErrorUrlPattern();
}

bool FlagWarnings::isFlagged(const QTextBlock &block)
{
    return block.userState() == Flagged;
}

void FlagWarnings::reset()
{
    nflagged = 0;
    shownFlagged = -1;
    nlines = 0;
    shownLines = -1;
    if (summary) summary->setText(summaryText(0, 0));
}

void FlagWarnings::highlightBlock(const QString &text)
{
    const bool wasFlagged = currentBlockState() == Flagged;
    if (text.isEmpty()) {
        // Only reachable for a line whose text was removed; keep the count true.
        if (wasFlagged) {
            --nflagged;
            setCurrentBlockState(NotFlagged);
            scheduleSummary();
        }
        return;
    }

    bool flagged = false;
    // Cheap first-letter test before the pattern: most engine lines start otherwise.
    if (text.front() == QLatin1Char('E') || text.front() == QLatin1Char('W')) {
        const auto match = warningPattern().match(text);
        if (match.hasMatch()) {
            flagged = true;
            setFormat(int(match.capturedStart()), int(match.capturedLength()), warningFormat);
        }
    }
    if (flagged != wasFlagged) nflagged += flagged ? 1 : -1;
    setCurrentBlockState(flagged ? Flagged : NotFlagged);

    if (text.contains(errorUrlStem())) {
        const auto match = errorUrlPattern().match(text);
        if (match.hasMatch())
            setFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), urlFormat);
    }
    scheduleSummary();
}

void FlagWarnings::scheduleSummary()
{
    if (!document || !summary || updatePending) return;
    updatePending = true;
    QTimer::singleShot(0, this, [this] { updateSummary(); });
}

void FlagWarnings::updateSummary()
{
    updatePending = false;
    if (!document || !summary) return;
    nlines = document->lineCount();
    if (nflagged != shownFlagged || nlines != shownLines) {
        shownFlagged = nflagged;
        shownLines = nlines;
        summary->setText(summaryText(nflagged, nlines));
    }
}
