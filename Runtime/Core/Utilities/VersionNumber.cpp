/*
 * Packs a version text into eight nibbles, most significant part first, so that comparing two
 * codes as integers compares the versions part by part. The parser walks the text once, with each
 * part optional after the first digit. Missing numbers count as 0.
 */
#include "Runtime/Core/Utilities/VersionNumber.h"

namespace
{
uint32_t Digit(char c)
{
    // The remainder keeps the result within one nibble for any character.
    return static_cast<uint32_t>(static_cast<unsigned char>(c) - '0') % 10u;
}

// The values rise in release order, so "5.3.2b9" sorts below "5.3.2f1".
uint32_t LetterValue(char c)
{
    switch (c)
    {
        case 'd': case 'D': return 2;
        case 'a': case 'A': return 4;
        case 'b': case 'B': return 6;
        case 'f': case 'F': return 8;
        case 'r': case 'R': return 8;
        case 'p': case 'P': return 10;
        default: return 0;
    }
}
} // namespace

uint32_t ParseVersionNumber(std::string_view text)
{
    if (text.empty())
        return 0;
    // Reading past the end gives '\0', so short texts need no special paths.
    size_t i = 0;
    auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };

    uint32_t majorTens = 0;
    uint32_t majorUnits = Digit(at(i++));
    if (at(i) >= '0' && at(i) <= '8')
    {
        majorTens = majorUnits;
        majorUnits = Digit(at(i++));
    }
    uint32_t minor = 0;
    uint32_t fix = 0;
    bool endsAtDot = false;
    if (at(i) == '.')
    {
        ++i;
        if (i >= text.size())
            endsAtDot = true;
        else
        {
            minor = Digit(at(i++));
            if (at(i) == '.')
            {
                ++i;
                if (i >= text.size())
                    endsAtDot = true;
                else
                    fix = Digit(at(i++));
            }
        }
    }
    // A text without a letter ranks as a release: "5.3" gives 0x05308000.
    char letter = 'r';
    uint32_t build = 0;
    if (!endsAtDot && i < text.size())
    {
        letter = at(i++);
        // Reads at most three digits, one nibble each; "2.1b12" gives 0x02106012.
        for (int n = 0; n < 3 && at(i) >= '0' && at(i) <= '9'; ++n)
            build = build * 10 + Digit(at(i++));
    }
    return (majorTens << 28) | (majorUnits << 24) | (minor << 20) | (fix << 16) | (LetterValue(letter) << 12) |
           ((build / 100 % 10) << 8) | ((build / 10 % 10) << 4) | (build % 10);
}
