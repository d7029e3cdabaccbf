/*
 * Reads block-structured averaged output, as whitespace text or as YAML, one line at a time into
 * PlotBlockData. For text, AveLineReader normalizes each line and passes comments, non-numeric
 * text and numeric rows to AveBlockReader. That state machine opens a block at each block line or
 * timestep comment, names the columns from the latest comment of matching width and checks the row
 * numbers. AveYamlReader opens a block at each "<step>:" line and turns bracketed lists into rows.
 * Both close their blocks through BlockCollector::finish. A text result gets its kind from title
 * phrases or the first block's shape and must then pass the 1, 2, 3 row-number check.
 */
#include "plotdata/plotblockdata.h"

#include "plotdata/plotfields.h"
#include "plotdata/plotfile.h"
#include "plotdata/plotlineformats.h"
#include "plotdata/plotreaders.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using namespace plotparse;

namespace {

const QRegularExpression &timestepRe()
{
    // Matches a comment such as "# Timestep: 1000" and captures the signed step.
    static const QRegularExpression re(QStringLiteral("^#\\s*Timestep:\\s*(-?\\d+)"));
    return re;
}

const QRegularExpression &fixIdRe()
{
    // In a title such as "# Time-averaged data for fix myave" this captures "myave".
    static const QRegularExpression re(QStringLiteral("data for fix (\\S+)"));
    return re;
}

QStringList words(const QString &comment)
{
    return comment.split(whitespaceRe(), Qt::SkipEmptyParts);
}

// The words of the last comment that has exactly k of them; empty when none has.
QStringList namingComment(const QStringList &comments, qsizetype k)
{
    // The search runs backward, so the comment nearest the data wins over earlier ones of the same
    // width.
    for (qsizetype i = comments.size() - 1; i >= 0; --i) {
        const QStringList w = words(comments[i]);
        if (w.size() == k) return w;
    }
    return {};
}

bool nearWhole(double v)
{
    return std::fabs(v - std::round(v)) <= 1e-9;
}

// Timestep, row count, further values. The timestep must fit a 64-bit step.
bool isBlockLine(const std::vector<double> &v)
{
    // "1000 20" is a block line (step 1000, 20 rows), while "1000 0.5" and "1000 0" are not. The
    // bound 9.2e18 lies below the 64-bit maximum, so llround of the step cannot overflow.
    return v.size() >= 2 && v[1] >= 1.0 && v[1] < 1e9 && nearWhole(v[1]) && std::isfinite(v[0]) &&
           std::fabs(v[0]) < 9.2e18;
}

bool hasRows(const PlotData &d)
{
    return !d.columns.empty() && !d.columns.front().empty();
}

// Rows numbered 1, 2, 3, ... in every block (not for time-correlated long files).
bool blocksPassCheck(const PlotBlockData &data)
{
    if (data.blocks.empty()) return false;
    for (const PlotDataBlock &block : data.blocks) {
        if (!hasRows(block.data)) return false;
        // Long correlate files still need rows in every block but skip the numbering test.
        if (data.kind == AveFileKind::AveCorrelateLong) continue;
        const std::vector<double> &first = block.data.columns.front();
        for (std::size_t i = 0; i < first.size(); ++i)
            if (!(std::fabs(first[i] - double(i + 1)) <= 1e-9)) return false;
    }
    return true;
}

bool looksCorrelated(const PlotData &d)
{
    if (d.columns.size() <= 3 || d.columns.front().size() < 3) return false;
    const std::vector<double> &delta = d.columns[1];
    if (delta.size() < 2 || delta[0] != 0.0 || !(delta[1] > 0.0)) return false;
    const double step = delta[1];
    for (std::size_t i = 0; i < delta.size(); ++i)
        if (!(std::fabs(delta[i] - double(i) * step) <= step * 1e-6)) return false;
    return true;
}

AveFileKind kindOf(const QString &title, bool timestepMode, int firstWidth, const PlotData &firstBlock)
{
    if (timestepMode) return AveFileKind::AveCorrelateLong;
    static const struct {
        const char *phrase;
        AveFileKind kind;
    } phrases[] = {
        {"Histogrammed data for fix", AveFileKind::AveHisto},
        {"Time-correlated data for fix", AveFileKind::AveCorrelate},
        {"Time-averaged data for fix", AveFileKind::AveTime},
        {"Chunk-averaged data for fix", AveFileKind::AveChunk},
    };
    for (const auto &p : phrases)
        if (title.contains(QLatin1String(p.phrase))) return p.kind;
    // The width is that of the first block line. Width 6 (step, count and four values) with a
    // four-column table is taken as a histogram; width 2 splits into correlate or time by the
    // spacing of column 1.
    if (firstWidth == 6)
        return firstBlock.columns.size() == 4 ? AveFileKind::AveHisto : AveFileKind::Generic;
    if (firstWidth == 2) return looksCorrelated(firstBlock) ? AveFileKind::AveCorrelate : AveFileKind::AveTime;
    return AveFileKind::Generic;
}

// What both block readers collect: the blocks so far and the one being read.
class BlockCollector
{
protected:
    // Closes the open block, kept when it has rows.
    void finish()
    {
        // A block without rows is dropped. Width is reset so that the next block decides its own
        // columns.
        if (open && hasRows(block.data)) {
            RowRoom::trim(block.data);
            out.blocks.push_back(std::move(block));
        }
        open = false;
        block = PlotDataBlock();
        width = 0;
    }

