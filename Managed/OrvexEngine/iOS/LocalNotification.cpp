/*
 * Implements the managed local notification as a thin layer over engine internal calls. A macro
 * table lists each call's accessor, managed signature and pointer type, and one-line forwarders
 * give the calls addresses that can be registered. Creating an object runs InitWrapper, and
 * finalising it runs Destroy. The fire date is the one property converted here: the engine holds
 * seconds from a reference date, managed code sees a date and time, and the static constructor
 * stores the reference ticks that both directions use.
 */
#include "Managed/OrvexEngine/iOS/LocalNotification.h"

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::iOS
{
namespace
{
// A tick is 100 nanoseconds, so one second is 10,000,000 ticks.
constexpr double kTicksPerSecond = 1e7;

// slot, name, signature
#define ORVEX_LOCAL_NOTIFICATION_INTERNAL_CALLS(X)                                                           \
    X(InitWrapperCall, "OrvexEngine.iOS.LocalNotification::InitWrapper()", void (*)(LocalNotification*))    \
    X(DestroyCall, "OrvexEngine.iOS.LocalNotification::Destroy()", void (*)(LocalNotification*))            \
    X(GetFireDateCall, "OrvexEngine.iOS.LocalNotification::GetFireDate()", double (*)(LocalNotification*))  \
    X(SetFireDateCall, "OrvexEngine.iOS.LocalNotification::SetFireDate(System.Double)",                     \
      void (*)(LocalNotification*, double))                                                                  \
    X(GetTimeZone, "OrvexEngine.iOS.LocalNotification::get_timeZone()", QuarnString* (*)(LocalNotification*)) \
    X(SetTimeZone, "OrvexEngine.iOS.LocalNotification::set_timeZone(System.String)",                        \
      void (*)(LocalNotification*, QuarnString*))                                                            \
    X(GetRepeatInterval, "OrvexEngine.iOS.LocalNotification::get_repeatInterval()",                         \
      int32_t (*)(LocalNotification*))                                                                       \
    X(SetRepeatInterval, "OrvexEngine.iOS.LocalNotification::set_repeatInterval(OrvexEngine.iOS.CalendarUnit)", \
      void (*)(LocalNotification*, int32_t))                                                                 \
    X(GetRepeatCalendar, "OrvexEngine.iOS.LocalNotification::get_repeatCalendar()",                         \
      int32_t (*)(LocalNotification*))                                                                       \
    X(SetRepeatCalendar,                                                                                     \
      "OrvexEngine.iOS.LocalNotification::set_repeatCalendar(OrvexEngine.iOS.CalendarIdentifier)",           \
      void (*)(LocalNotification*, int32_t))                                                                 \
    X(GetAlertBody, "OrvexEngine.iOS.LocalNotification::get_alertBody()", QuarnString* (*)(LocalNotification*)) \
    X(SetAlertBody, "OrvexEngine.iOS.LocalNotification::set_alertBody(System.String)",                      \
      void (*)(LocalNotification*, QuarnString*))                                                            \
    X(GetAlertAction, "OrvexEngine.iOS.LocalNotification::get_alertAction()",                               \
      QuarnString* (*)(LocalNotification*))                                                                  \
    X(SetAlertAction, "OrvexEngine.iOS.LocalNotification::set_alertAction(System.String)",                  \
      void (*)(LocalNotification*, QuarnString*))                                                            \
    X(GetHasAction, "OrvexEngine.iOS.LocalNotification::get_hasAction()", bool (*)(LocalNotification*))     \
    X(SetHasAction, "OrvexEngine.iOS.LocalNotification::set_hasAction(System.Boolean)",                     \
      void (*)(LocalNotification*, bool))                                                                    \
    X(GetAlertLaunchImage, "OrvexEngine.iOS.LocalNotification::get_alertLaunchImage()",                     \
      QuarnString* (*)(LocalNotification*))                                                                  \
    X(SetAlertLaunchImage, "OrvexEngine.iOS.LocalNotification::set_alertLaunchImage(System.String)",        \
      void (*)(LocalNotification*, QuarnString*))                                                            \
    X(GetBadgeNumber, "OrvexEngine.iOS.LocalNotification::get_applicationIconBadgeNumber()",                \
      int32_t (*)(LocalNotification*))                                                                       \
    X(SetBadgeNumber, "OrvexEngine.iOS.LocalNotification::set_applicationIconBadgeNumber(System.Int32)",     \
      void (*)(LocalNotification*, int32_t))                                                                 \
    X(GetSoundName, "OrvexEngine.iOS.LocalNotification::get_soundName()", QuarnString* (*)(LocalNotification*)) \
    X(SetSoundName, "OrvexEngine.iOS.LocalNotification::set_soundName(System.String)",                      \
      void (*)(LocalNotification*, QuarnString*))                                                            \
    X(GetDefaultSoundName, "OrvexEngine.iOS.LocalNotification::get_defaultSoundName()", QuarnString* (*)())  \
    X(GetUserInfo, "OrvexEngine.iOS.LocalNotification::get_userInfo()", QuarnObject* (*)(LocalNotification*)) \
    X(SetUserInfo, "OrvexEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)",       \
      void (*)(LocalNotification*, QuarnObject*))

// Expands the table into one accessor per row. An accessor returns the engine function and a
// second pair of parentheses calls it, as in InitWrapperCall()(self). A new call needs a row in
// the table, a forwarder below and an entry in the registration.
ORVEX_LOCAL_NOTIFICATION_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void InitWrapper(LocalNotification* self) { InitWrapperCall()(self); }
// Takes the managed object, not a bare handle. It is registered as a private method and is also
// the release step of Finalize.
void Destroy(LocalNotification* self) { DestroyCall()(self); }
// Raw seconds relative to the reference date, negative for earlier dates; the public property
// converts them.
double GetFireDate(LocalNotification* self) { return GetFireDateCall()(self); }
void SetFireDate(LocalNotification* self, double seconds) { SetFireDateCall()(self, seconds); }

void Finalize(LocalNotification* self)
{
    // Destroy needs the object itself, so it has to run while the object is still usable;
    // FinalizeAfterRelease receives it as the release step.
    FinalizeAfterRelease(self, &Destroy);
}

void LocalNotification_cctor()
{
    // Stores the ticks of midnight on 1 January 2001, the reference date of NSDate: 730,485 days
    // of 864,000,000,000 ticks each, or 631,139,040,000,000,000. Both fire date accessors need
    // this value in place. The constructor reaches the statics through QuarnStatics, while the
    // accessors go through LocalNotification_Statics.
    QuarnStatics<LocalNotificationStatics>(QuarnClassOf<LocalNotification>)->m_NSReferenceDateTicks =
        quarn_date_time_ticks(quarn_date_time_make(2001, 1, 1, 0, 0, 0, 0));
}

// From here to set_userInfo the forwarders keep no copy of a value: each get and set goes to the
// engine, and arguments are passed on unchecked.
QuarnString* get_timeZone(LocalNotification* self) { return GetTimeZone()(self); }
void set_timeZone(LocalNotification* self, QuarnString* v) { SetTimeZone()(self, v); }
int32_t get_repeatInterval(LocalNotification* self) { return GetRepeatInterval()(self); }
// The signature string names the CalendarUnit enum, but the value crosses as a plain int32_t, so a
// number outside the enum is not rejected here.
void set_repeatInterval(LocalNotification* self, int32_t v) { SetRepeatInterval()(self, v); }
int32_t get_repeatCalendar(LocalNotification* self) { return GetRepeatCalendar()(self); }
// As with the repeat interval, the CalendarIdentifier value travels as its integer.
void set_repeatCalendar(LocalNotification* self, int32_t v) { SetRepeatCalendar()(self, v); }
QuarnString* get_alertBody(LocalNotification* self) { return GetAlertBody()(self); }
void set_alertBody(LocalNotification* self, QuarnString* v) { SetAlertBody()(self, v); }
QuarnString* get_alertAction(LocalNotification* self) { return GetAlertAction()(self); }
void set_alertAction(LocalNotification* self, QuarnString* v) { SetAlertAction()(self, v); }
bool get_hasAction(LocalNotification* self) { return GetHasAction()(self); }
void set_hasAction(LocalNotification* self, bool v) { SetHasAction()(self, v); }
QuarnString* get_alertLaunchImage(LocalNotification* self) { return GetAlertLaunchImage()(self); }
void set_alertLaunchImage(LocalNotification* self, QuarnString* v) { SetAlertLaunchImage()(self, v); }
int32_t get_applicationIconBadgeNumber(LocalNotification* self) { return GetBadgeNumber()(self); }
// The engine call behind this is named SetBadgeNumber in the table; the managed name is the longer
// one, as in the signature string.
void set_applicationIconBadgeNumber(LocalNotification* self, int32_t v) { SetBadgeNumber()(self, v); }
QuarnString* get_soundName(LocalNotification* self) { return GetSoundName()(self); }
void set_soundName(LocalNotification* self, QuarnString* v) { SetSoundName()(self, v); }
// Static in managed code, so neither the accessor's function type nor this forwarder has a self
// parameter.
QuarnString* get_defaultSoundName() { return GetDefaultSoundName()(); }
QuarnObject* get_userInfo(LocalNotification* self) { return GetUserInfo()(self); }
// The signature asks for an IDictionary, but the C++ type is a plain object pointer, so the
// compiler does not catch an object of another kind.
void set_userInfo(LocalNotification* self, QuarnObject* v) { SetUserInfo()(self, v); }
} // namespace

LocalNotificationStatics* LocalNotification_Statics()
{
    // ReadyStatics is the route for code outside the static constructor, which needs the reference
    // ticks already filled in.
    return ReadyStatics<LocalNotificationStatics, LocalNotification>();
}

// Creates a notification from native code. Managed code does not come through here: its ".ctor" is
// InitWrapper itself, which works on an object that has already been allocated.
LocalNotification* LocalNotification_ctor()
{
    auto* self = static_cast<LocalNotification*>(quarn_object_new(QuarnClassOf<LocalNotification>));
    // Must follow the allocation, since it takes the object, and precede any property access,
    // since the accessors pass this object on to the engine.
    InitWrapper(self);
    return self;
}

QuarnDateTime LocalNotification_get_fireDate(LocalNotification* self)
{
    const double seconds = GetFireDate(self);
    // Scales to ticks before the cast, which truncates toward zero and drops any part smaller than
    // a tick. 86,400 seconds become 864,000,000,000 ticks, so the result is 2 January 2001; 1.5
    // seconds become 15,000,000 ticks.
    const int64_t ticks =
        LocalNotification_Statics()->m_NSReferenceDateTicks + static_cast<int64_t>(seconds * kTicksPerSecond);
    // Unspecified kind: the value is the UTC time.
    return QuarnDateTime{static_cast<uint64_t>(ticks)};
}

void LocalNotification_set_fireDate(LocalNotification* self, QuarnDateTime value)
{
    // The reference ticks are in UTC, so the value must be too. One o'clock on 1 January 2001 in a
    // zone one hour ahead of UTC becomes midnight, and the seconds sent are 0.
    const int64_t ticks = quarn_date_time_ticks(quarn_date_time_to_universal(value));
    // The subtraction is done on integers, before the conversion to double. Full tick counts are
    // near 6e17, past the 2^53 (about 9e15) up to which a double holds each whole number, so
    // converting first would lose the lowest ticks. A difference of 15,000,000 ticks is sent as
    // 1.5 seconds.
    SetFireDate(self, static_cast<double>(ticks - LocalNotification_Statics()->m_NSReferenceDateTicks) /
                          kTicksPerSecond);
}

void DeclareLocalNotification(QuarnImage* image)
{
    // Declares the two enums that the repeat setters name in their signature strings, ahead of the
    // class that uses them.
    QuarnDeclareEnum<CalendarUnit>(image, "OrvexEngine.iOS", "CalendarUnit");
    QuarnDeclareEnum<CalendarIdentifier>(image, "OrvexEngine.iOS", "CalendarIdentifier");
    // InitWrapper is registered twice, as the public constructor and under its own name as a
    // private method. The private GetFireDate and SetFireDate carry raw seconds, while the public
    // get_fireDate and set_fireDate carry dates; the names differ only in case and an underscore,
    // so take care not to swap them. The static constructor entry is what gets the reference ticks
    // set.
    QuarnDeclareClass<LocalNotification>(image, "OrvexEngine.iOS", "LocalNotification")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("notificationWrapper", &LocalNotification::notificationWrapper, kQuarnFieldPrivate)
        .StaticField("m_NSReferenceDateTicks", &LocalNotificationStatics::m_NSReferenceDateTicks, kQuarnFieldPrivate)
        .StaticConstructor(&LocalNotification_cctor)
        .Method(".ctor", &InitWrapper)
        .Method("InitWrapper", &InitWrapper, kQuarnMethodPrivate)
        .Method("Destroy", &Destroy, kQuarnMethodPrivate)
        .Virtual("Finalize", &Finalize, kQuarnMethodPrivate)
        .Method("GetFireDate", &GetFireDate, kQuarnMethodPrivate)
        .Method("SetFireDate", &SetFireDate, kQuarnMethodPrivate)
        .Method("get_fireDate", &LocalNotification_get_fireDate)
        .Method("set_fireDate", &LocalNotification_set_fireDate)
        .Method("get_timeZone", &get_timeZone)
        .Method("set_timeZone", &set_timeZone)
        .Method("get_repeatInterval", &get_repeatInterval)
        .Method("set_repeatInterval", &set_repeatInterval)
        .Method("get_repeatCalendar", &get_repeatCalendar)
        .Method("set_repeatCalendar", &set_repeatCalendar)
        .Method("get_alertBody", &get_alertBody)
        .Method("set_alertBody", &set_alertBody)
        .Method("get_alertAction", &get_alertAction)
        .Method("set_alertAction", &set_alertAction)
        .Method("get_hasAction", &get_hasAction)
        .Method("set_hasAction", &set_hasAction)
        .Method("get_alertLaunchImage", &get_alertLaunchImage)
        .Method("set_alertLaunchImage", &set_alertLaunchImage)
        .Method("get_applicationIconBadgeNumber", &get_applicationIconBadgeNumber)
        .Method("set_applicationIconBadgeNumber", &set_applicationIconBadgeNumber)
        .Method("get_soundName", &get_soundName)
        .Method("set_soundName", &set_soundName)
        .StaticMethod("get_defaultSoundName", &get_defaultSoundName)
        .Method("get_userInfo", &get_userInfo)
        .Method("set_userInfo", &set_userInfo);
}
} // namespace OrvexEngine::iOS
