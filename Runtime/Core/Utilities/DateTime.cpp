/*
 * Splits a seconds count across the DateTime fields, dropping bits 48 and up.
 */
#include "Runtime/Core/Utilities/DateTime.h"

DateTime DateTime::FromSeconds(int64_t seconds)
{
    uint64_t s = static_cast<uint64_t>(seconds);
    DateTime d;
    d.highSeconds = static_cast<uint16_t>(s >> 32);
    d.lowSeconds = static_cast<uint32_t>(s);
    return d;
}
