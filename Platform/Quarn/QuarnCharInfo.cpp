#include "Platform/Quarn/QuarnCharInfo.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace
{
// One locale object for the process: "C.UTF-8" classifies every Unicode letter, where the
// plain "C" locale knows only ASCII; without it the ASCII rules still hold.
locale_t Utf8Locale()
{
    static const locale_t s_Locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return s_Locale;
}

bool IsSurrogate(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

uint16_t Mapped(uint16_t unit, wint_t mapped)
{
    // A mapping outside the basic plane cannot be one unit.
    return mapped > 0xFFFF ? unit : static_cast<uint16_t>(mapped);
}
} // namespace

bool quarn_char_is_letter(uint16_t unit)
{
    return !IsSurrogate(unit) && iswalpha_l(static_cast<wint_t>(unit), Utf8Locale()) != 0;
}

bool quarn_char_is_upper(uint16_t unit)
{
    return !IsSurrogate(unit) && iswupper_l(static_cast<wint_t>(unit), Utf8Locale()) != 0;
}

bool quarn_char_is_lower(uint16_t unit)
{
    return !IsSurrogate(unit) && iswlower_l(static_cast<wint_t>(unit), Utf8Locale()) != 0;
}

uint16_t quarn_char_to_upper(uint16_t unit)
{
    if (IsSurrogate(unit))
        return unit;
    return Mapped(unit, towupper_l(static_cast<wint_t>(unit), Utf8Locale()));
}

uint16_t quarn_char_to_lower(uint16_t unit)
{
    if (IsSurrogate(unit))
        return unit;
    return Mapped(unit, towlower_l(static_cast<wint_t>(unit), Utf8Locale()));
}
