// Controls would move the cursor, clear the screen, rewrite earlier rows or
// split the message: the C0 controls and DEL, and the C1 controls (U+0080
// to U+009F, which terminals obey too), are shown as escapes (\n, \033,
// \302\233), and so is every byte that is not part of well-formed UTF-8,
// since a terminal may take it as a C1 control. Everything else, a
// backslash included, is shown as given.
#include "driver/name_escape.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (RFC 3629: shortest
// form, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t Utf8SequenceLength(const unsigned char* p) {
  const unsigned char c = p[0];
  std::size_t length;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xbf;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xbf) return 0;
  }
  return length;
}

std::size_t PutOctal(unsigned char c, char* out) {
  out[0] = '\\';
  out[1] = static_cast<char>('0' + (c >> 6));
  out[2] = static_cast<char>('0' + ((c >> 3) & 7));
  out[3] = static_cast<char>('0' + (c & 7));
  return 4;
}

}  // namespace

const char* ShowNamePiece(const char* name, char shown[kMaxShownPiece], std::size_t* length) {
  static const char kNamed[] = "abtnvfr";  // \a to \r are 7 to 13
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  const std::size_t sequence = Utf8SequenceLength(p);
  std::size_t n = 0;
  if (sequence == 2 && p[0] == 0xc2 && p[1] <= 0x9f) {  // a C1 control
    n = PutOctal(p[0], shown);
    n += PutOctal(p[1], shown + n);
    p += 2;
  } else if (sequence > 1) {
    for (std::size_t i = 0; i < sequence; ++i) shown[n++] = static_cast<char>(*p++);
  } else if (sequence == 1 && *p >= 0x20 && *p != 0x7f) {
    shown[n++] = static_cast<char>(*p++);
  } else if (sequence == 1 && *p >= 7 && *p <= 13) {
    shown[n++] = '\\';
    shown[n++] = kNamed[*p++ - 7];
  } else {
    // A control without a name, or a byte outside well-formed UTF-8, alone:
    // the next may start a sequence of its own.
    n = PutOctal(*p++, shown);
  }
  *length = n;
  return reinterpret_cast<const char*>(p);
}
