#include "plotdata/plotfields.h"

#include <charconv>
#include <limits>

namespace plotparse {

namespace {
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ORing 0x20 lowercases an ASCII letter ('I' 0x49 becomes 'i' 0x69), so `word` must be given in
// lower case.
bool equalsNoCase3(const char *p, const char *word)
{
    for (int i = 0; i < 3; ++i)
        if ((p[i] | 0x20) != word[i]) return false;
    return true;
}
} // namespace

QByteArrayView withoutByteOrderMark(QByteArrayView text)
{
    return text.startsWith(QByteArrayView("\xEF\xBB\xBF")) ? text.sliced(3) : text;
}

bool parseNumber(const char *begin, const char *end, double &value)
{
    const char *p = begin;
    bool negative = false;
    // std::from_chars takes no leading '+', so the sign is stripped here and applied at the end.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Only an exact three-byte rest counts, so "inf" and "-Inf" are read here, while "infinity"
    // falls through and is refused by the digit test below.
    if (end - p == 3) {
        if (equalsNoCase3(p, "inf")) {
            value = negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
            return true;
        }
        if (equalsNoCase3(p, "nan")) {
            // QString::toDouble takes no sign on nan.
            if (p != begin) return false;
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
    }
    // Refuses fields such as "e5" or "--1" before from_chars sees them.
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    double v = 0.0;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Overflow and underflow are refused, as QString::toDouble refuses them.
    if (r.ec != std::errc() || r.ptr != end) return false;
    // Example: "-1.5e2" strips to "1.5e2", from_chars reads 150, and the value becomes -150.
    value = negative ? -v : v;
    return true;
}

QByteArrayView trimmed(QByteArrayView line)
{
    const char *b = line.data();
    const char *e = b + line.size();
    while (b < e && isAsciiSpace(*b)) ++b;
    while (e > b && isAsciiSpace(e[-1])) --e;
    return QByteArrayView(b, e - b);
}

int spaceLength(const char *p, const char *end)
{
    const auto u = [](char c) { return static_cast<unsigned char>(c); };
    const qsizetype n = end - p;
    if (n >= 2 && u(p[0]) == 0xC2 && (u(p[1]) == 0x85 || u(p[1]) == 0xA0)) return 2;
    if (n < 3) return 0;
    const unsigned a = u(p[0]), b = u(p[1]), c = u(p[2]);
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
    if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF) && c >= 0x80)
        return 3;
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    return 0;
}

QByteArrayView normalizedLine(QByteArrayView line, QByteArray &buffer)
{
    const char *p = line.data();
    const char *end = p + line.size();
    const char *q = p;
    while (q < end && static_cast<unsigned char>(*q) < 0x80) ++q;
    if (q == end) return trimmed(line);
    buffer.clear();
    buffer.reserve(line.size());
    // Copies the ASCII prefix already scanned, then rewrites the rest byte by byte. The returned
    // view points into `buffer`, so the buffer must outlive it.
    buffer.append(p, q - p);
    while (q < end) {
        const int len = spaceLength(q, end);
        if (len) {
            buffer.append(' ');
            q += len;
        } else {
            buffer.append(*q++);
        }
    }
    return trimmed(buffer);
}

bool numericFields(QByteArrayView line, std::vector<double> &values)
{
    values.clear();
    const char *p = line.data();
    const char *end = p + line.size();
    while (true) {
        while (p < end && isAsciiSpace(*p)) ++p;
        if (p == end) break;
        const char *start = p;
        while (p < end && !isAsciiSpace(*p)) ++p;
        double v;
        if (!parseNumber(start, p, v)) return false;
        values.push_back(v);
        // Breaking here returns true without looking at later fields, so a too-wide row still
        // reads as numeric. The caller sees more than maxPlotColumns values and can reject it.
        if (values.size() > std::size_t(maxPlotColumns)) break;
    }
    return !values.empty();
}

// The first non-space character of the text (Unicode white space skipped), or 0.
char firstNonSpace(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        // Checks ASCII white space inline, then multi-byte white space through spaceLength. Any
        // other byte, including a non-ASCII lead byte, is returned as it is.
        if (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
            ++p;
            continue;
        }
        const int len = spaceLength(p, end);
        if (!len) return *p;
        p += len;
    }
    return 0;
}

} // namespace plotparse

using namespace plotparse;

QString unquote(QString s)
{
    s = s.trimmed();
    // Example: `  "a b" ` trims to `"a b"`, loses its quotes, and yields `a b`. A lone quote or
    // mismatched quotes are kept.
    if (s.size() >= 2 && s.front() == s.back()
        && (s.front() == QLatin1Char('"') || s.front() == QLatin1Char('\'')))
        s = s.mid(1, s.size() - 2);
    return s.trimmed();
}

QString bracketContents(const QString &s)
{
    // Example: "x[a[b]]" gives "a[b]", because the search uses the first '[' and the last ']'.
    const qsizetype open = s.indexOf(QLatin1Char('['));
    const qsizetype close = s.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || close <= open) return QString();
    return s.mid(open + 1, close - open - 1);
}

const QRegularExpression &whitespaceRe()
{
    // A function-local static is built once on first use, and C++ guarantees that even when
    // threads call it at the same time.
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

bool numericFields(QStringView line, std::vector<double> &values)
{
    values.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && line[i].isSpace()) ++i;
        if (i == n) break;
        const qsizetype start = i;
        while (i < n && !line[i].isSpace()) ++i;
        bool ok = false;
        const double v = line.mid(start, i - start).toDouble(&ok);
        if (!ok) return false;
        values.push_back(v);
    }
    return !values.empty();
}
