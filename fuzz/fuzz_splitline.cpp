// Splitting input-script lines into words: the words are non-empty, appear in order,
// and only separators stand between, before and after them, so the line can be rebuilt.
#include "core/fileutils.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {
bool isSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList words = splitLine(line);
    qsizetype pos = 0;
    for (const QString &word : words) {
        if (word.isEmpty() || isSeparator(word.front())) std::abort();
        while (pos < line.size() && isSeparator(line[pos]))
            ++pos;
        if (line.mid(pos, word.size()) != word) std::abort();
        pos += word.size();
        // A word ends at a separator or at the line's end.
        if (pos < line.size() && !isSeparator(line[pos])) std::abort();
    }
    while (pos < line.size()) {
        if (!isSeparator(line[pos])) std::abort();
        ++pos;
    }
    return 0;
}
