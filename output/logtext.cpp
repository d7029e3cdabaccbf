/*
 * Reads the engine's output without a window. Its patterns are built once, as function statics.
 * Cheap prefix and substring tests let most lines skip those patterns. lastLinesStart and
 * countWarningLines apply the same tests to UTF-8 bytes before decoding. keepOutputLines rewrites
 * characters the text view would break lines at, so that the view's lines are the output's
 * line-feed lines.
 */
#include "output/logtext.h"

#include "core/constants.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {
// Lines of the engine's thermodynamic YAML output.
const QRegularExpression is_yaml(QStringLiteral(R"(^(keywords:.*$|data:$|---$|\.\.\.$|  - \[.*\]$))"),
                                 QRegularExpression::MultilineOption);

} // namespace

const QRegularExpression &engineWarningPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(ERROR|WARNING).*$"));
    return pattern;
}

const QRegularExpression &engineErrorUrlPattern()
{
    // The base address is escaped so that its dots only match dots.
    static const QRegularExpression pattern(QStringLiteral("^.*(")
                                            + QRegularExpression::escape(QString(Cfg::DOCS_URL))
                                            + QStringLiteral("/err[0-9]+).*$"));
    return pattern;
}

const QString &engineErrorUrlStem()
{
    static const QString stem = Cfg::DOCS_URL + QStringLiteral("/err");
    return stem;
}

bool isEngineWarningLine(QStringView line)
{
    return line.startsWith(QLatin1String("ERROR")) || line.startsWith(QLatin1String("WARNING"));
}

QString earlierLinesNote(qint64 lines)
{
    return QStringLiteral(
               "[%1 earlier lines are not shown here; Save Log to File writes the whole output]")
        .arg(lines);
}

bool mayBeMarkedLine(QStringView line)
{
    if (line.isEmpty()) return false;
    // Every warning line starts with E or W; any other line can only need a mark if it holds the
    // address stem.
    return line.front() == QLatin1Char('E') || line.front() == QLatin1Char('W') ||
           line.contains(engineErrorUrlStem());
}

qsizetype lastLinesStart(QByteArrayView text, int count)
{
    if (count <= 0) return text.size();
    qsizetype pos = text.size();
    // A final line feed ends the last line. For "a\nb\nc\n" with count 2, pos goes 5, then 3, then
    // 1, and the result is 2, where "b\nc\n" begins.
    if (text.endsWith('\n')) --pos;
    for (int n = 0; n < count; ++n) {
        // If the text has fewer lines than count, all of it is kept.
        if (pos <= 0) return 0;
        pos = text.first(pos).lastIndexOf('\n');
        if (pos < 0) return 0;
    }
    return pos + 1;
}

int countWarningLines(QByteArrayView text)
{
    int count = 0;
    for (qsizetype at = 0; at <= text.size();) {
        const QByteArrayView rest = text.sliced(at);
        if (rest.startsWith("ERROR") || rest.startsWith("WARNING")) ++count;
        const qsizetype nl = rest.indexOf('\n');
        if (nl < 0) break;
        at += nl + 1;
    }
    return count;
}

void keepOutputLines(QString &piece, bool &heldReturn)
{
    // A carriage return held back from the last piece goes first, so it is judged together with
    // the line feed that may open this piece.
    if (std::exchange(heldReturn, false)) piece.prepend(QLatin1Char('\r'));
    if (piece.endsWith(QLatin1Char('\r'))) {
        piece.chop(1);
        heldReturn = true;
    }
    const auto breaksLine = [](QChar c) {
        return c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1;
    };
    // Without any breaking character, the piece is kept as it is.
    if (std::none_of(piece.cbegin(), piece.cend(), breaksLine)) return;
    QString shown;
    shown.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        // Separators and the two noncharacters become replacement characters. A return before a
        // line feed is dropped, and a lone return becomes the arrow, so "a\r\nb\rc" shows as
        // "a\nb←c".
        if (!breaksLine(c))
            shown += c;
        else if (c != QLatin1Char('\r'))
            shown += QChar(QChar::ReplacementCharacter);
        else if (i + 1 == piece.size() || piece.at(i + 1) != QLatin1Char('\n'))
            shown += QChar(carriageReturnStandIn);
    }
    piece = shown;
}

bool isYamlLine(const QString &line)
{
    // Every YAML line starts with one of these; skip the pattern for the rest.
    if (line.isEmpty() || !QStringView(u"kd-. ").contains(line.front())) return false;
    return is_yaml.match(line).hasMatch();
}

QString errorUrlInLine(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const auto match = engineErrorUrlPattern().match(text.trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString wordAt(const QString &line, int pos)
{
    const int len = int(line.size());
    if (len == 0) return QString();
    // The position is clamped into the line. The scan goes back to the blank before it and forward
    // to the blank after it. For "ab cd", position 5 gives "cd", and position 2 (the blank) also
    // gives "cd".
    int begin = qBound(0, qMin(pos, len - 1), len - 1);
    while (begin >= 0 && !line.at(begin).isSpace()) --begin;
    ++begin;
    int end = begin;
    while (end < len && !line.at(end).isSpace()) ++end;
    return line.mid(begin, end - begin);
}
