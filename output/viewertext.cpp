#include "output/viewertext.h"

#include "core/userfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <new>

namespace {
const Decompressor decompressors[] = {
    {QStringLiteral("gz"), QStringLiteral("gzip"), {}},
    {QStringLiteral("bz2"), QStringLiteral("bzip2"), {}},
    {QStringLiteral("zst"), QStringLiteral("zstd"), {}},
    {QStringLiteral("xz"), QStringLiteral("xz"), {}},
    {QStringLiteral("lzma"), QStringLiteral("xz"), {QStringLiteral("--format=lzma")}},
    {QStringLiteral("lz4"), QStringLiteral("lz4"), {}},
};

// What follows a text that was cut at the limit.
QString cutNote(const QString &fileName, qint64 limit)
{
    return QStringLiteral("\n[Only the first %1 MB of %2 are shown.]\n")
        .arg(limit / (1024 * 1024))
        .arg(fileName);
}

// The text of bytes cut at the limit: whole lines when there is a line end to cut at.
QString decodeCut(QByteArray &data)
{
    const qsizetype lineEnd = data.lastIndexOf('\n');
    if (lineEnd >= 0) data.truncate(lineEnd + 1);
    return QString::fromUtf8(data);
}

// The text of the bytes read: at most `viewerLineLimit` lines, and whole lines when the
// bytes were cut at the limit; a cut text ends with a line that says what is shown.
QString shownText(QByteArray &data, bool cutAtLimit, const QString &fileName, qint64 limit)
{
    qsizetype at = -1;
    for (qint64 lines = 0; lines < viewerLineLimit; ++lines) {
        at = data.indexOf('\n', at + 1);
        if (at < 0) break;
    }
    if (at >= 0 && at + 1 < data.size()) {
        data.truncate(at + 1);
        return QString::fromUtf8(data)
            + QStringLiteral("\n[Only the first %1 lines of %2 are shown.]\n").arg(viewerLineLimit).arg(fileName);
    }
    if (cutAtLimit) return decodeCut(data) + cutNote(fileName, limit);
    return QString::fromUtf8(data);
}

bool looksBinary(const QByteArray &head)
{
    return head.left(binaryTestBytes).contains('\0');
}

QString decompressedText(const Decompressor &dec, const QString &fileName, int timeoutMs,
                         const std::function<bool()> &cancelRequested, qint64 limit)
{
    QProcess process;
    // Nobody reads the messages; a full error pipe must not stall the program.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(dec.program, decompressorArguments(dec, fileName), QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return QStringLiteral("\nCould not open compressed file %1 with decompression program %2\n")
            .arg(fileName, dec.program);

    // Collect bytes and decode once, so that characters split between reads survive.
    // Wait in short slices so that the user can cancel a slow or stuck program. The
    // bytes are counted as they come: a small file may unpack to gigabytes.
    QByteArray data;
    QElapsedTimer sinceOutput;
    sinceOutput.start();
    bool stalled = false;
    bool cancelled = false;
    bool cut = false;
    bool binaryChecked = false;
    qint64 lines = 0;
    auto take = [&] {
        const QByteArray more = process.readAllStandardOutput();
        data += more;
        lines += more.count('\n');
        if (data.size() > limit || lines > viewerLineLimit) cut = true;
    };
    for (;;) {
        if (process.waitForReadyRead(qMin(timeoutMs, 100))) {
            take();
            sinceOutput.restart();
        } else if (process.state() == QProcess::NotRunning) {
            break;
        } else if (sinceOutput.elapsed() >= timeoutMs) {
            stalled = true;
            break;
        }
        if (!binaryChecked && data.size() >= binaryTestBytes) {
            binaryChecked = true;
            if (looksBinary(data)) break;
        }
        if (cut) break;
        if (cancelRequested && cancelRequested()) {
            cancelled = true;
            break;
        }
    }
    const bool ended = process.state() == QProcess::NotRunning;
    if (!ended) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
    // Output that arrived with the end of the program is still buffered here.
    if (!cut) take();
    if (looksBinary(data))
        return QStringLiteral("\nThe decompressed contents of %1 look binary; they are not shown.\n")
            .arg(fileName);
    if (cut) {
        const bool cutAtLimit = data.size() > limit;
        if (cutAtLimit) data.truncate(limit);
        return shownText(data, cutAtLimit, fileName, limit);
    }

    QString problem;
    if (stalled || cancelled)
        problem = cancelled ? QStringLiteral("cancelled")
                            : QStringLiteral("no output for %1 seconds, stopped").arg(timeoutMs / 1000.0);
    else if (process.exitStatus() != QProcess::NormalExit)
        problem = QStringLiteral("the program crashed");
    else if (process.exitCode() != 0)
        problem = QStringLiteral("exit code %1").arg(process.exitCode());

    QString text = QString::fromUtf8(data);
    if (!problem.isEmpty())
        text += QStringLiteral("\nDecompression of file %1 with program %2 failed (%3); "
                               "the text may be incomplete\n")
                    .arg(fileName, dec.program, problem);
    return text;
}

QString plainText(const QString &fileName, qint64 limit)
{
    // A FIFO would block the open and a device would never end: neither is opened.
    if (!userFileProblem(fileName).isEmpty() && QFileInfo::exists(fileName))
        return QLatin1Char('\n') + userFileProblem(fileName) + QLatin1Char('\n');
    UserFileRead read = readUserFile(fileName, limit);
    if (!read.ok) {
        QFile file(fileName);
        const QString reason = file.open(QIODevice::ReadOnly) ? read.error : file.errorString();
        return QStringLiteral("\nCould not open file %1: %2\n").arg(fileName, reason);
    }
    return shownText(read.data, read.truncated, fileName, limit);
}
} // namespace

std::optional<Decompressor> decompressorFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    for (const auto &dec : decompressors)
        if (dec.suffix == suffix) return dec;
    return std::nullopt;
}

QStringList decompressorArguments(const Decompressor &dec, const QString &fileName)
{
    QStringList args{QStringLiteral("-cdf")};
    args += dec.extraArgs;
    // A name that begins with a dash would be taken for an option.
    args << (fileName.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + fileName : fileName);
    return args;
}

QString readViewerText(const QString &fileName, int timeoutMs,
                       const std::function<bool()> &cancelRequested, qint64 limit)
{
    try {
        if (const auto dec = decompressorFor(fileName)) {
            if (!userFileProblem(fileName).isEmpty() && QFileInfo::exists(fileName))
                return QLatin1Char('\n') + userFileProblem(fileName) + QLatin1Char('\n');
            return decompressedText(*dec, fileName, timeoutMs, cancelRequested, limit);
        }
        return plainText(fileName, limit);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("\nNot enough memory to show file %1\n").arg(fileName);
    }
}
