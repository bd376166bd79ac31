#pragma once
// OrvexEngine.iOS.LocalNotification: a notification scripts schedule, owning its native
// record from the constructor to the finaliser. Fire dates cross as seconds since the
// platform's reference date, 2001-01-01 00:00:00 UTC.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
/// OrvexEngine.iOS.CalendarUnit and CalendarIdentifier, passed as their codes.
enum class CalendarUnit : int32_t
{
};
enum class CalendarIdentifier : int32_t
{
};

struct LocalNotification : QuarnObject
{
    QuarnIntPtr notificationWrapper;
};

struct LocalNotificationStatics
{
    int64_t m_NSReferenceDateTicks; ///< calendar ticks of the reference date
};
LocalNotificationStatics* LocalNotification_Statics();

/// new LocalNotification(): the native notification through InitWrapper.
LocalNotification* LocalNotification_ctor();
QuarnDateTime LocalNotification_get_fireDate(LocalNotification* self);
/// The date converted to universal time first (a UTC date is taken as it is).
void LocalNotification_set_fireDate(LocalNotification* self, QuarnDateTime value);

void DeclareLocalNotification(QuarnImage* image);
} // namespace OrvexEngine::iOS
