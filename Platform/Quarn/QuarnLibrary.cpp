// ArrayList, the list enumerator, DateTime and TimeSpan, Math and Thread's members.
#include "Platform/Quarn/QuarnLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Shared by every constructor registered below.
constexpr uint32_t kCtorFlags = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;

// The messages passed in carry their own "Parameter name:" line where there is one; nothing is
// added here.
[[noreturn]] void RaiseOutOfRange(const char* message)
{
    quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass, message);
}

// ---- ArrayList ---------------------------------------------------------------------------------

void ArrayList_ctor(QuarnList* self) { self->items = quarn_array_new(quarn_corlib().objectClass, 0); }
// Gives the index of the new element, which is the size after the append less one.
int32_t ArrayList_Add(QuarnList* self, QuarnObject* value)
{
    QuarnListAdd(self, value);
    return self->size - 1;
}
QuarnObject* ArrayList_get_Item(QuarnList* self, int32_t index) { return QuarnListGet<QuarnObject*>(self, index); }
void ArrayList_set_Item(QuarnList* self, int32_t index, QuarnObject* value) { QuarnListSet(self, index, value); }
int32_t ArrayList_get_Count(QuarnList* self) { return quarn_list_count(self); }
// Equality is that of quarn_array_list_index_of, so boxed values and strings match by value.
bool ArrayList_Contains(QuarnList* self, QuarnObject* value) { return quarn_array_list_index_of(self, value) >= 0; }
void ArrayList_Insert(QuarnList* self, int32_t index, QuarnObject* value)
{
    // The unsigned comparison turns a negative index into a huge one, so a single test covers both
    // ends. An index equal to the count is allowed and appends.
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(quarn_list_count(self)))
        RaiseOutOfRange("Insertion index was out of range. Must be non-negative and less than or equal to size.\n"
                        "Parameter name: index");
    // Makes room for one more element and raises size by one. The items pointer must be read after
    // this, as growing may replace the array.
    quarn_list_append(self);
    QuarnObject** items = self->items->Data<QuarnObject*>();
    // size already includes the new slot. Inserting at 1 into 3 elements moves 4 - 1 - 1 = 2 of
    // them up by one; memmove is needed because the ranges overlap.
    std::memmove(items + index + 1, items + index, static_cast<size_t>(self->size - 1 - index) * sizeof(QuarnObject*));
    items[index] = value;
}
void ArrayList_RemoveAt(QuarnList* self, int32_t index) { quarn_list_remove_at(self, index); }
void ArrayList_Remove(QuarnList* self, QuarnObject* value)
{
    // Removes the first equal element only; a value that is not in the list is no error.
    const int32_t at = quarn_array_list_index_of(self, value);
    if (at >= 0)
        quarn_list_remove_at(self, at);
}
void ArrayList_Clear(QuarnList* self) { quarn_list_clear(self); }
QuarnArray* ArrayList_ToArray(QuarnList* self)
{
    // The result is sized by the count, not by the capacity of the backing array, and holds the
    // same object references as the list.
    const int32_t count = quarn_list_count(self);
    QuarnArray* out = quarn_array_new(quarn_corlib().objectClass, count);
    if (count)
        std::memcpy(out->GetData(), self->items->GetData(), static_cast<size_t>(count) * sizeof(QuarnObject*));
    return out;
}

// ---- Enumerator --------------------------------------------------------------------------------

QuarnObject* Enumerator_get_Current(QuarnListEnumerator* self)
{
    // index is 0 before the first element, 1 to size while on one, and size + 1 after the end, so
    // Current is readable only in the middle range.
    if (self->index <= 0 || self->index > self->list->size)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "Operation is not valid due to the current state of the object.");
    return self->current;
}
// Goes back to before the first element, but a list changed since the enumerator was made raises
// instead, as in MoveNext.
void Enumerator_Reset(QuarnListEnumerator* self)
{
    if (self->version != self->list->version)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "Collection was modified; enumeration operation may not execute.");
    self->index = 0;
    self->current = nullptr;
}
// The enumerator holds nothing that needs releasing; the method exists to fill the disposable
// interface.
void Enumerator_Dispose(QuarnListEnumerator*) {}

// Set by RegisterLibraryClasses, which must have run before quarn_list_get_enumerator makes an
// enumerator.
QuarnClass* g_EnumeratorClass = nullptr;

// ---- DateTime and TimeSpan -------------------------------------------------------------------------

