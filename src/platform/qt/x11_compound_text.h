#pragma once
// COMPOUND_TEXT, the X11 text encoding of older programs (Motif, Xt, Emacs): ISO 2022
// escape sequences switching between ASCII, the ISO 8859 right halves, the CJK double-byte
// sets, UTF-8 segments and named "extended segments". Turned into UTF-8, the Linux
// program's code page, so that an owner offering only COMPOUND_TEXT is taken as text.
#include <string>
#include <string_view>

namespace capsmith {

// Every byte is accounted for: text in a set without a converter here (an unknown
// designation or extended segment) is passed on as it came, a character that its set
// cannot decode becomes U+FFFD, and escape sequences and direction marks are dropped.
std::string CompoundTextToUtf8(std::string_view ctext);

}  // namespace capsmith
