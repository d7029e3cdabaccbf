// Element symbols, atomic masses and van der Waals radii by atomic number
// 0..111; entry 0 is the placeholder "X".
#pragma once

constexpr int kPteSize = 112;

extern const char *const pte_label[kPteSize];
extern const double pte_mass[kPteSize];
extern const double pte_vdw_radius[kPteSize];

// Atomic number guessed from a per-type mass: 1 below 2.2 (isotopes of hydrogen),
// 27 between 58.8133 and 61.24 (cobalt, whose mass lies close to nickel's), else
// the element whose mass is closest within 0.65, ties going to the higher number.
// 0 for a mass that is not positive or matches no element.
int elementFromMass(double mass);