    PlotBlockData out;
    bool open = false;
    PlotDataBlock block;
    std::size_t width = 0; // 0: not decided yet
};

// The whitespace block reader's state, one line at a time.
class AveBlockReader : BlockCollector
{
public:
    void comment(const QString &line)
    {
        // The first comment, still with its '#', is the title used for the kind and the fix id.
        if (title.isEmpty()) title = line;
        // Every comment closes the open block, so a comment inside the data ends it early.
        finish();
        const QRegularExpressionMatch m = timestepRe().match(line);
        if (m.hasMatch()) {
            bool ok = false;
            const qint64 step = m.captured(1).toLongLong(&ok);
            if (ok) {
                // A timestep comment switches the reader into timestep mode for good; it is not
                // queued as a naming comment.
                pendingStep = step;
                timestepMode = true;
                return;
            }
        }
        // Other comments are queued without the '#' as candidate column-name lines.
        pending.append(line.mid(1).trimmed());
    }

    void text()
    {
        finish();
        // A non-numeric line closes the block and discards the queued comments.
        pending.clear();
    }

    // False when a numbered row is out of sequence: the whole read fails.
    bool numeric(const std::vector<double> &v)
    {
        if (!pending.isEmpty()) {
            // Queued comments become the header comments only at the next numeric line, so the run
            // of comments just before the data names it.
            headerComments = pending;
            pending.clear();
        }
        return row(v);
    }

    PlotBlockData result(QString *error)
    {
        finish();
        if (out.blocks.empty()) {
            fail(error, QStringLiteral("no block-structured data found"));
            return PlotBlockData();
        }
        out.kind = kindOf(title, timestepMode, firstWidth, out.blocks.front().data);
        out.fixId = detectFixId(title);
        // Block-line values beyond step and count are named from a first-block comment of the same
        // word count, dropping its first two words. Without such a comment, width 4 gives value1
        // and value2.
        if (firstWidth > 2) {
            const QStringList w = namingComment(firstBlockComments, firstWidth);
            if (!w.isEmpty()) {
                out.headerNames = w.mid(2);
            } else {
                for (int i = 1; i <= firstWidth - 2; ++i)
                    out.headerNames.append(QStringLiteral("value%1").arg(i));
            }
        }
        return std::move(out);
    }

private:
    bool row(const std::vector<double> &v)
    {
        const std::size_t k = v.size();
        if (!open) {
            // In timestep mode any numeric line opens a block at the pending step and then counts
            // as its first row. Otherwise only a block line opens a block and is consumed as its
            // header; other numeric lines between blocks are ignored.
            if (timestepMode) {
                openBlock(pendingStep);
            } else {
                if (isBlockLine(v)) {
                    openBlock(std::llround(v[0]));
                    block.header.assign(v.begin() + 2, v.end());
                    rowCount = std::llround(v[1]);
                    // Only the first block line sets firstWidth and keeps the comments seen before
                    // it.
                    if (firstWidth < 0) {
                        firstWidth = int(k);
                        firstBlockComments = headerComments;
                    }
                }
                return true;
            }
        }
        // The first row fixes width and names, taken from the latest header comment with as many
        // words as values, else generic names.
        if (width == 0) {
            const QStringList w = namingComment(headerComments, qsizetype(k));
            block.data.setColumnNames(w.isEmpty() ? genericColumnNames(int(k)) : w);
            width = k;
            return append(v);
        }
        if (k == width) {
            // Once rowCount rows are in, a further row of the same width closes the block and is
            // tried as the next block line. With rowCount 3, a fourth line "2000 3" opens the next
            // block.
            if (!timestepMode && qint64(block.data.columns.front().size()) >= rowCount) {
                finish();
                return row(v);
            }
            return append(v);
        }
        // A row of another width is ignored in timestep mode; otherwise it closes the block and is
        // tried again, possibly as the next block line.
        if (timestepMode) return true;
        finish();
        return row(v);
    }

