// How a file's name is shown in a message: as given, except for what would
// drive the terminal or is no text.
#ifndef SLICESUM_DRIVER_NAME_ESCAPE_H
#define SLICESUM_DRIVER_NAME_ESCAPE_H

#include <cstddef>

// The most bytes one piece of a name is shown as: a C1 control's two bytes,
// each as a four-byte escape.
constexpr std::size_t kMaxShownPiece = 8;

// Takes the next piece of name (one byte, or one well-formed UTF-8
// sequence), writes how it is shown into shown and its length into
// *length, and returns where the rest of the name begins. name is not at
// its end (its NUL).
const char* ShowNamePiece(const char* name, char shown[kMaxShownPiece], std::size_t* length);

#endif
