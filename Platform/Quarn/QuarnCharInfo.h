#pragma once
// Letter and case queries of single UTF-16 units, as the class library's Char answers them,
// over the C library's UTF-8 locale. Surrogate units are never letters and map to themselves.
#include <cstdint>

bool quarn_char_is_letter(uint16_t unit);
bool quarn_char_is_upper(uint16_t unit);
bool quarn_char_is_lower(uint16_t unit);
/// The current culture's case mapping; a unit without a mapping is returned unchanged.
uint16_t quarn_char_to_upper(uint16_t unit);
uint16_t quarn_char_to_lower(uint16_t unit);
