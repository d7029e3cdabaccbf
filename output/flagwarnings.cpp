#include "output/flagwarnings.h"

#include "output/logtext.h"

#include <QBrush>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace {
// Block states, as bits: the block was counted as a flagged line, or got an address
// format (-1: never marked). Kept per line, so that a line marked again (when it
// arrives in two chunks) is not counted twice and loses a stale format.
constexpr int Flagged = 1;
constexpr int HasAddress = 2;
} // namespace

FlagWarnings::FlagWarnings(QLabel *label, QTextDocument *doc)
    : QObject(doc), summary(label), document(doc)
{
    warningFormat.setFontWeight(QFont::Bold);
    warningFormat.setForeground(QBrush(QColorConstants::Red));
    urlFormat.setFontWeight(QFont::Bold);
    urlFormat.setForeground(QBrush(QColorConstants::Blue));
}

QString FlagWarnings::summaryText(int flagged, qint64 lines)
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

bool FlagWarnings::mayBeMarked(QStringView line)
{
    return mayBeMarkedLine(line);
}

bool FlagWarnings::isWarningLine(QStringView line)
{
    return isEngineWarningLine(line);
}

bool FlagWarnings::isFlagged(const QTextBlock &block)
{
    return block.userState() > 0 && (block.userState() & Flagged);
}

void FlagWarnings::clearMarks(QTextBlock block)
{
    if (!block.isValid() || block.userState() <= 0) return;
    block.setUserState(-1);
    block.layout()->clearFormats();
}

void FlagWarnings::reset()
{
    nflagged = 0;
    shownFlagged = -1;
    nlines = 0;
    shownLines = -1;
    lineCount = -1;
    if (summary) summary->setText(summaryText(0, 0));
}

void FlagWarnings::markBlock(QTextBlock block)
{
    if (!block.isValid()) return;
    const int before = qMax(block.userState(), 0);
    const QString text = block.text();
    int state = 0;
    QList<QTextLayout::FormatRange> formats;
    if (mayBeMarked(text)) {
        if (isWarningLine(text)) {
            state |= Flagged;
            formats.append({0, int(text.size()), warningFormat});
        }
        if (text.contains(engineErrorUrlStem())) {
            const auto match = errorUrlPattern().match(text);
            if (match.hasMatch()) {
                state |= HasAddress;
                // After the warning format, so the address stands out inside a red line.
                formats.append({int(match.capturedStart(1)), int(match.capturedLength(1)), urlFormat});
            }
        }
    }
    if ((state & Flagged) != (before & Flagged)) nflagged += (state & Flagged) ? 1 : -1;
    block.setUserState(state);
    // Only lines that had or get a mark touch their layout.
    if (state != 0 || before != 0) {
        block.layout()->setFormats(formats);
        if (document) document->markContentsDirty(block.position(), block.length());
    }
    scheduleSummary();
}

void FlagWarnings::countUnshown(int flagged)
{
    nflagged += flagged;
    scheduleSummary();
}

void FlagWarnings::setLineCount(qint64 lines)
{
    lineCount = lines;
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
    nlines = lineCount >= 0 ? lineCount : document->lineCount();
    if (nflagged != shownFlagged || nlines != shownLines) {
        shownFlagged = nflagged;
        shownLines = nlines;
        summary->setText(summaryText(nflagged, nlines));
    }
}
