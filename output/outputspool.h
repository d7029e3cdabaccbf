// The whole output of a run, kept for saving the log and exporting its YAML data. The
// engine's bytes (UTF-8) go as they come into a private temporary file, in memory
// when no file can be written. The kept output has a cap: beyond it the oldest part
// is dropped, and what is written from it then starts with a note of the cut.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <memory>

class QIODevice;
class QTemporaryFile;

// Bytes kept in memory in blocks: appending never moves what is kept, and dropping
// the start frees whole blocks, so they cost about the bytes they hold.
class SpoolBlocks
{
public:
    qint64 size() const { return total; }
    void clear();
    void append(QByteArrayView more);
    // Drops the first `n` bytes.
    void dropFront(qint64 n);
    char at(qint64 i) const;
    // The position of the first `c` at or after `from`, or -1.
    qint64 indexOf(char c, qint64 from) const;
    // How many times `c` is in the first `n` bytes.
    qint64 count(char c, qint64 n) const;
    // The blocks' bytes, in order.
    std::deque<QByteArray> pieces() const;

private:
    // Calls `f` with each block's kept bytes and where they start, until it says stop.
    template <typename F> void forEachBlock(F f) const;

    std::deque<QByteArray> blocks;
    // The first block's bytes before this were dropped.
    qsizetype from = 0;
    qint64 total = 0;
};

class OutputSpool
{
public:
    static constexpr qint64 defaultLimit = qint64(256) << 20;

    OutputSpool();
    ~OutputSpool();
    OutputSpool(const OutputSpool &) = delete;
    OutputSpool &operator=(const OutputSpool &) = delete;

    // The cap in bytes (at least 1 KiB); a lower one takes effect with the next append.
    void setLimit(qint64 bytes);
    qint64 limit() const { return cap; }
    // Forgets the output; the next append starts a new one.
    void reset();
    // Adds bytes of the output; they may end inside a line or a character that the
    // next bytes continue.
    void append(QByteArrayView bytes);

    bool hasOutput() const { return anyOutput; }
    // Line feeds of the whole output since the last reset, dropped ones included.
    qint64 newlineCount() const { return newlines; }
    // Lines of the whole output, as the output view's summary counts them.
    qint64 totalLines() const { return anyOutput ? newlines + 1 : 0; }
    // Whether a line of the engine's YAML output came (the last, open line included).
    bool yamlSeen() const;

    // What the cap dropped from the start of the output.
    bool isCut() const { return cutBytes > 0; }
    qint64 droppedLines() const { return cutLines; }
    qint64 droppedBytes() const { return cutBytes; }
    // Whether the dropped part held YAML lines: an export then lacks its start.
    bool yamlCut() const { return isCut() && firstYamlLine >= 0 && firstYamlLine < cutLines; }
    // The note a saved log starts with once output was cut; empty before.
    QString cutNote() const;
    // The YAML comment an export of cut YAML data starts with; empty when nothing of
    // the YAML data was dropped.
    QString yamlCutComment() const;

    // The cut note and the kept output, as they are.
    QString fullText();
    // Write the saved log (the cut note and the kept output, ending with a line end)
    // or the YAML lines of the kept output after yamlCutComment; the error text,
    // empty on success.
    QString writeLog(QIODevice &out);
    QString writeYaml(QIODevice &out);

private:
    QString write(QIODevice &out, bool yamlOnly);
    qsizetype writeToFiles(QByteArrayView bytes);
    bool rotate();
    void dropOldFile();
    void fallBackToMemory();
    void trimMemory();
    void scanLines(QByteArrayView bytes);

    qint64 cap = defaultLimit;
    // The two files: the older one is dropped whole once both together pass the cap,
    // so that no append ever rewrites the kept output. The bytes and line feeds each
    // holds of the kept output: a failed write may have left more bytes in the file.
    std::unique_ptr<QTemporaryFile> current;
    std::unique_ptr<QTemporaryFile> older;
    qint64 currentLines = 0;
    qint64 olderLines = 0;
    qint64 currentBytes = 0;
    qint64 olderBytes = 0;
    // After a write failed (a full disk), or when no file could be made, the kept
    // output is here until the next reset.
    bool inMemory = false;
    SpoolBlocks memory;
    // What the files held could not all be read back into memory: the part before the
    // failure is missing, not dropped for the cap.
    bool readBackShort = false;

    // Of the output since the reset, the first `cutBytes` (and `cutLines` line feeds)
    // were dropped.
    qint64 cutLines = 0;
    qint64 cutBytes = 0;
    bool anyOutput = false;
    qint64 newlines = 0;
    // The head of the open last line, enough to tell a YAML line; the line number of
    // the first YAML line (-1 before one came).
    QByteArray openLine;
    qint64 firstYamlLine = -1;
};
