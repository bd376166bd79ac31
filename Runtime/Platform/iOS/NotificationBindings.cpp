/*
 * Implements the internal calls behind the managed notification objects, each of which holds a
 * pointer to its native record in a slot. For a local notification InitWrapper fills the slot and
 * Destroy frees it; in between, the property calls look the record up through NotificationOf, and
 * without one the setters do nothing and the getters answer null, zero or false. Remote
 * notifications have getters and a Destroy, but no call here that creates their record. Repeat
 * calendars cross the boundary as row numbers, which CalendarIndexTable turns into identifiers and
 * back.
 */
#include "Runtime/Platform/iOS/NotificationBindings.h"

#include <optional>

#include "Platform/Host/HostDeviceProfile.h"
#include "Runtime/Mono/InternalCalls/NativeRecordSlot.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Platform/iOS/NotificationEntryPoints.h"
#include "Runtime/Platform/iOS/UserInfoConversion.h"

namespace
{
// The position in this array is the number managed code sees, so rows must not be reordered. The
// rows that need system version 4.0 have to stay at the end, because an older system is served by
// cutting the table short.
const char* const kCalendarRows[CalendarIndexTable::kIndexCount] = {
    kHostGregorianCalendar, kHostBuddhistCalendar,        kHostChineseCalendar, kHostHebrewCalendar,
    kHostIslamicCalendar,   kHostIslamicCivilCalendar,    kHostJapaneseCalendar, kHostRepublicOfChinaCalendar,
    kHostPersianCalendar,   kHostIndianCalendar,          kHostISO8601Calendar};
// Counts Gregorian (0) to Japanese (6); version 3.2 gets these 7 rows, version 4.0 all 11.
constexpr int kRowsBeforeVersion4 = 7;

// Null in two cases: the object has no handle, or its handle is empty because the class was
// unavailable at construction. Callers need only the one check.
HostLocalNotification* NotificationOf(ScriptingObjectPtr self)
{
    LocalNotificationHandle* handle = NativeRecordOf<LocalNotificationHandle>(self);
    return handle ? handle->notification.get() : nullptr;
}

// Keeps "not set" apart from "set to empty": the first becomes a null managed string, the second a
// string of length 0.
ScriptingStringPtr ToManaged(const std::optional<std::string>& text)
{
    return text ? NewScriptingStringFromUTF8Length(text->data(), int32_t(text->size())) : nullptr;
}

// The reverse of ToManaged: a null managed string clears the member instead of storing an empty
// text.
std::optional<std::string> FromManaged(ScriptingStringArg text)
{
    if (text.IsNull())
        return std::nullopt;
    return text.ToUTF8();
}

// The string properties: a getter and a setter over one member each.
template <std::optional<std::string> HostLocalNotification::*Member> ScriptingStringPtr GetText(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    return n ? ToManaged(n->*Member) : nullptr;
}
template <std::optional<std::string> HostLocalNotification::*Member>
void SetText(ScriptingObjectPtr self, ScriptingStringArg value)
{
    if (HostLocalNotification* n = NotificationOf(self))
        n->*Member = FromManaged(value);
}

// Unlike NotificationOf there is no inner pointer to check: the slot holds the record itself.
RemoteNotificationRecord* RecordOf(ScriptingObjectPtr self)
{
    return NativeRecordOf<RemoteNotificationRecord>(self);
}
} // namespace

// ---- CalendarIndexTable -------------------------------------------------------------------

CalendarIndexTable::CalendarIndexTable(const char* systemVersion)
    : m_Rows(CompareHostVersions(systemVersion ? systemVersion : "", "4.0") >= 0 ? kIndexCount : kRowsBeforeVersion4)
{
}

// The table keeps only its row count, so the version text is needed no longer than the constructor
// runs.
CalendarIndexTable CalendarIndexTable::ForDevice()
{
    // Built from the profile at each use: the host sets the profile after the engine's
    // static start.
    return CalendarIndexTable(GetHostDeviceProfile().systemVersion.c_str());
}

// Searches only the rows this system version has, so on version 3.2 the Persian identifier gives
// -1 although the array contains it.
int CalendarIndexTable::IndexOf(const std::string& identifier) const
{
    for (int i = 0; i < m_Rows; ++i)
        if (identifier == kCalendarRows[i])
            return i;
    return -1;
}

