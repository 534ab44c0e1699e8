// The PC's character set, code page 437 (what its ROM font draws), for
// characters that come from the host as Unicode.
#ifndef ZYK_PLATFORM_EMULATED_CODE_PAGE_437_H
#define ZYK_PLATFORM_EMULATED_CODE_PAGE_437_H

#include <stdint.h>

namespace host {

// The code page 437 byte of a Unicode character: printable ASCII as it is,
// é 82h, ü 81h, ß E1h, box drawing, Greek and so on. False, with
// *character as it was, for a character the code page does not have (€,
// control codes).
bool Cp437FromUnicode(uint32_t code_point, uint8_t* character);

}  // namespace host

#endif
