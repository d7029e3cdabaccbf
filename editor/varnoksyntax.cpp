/*
 * Keeps the editor's tables of the input language: per category, a set of known names and a sorted
 * completion list, plus command specs read from a whitespace-separated table with one command per
 * line. The constructor fills a few fixed categories through setStyles. loadCommandSpecs reads a
 * file and passes its text to loadCommandSpecsFromString, which appends new commands or overwrites
 * same-named ones in place, so an index once handed out keeps naming the same command. spec() and
 * argSpec() return null or a default ArgSpec when they cannot map an index or position.
 */
#include "editor/varnoksyntax.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

VarnokSyntax::VarnokSyntax()
{
    setStyles(StyleCat::Variable,
              {"delete", "atomfile", "file", "format", "getenv", "index", "internal", "loop",
               "python", "string", "timer", "uloop", "universe", "world", "equal", "vector",
               "atom"});
    setStyles(StyleCat::Units, {"lj", "real", "metal", "si", "cgs", "electron", "micro", "nano"});
    setStyles(StyleCat::Extra,
              {"extra/atom/types", "extra/bond/types", "extra/angle/types",
               "extra/dihedral/types", "extra/improper/types", "extra/bond/per/atom",
               "extra/angle/per/atom", "extra/dihedral/per/atom", "extra/improper/per/atom",
               "extra/special/per/atom"});
    setStyles(StyleCat::ImageKw,
              {"atom", "adiam", "autobond", "bond", "grid", "line", "tri", "ellipsoid", "body",
               "compute", "fix", "size", "view", "center", "up", "zoom", "box", "axes", "region",
               "subbox", "shiny", "fsaa", "ssao", "depthcue", "defocus", "outline"});
    specialWords = {"INF", "EDGE", "NULL", "SELF", "if", "then", "else", "elif"};
}

const QStringList &VarnokSyntax::acceleratorSuffixes()
{
    static const QStringList suffixes{"/gpu", "/intel", "/kk", "/kk/device", "/kk/host", "/omp",
                                      "/opt"};
    return suffixes;
}

void VarnokSyntax::setStyles(StyleCat category, const QStringList &names)
{
    // Categories outside 0..18, StyleCat::None among them, are ignored and leave every table
    // unchanged.
    const int c = styleCatIndex(category);
    if (c < 0)
        return;
    // Every non-empty name becomes known, accelerated variants included, so knownStyle accepts a
    // name such as "x/omp". Only names without an accelerator suffix are offered as completions.
    QSet<QString> known;
    QStringList offered;
    const QStringList &suffixes = acceleratorSuffixes();
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        known.insert(name);
        const bool accelerated = std::any_of(suffixes.begin(), suffixes.end(),
                                             [&](const QString &s) { return name.endsWith(s); });
        if (!accelerated)
            offered.append(name);
    }
    // std::unique removes only adjacent equal entries, so the list is sorted first; the set
    // ignores duplicates by itself.
    std::sort(offered.begin(), offered.end());
    offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
    // Both tables are replaced rather than merged, so a second call for a category forgets the
    // names given earlier.
    knownNames[c] = std::move(known);
    completions[c] = std::move(offered);
}

bool VarnokSyntax::knownStyle(StyleCat category, const QString &name) const
{
    const int c = styleCatIndex(category);
    if (c < 0)
        return false;
    // For Pair, Bond, Angle, Dihedral, Improper and Kspace (values 5 to 10), "none" counts as
    // known without being listed.
    if (c >= int(StyleCat::Pair) && c <= int(StyleCat::Kspace) && name == QLatin1String("none"))
        return true;
    return knownNames[c].contains(name);
}

CmdCat VarnokSyntax::commandCategory(const QString &command) const
{
    // An unknown command and an index that spec() rejects both fall back to Other.
    const auto it = specIndex.constFind(command);
    if (it == specIndex.constEnd())
        return CmdCat::Other;
    const CommandSpec *s = spec(it.value());
    return s ? s->category : CmdCat::Other;
}

const CommandSpec *VarnokSyntax::spec(int index) const
{
    if (index < 0 || index >= specs.size())
        return nullptr;
    return &specs.at(index);
}

ArgSpec VarnokSyntax::argSpec(int specIdx, int position) const
{
    const CommandSpec *s = spec(specIdx);
    if (!s || position < 1)
        return {};
    // Positions are 1-based, so position 1 maps to args[0]. Past the listed entries a repeating
    // last entry answers: with three entries and lastRepeats, position 7 yields args[2]. Otherwise
    // the result is the default ArgSpec (Any, None).
    if (position - 1 < s->args.size())
        return s->args.at(position - 1);
    if (s->lastRepeats && !s->args.isEmpty())
        return s->args.constLast();
    return {};
}

