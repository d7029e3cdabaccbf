/*
 * Element tables indexed by atomic number, and a lookup that maps a per-type mass back to an
 * atomic number. The three arrays share one index, so pte_label[z], pte_mass[z] and
 * pte_vdw_radius[z] describe the same element. elementFromMass reads only pte_mass. It applies two
 * fixed mass ranges first and then a closest-match search.
 */
#include "snapshot/periodictable.h"

#include <cmath>

// Standard atomic weights; elements without a stable isotope carry the mass number
// of a long-lived isotope. Radii of 2.0 stand for elements without a tabulated van
// der Waals radius.
const char *const pte_label[kPteSize] = {
    "X", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na",
    "Mg", "Al", "Si", "P", "S", "Cl", "Ar", "K", "Ca", "Sc", "Ti", "V",
    "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br",
    "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu",
    "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi",
    "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U", "Np", "Pu", "Am",
    "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh",
    "Hs", "Mt", "Ds", "Rg",
};

// Entry 0 is 0.0, and elementFromMass never reads it because its search starts at z = 1.
const double pte_mass[kPteSize] = {
    0.0, 1.00794, 4.002602, 6.941, 9.012182, 10.811, 12.0107, 14.0067,
    15.9994, 18.9984032, 20.1797, 22.98977, 24.305, 26.981538, 28.0855, 30.973761,
    32.065, 35.453, 39.948, 39.0983, 40.078, 44.95591, 47.867, 50.9415,
    51.9961, 54.938049, 55.845, 58.9332, 58.6934, 63.546, 65.409, 69.723,
    72.64, 74.9216, 78.96, 79.904, 83.798, 85.4678, 87.62, 88.90585,
    91.224, 92.90638, 95.94, 98, 101.07, 102.9055, 106.42, 107.8682,
    112.411, 114.818, 118.71, 121.76, 127.6, 126.90447, 131.293, 132.90545,
    137.327, 138.9055, 140.116, 140.90765, 144.24, 145, 150.36, 151.964,
    157.25, 158.92534, 162.5, 164.93032, 167.259, 168.93421, 173.04, 174.967,
    178.49, 180.9479, 183.84, 186.207, 190.23, 192.217, 195.078, 196.96655,
    200.59, 204.3833, 207.2, 208.98038, 209, 210, 222, 223,
    226, 227, 232.0381, 231.03588, 238.02891, 237, 244, 243,
    247, 247, 251, 252, 257, 258, 259, 262,
    261, 262, 266, 264, 277, 268, 281, 272,
};

// The placeholder entry 0 has a radius of 1.5, not the 2.0 default.
const double pte_vdw_radius[kPteSize] = {
    1.5, 1.2, 1.4, 1.82, 2.0, 1.92, 1.7, 1.55, 1.52, 1.47, 1.54, 2.27,
    1.73, 2.0, 2.1, 1.8, 1.8, 1.75, 1.88, 1.76, 1.37, 2.0, 2.0, 2.0,
    2.0, 2.0, 2.0, 2.0, 1.63, 1.4, 1.39, 1.87, 2.0, 1.85, 1.9, 1.85,
    2.02, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 1.63, 1.72,
    1.58, 1.93, 2.17, 2.0, 2.06, 1.98, 2.16, 2.0, 2.0, 2.0, 2.0, 2.0,
    2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0,
    2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 1.72, 1.66, 1.55, 1.96, 2.02, 2.0,
    2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 1.86, 2.0, 2.0, 2.0,
    2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0,
    2.0, 2.0, 2.0, 2.0,
};

namespace {
// Masses below this are always taken as hydrogen, before any search.
constexpr double kHydrogenLimit = 2.2;
constexpr double kCobaltLow = 58.8133;
constexpr double kCobaltHigh = 61.24;
// The search only accepts an element whose mass lies strictly within this distance.
constexpr double kMassTolerance = 0.65;
} // namespace

int elementFromMass(double mass)
{
    // Written as a negation so that NaN, which fails every comparison, also returns 0.
    if (!(mass > 0.0)) return 0;
    if (mass < kHydrogenLimit) return 1;
    // Both bounds are strict: 58.8133 itself falls through to the closest-mass search.
    if (mass > kCobaltLow && mass < kCobaltHigh) return 27;
    // The closest mass wins: the first-within-tolerance rule would call argon
    // calcium, whose mass is only 0.13 away.
    int best = 0;
    // Starting at the tolerance means the first element inside the tolerance always replaces the
    // initial best of 0.
    double bestDiff = kMassTolerance;
    for (int z = 1; z < kPteSize; ++z) {
        const double diff = std::fabs(pte_mass[z] - mass);
        // With <=, a later z that ties the current best takes over, so ties go to the higher
        // atomic number.
        if (diff < kMassTolerance && diff <= bestDiff) {
            best = z;
            bestDiff = diff;
        }
    }
    // Still 0 when no element is close enough. For example, 3.0 passes the hydrogen limit, but
    // helium is 1.0026 away and lithium 3.94 away, so the result is 0.
    return best;
}
