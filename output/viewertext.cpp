#include "output/viewertext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace {
const Decompressor decompressors[] = {
    {QStringLiteral("gz"), QStringLiteral("gzip"), {}},
    {QStringLiteral("bz2"), QStringLiteral("bzip2"), {}},
    {QStringLiteral("zst"), QStringLiteral("zstd"), {}},
    {QStringLiteral("xz"), QStringLiteral("xz"), {}},
    {QStringLiteral("lzma"), QStringLiteral("xz"), {QStringLiteral("--format=lzma")}},
    {QStringLiteral("lz4"), QStringLiteral("lz4"), {}},
};

QString decompressedText(const Decompressor &dec, const QString &fileName, int timeoutMs,
                         const std::function<bool()> &cancelRequested)
{
    QProcess process;
    // Nobody reads the messages; a full error pipe must not stall the program.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(dec.program, decompressorArguments(dec, fileName), QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return QStringLiteral("\nCould not open compressed file %1 with decompression program %2\n")
            .arg(fileName, dec.program);

    // Collect bytes and decode once, so that characters split between reads survive.
    // Wait in short slices so that the user can cancel a slow or stuck program.
    QByteArray data;
    QElapsedTimer sinceOutput;
    sinceOutput.start();
    bool stalled = false;
    bool cancelled = false;
    for (;;) {
        if (process.waitForReadyRead(qMin(timeoutMs, 100))) {
            data += process.readAllStandardOutput();
            sinceOutput.restart();
        } else if (process.state() == QProcess::NotRunning) {
            break;
        } else if (sinceOutput.elapsed() >= timeoutMs) {
            stalled = true;
            break;
        }
        if (cancelRequested && cancelRequested()) {
            cancelled = true;
            break;
        }
    }

    QString problem;
    if (stalled || cancelled) {
        problem = cancelled ? QStringLiteral("cancelled")
                            : QStringLiteral("no output for %1 seconds, stopped").arg(timeoutMs / 1000.0);
        process.kill();
        process.waitForFinished(timeoutMs);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        problem = QStringLiteral("the program crashed");
    } else if (process.exitCode() != 0) {
        problem = QStringLiteral("exit code %1").arg(process.exitCode());
    }
    // Output that arrived with the end of the program is still buffered here.
    data += process.readAllStandardOutput();

    QString text = QString::fromUtf8(data);
    if (!problem.isEmpty())
        text += QStringLiteral("\nDecompression of file %1 with program %2 failed (%3); "
                               "the text may be incomplete\n")
                    .arg(fileName, dec.program, problem);
    return text;
}

QString plainText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("\nCould not open file %1: %2\n").arg(fileName, file.errorString());
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    return in.readAll();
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
                       const std::function<bool()> &cancelRequested)
{
    if (const auto dec = decompressorFor(fileName))
        return decompressedText(*dec, fileName, timeoutMs, cancelRequested);
    return plainText(fileName);
}
