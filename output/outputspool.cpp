#include "output/outputspool.h"

#include "core/fileutils.h"
#include "output/logtext.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <tuple>
#include <utility>
#include <vector>

namespace {
bool isContinuationByte(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// The end of the last whole character of `bytes`: its size, or the start of a
// character the bytes end inside.
qsizetype wholeCharactersEnd(QByteArrayView bytes)
{
    qsizetype lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 4 && isContinuationByte(bytes.at(lead - 1))) --lead;
    if (lead == 0) return bytes.size();
    --lead; // the lead byte of the last character
    const uchar c = uchar(bytes.at(lead));
    const qsizetype length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return lead + length <= bytes.size() ? bytes.size() : lead;
}

// A line as the output view shows it: a carriage return before its line feed is no
// part of it.
QByteArrayView withoutReturn(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

bool isYamlBytes(QByteArrayView line)
{
    line = withoutReturn(line);
    // Every YAML line starts with one of these; skip the decoding and the pattern for the rest.
    if (line.isEmpty() || !QByteArrayView("kd-. ").contains(line.front())) return false;
    return isYamlLine(QString::fromUtf8(line));
}

// Unbuffered: a write that returned has put its bytes in the file, so when the disk
// fills no byte counted as kept can still be waiting in a buffer.
class SpoolFile : public QTemporaryFile
{
public:
    SpoolFile() : QTemporaryFile(scratchTemplate(Scratch::SPOOL)) {}
    bool openUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

std::unique_ptr<QTemporaryFile> openSpoolFile()
{
    auto file = std::make_unique<SpoolFile>();
    if (!file->openUnbuffered()) return nullptr;
    return file;
}

// A block of the memory fall-back; a read back from a file takes as much at a time.
constexpr qsizetype spoolBlock = qsizetype(1) << 20;
} // namespace

void SpoolBlocks::clear()
{
    blocks.clear();
    from = 0;
    total = 0;
}

void SpoolBlocks::append(QByteArrayView more)
{
    total += more.size();
    while (!more.isEmpty()) {
        if (blocks.empty() || blocks.back().size() >= spoolBlock) {
            blocks.emplace_back();
            blocks.back().reserve(spoolBlock);
        }
        const qsizetype n = qMin(more.size(), spoolBlock - blocks.back().size());
        blocks.back().append(more.first(n));
        more = more.sliced(n);
    }
}

void SpoolBlocks::dropFront(qint64 n)
{
    n = qBound<qint64>(0, n, total);
    total -= n;
    while (n > 0) {
        const qsizetype inFirst = blocks.front().size() - from;
        if (n < inFirst) {
            from += qsizetype(n);
            return;
        }
        n -= inFirst;
        blocks.pop_front();
        from = 0;
    }
}

template <typename F> void SpoolBlocks::forEachBlock(F f) const
{
    qint64 start = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QByteArrayView kept = QByteArrayView(blocks[i]).sliced(i == 0 ? from : 0);
        if (!f(kept, start)) return;
        start += kept.size();
    }
}

char SpoolBlocks::at(qint64 i) const
{
    char c = 0;
    forEachBlock([&](QByteArrayView kept, qint64 start) {
        if (i >= start + kept.size()) return true;
        c = kept.at(i - start);
        return false;
    });
    return c;
}

qint64 SpoolBlocks::indexOf(char c, qint64 at) const
{
    qint64 found = -1;
    forEachBlock([&](QByteArrayView kept, qint64 start) {
        if (at >= start + kept.size()) return true;
        const qsizetype in = kept.indexOf(c, qMax<qint64>(0, at - start));
        if (in < 0) return true;
        found = start + in;
        return false;
    });
    return found;
}

qint64 SpoolBlocks::count(char c, qint64 n) const
{
    qint64 counted = 0;
    forEachBlock([&](QByteArrayView kept, qint64 start) {
        if (start >= n) return false;
        counted += kept.first(qMin<qint64>(kept.size(), n - start)).count(c);
        return true;
    });
    return counted;
}

std::deque<QByteArray> SpoolBlocks::pieces() const
{
    // Shared, not copied, but for a first block whose start was dropped.
    std::deque<QByteArray> all(blocks.begin(), blocks.end());
    if (!all.empty() && from > 0) all.front() = all.front().sliced(from);
    return all;
}

OutputSpool::OutputSpool() = default;
OutputSpool::~OutputSpool() = default;

void OutputSpool::setLimit(qint64 bytes)
{
    cap = qMax<qint64>(1024, bytes);
}

void OutputSpool::reset()
{
    older.reset();
    olderLines = 0;
    olderBytes = 0;
    currentLines = 0;
    currentBytes = 0;
    // The next output goes to a file again, even after a full disk: the room may be
    // back. A file that cannot be emptied goes; the next append makes a new one, and
    // falls back to memory again if that fails.
    if (current && (!current->resize(0) || !current->seek(0))) current.reset();
    inMemory = false;
    memory.clear();
    readBackShort = false;
    cutLines = 0;
    cutBytes = 0;
    anyOutput = false;
    newlines = 0;
    openLine.clear();
    firstYamlLine = -1;
}

void OutputSpool::append(QByteArrayView bytes)
{
    if (bytes.isEmpty()) return;
    anyOutput = true;
    scanLines(bytes);
    if (!inMemory && !current) {
        current = openSpoolFile();
        if (!current) inMemory = true;
    }
    if (!inMemory) {
        const qsizetype written = writeToFiles(bytes);
        if (written == bytes.size()) return;
        fallBackToMemory();
        bytes = bytes.sliced(written);
    }
    memory.append(bytes);
    trimMemory();
}

// How many of the bytes the files hold: all, or after a failed write (a full disk)
// those of the parts before it. A part counts only once all of it was written.
qsizetype OutputSpool::writeToFiles(QByteArrayView bytes)
{
    // A file that holds half the cap is closed at a line end, or, once it holds the
    // whole cap without one, at the end of a character.
    qsizetype split = bytes.size();
    if (currentBytes + bytes.size() >= cap / 2) {
        const qsizetype nl = bytes.lastIndexOf('\n');
        split = nl >= 0 ? nl + 1 : wholeCharactersEnd(bytes);
    }
    auto put = [this](QByteArrayView part) {
        if (part.isEmpty()) return true;
        if (current->write(part.data(), part.size()) != part.size()) return false;
        currentBytes += part.size();
        currentLines += part.count('\n');
        return true;
    };
    if (!put(bytes.first(split))) return 0;
    const bool closeFile = currentBytes >= cap / 2 && split > 0
        && (bytes.at(split - 1) == '\n' || currentBytes >= cap);
    if (closeFile && !rotate()) return split;
    if (!put(bytes.sliced(split))) return split;
    if (older && olderBytes + currentBytes > cap) dropOldFile();
    return bytes.size();
}

// Starts a new file; the current one becomes the older, and the older one goes. When
// no new file can be made, nothing changes.
bool OutputSpool::rotate()
{
    auto next = openSpoolFile();
    if (!next) return false;
    dropOldFile();
    older = std::exchange(current, std::move(next));
    olderLines = std::exchange(currentLines, 0);
    olderBytes = std::exchange(currentBytes, 0);
    return true;
}

void OutputSpool::dropOldFile()
{
    if (!older) return;
    cutLines += olderLines;
    cutBytes += olderBytes;
    older.reset();
    olderLines = 0;
    olderBytes = 0;
}

// A write failed (a full disk): from here on the kept output is held in memory. What
// the files were counted to hold moves there, read through their own handles (no new
// file need be opened); the bytes of the failed write past it are not kept output.
void OutputSpool::fallBackToMemory()
{
    inMemory = true;
    memory.clear();
    qint64 bytes = 0;
    qint64 lines = 0;
    for (auto [file, size, fileLines] : {std::tuple(older.get(), olderBytes, olderLines),
                                         std::tuple(current.get(), currentBytes, currentLines)}) {
        if (!file) continue;
        bytes += size;
        lines += fileLines;
        bool whole = file->seek(0);
        for (qint64 left = size; whole && left > 0;) {
            const QByteArray piece = file->read(qMin<qint64>(left, spoolBlock));
            whole = !piece.isEmpty();
            memory.append(piece);
            left -= piece.size();
        }
        if (whole) continue;
        // What cannot be read back is gone: it counts as missing, with all before it,
        // so that the kept output is still the output's end, whole.
        readBackShort = true;
        cutBytes += bytes;
        cutLines += lines;
        memory.clear();
        bytes = 0;
        lines = 0;
    }
    older.reset();
    current.reset();
    olderLines = currentLines = 0;
    olderBytes = currentBytes = 0;
}

void OutputSpool::trimMemory()
{
    if (memory.size() <= cap) return;
    // Down to half the cap, at a line start where there is one.
    qint64 cut = memory.size() - cap / 2;
    const qint64 nl = memory.indexOf('\n', cut);
    if (nl >= 0) {
        cut = nl + 1;
    } else {
        while (cut < memory.size() && isContinuationByte(memory.at(cut))) ++cut;
    }
    cutLines += memory.count('\n', cut);
    cutBytes += cut;
    memory.dropFront(cut);
}

void OutputSpool::scanLines(QByteArrayView bytes)
{
    // Once a YAML line came, the line feeds are all that is looked for.
    if (firstYamlLine >= 0) {
        newlines += bytes.count('\n');
        return;
    }
    qsizetype at = 0;
    for (;;) {
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0) break;
        const QByteArrayView line = bytes.sliced(at, nl - at);
        if (openLine.isEmpty() ? isYamlBytes(line) : isYamlBytes(openLine + line.toByteArray())) {
            firstYamlLine = newlines;
            newlines += bytes.sliced(nl).count('\n');
            openLine.clear();
            return;
        }
        ++newlines;
        openLine.clear();
        at = nl + 1;
    }
    // The last line stays open until its line feed comes; its head is enough to tell a
    // YAML line, and a megabyte line is none.
    if (at < bytes.size() && openLine.size() < 65536) openLine += bytes.sliced(at);
}

