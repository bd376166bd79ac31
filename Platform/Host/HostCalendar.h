#pragma once
// Time zones and calendars as notifications name them. A time zone is known when the
// system's zone database has it; a calendar is one of the eleven identifiers below. The
// user's current calendar is the device profile's (gregorian by default).
#include <optional>
#include <string>

inline constexpr const char* kHostGregorianCalendar = "gregorian";
inline constexpr const char* kHostBuddhistCalendar = "buddhist";
inline constexpr const char* kHostChineseCalendar = "chinese";
inline constexpr const char* kHostHebrewCalendar = "hebrew";
inline constexpr const char* kHostIslamicCalendar = "islamic";
inline constexpr const char* kHostIslamicCivilCalendar = "islamic-civil";
inline constexpr const char* kHostJapaneseCalendar = "japanese";
inline constexpr const char* kHostRepublicOfChinaCalendar = "roc";
inline constexpr const char* kHostPersianCalendar = "persian";
inline constexpr const char* kHostIndianCalendar = "indian";
inline constexpr const char* kHostISO8601Calendar = "iso8601";

/// One of the eleven identifiers above.
bool IsHostCalendarIdentifier(const char* identifier);

class HostTimeZone
{
public:
    /// The zone of that name ("Europe/Paris", "UTC"); none when the zone database does not
    /// have it. Names that climb out of the database ("..", a leading "/") are never known.
    static std::optional<HostTimeZone> WithName(const std::string& name);
    const std::string& Name() const { return m_Name; }
    bool operator==(const HostTimeZone& other) const { return m_Name == other.m_Name; }

private:
    std::string m_Name;
};

class HostCalendar
{
public:
    /// None for an identifier that is not one of the eleven.
    static std::optional<HostCalendar> WithIdentifier(const std::string& identifier);
    /// The user's calendar: the device profile's.
    static HostCalendar Current();
    const std::string& Identifier() const { return m_Identifier; }
    bool operator==(const HostCalendar& other) const { return m_Identifier == other.m_Identifier; }

private:
    std::string m_Identifier;
};
