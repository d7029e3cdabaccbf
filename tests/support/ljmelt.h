// The Lennard-Jones melt that tests, benchmarks and fuzz targets set up in the bundled
// engine: reduced units, an fcc lattice at density 0.8442 filling a box of lattice
// cells, one atom type of mass 1, lj/cut pairs with a cut-off of 2.5. What differs
// between the callers is given. Header only and QtCore only, so that every target can
// include it ("tests/support/ljmelt.h" from outside the tests).
#pragma once

#include <QByteArray>

namespace vgtest {

struct LjMelt {
    // The box is 0..x, 0..y, 0..z lattice cells.
    int x = 4;
    int y = 4;
    int z = 4;
    // "atom_style <style>" after the units; empty for none (the engine's default).
    QByteArray atomStyle = "atomic";
    // A velocity command after the masses, for example "velocity all create 3.0 87287";
    // empty leaves the atoms at rest.
    QByteArray velocity;
    // Lines after the pair coefficients (neighbour settings, fixes, thermo, run ...).
    QByteArray more;
    // "boundary <boundary>" before the box is made, for example "f p p"; empty keeps
    // the box periodic.
    QByteArray boundary;
};

inline QByteArray ljMeltInput(const LjMelt &melt)
{
    QByteArray text = "units lj\n";
    if (!melt.atomStyle.isEmpty()) text += "atom_style " + melt.atomStyle + "\n";
    if (!melt.boundary.isEmpty()) text += "boundary " + melt.boundary + "\n";
    text += "lattice fcc 0.8442\nregion box block 0 " + QByteArray::number(melt.x) + " 0 "
            + QByteArray::number(melt.y) + " 0 " + QByteArray::number(melt.z)
            + "\ncreate_box 1 box\ncreate_atoms 1 box\nmass 1 1.0\n";
    if (!melt.velocity.isEmpty()) text += melt.velocity + "\n";
    text += "pair_style lj/cut 2.5\npair_coeff 1 1 1.0 1.0 2.5\n" + melt.more;
    return text;
}

// A cube of `cells` lattice cells.
inline LjMelt ljMeltCube(int cells, const QByteArray &velocity = {}, const QByteArray &more = {},
                         const QByteArray &atomStyle = "atomic")
{
    return {cells, cells, cells, atomStyle, velocity, more, {}};
}

} // namespace vgtest
