// Lengths as a program's reports give them: in the program's units, as it
// writes them, where the reader keeps millimetres.
#ifndef VENDRA_READBACK_LENGTHS_H
#define VENDRA_READBACK_LENGTHS_H

#include "machine/units.h"
#include "reader/program.h"
#include "readback/json_text.h"

#include <string>

namespace vendra::readback {

struct lengths {
    bool inch;
    explicit lengths(const reader::program &p) : inch(p.unit == reader::units::inch) {}
    double of(double mm) const { return inch ? mm / machine::MM_PER_INCH : mm; }
    // `mm_decimals` for a millimetre program; an inch one's three.
    std::string text(double mm, int mm_decimals = 3) const
    {
        return inch ? reader::number_text(of(mm), machine::INCH_DECIMALS) : reader::number_text(mm, mm_decimals);
    }
    const char *unit() const { return inch ? "inch" : "mm"; }
    // For JSON: a millimetre value as read, an inch one to a millionth.
    void json(json_text &j, double mm) const { j.number(of(mm), inch ? 6 : -1); }
    void json(json_text &j, const char *key, double mm) const
    {
        j.key(key);
        json(j, mm);
    }
};

}

#endif
