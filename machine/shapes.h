// The host's tool shape codes as the tool table line describes them: each
// code's F code and what its A and B words carry, and the outline that an F
// code gives the punch.
#ifndef VENDRA_MACHINE_SHAPES_H
#define VENDRA_MACHINE_SHAPES_H

namespace vendra::machine {

// The outline of a punch; `none` where the F part names none.
enum class outline { none, round, square, rectangle, oblong, special };

// F codes with a meaning of their own: a tool named by its reference
// number, and the codes that take the place of the tool's own while its
// station has a Q or a U group.
constexpr int F_SPECIAL = 19;
constexpr int F_Q_GROUP = 23;
constexpr int F_U_GROUP = 24;

// What follows the F code.
enum f_words {
    F_WORDS_NONE,   // no F part at all
    F_WORDS_A,   // A of one dimension
    F_WORDS_A_B,   // A and B of two dimensions
    F_WORDS_REF_NUMBER,   // A of the host's special tool reference number
    F_WORDS_REF_RECORD,   // A of the integer that the tool record holds in its first dimension
};

struct shape_form {
    int f_code;   // 0 with F_WORDS_NONE
    f_words words;
    int a_dim;   // the tool's dimension in A: 0 the first, 1 the second
    int b_dim;   // and in B
    bool g_word;   // the G word of the tool's angle may follow
};

shape_form shape_form_of(int shape);

// The F code of a station's tool table line: qu_mode 1 (a Q group) and 2
// (a U group) take the place of the shape's own.
constexpr int table_f_code(const shape_form &form, int qu_mode)
{
    return qu_mode == 2 ? F_U_GROUP : qu_mode == 1 ? F_Q_GROUP : form.f_code;
}

// The outline that an F code names; F23 and F24 take theirs from the words
// (two: a rectangle, one: round). False for an F code that the press does
// not know; 0 is no F part.
bool f_code_outline(int f_code, bool has_b, outline *out);

// The punch's extent along X and along Y before its index angle, from its
// A and B words; 0 where the outline has no size.
double outline_width(outline o, double a);
double outline_height(outline o, double a, bool has_b, double b);

}

#endif