    bool append(const std::vector<double> &v)
    {
        if (!timestepMode) {
            const double expected = double(block.data.columns.front().size() + 1);
            // Rows must be numbered in sequence: after 2 rows the next must start with 3, and any
            // other value fails the whole read.
            if (!(std::fabs(v[0] - expected) <= 1e-9)) return false;
        }
        block.data.appendRow(v);
        return true;
    }

    void openBlock(qint64 step)
    {
        open = true;
        block = PlotDataBlock();
        block.timestep = step;
        width = 0;
        rowCount = 0;
    }

    qint64 rowCount = 0;
    QStringList pending, headerComments, firstBlockComments;
    int firstWidth = -1;
    QString title;
    bool timestepMode = false;
    qint64 pendingStep = 0;
};

} // namespace

QString aveFileKindName(AveFileKind kind)
{
    switch (kind) {
    case AveFileKind::AveTime: return QStringLiteral("fix ave/time (vector)");
    case AveFileKind::AveHisto: return QStringLiteral("fix ave/histo");
    case AveFileKind::AveCorrelate: return QStringLiteral("fix ave/correlate");
    case AveFileKind::AveCorrelateLong: return QStringLiteral("fix ave/correlate/long");
    case AveFileKind::AveChunk: return QStringLiteral("fix ave/chunk");
    default: return QStringLiteral("generic block data");
    }
}

QString detectFixId(const QString &title)
{
    const QRegularExpressionMatch m = fixIdRe().match(title);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {

// The whitespace block reader, one line at a time (false once the read has failed).
class AveLineReader
{
public:
    bool line(QByteArrayView raw)
    {
        const QByteArrayView line = normalizedLine(raw, buffer);
        if (line.isEmpty()) return true;
        // The comment goes on as the trimmed raw line decoded from UTF-8, with its '#'.
        if (line.front() == '#') reader.comment(QString::fromUtf8(raw).trimmed());
        // A row too wide for any table is no block row.
        else if (!plotparse::numericFields(line, values) || values.size() > std::size_t(maxPlotColumns)) reader.text();
        else broken = !reader.numeric(values);
        // Once a read has failed this returns false, and readText feeds no further lines.
        return !broken;
    }

    PlotBlockData result(QString *error)
    {
        if (broken) {
            fail(error, QStringLiteral("not block-structured data"));
            return PlotBlockData();
        }
        return reader.result(error);
    }

private:
    AveBlockReader reader;
    std::vector<double> values;
    QByteArray buffer;
    bool broken = false;
};

// The YAML block reader, one line at a time.
class AveYamlReader : BlockCollector
{
public:
    bool line(QByteArrayView raw)
    {
        const QByteArrayView line = normalizedLine(raw, buffer);
        if (line.isEmpty()) return true;
        // The keywords line supplies column names for the values of later rows.
        if (line.startsWith(QByteArrayView("keywords:"))) {
            keys = keywordList(QString::fromUtf8(raw).trimmed());
            return true;
        }
        // A "- [ ... ]" line is a row; outside a block it is ignored.
        if (line.front() == '-' && line.contains('[')) {
            if (open) rowLine(line);
            return true;
        }
        // A key whose text is an integer ("1000:") opens a new block at that step; any other key
        // is ignored.
        if (line.endsWith(':')) {
            bool ok = false;
            const qint64 step = trimmed(line.first(line.size() - 1)).toLongLong(&ok, 10);
            if (!ok) return true;
            finish();
            open = true;
            block.timestep = step;
        }
        return true;
    }

    PlotBlockData result(QString *error)
    {
        finish();
        if (out.blocks.empty()) {
            fail(error, QStringLiteral("no block-structured YAML data found"));
            return PlotBlockData();
        }
        // YAML data is always reported as the time kind; its rows are numbered by construction.
        out.kind = AveFileKind::AveTime;
        return std::move(out);
    }

private:
    void rowLine(QByteArrayView line)
    {
        const qsizetype a = line.indexOf('['), b = line.lastIndexOf(']');
        const QByteArrayView inner = b > a ? line.sliced(a + 1, b - a - 1) : QByteArrayView();
        // YAML rows carry no row number, so one is supplied: 1 for the first row, then the row
        // count plus 1.
        row.assign(1, double(block.data.columns.empty() ? 1 : block.data.columns.front().size() + 1));
        if (!inner.isEmpty()) {
            const char *p = inner.data();
            const char *end = p + inner.size();
            while (true) {
                const void *comma = std::memchr(p, ',', std::size_t(end - p));
                const char *stop = comma ? static_cast<const char *>(comma) : end;
                const QByteArrayView field = trimmed(QByteArrayView(p, stop - p));
                if (!field.isEmpty()) {
                    double v;
                    // A field that is not a number, or a row wider than maxPlotColumns, drops the
                    // whole row.
                    if (!parseNumber(field.data(), field.data() + field.size(), v)) return;
                    row.push_back(v);
                    if (row.size() > std::size_t(maxPlotColumns)) return;
                }
                if (!comma) break;
                p = stop + 1;
            }
        }
        // A row needs at least one value besides the number supplied.
        if (row.size() < 2) return;
        if (width == 0) {
            QStringList names{QStringLiteral("Row")};
            // Names are Row, then keywords by position, then "column<pos+2>": keys {"a"} with
            // three values give Row, a, column3, column4.
            for (qsizetype pos = 0; pos + 2 <= qsizetype(row.size()); ++pos)
                names.append(pos < keys.size() ? keys[pos] : QStringLiteral("column%1").arg(pos + 2));
            block.data.setColumnNames(names);
            width = row.size();
        }
        // Rows of a different width from the block's first row are dropped.
        if (row.size() == width) block.data.appendRow(row);
    }

    QStringList keys;
    std::vector<double> row;
    QByteArray buffer;
};

template <class Reader> PlotBlockData readText(QByteArrayView text, QString *error)
{
    Reader reader;
    bool more = true;
    forEachLine(text, [&](QByteArrayView raw) {
        // After the reader refuses a line, the remaining lines are still visited but not passed
        // on.
        if (more) more = reader.line(raw);
    });
    return reader.result(error);
}

// Every block must have rows numbered 1, 2, 3, ... (not for time-correlated long files).
PlotBlockData checked(PlotBlockData data, QString why, QString *error)
{
    if (data.blocks.empty() || !blocksPassCheck(data)) {
        // A failure without a reason from the reader gets a general one.
        if (why.isEmpty()) why = QStringLiteral("not block-structured data");
        fail(error, why);
        return PlotBlockData();
    }
    return data;
}

bool yamlSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("yaml") || suffix == QLatin1String("yml");
}

} // namespace

