// The machine variants (the host's c_post_processor) that change the
// program, and what each switches. Every other value is written as the plain
// machine is.
#ifndef VENDRA_MACHINE_VARIANTS_H
#define VENDRA_MACHINE_VARIANTS_H

namespace vendra::machine {

enum variant {
    VARIANT_PLAIN = 14000,   // the plain machine, named for the nests
    VARIANT_AXIS_GRIDS = 14020,
    VARIANT_SPECIAL_FUNCTIONS = 14030,
};

// The F, R, A, B and Q/U special functions, the closing blocks (specials
// off, load block, G03) and, with a program number, the full header.
constexpr bool has_special_functions(int v) { return v == VARIANT_SPECIAL_FUNCTIONS; }

// Grids only along the axes: a turned grid is refused.
constexpr bool grids_on_axes_only(int v) { return v == VARIANT_AXIS_GRIDS; }

// The name, long name, material and sheet lines and the tool table follow
// the program number line.
constexpr bool writes_full_header(int v, bool program_number) { return program_number && has_special_functions(v); }

// A block (G03, or G99 of the rewind) ends the main program before the
// subroutines that follow it.
constexpr bool ends_main_program(int v, bool rewind) { return has_special_functions(v) || rewind; }

// A variant with behaviour of its own, or the plain one by its name.
constexpr bool is_named_variant(int v)
{
    return v == VARIANT_PLAIN || v == VARIANT_AXIS_GRIDS || v == VARIANT_SPECIAL_FUNCTIONS;
}

}

#endif
