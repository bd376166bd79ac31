#pragma once
// The native side of OrvexEngine.iOS.LocalNotification and RemoteNotification: their
// internal calls and the calendar identifiers that CalendarIdentifier numbers.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Host/HostLocalNotification.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// What a managed LocalNotification holds in its first field: null notification when the
/// system lacks the class, so every property reads neutral and ignores writes.
struct LocalNotificationHandle
{
    std::unique_ptr<HostLocalNotification> notification;
};

/// The managed CalendarIdentifier's numbers 0 to 10 and their calendar identifiers; the last
/// four (Republic of China, Persian, Indian, ISO 8601) only from system version 4.0 on.
class CalendarIndexTable
{
public:
    static constexpr int kIndexCount = 11;
    explicit CalendarIndexTable(const char* systemVersion);
    /// The table of the device profile's system version.
    static CalendarIndexTable ForDevice();
    /// -1 when the identifier has no row.
    int IndexOf(const std::string& identifier) const;
    /// Null when the index has no row.
    const char* IdentifierAt(int index) const;
    int GetRowCount() const { return m_Rows; }

private:
    int m_Rows;
};

void LocalNotification_CUSTOM_InitWrapper(ScriptingObjectPtr self);
void LocalNotification_CUSTOM_Destroy(ScriptingObjectPtr self);
double LocalNotification_CUSTOM_GetFireDate(ScriptingObjectPtr self);
void LocalNotification_CUSTOM_SetFireDate(ScriptingObjectPtr self, double seconds);
ScriptingStringPtr LocalNotification_Get_Custom_PropTimeZone(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropTimeZone(ScriptingObjectPtr self, ScriptingStringArg value);
int32_t LocalNotification_Get_Custom_PropRepeatInterval(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropRepeatInterval(ScriptingObjectPtr self, int32_t value);
int32_t LocalNotification_Get_Custom_PropRepeatCalendar(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropRepeatCalendar(ScriptingObjectPtr self, int32_t value);
ScriptingStringPtr LocalNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropAlertBody(ScriptingObjectPtr self, ScriptingStringArg value);
ScriptingStringPtr LocalNotification_Get_Custom_PropAlertAction(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropAlertAction(ScriptingObjectPtr self, ScriptingStringArg value);
bool LocalNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropHasAction(ScriptingObjectPtr self, bool value);
ScriptingStringPtr LocalNotification_Get_Custom_PropAlertLaunchImage(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropAlertLaunchImage(ScriptingObjectPtr self, ScriptingStringArg value);
int32_t LocalNotification_Get_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self, int32_t value);
ScriptingStringPtr LocalNotification_Get_Custom_PropSoundName(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropSoundName(ScriptingObjectPtr self, ScriptingStringArg value);
ScriptingStringPtr LocalNotification_Get_Custom_PropDefaultSoundName();
ScriptingObjectPtr LocalNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self);
void LocalNotification_Set_Custom_PropUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr value);

void RemoteNotification_CUSTOM_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr RemoteNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self);
bool RemoteNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self);
int32_t RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self);
ScriptingStringPtr RemoteNotification_Get_Custom_PropSoundName(ScriptingObjectPtr self);
ScriptingObjectPtr RemoteNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self);