constexpr int64_t kTicksPerMillisecond = 10000;
// A tick is 100 nanoseconds, so a second is 10,000,000 of them.
constexpr int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kMaxTicks = 3652059 * kTicksPerDay - 1; // 9999-12-31 23:59:59.9999999
// Ticks from 0001-01-01 to 1970-01-01: 719162 days of 864,000,000,000 ticks.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
// dateData packs two values: the tick count in the low 62 bits and the kind in the top two.
// kMaxTicks fits below the kind bits.
constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
// Kind 0, with both top bits clear, is a time not marked as either UTC or local.
constexpr uint64_t kKindUtc = 1ull << 62;
constexpr uint64_t kKindLocal = 2ull << 62;

// Days from 0001-01-01 in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February count as the end of the previous year, so years run from March and the
    // leap day comes last, where it shifts no other month.
    y -= m <= 2;
    // Floor division into 400-year cycles of 146097 days; the adjustment keeps yoe within 0 to 399
    // for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. (153 * n + 2) / 5 gives the days before month n, where
    // March is 0: April gives 155 / 5 = 31, January (n = 10) gives 1532 / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 0001-01-01 the year becomes 0 and the day of the cycle 306, so the result is 306 - 306 =
    // 0.
    return era * 146097 + doe - 306; // 0000-03-01 based, shifted to 0001-01-01
}

