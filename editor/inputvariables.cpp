/*
 * Gathers the variables an input script defines as index lists or refers to with $, keeps values
 * the user entered across rescans, and tells when such a value overrides the script. Lines are
 * read in order, and a name is listed only the first time it is seen. An index definition lists
 * its name with the values. Any other definition, or a v_ reference, only marks the name as seen.
 * A later $ reference to a name not yet seen lists it with no value.
 */
#include "editor/inputvariables.h"

#include <QRegularExpression>
#include <QSet>

IndexVariableMatch matchIndexVariable(const QString &line)
{
    static const QRegularExpression indexvar(QStringLiteral("^\\s*variable\\s+(\\w+)\\s+index\\s+(.*)"));
    IndexVariableMatch result;
    QString text = line;
    // Tabs become single spaces, one for one, so the columns given by start still match the line.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QRegularExpressionMatch m = indexvar.match(text);
    if (!m.hasMatch() || m.lastCapturedIndex() < 2)
        return result;
    const QString raw = m.captured(2);
    // start and length cover the trimmed values: in "variable a index 1 2 3  " start is 17 and
    // length is 5.
    int lead = 0;
    while (lead < raw.size() && raw.at(lead).isSpace())
        ++lead;
    result.matched = true;
    result.name = m.captured(1);
    result.values = raw.trimmed();
    result.start = int(m.capturedStart(2)) + lead;
    result.length = int(result.values.size());
    return result;
}

QList<VariableEntry> parseInputVariables(const QString &text)
{
    static const QRegularExpression anydef(QStringLiteral("^\\s*variable\\s+(\\w+)\\s+(\\w+)\\s+(.*)"));
    static const QRegularExpression dollarref(QStringLiteral("(\\$(\\w)|\\${(\\w+)})"));
    static const QRegularExpression vref(QStringLiteral("v_(\\w+)"));

    QList<VariableEntry> result;
    QSet<QString> seen;
    QString all = text;
    all.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // nl is set inside the body, so the last line, which has no newline, is still read before the
    // loop stops.
    for (qsizetype from = 0, nl = 0; nl >= 0; from = nl + 1) {
        nl = all.indexOf(QLatin1Char('\n'), from);
        const QStringView view = QStringView(all).mid(from, (nl < 0 ? all.size() : nl) - from);
        // Only definitions and references matter: most lines of a large script have neither.
        if (view.isEmpty()
            || !(view.contains(QLatin1String("variable")) || view.contains(QLatin1Char('$'))
                 || view.contains(QLatin1String("v_"))))
            continue;
        const QString line = view.toString();
        const IndexVariableMatch idx = matchIndexVariable(line);
        if (idx.matched) {
            // A name that a $ reference listed earlier keeps its empty entry, even when its index
            // definition comes later.
            if (!seen.contains(idx.name)) {
                result.append({idx.name, idx.values, idx.values});
                seen.insert(idx.name);
            }
        } else {
            const QRegularExpressionMatch m = anydef.match(line);
            if (m.hasMatch() && m.lastCapturedIndex() >= 3)
                seen.insert(m.captured(1));
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            if (word.contains(QLatin1Char('$'))) {
                const QRegularExpressionMatch d = dollarref.match(word);
                if (d.hasMatch()) {
                    // Only the first reference in a word counts, and the last captured group is
                    // either the single character or the braced name, so $ab yields a and ${ab}
                    // yields ab.
                    const QString name = d.captured(d.lastCapturedIndex());
                    if (!seen.contains(name)) {
                        seen.insert(name);
                        result.append({name, QString(), QString()});
                    }
                }
            }
            if (word.contains(QLatin1String("v_"))) {
                const QRegularExpressionMatch v = vref.match(word);
                if (v.hasMatch())
                    seen.insert(v.captured(1));
            }
        }
    }
    return result;
}

QList<VariableEntry> mergeInputVariables(const QList<VariableEntry> &fresh,
                                         const QList<VariableEntry> &previous)
{
    // Only the first previous entry of each name is consulted.
    QHash<QString, int> firstPrevious;
    for (int i = 0; i < previous.size(); ++i) {
        if (!firstPrevious.contains(previous.at(i).name))
            firstPrevious.insert(previous.at(i).name, i);
    }
    QList<VariableEntry> result;
    QSet<QString> noted;
    for (VariableEntry e : fresh) {
        const auto p = firstPrevious.constFind(e.name);
        if (p != firstPrevious.constEnd()) {
            const VariableEntry &prev = previous.at(p.value());
            // A user value survives only while the script's values are empty or unchanged: for a
            // previous {a, 7, "1 2"}, a fresh scriptValue of "1 2" keeps 7, but "1 2 3" takes the
            // fresh value.
            if (e.scriptValue.isEmpty() || e.scriptValue == prev.scriptValue)
                e.value = prev.value;
        }
        noted.insert(e.name);
        result.append(e);
    }
    // Previous entries the script no longer names are kept once per name if they hold a value,
    // with an empty script value.
    for (const VariableEntry &p : previous) {
        if (noted.contains(p.name) || p.value.isEmpty())
            continue;
        result.append({p.name, p.value, QString()});
        noted.insert(p.name);
    }
    return result;
}

bool isOverridden(const VariableEntry &entry)
{
    // The value is trimmed but scriptValue is compared as it is, so a value of "1 2 " against "1
    // 2" is not an override.
    const QString value = entry.value.trimmed();
    return !entry.scriptValue.isEmpty() && !value.isEmpty() && value != entry.scriptValue;
}

bool isMarkedOverride(const QHash<QString, VariableEntry> &overrides,
                      const IndexVariableMatch &match)
{
    // A stored override applies only while the script values it recorded equal the line's current
    // ones.
    const auto it = overrides.constFind(match.name);
    return it != overrides.constEnd() && it->scriptValue == match.values;
}
