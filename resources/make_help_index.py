#!/usr/bin/env python3
"""Writes help_index.table: "page command [style]" per line, the manual page of every
command word and of every style the bundled engine and the command table know.
Run from this folder; the output is committed."""

ACCEL = ["gpu", "intel", "kk", "omp", "opt"]

# Command words with a page of their own (command table and engine commands).
COMMANDS = """
units atom_style change_box dielectric dimension lattice region create_box create_atoms
delete_atoms displace_atoms boundary replicate echo log write_data write_coeff write_restart
restart info thermo print thermo_style timer pair_write bond_write angle_write dihedral_write
write_dump shell include read_restart read_data read_dump molecule geturl fix compute dump
pair_style bond_style angle_style dihedral_style improper_style kspace_style pair_coeff
bond_coeff angle_coeff dihedral_coeff improper_coeff group variable python set group2ndx
ndx2group kim mdi mass velocity create_bonds delete_bonds labelmap minimize run rerun tad neb
neb/spin prd server temper temper/npt temper/grem message hyper dynamical_matrix third_order
fitpod neighbor special_bonds balance box clear quit newton partition processors reset_atoms
reset_ids min_style run_style timestep suffix plugin comm_style package reset_timestep
atom_modify comm_modify compute_modify dump_modify fix_modify kspace_modify min_modify
neigh_modify pair_modify thermo_modify unfix uncompute undump label jump next if
""".split()

# Commands documented on another command's page.
SHARED_PAGE = {"ndx2group": "group2ndx", "write_coeff": "write_coeff"}

# style -> page stem, per command
PAIR = {"lj/cut": "pair_lj", "lj/cut/coul/cut": "pair_lj_cut_coul", "lj/cut/coul/long": "pair_lj_cut_coul",
        "soft": "pair_soft", "zero": "pair_zero", "morse": "pair_morse", "hybrid": "pair_hybrid",
        "hybrid/overlay": "pair_hybrid", "table": "pair_table", "coul/cut": "pair_coul",
        "coul/long": "pair_coul", "lj96/cut": "pair_lj96", "yukawa": "pair_yukawa",
        "dpd": "pair_dpd", "ldd": "pair_ldd"}
BOND = {"harmonic": "bond_harmonic", "zero": "bond_zero", "fene": "bond_fene", "morse": "bond_morse"}
ANGLE = {"charmm": "angle_charmm", "harmonic": "angle_harmonic", "cosine": "angle_cosine", "zero": "angle_zero"}
DIHEDRAL = {"charmm": "dihedral_charmm", "harmonic": "dihedral_harmonic", "opls": "dihedral_opls",
            "zero": "dihedral_zero"}
IMPROPER = {"harmonic": "improper_harmonic", "cvff": "improper_cvff", "zero": "improper_zero"}
KSPACE = {"ewald": "kspace_style", "pppm": "kspace_style", "zero": "kspace_style"}
FIX = {"nve": "fix_nve", "nvt": "fix_nh", "npt": "fix_nh", "nph": "fix_nh", "langevin": "fix_langevin",
       "wall/reflect": "fix_wall_reflect", "wall/reflect/stochastic": "fix_wall_reflect_stochastic",
       "enforce2d": "fix_enforce2d", "setforce": "fix_setforce", "ave/time": "fix_ave_time",
       "print": "fix_print", "atom/swap": "fix_atom_swap", "bond/break": "fix_bond_break",
       "bond/create": "fix_bond_create", "bond/react": "fix_bond_react", "indent": "fix_indent",
       "mol/swap": "fix_mol_swap", "neighbor/swap": "fix_neighbor_swap", "reaxff/bonds": "fix_reaxff_bonds",
       "smd/wall_surface": "fix_smd_wall_surface", "surface/global": "fix_surface_global",
       "wall/body/polygon": "fix_wall_body_polygon", "wall/body/polyhedron": "fix_wall_body_polyhedron",
       "wall/colloid": "fix_wall", "wall/gran": "fix_wall_gran", "wall/harmonic": "fix_wall",
       "wall/harmonic/outside": "fix_wall", "wall/harmonic/returned": "fix_wall", "wall/lj1043": "fix_wall",
       "wall/lj126": "fix_wall", "wall/lj93": "fix_wall", "wall/morse": "fix_wall", "wall/srd": "fix_wall_srd",
       "wall/table": "fix_wall"}
for g in ["arrows", "chunk", "isosurface", "labels", "lines", "objects", "periodic", "replica"]:
    FIX["graphics/" + g] = "fix_graphics_" + g
COMPUTE = {"temp": "compute_temp", "pe": "compute_pe", "ke": "compute_ke", "ke/atom": "compute_ke_atom",
           "pe/atom": "compute_pe_atom", "property/atom": "compute_property_atom", "reduce": "compute_reduce",
           "msd": "compute_msd", "rdf": "compute_rdf", "bond/local": "compute_bond_local",
           "chunk/atom": "compute_chunk_atom", "frenkel": "compute_frenkel", "hbond/local": "compute_hbond_local"}
DUMP = {"image": "dump_image", "movie": "dump_image", "atom": "dump", "custom": "dump"}
MIN = {"cg": "min_style"}
REGION = {"block": "region", "sphere": "region", "cylinder": "region", "prism": "region"}
ATOM = {s: "atom_style" for s in ["atomic", "charge", "bond", "angle", "molecular", "full", "sphere"]}
INTEGRATE = {"verlet": "run_style", "respa": "run_style"}
# Styles with accelerated variants in the engine, documented on the base page.
ACCELERATED = {"pair_style": ["lj/cut", "lj/cut/coul/cut", "lj/cut/coul/long", "soft", "morse", "table",
                              "coul/cut", "coul/long", "lj96/cut", "yukawa", "dpd"],
               "fix": ["nve", "nvt", "npt", "nph", "langevin", "enforce2d", "setforce", "wall/reflect"],
               "compute": ["temp", "pe/atom", "ke/atom"],
               "bond_style": ["harmonic", "fene", "morse"],
               "angle_style": ["charmm", "harmonic", "cosine"],
               "dihedral_style": ["charmm", "harmonic", "opls"],
               "improper_style": ["harmonic", "cvff"],
               "kspace_style": ["ewald", "pppm"]}


def main():
    lines = []
    for cmd in COMMANDS:
        lines.append("%s.html %s" % (SHARED_PAGE.get(cmd, cmd).replace("/", "_"), cmd))
    for cmd, table in [("pair_style", PAIR), ("bond_style", BOND), ("angle_style", ANGLE),
                       ("dihedral_style", DIHEDRAL), ("improper_style", IMPROPER), ("kspace_style", KSPACE),
                       ("fix", FIX), ("compute", COMPUTE), ("dump", DUMP), ("min_style", MIN),
                       ("region", REGION), ("atom_style", ATOM), ("run_style", INTEGRATE)]:
        for style, page in table.items():
            lines.append("%s.html %s %s" % (page, cmd, style))
            for accel in ACCELERATED.get(cmd, []) and (ACCEL if style in ACCELERATED.get(cmd, []) else []):
                lines.append("%s.html %s %s/%s" % (page, cmd, style, accel))
    # pair_coeff lines with extra words (documented on the pair style's page)
    lines.append("pair_ldd.html pair_coeff ldd indicator dpd")
    with open("help_index.table", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
