#pragma once
// The file time record of the file-system handlers: a 48-bit seconds value split in two.
#include <cstdint>

struct DateTime
{
    uint16_t highSeconds = 0; ///< bits 32..47 of the seconds value
    uint16_t zero = 0;
    uint32_t lowSeconds = 0; ///< bits 0..31

    DateTime() = default;
    /// From a platform time in seconds, e.g. a file's modification time.
    static DateTime FromSeconds(int64_t seconds);
    int64_t ToSeconds() const { return (static_cast<int64_t>(highSeconds) << 32) | lowSeconds; }
    bool IsUnknown() const { return highSeconds == 0 && zero == 0 && lowSeconds == 0; }

    bool operator==(const DateTime& o) const
    {
        return highSeconds == o.highSeconds && zero == o.zero && lowSeconds == o.lowSeconds;
    }
    bool operator!=(const DateTime& o) const { return !(*this == o); }
};
static_assert(sizeof(DateTime) == 8, "DateTime is an 8-byte record");
