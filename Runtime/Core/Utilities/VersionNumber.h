#pragma once
// Engine version texts ("5.3.2f1") as one comparable 32-bit code.
#include <cstdint>
#include <string_view>

/// Nibbles from the top: major tens, major units, minor, fix, release letter
/// ('d' 2, 'a' 4, 'b' 6, 'f'/'r' 8, 'p' 10, others 0), build hundreds, tens, units.
/// "5.3.2f1" -> 0x05328001; an empty text -> 0.
uint32_t ParseVersionNumber(std::string_view text);