struct Civil
{
    int32_t year, month, day;
};
// The inverse of DaysFromCivil, going through the same March-based year. Day 0 gives z = 306, year
// 0 and month index 10, which comes out as 0001-01-01.
Civil CivilFromDays(int64_t days)
{
    int64_t z = days + 306;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far, with the century exceptions, so that dividing by 365
    // gives the whole years of the cycle.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index from March = 0 to February = 11, undoing the month formula of DaysFromCivil.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the following calendar year, hence the added one.
    return {static_cast<int32_t>(yoe + era * 400 + (m <= 2)), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}
// Works out to 0. Both directions of the conversion use it, so tick 0 stays tied to 0001-01-01
// whatever base DaysFromCivil counts from.
const int64_t kDayZero = DaysFromCivil(1, 1, 1);

// A century year is leap only when divisible by 400: 2000 is, 1900 is not.
bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m indexes the table, so it must already be known to be within 1 to 12.
int32_t DaysInMonth(int32_t y, int32_t m)
{
    static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Drops the kind, so arithmetic and comparisons on the result ignore whether the value is UTC or
// local.
int64_t Ticks(QuarnDateTime v) { return static_cast<int64_t>(v.dateData & kTicksMask); }
// Replaces the ticks and keeps the kind of v. The range check comes first because a negative or
// too large count would spill into the kind bits.
QuarnDateTime WithTicks(QuarnDateTime v, int64_t ticks)
{
    if (ticks < 0 || ticks > kMaxTicks)
        RaiseOutOfRange(
            "The added or subtracted value results in an un-representable DateTime.\nParameter name: value");
    return {static_cast<uint64_t>(ticks) | (v.dateData & ~kTicksMask)};
}
// Whole days since 0001-01-01; the division discards the time of day.
Civil DateOf(QuarnDateTime v) { return CivilFromDays(Ticks(v) / kTicksPerDay + kDayZero); }
// Counts whole units since tick 0 and wraps them. For the minute at 01:30 on the first day,
// 54,000,000,000 / 600,000,000 = 90, and 90 % 60 = 30.
int32_t TimePart(QuarnDateTime v, int64_t unit, int64_t modulo)
{
    return static_cast<int32_t>(Ticks(v) / unit % modulo);
}

void DateTime_ctor_ymd(QuarnDateTime* self, int32_t y, int32_t m, int32_t d)
{
    *self = quarn_date_time_make(y, m, d, 0, 0, 0, 0);
}
void DateTime_ctor_ymdhms(QuarnDateTime* self, int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    *self = quarn_date_time_make(y, m, d, h, mi, s, 0);
}
void DateTime_ctor_ticks(QuarnDateTime* self, int64_t ticks)
{
    // Also keeps the value clear of the top two bits, so the new date has kind 0.
    if (ticks < 0 || ticks > kMaxTicks)
        RaiseOutOfRange(
            "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.\nParameter name: ticks");
    self->dateData = static_cast<uint64_t>(ticks);
}
int64_t DateTime_get_Ticks(QuarnDateTime* self) { return Ticks(*self); }
int32_t DateTime_get_Year(QuarnDateTime* self) { return DateOf(*self).year; }
int32_t DateTime_get_Month(QuarnDateTime* self) { return DateOf(*self).month; }
int32_t DateTime_get_Day(QuarnDateTime* self) { return DateOf(*self).day; }
int32_t DateTime_get_Hour(QuarnDateTime* self) { return TimePart(*self, 3600 * kTicksPerSecond, 24); }
int32_t DateTime_get_Minute(QuarnDateTime* self) { return TimePart(*self, 60 * kTicksPerSecond, 60); }
int32_t DateTime_get_Second(QuarnDateTime* self) { return TimePart(*self, kTicksPerSecond, 60); }
int32_t DateTime_get_Millisecond(QuarnDateTime* self) { return TimePart(*self, kTicksPerMillisecond, 1000); }
int32_t DateTime_get_DayOfWeek(QuarnDateTime* self)
{
    // 0 is Sunday. 0001-01-01 is a Monday, so day 0 has to give 1.
    return static_cast<int32_t>((Ticks(*self) / kTicksPerDay + 1) % 7);
}
QuarnDateTime DateTime_get_Now() { return quarn_date_time_now(); }
QuarnDateTime DateTime_get_UtcNow() { return quarn_date_time_utc_now(); }
QuarnDateTime DateTime_ToUniversalTime(QuarnDateTime* self) { return quarn_date_time_to_universal(*self); }
QuarnDateTime DateTime_ToLocalTime(QuarnDateTime* self) { return quarn_date_time_to_local(*self); }
// Shared by the Add methods: scale is the ticks in one unit of value. Adding 1.5 seconds is
// 15,000,000 ticks; a fraction of a tick is cut off towards zero.
QuarnDateTime DateTime_Add(QuarnDateTime* self, double value, int64_t scale)
{
    const double ticks = value * static_cast<double>(scale);
    // Written as a negated <= so that NaN is refused as well. It must precede the cast, which is
    // undefined for values outside int64_t.
    if (!(std::fabs(ticks) <= static_cast<double>(kMaxTicks)))
        RaiseOutOfRange("Value to add was out of range.\nParameter name: value");
    // Neither term exceeds kMaxTicks in size, so the sum cannot overflow int64_t; WithTicks then
    // refuses a result off the calendar.
    return WithTicks(*self, Ticks(*self) + static_cast<int64_t>(ticks));
}
QuarnDateTime DateTime_AddSeconds(QuarnDateTime* self, double s) { return DateTime_Add(self, s, kTicksPerSecond); }
QuarnDateTime DateTime_AddMilliseconds(QuarnDateTime* self, double ms)
{
    return DateTime_Add(self, ms, kTicksPerMillisecond);
}
QuarnDateTime DateTime_AddDays(QuarnDateTime* self, double d) { return DateTime_Add(self, d, kTicksPerDay); }
// Works on bare ticks, without converting between kinds, and is negative when a is earlier than b.
QuarnTimeSpan DateTime_op_Subtraction(QuarnDateTime a, QuarnDateTime b) { return {Ticks(a) - Ticks(b)}; }
QuarnString* DateTime_ToString(QuarnDateTime* self)
{
    // The text is allocated by the formatter and belongs to this method, which frees it once the
    // string is made.
    char* text = quarn_date_time_format(*self);
    QuarnString* s = quarn_string_new(text);
    quarn_free(text);
    return s;
}

int64_t TimeSpan_get_Ticks(QuarnTimeSpan* self) { return self->ticks; }
// Keeps the fraction: 15,000,000 ticks give 1.5.
double TimeSpan_get_TotalSeconds(QuarnTimeSpan* self) { return static_cast<double>(self->ticks) / kTicksPerSecond; }
double TimeSpan_get_TotalMilliseconds(QuarnTimeSpan* self)
{
    return static_cast<double>(self->ticks) / kTicksPerMillisecond;
}

// ---- Math ----------------------------------------------------------------------------------------

int32_t Math_Abs_i4(int32_t v)
{
    // INT32_MIN has no positive counterpart in 32 bits, and negating it would be undefined in C++.
    if (v == INT32_MIN)
        quarn::RaiseCorlib(quarn_corlib().overflowExceptionClass,
                           "Negating the minimum value of a twos complement number is invalid.");
    return v < 0 ? -v : v;
}
float Math_Abs_r4(float v) { return std::fabs(v); }
double Math_Abs_r8(double v) { return std::fabs(v); }
int32_t Math_Min_i4(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Math_Max_i4(int32_t a, int32_t b) { return a > b ? a : b; }
// NaN wins, as in the class library.
float Math_Min_r4(float a, float b) { return std::isnan(a) ? a : (a < b ? a : b); }
// Only a needs a NaN test: when b is NaN the comparison is false and the conditional gives b
// anyway. The other floating-point overloads rely on the same.
float Math_Max_r4(float a, float b) { return std::isnan(a) ? a : (a > b ? a : b); }
double Math_Min_r8(double a, double b) { return std::isnan(a) ? a : (a < b ? a : b); }
double Math_Max_r8(double a, double b) { return std::isnan(a) ? a : (a > b ? a : b); }
double Math_Floor(double v) { return std::floor(v); }
double Math_Ceiling(double v) { return std::ceil(v); }
double Math_Round(double v) { return std::nearbyint(v); } // halves to even in the default rounding mode
double Math_Round_digits(double v, int32_t digits)
{
    if (digits < 0 || digits > 15)
        RaiseOutOfRange("Rounding digits must be between 0 and 15, inclusive.\nParameter name: digits");
    // Scales, rounds halves to even, then scales back: 0.125 to 2 digits becomes 12.5, then 12,
    // then 0.12.
    const double scale = std::pow(10.0, digits);
    // A double of 1e16 or more has no fractional digits left to round, so it is returned as it is;
    // NaN and the infinities fail the comparison and come back unchanged too.
    return std::fabs(v) < 1e16 ? std::nearbyint(v * scale) / scale : v;
}
double Math_Truncate(double v) { return std::trunc(v); }
double Math_Sqrt(double v) { return std::sqrt(v); }
double Math_Pow(double x, double y) { return std::pow(x, y); }
double Math_Exp(double v) { return std::exp(v); }
double Math_Log(double v) { return std::log(v); }
double Math_Log10(double v) { return std::log10(v); }
double Math_Sin(double v) { return std::sin(v); }
double Math_Cos(double v) { return std::cos(v); }
double Math_Tan(double v) { return std::tan(v); }
double Math_Asin(double v) { return std::asin(v); }
double Math_Acos(double v) { return std::acos(v); }
double Math_Atan(double v) { return std::atan(v); }
double Math_Atan2(double y, double x) { return std::atan2(y, x); }
// NaN has no sign and raises; without the test both comparisons would be false and it would pass
// for zero. Negative zero gives 0.
int32_t Math_Sign_r8(double v)
{
    if (std::isnan(v))
        quarn_raise_exception(
            quarn_exception_from_name(quarn_corlib_image(), "System", "ArithmeticException",
                                      "Function does not accept floating point Not-a-Number values."));
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
int32_t Math_Sign_i4(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// ---- Thread ----------------------------------------------------------------------------------------

QuarnThread* Thread_get_CurrentThread() { return quarn_thread_current(); }
int32_t Thread_get_ManagedThreadId(QuarnThread* self) { return self->managedId; }
QuarnString* Thread_get_Name(QuarnThread* self) { return self->name; }
// A name can be given once. Setting null on an unnamed thread leaves it unnamed, so a real name
// may still follow.
void Thread_set_Name(QuarnThread* self, QuarnString* name)
{
    if (self->name)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "This property has already been set and cannot be modified.");
    self->name = name;
}
void Thread_Sleep(int32_t milliseconds)
{
    // -1 is the class library's infinite timeout, the one negative value accepted.
    if (milliseconds < -1)
        RaiseOutOfRange("Timeout value must be non-negative or Infinite.\nParameter name: millisecondsTimeout");
    // The sleep takes seconds, so milliseconds are divided by 1000.0 to keep the fraction. An
    // infinite wait is stood in for by 1e9 seconds, about 31 years.
    Thread::Sleep(milliseconds == -1 ? 1e9 : milliseconds / 1000.0);
}
void Thread_MemoryBarrier() { quarn_memory_barrier(); }
} // namespace

// ---- C interface -------------------------------------------------------------------------------------

QuarnList* quarn_array_list_new(int32_t capacity)
{
    return quarn_list_new(quarn_corlib().arrayListClass, capacity);
}

// Linear search for the first element equal by ObjectEquals, so a boxed 5 finds another boxed 5;
// -1 when there is none. Contains and Remove are built on it.
int32_t quarn_array_list_index_of(QuarnList* list, QuarnObject* value)
{
    const int32_t count = quarn_list_count(list);
    QuarnObject** items = list->items->Data<QuarnObject*>();
    for (int32_t i = 0; i < count; ++i)
        if (quarn::ObjectEquals(items[i], value))
            return i;
    return -1;
}

// Serves ArrayList and the generic lists alike; MoveNext works out the element type from the
// list's class.
QuarnObject* quarn_list_get_enumerator(QuarnList* list)
{
    if (!list)
        quarn_throw_null_reference();
    // index and current are not set here: the enumerator counts on the zeroed fields of a new
    // object to stand before the first element.
    auto* e = static_cast<QuarnListEnumerator*>(quarn_object_new(g_EnumeratorClass));
    e->list = list;
    // Snapshot of the list's version; MoveNext and Reset compare it to notice changes made during
    // enumeration.
    e->version = list->version;
    return e;
}

bool quarn_list_enumerator_move_next(QuarnListEnumerator* e)
{
    if (!e)
        quarn_throw_null_reference();
    QuarnList* list = e->list;
    // Tested before the end of the list, so a change raises even when no elements are left.
    if (e->version != list->version)
        quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                           "Collection was modified; enumeration operation may not execute.");
    if (e->index >= list->size)
    {
        // Parks the index past the end, which makes Current raise; further calls come through here
        // again and keep giving false.
        e->index = list->size + 1;
        e->current = nullptr;
        return false;
    }
    // A list class without generic arguments is an ArrayList, whose elements are objects;
    // otherwise the first argument is the element type.
    QuarnClass* element =
        list->klass->genericArguments.empty() ? quarn_corlib().objectClass : list->klass->genericArguments[0];
    // Reads the element at index and moves on, so afterwards index is the element's position plus
    // one, the range get_Current expects.
    void* at = quarn_list_element_address(list, e->index++);
    // A value-type element is boxed anew at each step, while a reference is loaded from its slot.
    e->current = element->valueType ? quarn_value_box(element, at) : *static_cast<QuarnObject**>(at);
    return true;
}

QuarnDateTime quarn_date_time_make(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second, int32_t millisecond)
{
    // The order matters: month is checked before DaysInMonth uses it to index its table. 29
    // February passes only in leap years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        RaiseOutOfRange("Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        RaiseOutOfRange("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    // Whole days since 0001-01-01, which is day 0.
    const int64_t days = DaysFromCivil(year, month, day) - kDayZero;
    // For 0001-01-02 00:00:01 this is 1 * 864,000,000,000 + 1 * 10,000,000 = 864,010,000,000. The
    // seconds of a day fit in 32 bits, and the tick constants widen the products to 64.
    const int64_t ticks = days * kTicksPerDay + ((hour * 60 + minute) * 60 + second) * kTicksPerSecond +
                          millisecond * kTicksPerMillisecond;
    // No kind bits are set, so the conversions below treat the value as local or UTC according to
    // their direction.
    return {static_cast<uint64_t>(ticks)};
}

int64_t quarn_date_time_ticks(QuarnDateTime value) { return Ticks(value); }

QuarnDateTime quarn_date_time_utc_now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Moves the system clock's 1970 origin to 0001-01-01; nanoseconds are cut down to whole ticks
    // of 100.
    const int64_t ticks = kUnixEpochTicks + static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
    return {static_cast<uint64_t>(ticks) | kKindUtc};
}

namespace
{
// Replacement for the system's local time. A null elapsed means none is set, and user is handed
// back to the callback at each reading.
struct LocalClock
{
    int64_t startTicks = 0;
    QuarnElapsedNanoseconds elapsed = nullptr;
    void* user = nullptr;
} s_LocalClock;
} // namespace

// Makes quarn_date_time_now give start plus the elapsed time; UtcNow still reads the system clock.
// A null elapsed goes back to the system's local time.
void quarn_set_local_clock(QuarnDateTime start, QuarnElapsedNanoseconds elapsed, void* user)
{
    // The kind of start is dropped, since readings are marked local whatever it was.
    s_LocalClock = {Ticks(start), elapsed, user};
}

QuarnDateTime quarn_date_time_now()
{
    if (s_LocalClock.elapsed)
    {
        // Nanoseconds to ticks. A negative reading counts as 0 below, so the clock never shows a
        // time before its start, and the end is tested by subtraction so that the sum cannot
        // overflow.
        const int64_t elapsed = s_LocalClock.elapsed(s_LocalClock.user) / 100;
        // A clock run past the calendar's end stays on its last tick.
        const int64_t ticks = elapsed > kMaxTicks - s_LocalClock.startTicks ? kMaxTicks
                                                                            : s_LocalClock.startTicks + std::max<int64_t>(elapsed, 0);
        return {static_cast<uint64_t>(ticks) | kKindLocal};
    }
    const QuarnDateTime utc = quarn_date_time_utc_now();
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the offset in seconds east of UTC, daylight saving included: one hour adds 3600
    // * 10,000,000 = 36,000,000,000 ticks.
    return {static_cast<uint64_t>(Ticks(utc) + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond) | kKindLocal};
}

namespace
{
// The C library's zone rules: the offset from UTC in force at an instant.
int64_t LocalOffsetAt(int64_t utcTicks)
{
    // Seconds since 1970, negative for earlier dates.
    const int64_t seconds = (utcTicks - kUnixEpochTicks) / kTicksPerSecond;
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}
} // namespace

// A value of kind 0 is taken to be UTC; only one already marked local is returned unchanged.
QuarnDateTime quarn_date_time_to_local(QuarnDateTime value)
{
    if ((value.dateData & ~kTicksMask) == kKindLocal)
        return value;
    const int64_t utc = Ticks(value);
    // Near either end of the calendar the offset could push the ticks out of range, and a negative
    // count would overwrite the kind bits, so the result stops at the limit instead of raising.
    const int64_t local = std::clamp<int64_t>(utc + LocalOffsetAt(utc), 0, kMaxTicks);
    return {static_cast<uint64_t>(local) | kKindLocal};
}

// The mirror of quarn_date_time_to_local: a value of kind 0 is taken to be local here.
QuarnDateTime quarn_date_time_to_universal(QuarnDateTime value)
{
    if ((value.dateData & ~kTicksMask) == kKindUtc)
        return value;
    const auto offsetAt = &LocalOffsetAt;
    const int64_t local = Ticks(value);
    // The offset at the first guess, then at the corrected instant: a daylight-saving change
    // between the two moves the offset.
    int64_t utc = local - offsetAt(local);
    // Say the offset goes from +1 to +2 hours at 01:00 UTC and the local time is 01:30 that day.
    // The first guess reads 01:30 as UTC, takes +2 and gives 23:30 the day before; the offset
    // there is +1, so this step gives 00:30, which is right.
    utc = local - offsetAt(utc);
    utc = std::clamp<int64_t>(utc, 0, kMaxTicks);
    return {static_cast<uint64_t>(utc) | kKindUtc};
}

// Month first on a 24-hour clock, whatever the locale: 5 March 2021 at 14:07:09 gives "03/05/2021
// 14:07:09". Milliseconds and kind are not shown.
char* quarn_date_time_format(QuarnDateTime value)
{
    const Civil d = DateOf(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", d.month, d.day, d.year,
                  TimePart(value, 3600 * kTicksPerSecond, 24), TimePart(value, 60 * kTicksPerSecond, 60),
                  TimePart(value, kTicksPerSecond, 60));
    // The caller owns the result and releases it with quarn_free, as DateTime_ToString does; it is
    // null when malloc fails.
    char* out = static_cast<char*>(std::malloc(std::strlen(buffer) + 1));
    if (out)
        std::strcpy(out, buffer);
    return out;
}

namespace quarn
{
// Order counts here: the interfaces come before the classes that implement them, and Hashtable is
// declared before it is given its interface.
void RegisterLibraryClasses()
{
    QuarnImage* image = quarn_corlib_image();
    // The shared table is read-only to its other users; the cast lets this set-up fill in the
    // ArrayList, DateTime and Math classes.
    QuarnCorlib& c = const_cast<QuarnCorlib&>(quarn_corlib());

    // The collection interfaces the engine looks up; ArrayList and Hashtable implement them.
    struct ListTag;
    // Never defined: like ListTag, it serves only as a distinct type argument for an interface
    // that has no native layout.
    struct DictionaryTag;
    const QuarnTypeRef object = QuarnTypeRefOf<QuarnObject*>();
    const QuarnTypeRef i4 = QuarnTypeRefOf<int32_t>();
    const QuarnTypeRef none = QuarnTypeRefOf<void>();
    // ArrayList below declares a virtual method for each member listed here, so a member added
    // here needs one there as well.
    QuarnClass* list = QuarnDeclareInterface<ListTag>(image, "System.Collections", "IList")
                           .Interface(c.enumerableInterface)
                           .Abstract("get_Item", object, {i4})
                           .Abstract("set_Item", none, {i4, object})
                           .Abstract("Add", i4, {object})
                           .Abstract("Contains", QuarnTypeRefOf<bool>(), {object})
                           .Abstract("IndexOf", i4, {object})
                           .Abstract("Insert", none, {i4, object})
                           .Abstract("Remove", none, {object})
                           .Abstract("RemoveAt", none, {i4})
                           .Abstract("Clear", none, {});
    QuarnClass* dictionary = QuarnDeclareInterface<DictionaryTag>(image, "System.Collections", "IDictionary")
                                 .Abstract("get_Item", object, {object})
                                 .Abstract("set_Item", none, {object, object})
                                 .Abstract("Add", none, {object, object})
                                 .Abstract("Contains", QuarnTypeRefOf<bool>(), {object})
                                 .Abstract("Remove", none, {object})
                                 .Abstract("Clear", none, {});
    DeclareHashtable(image);
    // Adds the interface to the class that DeclareHashtable has just made, so the two calls cannot
    // be swapped.
    QuarnClassBuilder(c.hashtableClass).Interface(dictionary);
    // One non-generic class serves all lists, which is why the list field is declared as a plain
    // object at an explicit offset rather than with a list type.
    g_EnumeratorClass = QuarnDeclareClass<QuarnListEnumerator>(image, "System.Collections.Generic", "Enumerator")
                            .DeclaringClass(c.listDefinition)
                            .Flags(kQuarnTypeNestedPublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                            .Interface(c.enumeratorInterface)
                            .Interface(c.disposableInterface)
                            .Field("list", QUARN_OFFSETOF(QuarnListEnumerator, list),
                                   QuarnTypeRefOfClass(c.objectClass), kQuarnFieldPrivate)
                            .Field("current", &QuarnListEnumerator::current, kQuarnFieldPrivate)
                            .Field("index", &QuarnListEnumerator::index, kQuarnFieldPrivate)
                            .Field("version", &QuarnListEnumerator::version, kQuarnFieldPrivate)
                            .Virtual("MoveNext", &quarn_list_enumerator_move_next)
                            .Virtual("get_Current", &Enumerator_get_Current)
                            .Virtual("Reset", &Enumerator_Reset)
                            .Virtual("Dispose", &Enumerator_Dispose);

    // QuarnList is also the layout of the generic lists, so the class is declared raw, with its
    // shape and size given by hand instead of being taken from a native type of its own.
    c.arrayListClass = QuarnDeclareClassRaw(image, "System.Collections", "ArrayList", nullptr, kQuarnShapeReference,
                                            sizeof(QuarnList))
                           .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                           .Interface(list)
                           .Field("_items", QUARN_OFFSETOF(QuarnList, items),
                                  QuarnTypeRefOfClass(quarn_array_class(c.objectClass, 1)), kQuarnFieldPrivate)
                           .Field("_size", &QuarnList::size, kQuarnFieldPrivate)
                           .Field("_version", &QuarnList::version, kQuarnFieldPrivate)
                           .Method(".ctor", &ArrayList_ctor, kCtorFlags)
                           .Virtual("Add", &ArrayList_Add)
                           .Virtual("get_Item", &ArrayList_get_Item)
                           .Virtual("set_Item", &ArrayList_set_Item)
                           .Virtual("get_Count", &ArrayList_get_Count)
                           .Virtual("Contains", &ArrayList_Contains)
                           .Virtual("IndexOf", &quarn_array_list_index_of)
                           .Virtual("Insert", &ArrayList_Insert)
                           .Virtual("Remove", &ArrayList_Remove)
                           .Virtual("RemoveAt", &ArrayList_RemoveAt)
                           .Virtual("Clear", &ArrayList_Clear)
                           .Virtual("ToArray", &ArrayList_ToArray)
                           .Virtual("GetEnumerator", &quarn_list_get_enumerator);

    // Declared ahead of DateTime, whose subtraction gives a TimeSpan.
    QuarnClass* timeSpan = QuarnDeclareValueType<QuarnTimeSpan>(image, "System", "TimeSpan")
                               .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                               .Field("_ticks", &QuarnTimeSpan::ticks, kQuarnFieldPrivate)
                               .Method("get_Ticks", &TimeSpan_get_Ticks)
                               .Method("get_TotalSeconds", &TimeSpan_get_TotalSeconds)
                               .Method("get_TotalMilliseconds", &TimeSpan_get_TotalMilliseconds);
    (void)timeSpan;
    // Instance methods take a pointer to the value itself, not to a box, which is why their native
    // functions have a QuarnDateTime* first; the subtraction operator is static and takes both
    // values directly. The three constructors share a name and differ only in their parameters.
    c.dateTimeClass = QuarnDeclareValueType<QuarnDateTime>(image, "System", "DateTime")
                          .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                          .Field("dateData", &QuarnDateTime::dateData, kQuarnFieldPrivate)
                          .Method(".ctor", &DateTime_ctor_ymd, kCtorFlags)
                          .Method(".ctor", &DateTime_ctor_ymdhms, kCtorFlags)
                          .Method(".ctor", &DateTime_ctor_ticks, kCtorFlags)
                          .Method("get_Ticks", &DateTime_get_Ticks)
                          .Method("get_Year", &DateTime_get_Year)
                          .Method("get_Month", &DateTime_get_Month)
                          .Method("get_Day", &DateTime_get_Day)
                          .Method("get_Hour", &DateTime_get_Hour)
                          .Method("get_Minute", &DateTime_get_Minute)
                          .Method("get_Second", &DateTime_get_Second)
                          .Method("get_Millisecond", &DateTime_get_Millisecond)
                          .Method("get_DayOfWeek", &DateTime_get_DayOfWeek)
                          .StaticMethod("get_Now", &DateTime_get_Now)
                          .StaticMethod("get_UtcNow", &DateTime_get_UtcNow)
                          .Method("ToUniversalTime", &DateTime_ToUniversalTime)
                          .Method("ToLocalTime", &DateTime_ToLocalTime)
                          .Method("AddSeconds", &DateTime_AddSeconds)
                          .Method("AddMilliseconds", &DateTime_AddMilliseconds)
                          .Method("AddDays", &DateTime_AddDays)
                          .StaticMethod("op_Subtraction", &DateTime_op_Subtraction,
                                        kQuarnMethodPublic | kQuarnMethodSpecialName)
                          .Virtual("ToString", &DateTime_ToString);

    // Math has no instances, so its native type is empty.
    struct MathTag : QuarnObject
    {
    };
    // Abstract and sealed together are how a static class appears in metadata. Overloads such as
    // the three Abs are told apart by the parameter types of the native functions.
    c.mathClass = QuarnDeclareClass<MathTag>(image, "System", "Math")
                      .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
                      .StaticMethod("Abs", &Math_Abs_i4)
                      .StaticMethod("Abs", &Math_Abs_r4)
                      .StaticMethod("Abs", &Math_Abs_r8)
                      .StaticMethod("Min", &Math_Min_i4)
                      .StaticMethod("Min", &Math_Min_r4)
                      .StaticMethod("Min", &Math_Min_r8)
                      .StaticMethod("Max", &Math_Max_i4)
                      .StaticMethod("Max", &Math_Max_r4)
                      .StaticMethod("Max", &Math_Max_r8)
                      .StaticMethod("Floor", &Math_Floor)
                      .StaticMethod("Ceiling", &Math_Ceiling)
                      .StaticMethod("Round", &Math_Round)
                      .StaticMethod("Round", &Math_Round_digits)
                      .StaticMethod("Truncate", &Math_Truncate)
                      .StaticMethod("Sqrt", &Math_Sqrt)
                      .StaticMethod("Pow", &Math_Pow)
                      .StaticMethod("Exp", &Math_Exp)
                      .StaticMethod("Log", &Math_Log)
                      .StaticMethod("Log10", &Math_Log10)
                      .StaticMethod("Sin", &Math_Sin)
                      .StaticMethod("Cos", &Math_Cos)
                      .StaticMethod("Tan", &Math_Tan)
                      .StaticMethod("Asin", &Math_Asin)
                      .StaticMethod("Acos", &Math_Acos)
                      .StaticMethod("Atan", &Math_Atan)
                      .StaticMethod("Atan2", &Math_Atan2)
                      .StaticMethod("Sign", &Math_Sign_i4)
                      .StaticMethod("Sign", &Math_Sign_r8);

    // Reopens the thread class, which already exists at this point, and adds members to it instead
    // of declaring a new one.
    QuarnClassBuilder(c.threadClass)
        .StaticMethod("get_CurrentThread", &Thread_get_CurrentThread)
        .Method("get_ManagedThreadId", &Thread_get_ManagedThreadId)
        .Method("get_Name", &Thread_get_Name)
        .Method("set_Name", &Thread_set_Name)
        .StaticMethod("Sleep", &Thread_Sleep)
        .StaticMethod("MemoryBarrier", &Thread_MemoryBarrier);
}
} // namespace quarn
