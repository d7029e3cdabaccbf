#include "output/logtext.h"

#include "core/constants.h"

#include <QRegularExpression>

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

bool mayBeMarkedLine(QStringView line)
{
    if (line.isEmpty()) return false;
    return line.front() == QLatin1Char('E') || line.front() == QLatin1Char('W') ||
           line.contains(engineErrorUrlStem());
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
    int begin = qBound(0, qMin(pos, len - 1), len - 1);
    while (begin >= 0 && !line.at(begin).isSpace()) --begin;
    ++begin;
    int end = begin;
    while (end < len && !line.at(end).isSpace()) ++end;
    return line.mid(begin, end - begin);
}
