#pragma once
// The rest of the core library the engine and scripts use: ArrayList, the list enumerator,
// DateTime and TimeSpan, Math and the members of System.Threading.Thread.
#include <cstdint>

#include "Platform/Quarn/QuarnCollections.h"

/// System.Collections.ArrayList: a list of objects with List`1's layout, so the list
/// functions of QuarnCollections.h work on it.
QuarnList* quarn_array_list_new(int32_t capacity);
/// Index of the first element equal to value (Object.Equals); -1 when none.
int32_t quarn_array_list_index_of(QuarnList* list, QuarnObject* value);

/// The enumerator of a List`1 or an ArrayList (IEnumerator, IDisposable). MoveNext raises
/// invalid-operation once the list changed; Current of a value list is boxed.
struct QuarnListEnumerator : QuarnObject
{
    QuarnList* list;
    QuarnObject* current;
    int32_t index;
    int32_t version;
};
QuarnObject* quarn_list_get_enumerator(QuarnList* list);
bool quarn_list_enumerator_move_next(QuarnListEnumerator* enumerator);

/// System.DateTime: 100-ns ticks since 0001-01-01 in the low 62 bits, the kind in the top two
/// (0 unspecified, 1 UTC, 2 local).
struct QuarnDateTime
{
    uint64_t dateData;
};
/// System.TimeSpan in 100-ns ticks.
struct QuarnTimeSpan
{
    int64_t ticks;
};
/// Raises argument-out-of-range for a date or time the type cannot represent.
QuarnDateTime quarn_date_time_make(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second, int32_t millisecond);
int64_t quarn_date_time_ticks(QuarnDateTime value);
QuarnDateTime quarn_date_time_utc_now();
/// DateTime.Now: the system's local time, or the local clock set below.
QuarnDateTime quarn_date_time_now();
/// DateTime.ToUniversalTime: a UTC value unchanged; a local or unspecified one less the current
/// time zone's offset in force at that local time, clamped to the calendar, as UTC.
QuarnDateTime quarn_date_time_to_universal(QuarnDateTime value);
/// DateTime.ToLocalTime: a local value unchanged; a UTC or unspecified one plus the current
/// time zone's offset in force at that instant, clamped to the calendar, as local.
QuarnDateTime quarn_date_time_to_local(QuarnDateTime value);
/// Elapsed nanoseconds of the clock a run goes by.
typedef int64_t (*QuarnElapsedNanoseconds)(void* user);
/// From now on DateTime.Now is start plus what elapsed reports (a headless run's virtual time),
/// so that two runs see the same local times; a null elapsed returns to the system's clock.
/// Set at start-up, before scripts run.
void quarn_set_local_clock(QuarnDateTime start, QuarnElapsedNanoseconds elapsed, void* user);
/// "MM/dd/yyyy HH:mm:ss" (the invariant culture's general form); release with quarn_free.
char* quarn_date_time_format(QuarnDateTime value);
