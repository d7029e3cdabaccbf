#include "plotdata/plotfile.h"

#include "core/userfile.h"
#include "plotdata/plotfields.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace plotparse;

namespace {

// Opens a user's data file: what is not a regular file, or reports a size above the
// limit, is refused before a byte is read (a file that grows while read is stopped by
// the readers' own count). A missing file is one the readers cannot open; special
// files say what they are.
bool openPlotFile(const QString &path, QFile &file, const PlotReadLimits &limits, QString *error)
{
    const QString problem = userFileProblem(path);
    if (!problem.isEmpty() && QFileInfo::exists(path)) {
        fail(error, problem);
        return false;
    }
    file.setFileName(path);
    if (!problem.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot open file: %1").arg(path));
        return false;
    }
    if (file.size() > limits.fileBytes) {
        fail(error, tooLargeText(path, limits));
        return false;
    }
    return true;
}

bool isJsonSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("json");
}

bool cancelled(const QString &path, const std::atomic_bool *cancel, QString *error)
{
    if (!cancel || !cancel->load(std::memory_order_relaxed)) return false;
    fail(error, cancelledText(path));
    return true;
}

} // namespace

bool readPlotFile(const QString &path, QByteArray *bytes, QString *error,
                  const PlotReadLimits &limits, const std::atomic_bool *cancel)
{
    bytes->clear();
    QFile file;
    if (!openPlotFile(path, file, limits, error)) return false;
    const bool json = isJsonSuffix(path);
    // Reserve what the file reports (within the limit), so growing never doubles memory.
    bytes->reserve(qsizetype(qBound(qint64(0), file.size(), limits.fileBytes) + 1));
    bool lineCheck = !json;
    bool decided = json;
    qint64 lineLength = 0;
    const qint64 chunk = qint64(4) << 20;
    while (true) {
        const qint64 room = limits.fileBytes + 1 - bytes->size();
        if (room <= 0) break;
        if (cancelled(path, cancel, error)) {
            bytes->clear();
            bytes->squeeze();
            return false;
        }
        const qsizetype before = bytes->size();
        QByteArray part = file.read(qMin(chunk, room));
        if (part.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                fail(error,
                     QStringLiteral("cannot read file: %1 (%2)").arg(path, file.errorString()));
                bytes->clear();
                return false;
            }
            break;
        }
        bytes->append(part);
        part.clear();
        if (!decided) {
            // A text that starts like JSON may well be one long line.
            const char first = firstNonSpace(withoutByteOrderMark(*bytes));
            if (first) {
                decided = true;
                lineCheck = first != '[' && first != '{';
            }
        }
        if (lineCheck) {
            const char *p = bytes->constData() + before;
            const char *end = bytes->constData() + bytes->size();
            LineEnds ends;
            while (p < end) {
                const char *stop = ends.find(p, end);
                lineLength += stop - p;
                if (stop == end || lineLength > limits.lineBytes) break;
                lineLength = 0;
                // "\r\n" counts as two ends here: the empty line between is no longer.
                p = stop + 1;
            }
            if (lineLength > limits.lineBytes) {
                fail(error, longLineText(path, limits));
                bytes->clear();
                bytes->squeeze();
                return false;
            }
        }
    }
    if (bytes->size() > limits.fileBytes) {
        fail(error, tooLargeText(path, limits));
        bytes->clear();
        bytes->squeeze();
        return false;
    }
    return true;
}

bool streamPlotLines(const QString &path, const std::function<bool(QByteArrayView)> &line,
                     QString *error, const PlotReadLimits &limits, const std::atomic_bool *cancel)
{
    QFile file;
    if (!openPlotFile(path, file, limits, error)) return false;
    const qsizetype chunk = qsizetype(1) << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    qsizetype kept = 0; // an unfinished line at the front of the buffer
    qint64 total = 0;
    bool start = true;
    bool lineCheck = true, decided = false;
    while (true) {
        if (cancelled(path, cancel, error)) return false;
        if (buffer.size() - kept < chunk / 2)
            buffer.resize(std::max(buffer.size() * 2, kept + chunk));
        const qint64 want = std::min<qint64>(buffer.size() - kept, limits.fileBytes + 1 - total);
        const qint64 n = file.read(buffer.data() + kept, want);
        if (n < 0) {
            fail(error, QStringLiteral("cannot read file: %1 (%2)").arg(path, file.errorString()));
            return false;
        }
        total += n;
        if (total > limits.fileBytes) {
            fail(error, tooLargeText(path, limits));
            return false;
        }
        const char *p = buffer.constData();
        const char *end = p + kept + n;
        if (start) {
            start = false;
            p = withoutByteOrderMark(QByteArrayView(p, end - p)).data();
        }
        if (!decided) {
            // A text that starts like JSON may well be one long line.
            const char first = firstNonSpace(QByteArrayView(p, end - p));
            if (first) {
                decided = true;
                lineCheck = first != '[' && first != '{';
            }
        }
        LineEnds ends;
        while (p < end) {
            const char *stop = ends.find(p, end);
            // A '\r' last in what was read may be the first half of "\r\n".
            if (stop == end || (stop + 1 == end && *stop == '\r' && n != 0)) break;
            if (lineCheck && stop - p > limits.lineBytes) {
                fail(error, longLineText(path, limits));
                return false;
            }
            if (!line(QByteArrayView(p, stop - p))) return true;
            p = LineEnds::next(stop, end);
        }
        kept = end - p;
        if (lineCheck && kept > limits.lineBytes) {
            fail(error, longLineText(path, limits));
            return false;
        }
        if (n == 0) {
            if (kept > 0) line(QByteArrayView(p, kept));
            return true;
        }
        std::memmove(buffer.data(), p, std::size_t(kept));
    }
}
