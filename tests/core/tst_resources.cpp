/*
 * Checks the resource files bundled into the program against fixed expectations: the command
 * table's rows and categories, the help index's coverage of commands and of every style the engine
 * reports, the internal command list, the image style table, the icons and the icon theme. Helpers
 * read a resource as non-empty lines and parse the command table and help index into rows and a
 * command-to-styles map. Several checks cross one resource against another, such as every internal
 * command needing a page in the help index. One check opens an engine instance to list its styles.
 */
#include "engine/varnokwrapper.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
QStringList resourceLines(const QString &path)
{
    QFile f(path);
    // An unreadable resource yields no lines, so the count checks below fail rather than crash.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The rows of the command table, comments and blank lines left out.
QList<QStringList> commandRows()
{
    QList<QStringList> rows;
    for (const QString &line : resourceLines(":/command_specs.table")) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        // Splitting on runs of whitespace lets columns be aligned with any number of spaces.
        rows.append(trimmed.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts));
    }
    return rows;
}

// "command" -> styles (empty string for the command's own page) of the help index.
QHash<QString, QSet<QString>> helpEntries()
{
    QHash<QString, QSet<QString>> entries;
    for (const QString &line : resourceLines(":/help_index.table")) {
        const QStringList w = line.split(' ');
        // Word 0 is the page, word 1 the command, word 2 the style: "fix_nve.html fix nve" adds
        // nve under fix, a two-word line adds the empty string for the command's own page, and
        // shorter lines are skipped.
        if (w.size() >= 2) entries[w[1]].insert(w.size() >= 3 ? w[2] : QString());
    }
    return entries;
}

// Every picture the windows ask for by resource path.
const char *const ICONS =
    "antialias.svg application-exit.svg application-plot.svg autobonds.svg binary-file-icon.svg "
    "chart-smooth.svg comment-out.svg csv-file-icon.svg defocus.svg "
    "depth-cue.svg dialog-cancel.svg dialog-no.svg dialog-ok.svg document-check.svg "
    "document-new.svg document-open-recent.svg document-open.svg document-save-as.svg "
    "document-save.svg edit-copy.svg edit-cut.svg edit-delete.svg edit-paste.svg edit-redo.svg "
    "edit-undo.svg emblem-photos.png expand-text.svg export-movie.svg extend-run.svg "
    "file-clipboard.svg fit-window.svg format-indent-less-3.svg go-first.svg go-last.svg "
    "go-next-2.svg go-previous-2.svg gtk-zoom-fit.svg gtk-zoom-in.svg gtk-zoom-out.svg hd-img.svg "
    "help-browser.svg help-faq.svg help-tutorial.svg image-cache.svg image-shiny.svg "
    "image-viewer.svg image-x-generic.svg matsci1-logo.png matsci12-logo.png matsci18-logo.png "
    "media-playback-start-2.svg media-playlist-repeat.svg move-recenter.svg "
    "object-flip-horizontal.svg object-flip-vertical.svg object-rotate-left.svg "
    "object-rotate-right.svg ovito.png preferences-desktop-font.svg "
    "preferences-desktop-personal.svg preferences-desktop.svg preferences-reset.svg "
    "process-stop.svg reference-lines.svg rotate-down.svg rotate-left.svg rotate-right.svg "
    "rotate-up.svg run-file.svg search.svg show-axes.png show-box.png skull.svg system-dryrun.svg "
    "system-help.svg system-restart.svg system-run.svg trash.svg tutorial-logo.png "
    "tutorial1-logo.png tutorial3-logo.png tutorial8-logo.png txt-file-icon.svg uncomment.svg "
    "utilities-terminal.svg varnok-gui-banner.png varnok-gui-icon-128x128.png "
    "varnok-icon-128x128.png varnok-plugin.png vdw-style.svg vmd.svg warning.svg window-close.svg "
    "x-office-drawing.svg yaml-file-icon.svg "    ;
} // namespace

class TstResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The resources live in the static library; register them as the program does.
    void initTestCase() { Q_INIT_RESOURCE(varnokgui); }

    void commandTable()
    {
        const QList<QStringList> rows = commandRows();
        // Each row is checked below to have three or four columns: word, category, a number and an
        // optional fourth column.
        QCOMPARE(rows.size(), 114);
        QMap<QString, int> perCategory;
        QSet<QString> words;
        for (const QStringList &row : rows) {
            QVERIFY2(row.size() == 3 || row.size() == 4, qPrintable(row.join(' ')));
            perCategory[row[1]]++;
            words.insert(row[0]);
        }
        // 114 distinct first words for 114 rows, so no command is listed twice.
        QCOMPARE(words.size(), 114);
        const QMap<QString, int> expected{{"lattice", 13}, {"output", 23}, {"particle", 27}, {"run", 16},
                                          {"setup", 19},   {"modify", 10}, {"special", 6}};
        // 13+23+27+16+19+10+6 adds to 114, so every row falls in one of these seven categories.
        QCOMPARE(perCategory, expected);
        QCOMPARE(rows.first(), (QStringList{"units", "lattice", "1", "style:units"}));
        QCOMPARE(rows.last(), (QStringList{"next", "special", "1", "label"}));
        const auto pairStyle = std::find_if(rows.begin(), rows.end(),
                                            [](const QStringList &r) { return r[0] == "pair_style"; });
        QCOMPARE(*pairStyle, (QStringList{"pair_style", "particle", "1", "style:pair,substyle:pair*"}));
        // The file begins with the comment that explains the format.
        QVERIFY(resourceLines(":/command_specs.table").first().startsWith('#'));
    }

    // The help index has a page for every command the editor knows and every style
    // the bundled engine accepts.
    void helpIndexCoversCommandsAndEngineStyles()
    {
        const QHash<QString, QSet<QString>> help = helpEntries();
        for (const QStringList &row : commandRows())
            QVERIFY2(help.value(row[0]).contains(QString()), qPrintable(row[0]));

        VarnokWrapper engine;
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        char *argv[] = {a0, a1, a2};
        // The engine is opened with the three words as its argument list before its styles are
        // listed.
        engine.open(3, argv);
        // Non-zero counts make sure the loops below check something.
        QVERIFY(engine.styleCount("pair") > 0);
        QVERIFY(engine.styleCount("command") > 0);
        for (int i = 0; i < engine.styleCount("command"); ++i) {
            const QString word = engine.styleName("command", i);
            QVERIFY2(help.value(word).contains(QString()), qPrintable("command " + word));
        }
        // Maps each style category the engine reports to the command under which the help index
        // lists its styles, e.g. atom styles under atom_style and integrate styles under
        // run_style.
        const QList<QPair<const char *, QString>> styleCommands{
            {"fix", "fix"},           {"compute", "compute"},         {"dump", "dump"},
            {"atom", "atom_style"},   {"pair", "pair_style"},         {"bond", "bond_style"},
            {"angle", "angle_style"}, {"dihedral", "dihedral_style"}, {"improper", "improper_style"},
            {"kspace", "kspace_style"}, {"region", "region"},         {"integrate", "run_style"},
            {"minimize", "min_style"}};
        for (const auto &[category, command] : styleCommands) {
            for (int i = 0; i < engine.styleCount(category); ++i) {
                const QString style = engine.styleName(category, i);
                QVERIFY2(help.value(command).contains(style), qPrintable(command + " " + style));
            }
        }
        engine.close();
    }

    void internalCommands()
    {
        QFile f(":/varnok_internal_commands.txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The byte count pins the exact content, line endings included.
        QCOMPARE(bytes.size(), 662);
        // Splitting on line feeds leaves an empty last entry after the final feed, which the
        // trailing space in expected matches, hence 71 entries for 70 words.
        const QStringList words = QString::fromUtf8(bytes).split('\n');
        // 70 lines in this order, each ended by a line feed.
        const QStringList expected = QString(
            "clear echo if include jump label log next partition print python quit shell variable "
            "angle_coeff angle_style atom_modify atom_style bond_coeff bond_style bond_write boundary "
            "comm_modify comm_style compute compute_modify dielectric dihedral_coeff dihedral_style "
            "dimension dump dump_modify fix fix_modify group improper_coeff improper_style "
            "kspace_modify kspace_style labelmap lattice mass min_modify min_style molecule "
            "neigh_modify neighbor newton package pair_coeff pair_modify pair_style pair_write "
            "processors region reset_timestep restart run_style special_bonds suffix thermo "
            "thermo_modify thermo_style timestep timer uncompute undump unfix units reset_atoms ")
            .split(' ');
        QCOMPARE(expected.size(), 71);
        QCOMPARE(words, expected);
    }

    void imageStyles()
    {
        const QStringList lines = resourceLines(":/image_style.table");
        // Each line is checked to be two words, compute or fix followed by a style name.
        QCOMPARE(lines.size(), 37);
        int computes = 0;
        for (const QString &line : lines) {
            const QStringList w = line.split(' ');
            QCOMPARE(w.size(), 2);
            QVERIFY(w[0] == "compute" || w[0] == "fix");
            computes += w[0] == "compute";
        }
        // Three compute lines, so the other 34 are fix lines.
        QCOMPARE(computes, 3);
        // The same line may occur more than once in this table.
        QCOMPARE(lines.count("fix wall/reflect"), 2);
    }

    void helpIndex()
    {
        const QStringList lines = resourceLines(":/help_index.table");
        QSet<QString> commands;
        // The set of whole lines lets the exact entries below be looked up directly.
        QSet<QString> all(lines.begin(), lines.end());
        for (const QString &line : lines) {
            const QStringList w = line.split(' ');
            QVERIFY2(w.size() >= 2 && w[0].endsWith(".html"), qPrintable(line));
            // Two-word lines are a command's own page.
            if (w.size() == 2) commands.insert(w[1]);
        }
        for (const char *l : {"angle_charmm.html angle_style charmm", "angle_charmm.html angle_style charmm/kk",
                              "compute_pe.html compute pe", "fix_nve.html fix nve",
                              "pair_lj.html pair_style lj/cut", "run.html run", "group2ndx.html ndx2group",
                              "dump_image.html dump image", "pair_ldd.html pair_coeff ldd indicator dpd",
                              "pair_lj.html pair_style lj/cut/omp", "fix_nve.html fix nve/opt"})
            QVERIFY2(all.contains(l), l);
        // Every command word the engine handles itself has a page.
        for (const QString &word : resourceLines(":/varnok_internal_commands.txt"))
            QVERIFY2(commands.contains(word), qPrintable(word));
        // Every fix and compute that draws graphics has a page.
        for (const QString &line : resourceLines(":/image_style.table")) {
            const QStringList w = line.split(' ');
            bool found = false;
            for (const QString &h : lines)
                found = found || h.endsWith(" " + w[0] + " " + w[1]);
            QVERIFY2(found, qPrintable(line));
        }
    }

    void iconsExist()
    {
        // Rendering at 16 x 16 checks the file can be decoded, not only that it exists.
        for (const QString &name : QString(ICONS).split(' ', Qt::SkipEmptyParts)) {
            const QString path = ":/icons/" + name;
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY2(!QIcon(path).pixmap(16, 16).isNull(), qPrintable(path));
        }
        // Every numbered logo in the range must exist, beyond the few named in ICONS.
        for (int n = 1; n <= 8; ++n)
            QVERIFY(QFile::exists(QString(":/icons/tutorial%1-logo.png").arg(n)));
        for (int n = 1; n <= 18; ++n)
            QVERIFY(QFile::exists(QString(":/icons/matsci%1-logo.png").arg(n)));
        // The theme test below looks up icons under this directory by theme name.
        QVERIFY(QFile::exists(":/icons/index.theme"));
    }

    // The toolkit's own widgets (text context menus, file dialogs) ask the icon theme
    // by freedesktop name; the program's theme answers from the resources.
    void themeAnswersFreedesktopNames()
    {
        // These settings are process-wide; QIcon::fromTheme then searches the resource icon
        // directory under this theme name.
        QIcon::setThemeSearchPaths({":/icons"});
        QIcon::setThemeName("varnokgui");
        for (const char *name : {"edit-copy", "edit-paste", "edit-undo", "document-open", "window-close"}) {
            const QIcon icon = QIcon::fromTheme(name);
            QVERIFY2(!icon.isNull() && !icon.pixmap(16, 16).isNull(), name);
        }
    }
};

VG_TEST_MAIN(TstResources)
#include "tst_resources.moc"
