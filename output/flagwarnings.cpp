#include "output/flagwarnings.h"

#include "core/constants.h"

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

const QString &errorUrlStem()
{
    static const QString stem = Cfg::DOCS_URL + QStringLiteral("/err");
    return stem;
}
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
    static const QRegularExpression pattern(QStringLiteral("^(ERROR|WARNING).*$"));
    return pattern;
}

const QRegularExpression &FlagWarnings::errorUrlPattern()
{
    // The base address is escaped so that its dots only match dots.
    static const QRegularExpression pattern(QStringLiteral("^.*(")
                                            + QRegularExpression::escape(QString(Cfg::DOCS_URL))
                                            + QStringLiteral("/err[0-9]+).*$"));
    return pattern;
}

bool FlagWarnings::mayBeMarked(QStringView line)
{
    if (line.isEmpty()) return false;
    return line.front() == QLatin1Char('E') || line.front() == QLatin1Char('W') ||
           line.contains(errorUrlStem());
}

bool FlagWarnings::isWarningLine(QStringView line)
{
    return line.startsWith(QLatin1String("ERROR")) || line.startsWith(QLatin1String("WARNING"));
}

bool FlagWarnings::isFlagged(const QTextBlock &block)
{
    return block.userState() > 0 && (block.userState() & Flagged);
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
        if (text.contains(errorUrlStem())) {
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