bool OutputSpool::yamlSeen() const
{
    return firstYamlLine >= 0 || isYamlBytes(openLine);
}

QString OutputSpool::cutNote() const
{
    if (!isCut()) return QString();
    if (readBackShort)
        return QStringLiteral("[output cut here: the first %1 lines (%2 bytes) of the output are "
                              "missing: after a write to its temporary file failed, the output "
                              "kept there could not be read back]\n")
            .arg(cutLines)
            .arg(cutBytes);
    return QStringLiteral(
               "[output cut here: the first %1 lines (%2 bytes) of the output were dropped to keep "
               "the saved output under %3 MiB]\n")
        .arg(cutLines)
        .arg(cutBytes)
        .arg(double(cap) / (1 << 20), 0, 'g', 4);
}

QString OutputSpool::yamlCutComment() const
{
    if (!yamlCut()) return QString();
    if (readBackShort)
        return QStringLiteral("# output cut here: the first %1 lines (%2 bytes) of the output "
                              "are missing, as the output kept in a temporary file could not be "
                              "read back after a write to it failed; the YAML data among them "
                              "is missing from this file\n")
            .arg(cutLines)
            .arg(cutBytes);
    return QStringLiteral("# output cut here: the first %1 lines (%2 bytes) of the output were "
                          "dropped to keep the saved output under %3 MiB; the YAML data among "
                          "them is missing from this file\n")
        .arg(cutLines)
        .arg(cutBytes)
        .arg(double(cap) / (1 << 20), 0, 'g', 4);
}