PlotBlockData parseAveBlocksBytes(QByteArrayView text, QString *error)
{
    return readText<AveLineReader>(withoutByteOrderMark(text), error);
}

// The text was decoded already, which took a leading mark away.
PlotBlockData parseAveBlocks(const QString &text, QString *error)
{
    // Re-encoding as UTF-8 lets the byte-level readers handle the decoded text.
    return readText<AveLineReader>(text.toUtf8(), error);
}

PlotBlockData parseAveBlocksYamlBytes(QByteArrayView text, QString *error)
{
    return readText<AveYamlReader>(withoutByteOrderMark(text), error);
}

PlotBlockData parseAveBlocksYaml(const QString &text, QString *error)
{
    return readText<AveYamlReader>(text.toUtf8(), error);
}

PlotBlockData loadPlotBlockData(const QString &path, QString *error, const std::atomic_bool *cancel)
{
    // Read line by line, never whole: a YAML file (by suffix or a keywords line) as
    // YAML blocks, anything else as whitespace blocks.
    if (!yamlSuffix(path)) {
        // Whitespace blocks are read while the lines are sniffed for a keywords line,
        // and the file is read again only when one turns up.
        Sniff sniff;
        AveLineReader reader;
        bool more = true;
        const bool read = streamPlotLines(
            path,
            [&](QByteArrayView raw) {
                // The sniffer sees every line even after the block reader has failed, so a later
                // keywords line still sends the file to the YAML reader.
                if (!sniff.line(raw)) return false;
                if (more) more = reader.line(raw);
                return true;
            },
            error, PlotReadLimits(), cancel);
        if (!read) return PlotBlockData();
        if (!sniff.keywords) {
            QString why;
            // The reader's own reason is kept apart so that checked reports it instead of the
            // general one.
            PlotBlockData data = reader.result(&why);
            return checked(std::move(data), why, error);
        }
    }
    // Reached for a YAML suffix, or when a keywords line turned up; in the latter case the file is
    // read a second time.
    AveYamlReader reader;
    if (!streamPlotLines(
            path, [&](QByteArrayView raw) { return reader.line(raw); }, error, PlotReadLimits(),
            cancel))
        return PlotBlockData();
    return reader.result(error);
}

PlotBlockData decodePlotBlockData(const QString &path, QByteArrayView file, QString *error)
{
    // Sniffed after the byte-order mark; each reader skips it itself.
    if (yamlSuffix(path) || sniffBytes(withoutByteOrderMark(file)).keywords) return parseAveBlocksYamlBytes(file, error);
    // The whitespace parse reports into `why`, so checked can pass on the reader's reason when the
    // numbering test fails.
    QString why;
    PlotBlockData data = parseAveBlocksBytes(file, &why);
    return checked(std::move(data), why, error);
}

bool looksLikeAveBlocks(const QString &text)
{
    // True only when the text parses and every block passes the numbering check; the reason for a
    // failure is discarded.
    return blocksPassCheck(parseAveBlocks(text, nullptr));
}
