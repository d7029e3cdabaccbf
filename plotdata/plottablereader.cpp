#include "plotdata/plottablereader.h"

#include "core/userfile.h"

#include <QFile>

#include <algorithm>

namespace plotparse {

void RowRoom::beforeAppend(PlotData &data)
{
    if (data.columns.empty()) return;
    const std::size_t rows = data.columns.front().size();
    if (rows < data.columns.front().capacity()) return;
    if (start < 0) start = done - last;
    const std::size_t width = data.columns.size();
    const qint64 remaining = std::max<qint64>(0, total - done);
    // A row of w numbers takes 2w bytes or more: never room for more than that, so a
    // wide first row over many short lines asks for little.
    const std::size_t most = 1 + std::size_t(remaining + 1) / (2 * width);
    std::size_t more = std::min<std::size_t>(1024, most);
    if (rows == 0 && lines > 0) {
        // Every line still to come may be a row: one step, sized by the whole file.
        const qint64 left = std::max<qint64>(0, lines - linesDone) + 1;
        more = std::min(most, std::size_t(double(left) * (1.0 + 1.0 / 64) + 64));
    } else if (rows >= 1024) {
        // The rows to come at the density of the rows so far, with a small margin.
        // Growing in one step matters: every step copies the columns and leaves
        // their old room behind in the heap.
        const double perRow = double(std::max<qint64>(1, done - last - start)) / double(rows);
        const double expected = double(remaining) / perRow;
        more = std::min(most, 1 + std::size_t(expected * (1.0 + 1.0 / 64) + 64));
    }
    // A file that grew past its size, or rows shorter than before: grow by a share.
    more = std::max(more, rows / 16 + 1);
    for (auto &column : data.columns) column.reserve(rows + more);
}

namespace {
// The line ends in one window of a text ("\r\n" is one): over windows spread evenly
// through a text, line ends per byte of window is line ends per byte of the text.
qint64 countLineEnds(QByteArrayView window)
{
    const char *p = window.data();
    const char *end = p + window.size();
    qint64 n = 0;
    for (; p < end; ++p) n += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    return n;
}

constexpr int sampleWindows = 16;
constexpr qint64 sampleWindowBytes = qint64(64) << 10;

qint64 linesFromSample(qint64 size, qint64 bytes, qint64 ends)
{
    if (ends == 0 || bytes == 0) return 0;
    return qint64(double(size) * double(ends) / double(bytes)) + 1; // the last line may have no end
}

// The start of window i of the text: the windows sit at the middles of equal parts,
// so that neither end of the file weighs more than the rest.
qint64 windowStart(qint64 size, int i)
{
    const qint64 middle = qint64((double(i) + 0.5) * double(size) / sampleWindows);
    return std::clamp<qint64>(middle - sampleWindowBytes / 2, 0, size - sampleWindowBytes);
}
} // namespace

qint64 estimateLines(QByteArrayView text)
{
    if (text.size() <= sampleWindows * sampleWindowBytes)
        return linesFromSample(text.size(), text.size(), countLineEnds(text));
    qint64 ends = 0;
    for (int i = 0; i < sampleWindows; ++i)
        ends += countLineEnds(text.sliced(windowStart(text.size(), i), sampleWindowBytes));
    return linesFromSample(text.size(), sampleWindows * sampleWindowBytes, ends);
}

qint64 estimateFileLines(const QString &path)
{
    // Only regular files: opening a pipe would wait for a writer.
    if (!userFileProblem(path).isEmpty()) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    // Small files are sized well enough by their rows as they come.
    if (size <= sampleWindows * sampleWindowBytes) return 0;
    QByteArray window(sampleWindowBytes, Qt::Uninitialized);
    qint64 bytes = 0, ends = 0;
    for (int i = 0; i < sampleWindows; ++i) {
        if (!file.seek(windowStart(size, i))) return 0;
        const qint64 n = file.read(window.data(), sampleWindowBytes);
        if (n <= 0) return 0;
        bytes += n;
        ends += countLineEnds(QByteArrayView(window.constData(), n));
    }
    return linesFromSample(size, bytes, ends);
}

void RowRoom::trim(PlotData &data)
{
    // Only room well beyond the estimate's margin: shrinking copies every column,
    // which costs more than a few per cent of room.
    for (auto &column : data.columns)
        if (column.capacity() > column.size() + column.size() / 8 + 64) column.shrink_to_fit();
}

} // namespace plotparse
