// Where dot_lattice.S finds the fields of DotLattice (platform/pc.h): the
// byte offsets of its six pointers, 32 bits each in the -m16 build. Plain
// numbers so that the assembly can include this; pc_dos.cpp checks each one
// against the struct.
#ifndef ZYK_PLATFORM_DOS_DOT_LATTICE_LAYOUT_H
#define ZYK_PLATFORM_DOS_DOT_LATTICE_LAYOUT_H

#define DOT_LATTICE_CELLS 0
#define DOT_LATTICE_ROW_OFFSET 4
#define DOT_LATTICE_ROW_SHADE 8
#define DOT_LATTICE_COLUMN_OFFSET 12
#define DOT_LATTICE_COLUMN_SHADE 16
#define DOT_LATTICE_SHADES 20

#endif
