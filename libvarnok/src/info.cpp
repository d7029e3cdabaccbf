// The style lists and the info command.
#include "engine.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/utsname.h>

namespace vk {

namespace {
// Each entry stands for the style name base + "/" + suffix, and styleList lists it only when
// hasPackage(package) reports that package as installed.
struct Variant {
    const char *base;
    const char *suffix;
    const char *package;
};

// accelerated variants that exist for each package
const Variant VARIANTS[] = {
    {"lj/cut", "omp", "OPENMP"}, {"lj/cut/coul/cut", "omp", "OPENMP"}, {"lj/cut/coul/long", "omp", "OPENMP"},
    {"soft", "omp", "OPENMP"}, {"lj/cut", "opt", "OPT"}, {"lj/cut/coul/long", "opt", "OPT"},
    {"lj/cut", "intel", "INTEL"}, {"lj/cut/coul/long", "intel", "INTEL"}, {"lj/cut", "gpu", "GPU"},
    {"lj/cut/coul/long", "gpu", "GPU"}, {"lj/cut", "kk", "KOKKOS"}, {"lj/cut/coul/long", "kk", "KOKKOS"},
};
// The variant tables are scanned in order, so variants appear in table order after the plain names
// of their category.
const Variant FIX_VARIANTS[] = {{"nve", "omp", "OPENMP"}, {"nvt", "omp", "OPENMP"}, {"nve", "opt", "OPT"},
                                {"nve", "intel", "INTEL"}, {"nvt", "intel", "INTEL"}, {"nve", "kk", "KOKKOS"},
                                {"nvt", "kk", "KOKKOS"}, {"langevin", "kk", "KOKKOS"}};
const Variant BOND_VARIANTS[] = {{"harmonic", "omp", "OPENMP"}, {"harmonic", "intel", "INTEL"}, {"harmonic", "kk", "KOKKOS"}};
const Variant KSPACE_VARIANTS[] = {{"pppm", "omp", "OPENMP"}, {"ewald", "omp", "OPENMP"}, {"pppm", "intel", "INTEL"},
                                   {"pppm", "gpu", "GPU"}, {"pppm", "kk", "KOKKOS"}};
const Variant COMPUTE_VARIANTS[] = {{"temp", "kk", "KOKKOS"}};
} // namespace

// The names for a category are the fixed plain styles followed by whichever variants are enabled;
// for example, with OPENMP installed, "bond" yields harmonic, zero and harmonic/omp. An unknown
// category, including angle, dihedral and improper, yields an empty list. The list is not sorted
// here; cmdInfo sorts it before printing.
std::vector<std::string> Engine::styleList(const std::string &cat) const
{
    std::vector<std::string> out;
    // A generic lambda lets the variant tables of different lengths share one loop.
    auto addVariants = [&](const auto &table) {
        for (const Variant &v : table)
            if (hasPackage(v.package)) out.push_back(std::string(v.base) + "/" + v.suffix);
    };
    if (cat == "command") {
        // Command names come in the iteration order of commandTable(), with no variants added.
        for (auto &kv : commandTable()) out.push_back(kv.first);
    } else if (cat == "pair") {
        out = {"lj/cut", "lj/cut/coul/cut", "lj/cut/coul/long", "soft", "zero"};
        addVariants(VARIANTS);
    } else if (cat == "bond") {
        out = {"harmonic", "zero"};
        addVariants(BOND_VARIANTS);
    } else if (cat == "fix") {
        out = {"nve", "nvt", "langevin", "wall/reflect", "enforce2d", "setforce", "ave/time", "print"};
        addVariants(FIX_VARIANTS);
    } else if (cat == "compute") {
        out = {"temp", "pe", "ke", "ke/atom", "pe/atom", "property/atom", "reduce", "bond/local", "chunk/atom", "msd", "rdf"};
        addVariants(COMPUTE_VARIANTS);
    } else if (cat == "kspace") {
        out = {"ewald", "pppm", "zero"};
        addVariants(KSPACE_VARIANTS);
    } else if (cat == "atom") {
        out = {"atomic", "charge", "bond", "molecular", "full"};
    } else if (cat == "region") {
        out = {"block", "sphere"};
    } else if (cat == "dump") {
        out = {"image", "atom", "custom"};
    } else if (cat == "integrate") {
        out = {"verlet"};
    } else if (cat == "minimize") {
        out = {"cg"};
    }
    // angle, dihedral and improper styles are not part of this engine
    return out;
}

// a[0] is not read as a topic; the topics are the remaining words. Every topic is checked against
// the known list before any output is built, so one unknown word fails the whole command and
// prints nothing. The report is collected in one string and written once at the end.
void Engine::cmdInfo(const std::vector<std::string> &a)
{
    std::vector<std::string> topics(a.begin() + 1, a.end());
    // With no topics the report covers system, groups, computes, fixes, variables, regions and
    // dumps; config, time and styles appear only when named or when "all" is given.
    if (topics.empty()) topics = {"system", "groups", "computes", "fixes", "variables", "regions", "dumps"};
    bool all = std::find(topics.begin(), topics.end(), "all") != topics.end();
    // want accepts either the singular or plural spelling of a section; sections with a single
    // spelling pass the same word twice.
    auto want = [&](const char *t1, const char *t2) {
        return all || std::find(topics.begin(), topics.end(), t1) != topics.end() ||
               std::find(topics.begin(), topics.end(), t2) != topics.end();
    };
    // The nullptr entry ends the list for the validation loop below.
    static const char *known[] = {"all", "system", "group", "groups", "compute", "computes", "fix", "fixes", "variable",
                                  "variables", "region", "regions", "dump", "dumps", "config", "styles", "time", "memory",
                                  "communication", "coeffs", "out", "screen", nullptr};
    for (auto &t : topics) {
        bool ok = false;
        for (int k = 0; known[k]; ++k) ok |= t == known[k];
        if (!ok) VK_FAIL("Unknown info keyword " + t);
    }
    const char *bar = "Info-Info-Info-Info-Info-Info-Info-Info-Info-Info-Info\n";
    std::string o = "\n";
    o += bar;
    time_t now = time(nullptr);
    char tbuf[64];
    strftime(tbuf, sizeof tbuf, "%a %b %d %H:%M:%S %Y", localtime(&now));
    o += std::string("Printed on ") + tbuf + "\n";
    if (want("config", "config")) {
        static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int y = version / 10000, mo = (version / 100) % 100, dd = version % 100;
        char vbuf[64];
        snprintf(vbuf, sizeof vbuf, "%d %s %d", dd, (mo >= 1 && mo <= 12) ? months[mo - 1] : "???", y);
        o += std::string("\nVARNOK version: ") + vbuf + " / " + std::to_string(version) + "\n";
        o += "Git info: " + gitBranch + " / bundled engine\n";
        struct utsname u;
        // If uname fails, the OS line is simply left out.
        if (uname(&u) == 0) o += std::string("\nOS information: ") + u.sysname + " " + u.release + " " + u.machine + "\n";
        // __VERSION__ is a string literal joined to the text at compile time; __cplusplus gives
        // the language standard number.
        o += "\nCompiler: " __VERSION__ " with C++ " + std::to_string(__cplusplus) + "\n";
        // only what this build really has: no compressed files are read or written here
        o += "\nActive compile time flags:\n\n";
        // flags counts the enabled image-format defines so that "(none)" is printed when neither
        // is set.
        int flags = 0;
#ifdef VARNOK_HAVE_PNG
        o += "-DVARNOK_PNG\n";
        ++flags;
#endif
#ifdef VARNOK_HAVE_JPEG
        o += "-DVARNOK_JPEG\n";
        ++flags;
#endif
        if (flags == 0) o += "(none)\n";
        o += "\nInstalled packages:\n\n";
        // Each package name is followed by a space, including the last one.
        for (auto &p : packages) o += p + " ";
        o += "\n";
    }
    if (want("system", "system")) {
        o += "\nSystem information:\n";
        o += "Units         = " + units.name + "\n";
        o += "Atom style    = " + atomStyle + "\n";
        o += "Atoms         = " + std::to_string(natoms()) + ",  types = " + std::to_string(ntypes) + ",  style = " + atomStyle + "\n";
        if (bondFlag) o += "Bonds         = " + std::to_string(bonds.size()) + ",  types = " + std::to_string(nbondtypes) + ",  style = " + bondStyle + "\n";
        if (boxExist) {
            o += "Orthogonal box = " + fmtg(boxhi[0] - boxlo[0]) + " x " + fmtg(boxhi[1] - boxlo[1]) + " x " + fmtg(boxhi[2] - boxlo[2]) + "\n";
            std::string bnd;
            // Each dimension prints its lower boundary letter, plus its upper letter only when the
            // two differ; for example, boundaries "pp", "pp", "fs" print as "p p fs".
            for (int d = 0; d < 3; ++d) bnd += std::string(d ? " " : "") + boundary[d][0] + (boundary[d][0] != boundary[d][1] ? std::string(1, boundary[d][1]) : "");
            o += "Boundaries    = " + bnd + "\n";
            o += "Dimensions    = " + std::to_string(dimension) + "\n";
            o += "Box           = (" + fmtg(boxlo[0]) + " " + fmtg(boxlo[1]) + " " + fmtg(boxlo[2]) + ") to (" + fmtg(boxhi[0]) + " " +
                 fmtg(boxhi[1]) + " " + fmtg(boxhi[2]) + ")\n";
        } else {
            o += "No simulation box is defined\n";
        }
        o += "Pair style    = " + pairStyle + "\n";
        o += "Kspace style  = " + kspaceStyle + "\n";
        o += "Timestep      = " + std::to_string(ntimestep) + ",  dt = " + fmtg(dt) + "\n";
    }
    if (want("group", "groups")) {
        o += "\nGroup information:\n";
        // Slots with an empty name are skipped, but the printed index stays the slot number, so
        // gaps can appear.
        for (size_t g = 0; g < groupNames.size(); ++g)
            if (!groupNames[g].empty()) {
                size_t count = 0;
                // An atom counts for group g when bit g of its mask is set; the count runs over
                // every entry in mask.
                for (int m : mask)
                    if (m & (1 << g)) ++count;
                o += "Group[" + std::to_string(g) + "]:     " + groupNames[g] + " (" + std::to_string(count) + " atoms)\n";
            }
    }
    if (want("compute", "computes")) {
        o += "\nCompute information:\n";
        for (size_t i = 0; i < computes.size(); ++i)
            o += "Compute[" + std::to_string(i) + "]:  " + computes[i]->id + ",  style = " + computes[i]->styleName + ",  group = " + computes[i]->group + "\n";
    }
    if (want("fix", "fixes")) {
        o += "\nFix information:\n";
        for (size_t i = 0; i < fixes.size(); ++i)
            o += "Fix[" + std::to_string(i) + "]:  " + fixes[i]->id + ",  style = " + fixes[i]->styleName + ",  group = " + fixes[i]->group + "\n";
    }
    if (want("variable", "variables")) {
        o += "\nVariable information:\n";
        for (size_t i = 0; i < variables.size(); ++i) o += variableInfoLine(i);
    }
    if (want("region", "regions")) {
        o += "\nRegion information:\n";
        // Regions are listed in regionOrder, with the index being the position in that order, and
        // each is looked up by id in regions.
        for (size_t i = 0; i < regionOrder.size(); ++i) {
            const Region &r = regions.at(regionOrder[i]);
            o += "Region[" + std::to_string(i) + "]:  " + r.id + ",  style = " + r.style + ",  side = " + (r.interior ? "in" : "out") + "\n";
        }
    }
    if (want("dump", "dumps")) {
        o += "\nDump information:\n";
        // The style field is always printed as image, whatever the dump.
        for (size_t i = 0; i < dumps.size(); ++i)
            o += "Dump[" + std::to_string(i) + "]:  " + dumps[i]->id + ",  file = " + dumps[i]->file + ",  style = image,  group = " +
                 dumps[i]->group + ",  every = " + std::to_string(dumps[i]->every) + "\n";
    }
    // totalTime is printed through fmtg with 6 as its second argument.
    if (want("time", "time")) o += "\nTotal wall time in runs: " + fmtg(totalTime, 6) + " seconds\n";
    if (want("styles", "styles")) {
        o += "\nStyles information\n";
        const std::pair<const char *, const char *> cats[] = {
            {"atom", "Atom styles:"}, {"integrate", "Integrate styles:"}, {"minimize", "Minimize styles:"},
            {"pair", "Pair styles:"}, {"bond", "Bond styles:"}, {"angle", "Angle styles:"}, {"dihedral", "Dihedral styles:"},
            {"improper", "Improper styles:"}, {"kspace", "KSpace styles:"}, {"fix", "Fix styles:"},
            {"compute", "Compute styles:"}, {"region", "Region styles:"}, {"dump", "Dump styles:"}, {"command", "Command styles:"}};
        // Categories print in the order of cats, each under its own heading even when its list is
        // empty.
        for (auto &c : cats) {
            o += std::string("\n") + c.second + "\n";
            auto list = styleList(c.first);
            std::sort(list.begin(), list.end());
            std::string line;
            for (auto &s : list) {
                char buf[64];
                // Each name is left-justified in 19 columns and followed by a space, so a name of
                // 19 characters or fewer takes 20 columns; snprintf cuts longer names to 63
                // characters.
                snprintf(buf, sizeof buf, "%-19s ", s.c_str());
                // A line is flushed when the next name would push it past 80 columns: with
                // 20-column entries, 60 + 20 = 80 still fits but 80 + 20 does not, giving four
                // names per line.
                if (line.size() + strlen(buf) > 80) {
                    o += line + "\n";
                    line.clear();
                }
                line += buf;
            }
            // The last partial line is written only if it holds at least one name.
            if (!line.empty()) o += line + "\n";
        }
    }
    o += "\n";
    o += bar;
    o += "\n";
    // The whole report, framed by the two bars, is handed to out in a single call.
    out(o);
}

} // namespace vk