const char* CalendarIndexTable::IdentifierAt(int index) const
{
    return index >= 0 && index < m_Rows ? kCalendarRows[index] : nullptr;
}

// ---- LocalNotification --------------------------------------------------------------------

void LocalNotification_CUSTOM_InitWrapper(ScriptingObjectPtr self)
{
    if (!self)
        return;
    // The handle is made even when the class is unavailable; its null notification is what turns
    // the property calls into no-ops.
    auto* handle = new LocalNotificationHandle();
    if (HostLocalNotification::IsClassAvailable())
        handle->notification = std::make_unique<HostLocalNotification>();
    // Reads the slot's old value, so the slot must hold null or an earlier handle by now. Deleting
    // null does nothing.
    delete NativeRecordSlot<LocalNotificationHandle>(self); // a second construction replaces the first
    NativeRecordSlot<LocalNotificationHandle>(self) = handle;
}

void LocalNotification_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    if (!self)
        return;
    delete NativeRecordSlot<LocalNotificationHandle>(self);
    // Cleared so that a second Destroy deletes null, and a later property call finds no handle.
    NativeRecordSlot<LocalNotificationHandle>(self) = nullptr;
}

double LocalNotification_CUSTOM_GetFireDate(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    // An unset date also reads as 0, so the caller cannot tell it from a date stored as 0.
    return n && n->fireDate ? *n->fireDate : 0.0;
}

// Always leaves a date set: passing 0 stores the date 0 and does not clear the member.
void LocalNotification_CUSTOM_SetFireDate(ScriptingObjectPtr self, double seconds)
{
    if (HostLocalNotification* n = NotificationOf(self))
        n->fireDate = seconds;
}

ScriptingStringPtr LocalNotification_Get_Custom_PropTimeZone(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    return n && n->timeZone ? ToManaged(n->timeZone->Name()) : nullptr;
}

// A null name removes the zone, so the getter then answers null.
void LocalNotification_Set_Custom_PropTimeZone(ScriptingObjectPtr self, ScriptingStringArg value)
{
    HostLocalNotification* n = NotificationOf(self);
    if (!n)
        return;
    // A name the system does not know leaves the notification without a zone.
    n->timeZone = value.IsNull() ? std::nullopt : HostTimeZone::WithName(value.ToUTF8());
}

int32_t LocalNotification_Get_Custom_PropRepeatInterval(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    return n ? static_cast<int32_t>(n->repeatInterval) : 0;
}

void LocalNotification_Set_Custom_PropRepeatInterval(ScriptingObjectPtr self, int32_t value)
{
    // The value is not checked against known intervals. A negative one goes in as its unsigned
    // 32-bit pattern: -1 becomes 4294967295.
    if (HostLocalNotification* n = NotificationOf(self))
        n->repeatInterval = static_cast<uint32_t>(value);
}

// Without a calendar of its own the notification reports the user's current one, so the answer can
// change with the device's settings while nothing was set here.
int32_t LocalNotification_Get_Custom_PropRepeatCalendar(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    const HostCalendar calendar = n && n->repeatCalendar ? *n->repeatCalendar : HostCalendar::Current();
    const int index = CalendarIndexTable::ForDevice().IndexOf(calendar.Identifier());
    // Managed code has no number for "unknown", so an identifier without a row reads as 0,
    // Gregorian. A current calendar of Persian on version 3.2 ends up here.
    return index < 0 ? 0 : index;
}

void LocalNotification_Set_Custom_PropRepeatCalendar(ScriptingObjectPtr self, int32_t value)
{
    HostLocalNotification* n = NotificationOf(self);
    if (!n)
        return;
    // A number without a row keeps the earlier calendar: 8 (Persian) is ignored on version 3.2,
    // where only 0 to 6 exist, as are negative numbers.
    if (const char* identifier = CalendarIndexTable::ForDevice().IdentifierAt(value))
        n->repeatCalendar = HostCalendar::WithIdentifier(identifier);
}

ScriptingStringPtr LocalNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self)
{
    return GetText<&HostLocalNotification::alertBody>(self);
}

void LocalNotification_Set_Custom_PropAlertBody(ScriptingObjectPtr self, ScriptingStringArg value)
{
    SetText<&HostLocalNotification::alertBody>(self, value);
}

ScriptingStringPtr LocalNotification_Get_Custom_PropAlertAction(ScriptingObjectPtr self)
{
    return GetText<&HostLocalNotification::alertAction>(self);
}

