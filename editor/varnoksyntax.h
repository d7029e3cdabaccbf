// What the editor side knows about the input language beyond its lexical rules:
// the known style names per category and the per-command argument roles read from
// the command-spec table.
#pragma once

#include "editor/completion.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

// Kinds of names; the numeric values are stored and compared, keep them.
enum class StyleCat : quint8 {
    Command = 0,
    Fix = 1,
    Compute = 2,
    Dump = 3,
    Atom = 4,
    Pair = 5,
    Bond = 6,
    Angle = 7,
    Dihedral = 8,
    Improper = 9,
    Kspace = 10,
    Region = 11,
    Integrate = 12,
    Minimize = 13,
    Variable = 14,
    Units = 15,
    Extra = 16,
    Color = 17,
    ImageKw = 18,
    None = 19 // no category; also the number of categories
};

// Display class of a command word.
enum class CmdCat : quint8 {
    Lattice = 0,
    Output = 1,
    Modify = 2,
    Particle = 3,
    Run = 4,
    Setup = 5,
    Special = 6,
    Other = 7
};

// Role of one argument position.
enum class ArgRole : quint8 {
    Any = 0,
    DefId = 1,
    Group = 2,
    Style = 3,
    Substyle = 4,
    File = 5,
    Int = 6,
    Number = 7,
    Keyword = 8,
    Label = 9
};

struct ArgSpec
{
    ArgRole role = ArgRole::Any;
    StyleCat style = StyleCat::None;
    bool operator==(const ArgSpec &o) const { return role == o.role && style == o.style; }
};

struct CommandSpec
{
    QString name;
    CmdCat category = CmdCat::Other;
    int minArgs = 0;
    QList<ArgSpec> args;
    bool lastRepeats = false; // the last entry of args also covers all later positions
};

class VarnokSyntax
{
public:
    // Number of real categories (StyleCat 0..18).
    static constexpr int NUM_CATEGORIES = 19;
    // The block state keeps 1 + spec index in 13 bits.
    static constexpr int MAX_SPECS = 8191;

    VarnokSyntax();

    // Replaces the names of a category; completions leave out accelerator variants.
    void setStyles(StyleCat category, const QStringList &names);
    static const QStringList &acceleratorSuffixes();

    bool knownStyle(StyleCat category, const QString &name) const;
    CmdCat commandCategory(const QString &command) const;
    const CommandSpec *spec(int index) const;
    ArgSpec argSpec(int specIndex, int position) const;

    bool loadCommandSpecs(const QString &path);
    bool loadCommandSpecsFromString(const QString &text);

    // Implemented in completion.cpp.
    CompletionTarget completionTarget(int prevState, const QString &line, int column) const;
    QStringList completionList(StyleCat category, bool withNone) const;

    std::array<QSet<QString>, NUM_CATEGORIES> knownNames;
    std::array<QStringList, NUM_CATEGORIES> completions;
    QSet<QString> specialWords;
    QList<CommandSpec> specs;
    QHash<QString, int> specIndex;
};

// Index of a category into the per-category arrays, or -1 when it is not a real one.
inline int styleCatIndex(StyleCat category)
{
    const int i = static_cast<int>(category);
    return (i >= 0 && i < VarnokSyntax::NUM_CATEGORIES) ? i : -1;
}