QString OutputSpool::fullText()
{
    if (inMemory || !current) {
        QByteArray kept;
        kept.reserve(memory.size());
        for (const QByteArray &piece : memory.pieces()) kept += piece;
        return cutNote() + QString::fromUtf8(kept);
    }
    QByteArray kept;
    for (auto *file : {older.get(), current.get()}) {
        if (!file) continue;
        QFile in(file->fileName());
        if (!in.open(QIODevice::ReadOnly)) return QString();
        kept += in.readAll();
    }
    return cutNote() + QString::fromUtf8(kept);
}

QString OutputSpool::writeLog(QIODevice &out)
{
    return write(out, false);
}

QString OutputSpool::writeYaml(QIODevice &out)
{
    return write(out, true);
}

// A block at a time: a long run's output need not fit in memory twice.
QString OutputSpool::write(QIODevice &out, bool yamlOnly)
{
    std::vector<std::unique_ptr<QIODevice>> inputs;
    if (!inMemory && current) {
        for (auto *spooled : {older.get(), current.get()}) {
            if (!spooled) continue;
            auto file = std::make_unique<QFile>(spooled->fileName());
            if (!file->open(QIODevice::ReadOnly))
                return QStringLiteral("Cannot read the output kept for saving: ")
                    + file->errorString();
            inputs.push_back(std::move(file));
        }
    } else {
        for (const QByteArray &piece : memory.pieces()) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(piece);
            buffer->open(QIODevice::ReadOnly);
            inputs.push_back(std::move(buffer));
        }
    }
    bool endsWithNewline = true;
    auto put = [&](const QByteArray &bytes) {
        if (bytes.isEmpty()) return true;
        endsWithNewline = bytes.endsWith('\n');
        return out.write(bytes) == bytes.size();
    };
    if (!put((yamlOnly ? yamlCutComment() : cutNote()).toUtf8())) return out.errorString();
    // A line may go on from one file into the next.
    QByteArray line;
    for (const auto &in : inputs) {
        while (!in->atEnd()) {
            if (!yamlOnly) {
                if (!put(in->read(1 << 20))) return out.errorString();
                continue;
            }
            line += in->readLine();
            if (!line.endsWith('\n') && in->atEnd()) break;
            if (line.endsWith('\n')) line.chop(1);
            if (isYamlBytes(line) && !put(withoutReturn(line).toByteArray() + '\n'))
                return out.errorString();
            line.clear();
        }
    }
    if (!line.isEmpty() && isYamlBytes(line) && !put(withoutReturn(line).toByteArray() + '\n'))
        return out.errorString();
    // The saved log always ends with a line end.
    if (!yamlOnly && !endsWithNewline && !put(QByteArrayLiteral("\n"))) return out.errorString();
    return QString();
}