bool VarnokSyntax::loadCommandSpecs(const QString &path)
{
    // Returns false when the file cannot be opened; the bytes are read as UTF-8.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return loadCommandSpecsFromString(QString::fromUtf8(file.readAll()));
}

bool VarnokSyntax::loadCommandSpecsFromString(const QString &text)
{
    static const QHash<QString, CmdCat> catmap{
        {"lattice", CmdCat::Lattice}, {"output", CmdCat::Output}, {"modify", CmdCat::Modify},
        {"particle", CmdCat::Particle}, {"run", CmdCat::Run}, {"setup", CmdCat::Setup},
        {"special", CmdCat::Special}, {"other", CmdCat::Other}};
    static const QHash<QString, ArgRole> rolemap{
        {"any", ArgRole::Any}, {"defid", ArgRole::DefId}, {"group", ArgRole::Group},
        {"file", ArgRole::File}, {"int", ArgRole::Int}, {"number", ArgRole::Number},
        {"keyword", ArgRole::Keyword}, {"label", ArgRole::Label}};
    static const QHash<QString, StyleCat> stylemap{
        {"command", StyleCat::Command}, {"fix", StyleCat::Fix}, {"compute", StyleCat::Compute},
        {"dump", StyleCat::Dump}, {"atom", StyleCat::Atom}, {"pair", StyleCat::Pair},
        {"bond", StyleCat::Bond}, {"angle", StyleCat::Angle}, {"dihedral", StyleCat::Dihedral},
        {"improper", StyleCat::Improper}, {"kspace", StyleCat::Kspace},
        {"region", StyleCat::Region}, {"integrate", StyleCat::Integrate},
        {"minimize", StyleCat::Minimize}, {"variable", StyleCat::Variable},
        {"units", StyleCat::Units}, {"extra", StyleCat::Extra}, {"color", StyleCat::Color},
        {"imagekw", StyleCat::ImageKw}};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));

    const QLatin1String stylePrefix("style:");
    const QLatin1String substylePrefix("substyle:");

    // A bad line sets allOk to false and is skipped while later lines still load, so a false
    // result can come with a partly loaded table.
    bool allOk = true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A row holds a name, a category, a minimum argument count and an optional comma-separated
        // role list. For example "foo setup 2 group,style:fix,any*" gives minArgs 2, three
        // ArgSpecs and lastRepeats.
        const QStringList fields = line.split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields.size() > 4) {
            allOk = false;
            continue;
        }
        CommandSpec row;
        row.name = fields.at(0);
        const auto cat = catmap.constFind(fields.at(1));
        if (cat == catmap.constEnd()) {
            allOk = false;
            continue;
        }
        row.category = cat.value();
        bool numOk = false;
        row.minArgs = fields.at(2).toInt(&numOk, 10);
        // The count must be a non-negative decimal number; "abc" and "-1" both reject the row.
        if (!numOk || row.minArgs < 0) {
            allOk = false;
            continue;
        }
        bool rolesOk = true;
        if (fields.size() == 4) {
            const QStringList items = fields.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString item : items) {
                // A trailing '*' is chopped before the lookup and sets lastRepeats for the row.
                if (item.endsWith(QLatin1Char('*'))) {
                    row.lastRepeats = true;
                    item.chop(1);
                }
                ArgSpec a;
                // "style:X" gives role Style and "substyle:X" gives Substyle, with X looked up in
                // stylemap. "substyle:" does not start with "style:", so the two prefixes never
                // match the same item.
                if (item.startsWith(stylePrefix) || item.startsWith(substylePrefix)) {
                    const bool sub = item.startsWith(substylePrefix);
                    const auto st = stylemap.constFind(
                        item.mid(sub ? substylePrefix.size() : stylePrefix.size()));
                    // One unknown role or category rejects the whole row, including the entries
                    // already appended to it.
                    if (st == stylemap.constEnd()) {
                        rolesOk = false;
                        break;
                    }
                    a.role = sub ? ArgRole::Substyle : ArgRole::Style;
                    a.style = st.value();
                } else {
                    const auto r = rolemap.constFind(item);
                    if (r == rolemap.constEnd()) {
                        rolesOk = false;
                        break;
                    }
                    a.role = r.value();
                }
                row.args.append(a);
            }
        }
        if (!rolesOk) {
            allOk = false;
            continue;
        }
        // A name already present is overwritten at its existing index. A new name is appended only
        // while fewer than MAX_SPECS exist, because the block state keeps 1 + index in 13 bits
        // (0x1fff = 8191). Beyond that the row is dropped and the result is false.
        const auto existing = specIndex.constFind(row.name);
        if (existing != specIndex.constEnd()) {
            specs[existing.value()] = row;
        } else if (specs.size() < MAX_SPECS) {
            specIndex.insert(row.name, int(specs.size()));
            specs.append(row);
        } else {
            allOk = false;
        }
    }
    return allOk;
}
