/*
 * Turns names into time zone and calendar values, giving none for a name that is not known. Zones
 * are looked up as files in the system's zone database, calendars in a fixed table. Both kinds of
 * value hold just the checked name, and no zone rules are loaded.
 */
#include "Platform/Host/HostCalendar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "Platform/Host/HostDeviceProfile.h"

namespace
{
const char* const kIdentifiers[] = {kHostGregorianCalendar, kHostBuddhistCalendar, kHostChineseCalendar,
                                    kHostHebrewCalendar,    kHostIslamicCalendar,  kHostIslamicCivilCalendar,
                                    kHostJapaneseCalendar,  kHostRepublicOfChinaCalendar, kHostPersianCalendar,
                                    kHostIndianCalendar,    kHostISO8601Calendar};

std::string ZoneDatabase()
{
    // An unset or empty TZDIR falls back to the usual system folder.
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// A zone file begins with the format's magic; folders and other files are no zones.
bool IsZoneFile(const std::string& path)
{
    struct stat st{};
    // The type is checked before opening, since opening a pipe could block.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[4] = {};
    // A file shorter than four bytes fails the count, so the comparison sees only bytes that were
    // read.
    const bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "TZif", 4) == 0;
    std::fclose(f);
    return ok;
}
} // namespace

bool IsHostCalendarIdentifier(const char* identifier)
{
    if (!identifier)
        return false;
    for (const char* known : kIdentifiers)
        if (std::strcmp(known, identifier) == 0)
            return true;
    return false;
}

std::optional<HostTimeZone> HostTimeZone::WithName(const std::string& name)
{
    // The name becomes part of a path, so it is checked before the disk is touched. Two dots in a
    // row are refused anywhere, even within a component.
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    if (!IsZoneFile(ZoneDatabase() + "/" + name))
        return std::nullopt;
    HostTimeZone zone;
    zone.m_Name = name;
    return zone;
}

std::optional<HostCalendar> HostCalendar::WithIdentifier(const std::string& identifier)
{
    if (!IsHostCalendarIdentifier(identifier.c_str()))
        return std::nullopt;
    HostCalendar calendar;
    calendar.m_Identifier = identifier;
    return calendar;
}

HostCalendar HostCalendar::Current()
{
    const EngineString& identifier = GetHostDeviceProfile().calendar;
    // The fallback is built on every call, even when unused; dereferencing it is valid because
    // gregorian is in kIdentifiers.
    return WithIdentifier(identifier.c_str()).value_or(*WithIdentifier(kHostGregorianCalendar));
}