void LocalNotification_Set_Custom_PropAlertAction(ScriptingObjectPtr self, ScriptingStringArg value)
{
    SetText<&HostLocalNotification::alertAction>(self, value);
}

bool LocalNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    // Without a native notification this reads false, whatever was written before, since such
    // writes are dropped.
    return n && n->hasAction;
}

void LocalNotification_Set_Custom_PropHasAction(ScriptingObjectPtr self, bool value)
{
    if (HostLocalNotification* n = NotificationOf(self))
        n->hasAction = value;
}

ScriptingStringPtr LocalNotification_Get_Custom_PropAlertLaunchImage(ScriptingObjectPtr self)
{
    return GetText<&HostLocalNotification::alertLaunchImage>(self);
}

void LocalNotification_Set_Custom_PropAlertLaunchImage(ScriptingObjectPtr self, ScriptingStringArg value)
{
    SetText<&HostLocalNotification::alertLaunchImage>(self, value);
}

int32_t LocalNotification_Get_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    return n ? static_cast<int32_t>(n->applicationIconBadgeNumber) : 0;
}

void LocalNotification_Set_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self, int32_t value)
{
    if (HostLocalNotification* n = NotificationOf(self))
        n->applicationIconBadgeNumber = value;
}

ScriptingStringPtr LocalNotification_Get_Custom_PropSoundName(ScriptingObjectPtr self)
{
    return GetText<&HostLocalNotification::soundName>(self);
}

void LocalNotification_Set_Custom_PropSoundName(ScriptingObjectPtr self, ScriptingStringArg value)
{
    SetText<&HostLocalNotification::soundName>(self, value);
}

// Takes no object, so there is no handle to consult and the class itself has to be asked for.
ScriptingStringPtr LocalNotification_Get_Custom_PropDefaultSoundName()
{
    // The constant comes with the class.
    return HostLocalNotification::IsClassAvailable() ? NewScriptingStringFromUTF8(kHostLocalNotificationDefaultSoundName)
                                                     : nullptr;
}

ScriptingObjectPtr LocalNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self)
{
    const HostLocalNotification* n = NotificationOf(self);
    if (!n)
        return nullptr;
    // Unset user info is passed on as a null pointer, which leaves the managed form of "none" to
    // the converter; the null returned above means only that there is no native notification.
    return UserInfoToManaged(n->userInfo ? &*n->userInfo : nullptr);
}

void LocalNotification_Set_Custom_PropUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    HostLocalNotification* n = NotificationOf(self);
    if (!n)
        return;
    // A null dictionary removes the user info and must be caught before the conversion below.
    if (!value)
    {
        n->userInfo.reset();
        return;
    }
    // Converted first: a refused pair leaves the user info as it was.
    HostValue userInfo = ManagedDictionaryToUserInfo(value);
    // Reached only once the whole dictionary has been converted; the result is moved in, so the
    // tree is not copied again.
    n->userInfo = std::move(userInfo);
}

// ---- RemoteNotification -------------------------------------------------------------------

void RemoteNotification_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    if (!self)
        return;
    // The slot is the record's owner. A record placed there must come from new and must not also
    // sit in the received list, whose unique_ptr would delete it a second time.
    delete NativeRecordSlot<RemoteNotificationRecord>(self);
    NativeRecordSlot<RemoteNotificationRecord>(self) = nullptr;
}

ScriptingStringPtr RemoteNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* r = RecordOf(self);
    // A missing record gives an empty text here, not null as the local notification's strings do.
    return ToManaged(r ? r->alertBody : std::string());
}

bool RemoteNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* r = RecordOf(self);
    // False without a record, although a record that was never told otherwise says true.
    return r && r->hasAction;
}

int32_t RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* r = RecordOf(self);
    // Zero stands both for a payload without a badge and for a missing record.
    return r ? r->badge : 0;
}

ScriptingStringPtr RemoteNotification_Get_Custom_PropSoundName(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* r = RecordOf(self);
    return ToManaged(r ? r->soundName : std::string());
}

ScriptingObjectPtr RemoteNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* r = RecordOf(self);
    // The pointer is null when the payload had no key besides "aps"; the converter is called with
    // it all the same.
    return r ? UserInfoToManaged(r->userInfo.get()) : nullptr;
}
