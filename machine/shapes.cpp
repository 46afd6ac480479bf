#include "machine/shapes.h"

namespace vendra::machine {

shape_form shape_form_of(int shape)
{
    switch (shape) {
    case 0: return {1, F_WORDS_A, 0, 0, false};
    case 1: return {3, F_WORDS_A_B, 0, 0, true};   // square: one dimension twice
    case 2: return {4, F_WORDS_A_B, 0, 1, true};
    case 3: return {2, F_WORDS_A_B, 0, 1, true};
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: return {F_SPECIAL, F_WORDS_REF_NUMBER, 0, 0, true};
    case 8: return {12, F_WORDS_A_B, 1, 0, true};
    case 15: return {F_SPECIAL, F_WORDS_REF_RECORD, 0, 0, true};
    default: return {0, F_WORDS_NONE, 0, 0, false};
    }
}

bool f_code_outline(int f_code, bool has_b, outline *out)
{
    switch (f_code) {
    case 0: *out = outline::none; return true;
    case 1: *out = outline::round; return true;
    case 2: *out = outline::oblong; return true;
    case 3: *out = outline::square; return true;
    case 4:
    case 12: *out = outline::rectangle; return true;
    case F_SPECIAL: *out = outline::special; return true;
    case F_Q_GROUP:
    case F_U_GROUP: *out = has_b ? outline::rectangle : outline::round; return true;
    default: return false;
    }
}

double outline_width(outline o, double a)
{
    switch (o) {
    case outline::round:
    case outline::square:
    case outline::rectangle:
    case outline::oblong: return a;
    default: return 0;
    }
}

double outline_height(outline o, double a, bool has_b, double b)
{
    switch (o) {
    case outline::round: return a;
    case outline::square: return has_b ? b : a;
    case outline::rectangle:
    case outline::oblong: return b;
    default: return 0;
    }
}

}
