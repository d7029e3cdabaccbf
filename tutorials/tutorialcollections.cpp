/*
 * Builds, on first use, one constant table of three tutorial collections from constant text arrays
 * and three host bases, and hands out references into it. Each host base comes from an environment
 * variable or a built-in fallback and is prefixed to the address templates, whose %1 and %2 are
 * filled later by the download and menu code. The title, slug and description arrays are parallel:
 * entry i belongs to tutorial i+1, and a collection's count is taken from its descriptions.
 * Lookups by index fall back to the first collection instead of failing.
 */
#include "tutorials/tutorialcollections.h"

#include <QByteArray>

namespace {

// Fallback bases used when the matching environment variable is unset or blank; they carry no
// trailing slash because every template appends its own.
const char *const FILES_HOST = "https://files.varnok.example";
const char *const REPOS_HOST = "https://repos.varnok.example";
const char *const WEB_HOST = "https://tutorials.varnok.example";

// Returns the trimmed environment value if it is not empty, else the fallback, with every trailing
// slash removed. For a value "  base//  " trimming gives "base//" and the loop leaves "base", so
// joining it with a template path that starts with "/" gives a single slash; a value of only
// slashes ends as an empty base, not as the fallback.
QString hostBase(const char *envName, const char *fallback)
{
    // An unset variable and one holding only spaces both come out empty here and take the
    // fallback.
    QString base = qEnvironmentVariable(envName).trimmed();
    if (base.isEmpty()) base = QString::fromLatin1(fallback);
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

// Converts a fixed array of UTF-8 C strings into a list of the same length and order; N is deduced
// from the reference-to-array parameter, so adding an entry to an array needs no count anywhere
// else.
template <std::size_t N>
QStringList fromUtf8(const char *const (&texts)[N])
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Entry i of the three Soft Matter arrays belongs to tutorial i+1; an entry added, removed or
// moved in one array must be matched in the other two, since the menu reads titles by the
// description index and page addresses read slugs by the tutorial number.
const char *const SOFTMATTER_TITLES[] = {
    "Lennard-Jones fluid",        "Breaking a carbon nanotube", "Polymer in water",
    "Nanosheared electrolyte",    "Reactive silicon dioxide",   "Water adsorption in silica",
    "Free energy calculation",    "Reactive molecular dynamics",
};

// Each slug fills %2 of the page template: tutorial 3 gives tutorial3/polymer-in-water.html under
// the pages base.
const char *const SOFTMATTER_SLUGS[] = {
    "lennard-jones-fluid",       "breaking-a-carbon-nanotube", "polymer-in-water",
    "nanosheared-electrolyte",   "reactive-silicon-dioxide",   "water-adsorption-in-silica",
    "free-energy-calculation",   "reactive-molecular-dynamics",
};

// Every entry after the first ends with a sentence sending the user to the full engine; the number
// of entries sets the collection's count.
const char *const SOFTMATTER_DESCRIPTIONS[] = {
    "<p>In tutorial 1 you will learn about VARNOK input files, their syntax and structure, how "
    "to create and set up models and their interactions, how to run a minimization and a "
    "molecular dynamics trajectory, how to plot thermodynamic data and how to create "
    "visualizations of your system.</p>",
    "<p>In tutorial 2 you will pull a carbon nanotube apart: first with a classical bonded "
    "force field whose bonds cannot break, then with a reactive potential that lets the tube "
    "fracture, and you will compare the stress&ndash;strain curves of both. "
    "It needs angle and dihedral styles and a reactive potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 3 you will build a small polymer molecule, solvate it in a box of water "
    "molecules, merge the two systems with a long-range Coulomb solver, and pull the polymer "
    "with a steering force while you follow its end-to-end distance. "
    "It needs angle styles, rigid water molecules and a steering force, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 4 you will confine an aqueous salt solution between two walls, apply a "
    "shear by moving the walls, and measure the velocity profile and the viscosity of the "
    "electrolyte from the resulting flow. "
    "It needs angle styles, rigid water molecules and moving walls, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 5 you will use a reactive force field with charge equilibration to deform "
    "a block of amorphous SiO<sub>2</sub>, and follow how bonds break and form and how the "
    "partial charges of the atoms change. "
    "It needs a reactive force field with charge equilibration, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 6 you will combine molecular dynamics with grand canonical Monte Carlo "
    "moves to insert water molecules into a cracked silica block, and follow the adsorbed "
    "amount until it reaches equilibrium. "
    "It needs Monte Carlo insertions and rigid water molecules, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 7 you will compute a free energy profile with umbrella sampling: a set "
    "of restrained simulations along a reaction coordinate is combined with the weighted "
    "histogram method into one curve. "
    "It needs restraints along a reaction coordinate, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 8 you will model a chemical reaction with bond-swapping templates: "
    "monomers in a melt react when their ends meet, and you will follow the growth of the "
    "chains with <code>fix</code> output and the slide show. "
    "It needs reaction templates that swap bonds, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
};

// No slugs or page template go with these titles, so this collection has no per-tutorial page
// addresses.
const char *const MATSCI_TITLES[] = {
    "Crystalline metals and the EAM potential",
    "Variables, automation, and the energy-volume curve",
    "Point defects: vacancies and interstitials",
    "Surfaces: energy, relaxation, and reconstruction",
    "Uniaxial deformation of a single crystal",
    "Nanowires: surfaces, solutes, and~failure",
    "Grain boundaries: construction and fracture",
    "Nanoindentation and nano-stamping",
    "Elastic constants of crystalline silicon",
    "Generalized stacking fault energy",
    "Building a dislocation from its displacement field",
    "Thermal conductivity by reverse NEMD",
    "Phonon dispersion from MD and the dynamical matrix",
    "Radiation damage cascade",
    "Melting point determination",
    "Diffusion in a liquid metal",
    "Chemical short-range order in a high-entropy alloy",
    "Oxides and charge-transfer~potentials",
};

// Eighteen entries, matching the eighteen titles, and each ends by sending the user to the full
// engine.
const char *const MATSCI_DESCRIPTIONS[] = {
    "<p>In tutorial 1 you will build a face-centred cubic metal crystal on a lattice, describe "
    "it with an embedded-atom potential, relax it and read its cohesive energy and lattice "
    "constant from the output. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 2 you will use variables and loops in the input script to scan the "
    "lattice constant automatically and fit the resulting energy&ndash;volume curve to an "
    "equation of state. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 3 you will remove and insert single atoms to create vacancies and "
    "interstitials, relax the crystal around them and compute their formation energies. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 4 you will cut a crystal to expose free surfaces, compute the surface "
    "energy of several orientations and watch the outer layers relax and reconstruct. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 5 you will stretch a single crystal along one axis at constant strain "
    "rate, record the stress&ndash;strain curve and identify the onset of plastic "
    "deformation. "
    "It needs an embedded-atom potential and a deforming box, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 6 you will carve a nanowire, decorate its surface with solute atoms and "
    "pull it until it fails, comparing the strength of pure and alloyed wires. "
    "It needs an embedded-atom potential and a deforming box, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 7 you will construct a grain boundary from two rotated grains, minimize "
    "its energy over relative shifts, and load the bicrystal until it fractures along the "
    "boundary. "
    "It needs an embedded-atom potential and a deforming box, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 8 you will press a spherical indenter and a patterned stamp into a metal "
    "surface and relate the load&ndash;displacement curve to the defects created below the "
    "contact. "
    "It needs an embedded-atom potential and indenter forces, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 9 you will compute the elastic constants C<sub>11</sub>, C<sub>12</sub> "
    "and C<sub>44</sub> of diamond-cubic silicon from small strains of the simulation box and "
    "the resulting stresses. "
    "It needs a many-body potential for silicon and a deforming box, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 10 you will shift one half of a crystal over the other on a slip plane "
    "and map the generalized stacking fault energy surface that controls dislocation "
    "behaviour. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 11 you will insert a dislocation by displacing the atoms according to "
    "its elastic displacement field, relax the core and identify it with structure "
    "analysis. "
    "It needs an embedded-atom potential and structure analysis, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 12 you will impose a heat flux by swapping the momenta of hot and cold "
    "atoms and obtain the thermal conductivity from the temperature profile that "
    "develops. "
    "It needs an embedded-atom potential and momentum swapping, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 13 you will obtain phonon frequencies of a crystal both from the "
    "fluctuations of an MD run and from the dynamical matrix, and compare the dispersion "
    "curves of the two methods. "
    "It needs an embedded-atom potential and the dynamical matrix, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 14 you will give one atom a high kinetic energy, follow the collision "
    "cascade it starts with an adaptive time step and count the defects that survive. "
    "It needs an embedded-atom potential and an adaptive time step, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 15 you will determine the melting point of a metal with the two-phase "
    "coexistence method, in which a solid and a liquid in contact settle at the melting "
    "temperature. "
    "It needs an embedded-atom potential and a pressure control, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 16 you will melt a metal, follow the mean-squared displacement of its "
    "atoms and compute the diffusion coefficient from its slope at several "
    "temperatures. "
    "It needs an embedded-atom potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 17 you will combine molecular dynamics with Monte Carlo atom swaps in a "
    "multi-component alloy and measure the chemical short-range order that develops. "
    "It needs a multi-component embedded-atom potential and Monte Carlo atom swaps, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
    "<p>In tutorial 18 you will model an oxide with a charge-transfer potential, in which "
    "the atomic charges adapt to their environment, and compare bulk and surface "
    "properties. "
    "It needs a charge-transfer potential, which the bundled "
    "engine lacks: run it with the full VARNOK engine.</p>",
};

// Reads the three host bases and assembles the collections in menu order; its only caller is the
// static initializer of tutorialCollections(), so it runs once.
QList<TutorialCollection> buildCollections()
{
    const QString files = hostBase(TUTORIAL_FILES_ENV, FILES_HOST);
    const QString repos = hostBase(TUTORIAL_REPOS_ENV, REPOS_HOST);
    const QString web = hostBase(TUTORIAL_WEB_ENV, WEB_HOST);

    TutorialCollection softmatter;
    softmatter.id = "softmatter";
    softmatter.title = "Soft Matter";
    softmatter.dirPrefix = "tutorial";
    softmatter.authors = "Ines Varga, Tomas Lindqvist, Priya Raman, and Oskar Brandt";
    // %1 and %2 are filled by the download code: tutorial 2 and file "in.x" give the files base,
    // this fixed path, then tutorial2/in.x.
    softmatter.fileUrlTemplate = files + "/varnoktutorials/varnoktutorials-article/main/files/tutorial%1/%2";
    softmatter.repoUrl = repos + "/varnoktutorials/varnoktutorials-article";
    softmatter.webPageTemplate = web + "/sphinx/build/html/tutorial%1/%2.html";
    softmatter.homeUrl = web + "/";
    // Holds %1, so each tutorial gets its own resource picture, such as tutorial4-logo.png for
    // tutorial 4.
    softmatter.logoTemplate = ":/icons/tutorial%1-logo.png";
    softmatter.titles = fromUtf8(SOFTMATTER_TITLES);
    softmatter.slugs = fromUtf8(SOFTMATTER_SLUGS);
    softmatter.descriptions = fromUtf8(SOFTMATTER_DESCRIPTIONS);
    // Released collections show no status text in the menu.
    softmatter.released = true;
    // Count equals the number of descriptions, so every listed tutorial is enabled in the menu.
    softmatter.count = int(softmatter.descriptions.size());

    TutorialCollection matsci;
    matsci.id = "matsci";
    matsci.title = "Materials Science";
    matsci.dirPrefix = "matsci-tutorial";
    matsci.authors = "the VARNOK Materials Science tutorials authors";
    // Same %1 and %2 scheme as Soft Matter, but the tutorial folders sit directly under the
    // repository path with no files level.
    matsci.fileUrlTemplate = files + "/varnoktutorials/matsci-tutorials-inputs/main/tutorial%1/%2";
    matsci.repoUrl = repos + "/varnoktutorials/matsci-tutorials-inputs";
    // No page template is set, so page requests for this collection resolve to the home address.
    matsci.homeUrl = web + "/";
    matsci.logoTemplate = ":/icons/matsci%1-logo.png";
    matsci.titles = fromUtf8(MATSCI_TITLES);
    matsci.descriptions = fromUtf8(MATSCI_DESCRIPTIONS);
    // Unreleased with status "beta": the menu appends " (beta)" to the submenu title while its 18
    // tutorials stay enabled and downloadable.
    matsci.released = false;
    matsci.status = "beta";
    matsci.count = int(matsci.descriptions.size());

    // No file template, titles or descriptions: its submenu is disabled and a download request
    // reports it as unpublished.
    TutorialCollection granular;
    granular.id = "granular";
    granular.title = "Granular / DEM";
    granular.dirPrefix = "granular-tutorial";
    granular.authors = "the VARNOK Granular / DEM tutorials authors";
    granular.homeUrl = web + "/";
    // Has no %1, so logoFor returns this same path for every tutorial.
    granular.logoTemplate = ":/icons/tutorial-logo.png";
    granular.released = false;
    granular.status = "planned";
    granular.count = 0;

    // This order is the menu order and the index that callers pass to tutorialCollection.
    return {softmatter, matsci, granular};
}

} // namespace

QString TutorialCollection::logoFor(int tutorial) const
{
    // A template with %1 gets the tutorial number, so ":/icons/matsci%1-logo.png" with 7 gives
    // ":/icons/matsci7-logo.png"; one without %1 is returned as is, since arg() on a string
    // lacking a placeholder would warn and leave it unchanged.
    if (!logoTemplate.contains(QLatin1String("%1"), Qt::CaseSensitive)) return logoTemplate;
    return logoTemplate.arg(tutorial);
}

const QList<TutorialCollection> &tutorialCollections()
{
    // A function-local static is built on the first call with thread-safe initialization, and the
    // returned reference stays valid for the rest of the program.
    static const QList<TutorialCollection> table = buildCollections();
    return table;
}

const TutorialCollection &tutorialCollection(int index)
{
    const QList<TutorialCollection> &table = tutorialCollections();
    // The table always holds three collections, so first() is valid; an index such as -1 or 3
    // silently gives Soft Matter.
    if (index < 0 || index >= table.size()) return table.first();
    return table.at(index);
}
