// Local and remote notifications through the engine API's members: the calls bound by name
// from the player's list, the user-info conversions both ways, the calendar table and a
// device without the local-notification class.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/iOS/LocalNotification.h"
#include "Managed/OrvexEngine/iOS/RemoteNotification.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Runtime/Mono/InternalCalls/NativeRecordSlot.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Platform/iOS/NotificationBindings.h"
#include "Runtime/Platform/iOS/NotificationEntryPoints.h"
#include "Runtime/Platform/iOS/UserInfoConversion.h"

namespace notificationcalls
{
namespace I = OrvexEngine::iOS;

/// A managed member called by name, as converted code calls it; its exception goes on.
QuarnObject* Call(QuarnObject* target, QuarnClass* klass, const char* name, std::vector<void*> args = {})
{
    // The number of arguments is also the parameter count used for the lookup, so args must match
    // the method exactly. Values are passed as the address of a variable, and objects as the
    // pointer itself.
    const ScriptingMethodPtr method = FindScriptingMethodByName(klass, name, int32_t(args.size()));
    EXPECT_TRUE(method) << name;
    if (!method)
        return nullptr;
    QuarnException* exception = nullptr;
    QuarnObject* result = quarn_invoke(method.method, target, args.data(), &exception);
    // The exception is caught at the invoke and raised again from here, so that RaisedBy() around
    // a Call() can see it.
    if (exception)
        quarn_raise_exception(exception);
    return result;
}

// A null box fails the test but still returns a default value, so the test goes on. The class of
// the box is not checked, which is why tests compare ClassName() first where the type is in
// question.
template <class T> T Unboxed(QuarnObject* boxed)
{
    EXPECT_NE(boxed, nullptr);
    return boxed ? *static_cast<T*>(quarn_object_unbox(boxed)) : T();
}

// Null becomes a visible marker, so a check can tell a missing string from an empty one: a cleared
// remote notification gives an empty text, a destroyed local one gives the marker.
std::string Text(QuarnObject* s)
{
    return s ? ScriptingStringToUTF8(reinterpret_cast<QuarnString*>(s)) : "(null)";
}

QuarnObject* Str(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}

// A new key string is made for the lookup, so the table has to find it by content and not by
// identity.
QuarnObject* Lookup(QuarnObject* table, const char* key)
{
    return quarn_hashtable_get(reinterpret_cast<QuarnDictionary*>(table), Str(key));
}

const char* ClassName(QuarnObject* o)
{
    return o ? quarn_class_name(o->klass) : "(null)";
}

// Fixture for notification members called by name, as scripts would reach them. It lets a test
// change the simulated device through SetProfile() and puts the device back afterwards. Tests that
// create a notification end by calling its Destroy member, which lets go of the native record.
class NotificationCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        m_Profile = GetHostDeviceProfile();
    }
    // The device profile is shared by the whole process, so it is put back here; otherwise a
    // changed calendar or system version would reach the next test.
    void TearDown() override
    {
        SetHostDeviceProfile(m_Profile);
        InternalCallTest::TearDown();
    }
    // Starts from the saved profile and not from the current one, so a second call replaces the
    // first change instead of adding to it. It takes a plain function pointer, so the lambda
    // passed in cannot capture anything.
    void SetProfile(void (*change)(HostDeviceProfile&))
    {
        HostDeviceProfile p = m_Profile;
        change(p);
        SetHostDeviceProfile(p);
    }

    QuarnClass* Local() const { return QuarnClassOf<I::LocalNotification>; }
    QuarnClass* Remote() const { return QuarnClassOf<I::RemoteNotification>; }
    /// A managed RemoteNotification that owns the record of payload.
    QuarnObject* RemoteFor(const HostValue& payload)
    {
        // The record is placed straight into the wrapper's native slot without running a managed
        // constructor. release() hands the ownership over, and the managed Destroy member ends it.
        QuarnObject* remote = quarn_object_new(Remote());
        NativeRecordSlot<RemoteNotificationRecord>(remote) = MakeRemoteNotificationRecord(payload).release();
        return remote;
    }

    // The profile found before the test; SetProfile() builds on it and TearDown() restores it.
    HostDeviceProfile m_Profile;
};

// Two payload shapes are read: an alert given as a plain string, and an alert given as a
// dictionary with its own body and show-view entries.
TEST_F(NotificationCallsTest, RemotePayloadsBecomeTheRecordScriptsRead)
{
    HostValue plain;
    HostValue aps;
    aps.SetObjectForKey(HostValue::String("Hi"), "alert");
    aps.SetObjectForKey(HostValue::Integer(3, "i"), "badge");
    plain.SetObjectForKey(aps, "aps");
    QuarnObject* remote = RemoteFor(plain);
    EXPECT_EQ(Text(Call(remote, Remote(), "get_alertBody")), "Hi");
    EXPECT_EQ(Unboxed<int32_t>(Call(remote, Remote(), "get_applicationIconBadgeNumber")), 3);
    // A plain string alert carries no show-view entry, and the action then counts as present.
    EXPECT_TRUE(Unboxed<bool>(Call(remote, Remote(), "get_hasAction")));
    EXPECT_EQ(Text(Call(remote, Remote(), "get_soundName")), "");
    QuarnObject* info = Call(remote, Remote(), "get_userInfo");
    ASSERT_STREQ(ClassName(info), "Hashtable");
    // The payload holds nothing besides aps, which is read into the other properties and not
    // passed on as user info. The result is an empty table, not null.
    EXPECT_EQ(quarn_dictionary_count(reinterpret_cast<QuarnDictionary*>(info)), 0);
    Call(remote, Remote(), "Destroy");
    Call(remote, Remote(), "Destroy"); // already cleared: nothing
    EXPECT_EQ(Text(Call(remote, Remote(), "get_alertBody")), "") << "never null, even without a record";

    HostValue withDictionary, aps2, alert;
    alert.SetObjectForKey(HostValue::String("Body"), "body");
    // A show-view of 0 is what turns get_hasAction to false for this payload.
    alert.SetObjectForKey(HostValue::Integer(0, "i"), "show-view");
    aps2.SetObjectForKey(alert, "alert");
    aps2.SetObjectForKey(HostValue::String("chime.caf"), "sound");
    withDictionary.SetObjectForKey(aps2, "aps");
    HostValue list = HostValue::Array();
    list.AddObject(HostValue::String("a"));
    list.AddObject(HostValue::String("b"));
    withDictionary.SetObjectForKey(HostValue::Integer(7, "i"), "seven");
    // The same number 7 is stored under three type codes. "i" comes back as Int32, "q" as Int64,
    // and "s" has no conversion here and is dropped without an exception.
    withDictionary.SetObjectForKey(HostValue::Integer(7, "q"), "long seven");
    withDictionary.SetObjectForKey(list, "list");
    withDictionary.SetObjectForKey(HostValue::Integer(7, "s"), "short");
    remote = RemoteFor(withDictionary);
    EXPECT_EQ(Text(Call(remote, Remote(), "get_alertBody")), "Body");
    EXPECT_FALSE(Unboxed<bool>(Call(remote, Remote(), "get_hasAction")));
    EXPECT_EQ(Text(Call(remote, Remote(), "get_soundName")), "chime.caf");
    info = Call(remote, Remote(), "get_userInfo");
    // Of the five keys, aps is taken out and the short number is skipped, which leaves seven, long
    // seven and list.
    EXPECT_EQ(quarn_dictionary_count(reinterpret_cast<QuarnDictionary*>(info)), 3) << "the short number is left out";
    QuarnObject* seven = Lookup(info, "seven");
    ASSERT_STREQ(ClassName(seven), "Int32");
    EXPECT_EQ(Unboxed<int32_t>(seven), 7);
    QuarnObject* longSeven = Lookup(info, "long seven");
    ASSERT_STREQ(ClassName(longSeven), "Int64");
    EXPECT_EQ(Unboxed<int64_t>(longSeven), 7);
    QuarnObject* strings = Lookup(info, "list");
    ASSERT_STREQ(ClassName(strings), "ArrayList");
    auto* asList = reinterpret_cast<QuarnList*>(strings);
    ASSERT_EQ(quarn_list_count(asList), 2);
    EXPECT_EQ(Text(QuarnListGet<QuarnObject*>(asList, 1)), "b");
    Call(remote, Remote(), "Destroy");
}

TEST_F(NotificationCallsTest, FireDatesCountFromTheReferenceDate)
{
    I::LocalNotification* n = I::LocalNotification_ctor();
    EXPECT_EQ(Unboxed<double>(Call(n, Local(), "GetFireDate")), 0.0) << "no date yet";
    double zero = 0;
    Call(n, Local(), "SetFireDate", {&zero});
    EXPECT_EQ(Unboxed<double>(Call(n, Local(), "GetFireDate")), 0.0);
    // Zero seconds is the first of January 2001, the reference date of Apple's date types.
    // GetFireDate alone cannot tell a notification without a date from one set to exactly that
    // moment, since both read as 0.
    EXPECT_EQ(quarn_date_time_ticks(I::LocalNotification_get_fireDate(n)),
              quarn_date_time_ticks(quarn_date_time_make(2001, 1, 1, 0, 0, 0, 0)));
    Call(n, Local(), "Destroy");
}

TEST_F(NotificationCallsTest, UserInfoRoundTripsKeepDatesBytesAndNumbers)
{
    // A local date an hour ahead of UTC in winter: the instant survives as UTC.
    const char* savedZone = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    const std::string saved = savedZone ? savedZone : "";
    // In a POSIX zone string the offset is what must be added to reach UTC, so CET-1 is one hour
    // ahead of it. Summer time runs from the last Sunday in March to the last Sunday in October,
    // so a date in January has the one-hour offset.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    QuarnDictionary* table = quarn_hashtable_new(0);
    // A DateTime is built from its raw bits: the ticks in the low 62 and the kind in the top two,
    // where 2 means local time. The extra 1234567 ticks of 100 ns add about 0.123 seconds, to show
    // that fractions survive.
    const QuarnDateTime local{uint64_t(quarn_date_time_ticks(quarn_date_time_make(2016, 1, 15, 12, 30, 0, 0)) + 1234567) |
                              (2ull << 62)};
    quarn_hashtable_set(table, Str("when"), quarn_value_box(quarn_corlib().dateTimeClass, &local));
    // An ArrayList of boxed bytes is the form that becomes native data. 255 would come back wrong
    // if a byte were treated as signed.
    QuarnList* bytes = quarn_array_list_new(0);
    for (uint8_t b : {uint8_t(1), uint8_t(255)})
        QuarnListAdd<QuarnObject*>(bytes, quarn_value_box(quarn_corlib().byteClass, &b));
    quarn_hashtable_set(table, Str("bytes"), bytes);
    const double half = 0.5;
    quarn_hashtable_set(table, Str("half"), quarn_value_box(quarn_corlib().doubleClass, &half));
    quarn_hashtable_set(table, Str("none"), nullptr);

    I::LocalNotification* n = I::LocalNotification_ctor();
    Call(n, Local(), "set_userInfo", {table});
    // Looks at the native side before anything is converted back. The pointer belongs to the
    // notification and must not be used after Destroy.
    const HostValue* stored = &*NativeRecordOf<LocalNotificationHandle>(n)->notification->userInfo;
    ASSERT_NE(stored->ObjectForKey("bytes"), nullptr);
    EXPECT_EQ(stored->ObjectForKey("bytes")->GetKind(), HostValue::kData);
    EXPECT_EQ(stored->ObjectForKey("none"), nullptr) << "a null value is left out";
    // The table read back is a managed copy, so it stays usable after the notification is
    // destroyed.
    QuarnObject* back = Call(n, Local(), "get_userInfo");
    Call(n, Local(), "Destroy");
    // An unset variable and an empty one are different things, so a zone that was not set before
    // is removed again. tzset() is needed for the C library to notice the change.
    setenv("TZ", saved.c_str(), 1);
    if (!savedZone)
        unsetenv("TZ");
    tzset();

    QuarnObject* when = Lookup(back, "when");
    ASSERT_STREQ(ClassName(when), "DateTime");
    // 12:30 at one hour ahead of UTC is 11:30 UTC.
    const int64_t expected = quarn_date_time_ticks(quarn_date_time_make(2016, 1, 15, 11, 30, 0, 0)) + 1234567;
    // One tick of slack is needed because the date travels as seconds in a double. Around 4.7e8
    // seconds after 2001, neighbouring doubles lie about 0.6 ticks apart.
    EXPECT_LE(std::llabs(quarn_date_time_ticks(Unboxed<QuarnDateTime>(when)) - expected), 1);
    QuarnObject* data = Lookup(back, "bytes");
    ASSERT_STREQ(ClassName(data), "ArrayList") << "data comes back as a list of bytes, not a byte array";
    auto* list = reinterpret_cast<QuarnList*>(data);
    ASSERT_EQ(quarn_list_count(list), 2);
    EXPECT_STREQ(ClassName(QuarnListGet<QuarnObject*>(list, 1)), "Byte");
    EXPECT_EQ(Unboxed<uint8_t>(QuarnListGet<QuarnObject*>(list, 1)), 255);
    EXPECT_EQ(Unboxed<double>(Lookup(back, "half")), 0.5);
}

// A failed conversion must leave the notification as it was, so a valid table is stored first and
// looked up again after three bad ones. The later part runs the opposite direction, from native
// values to managed ones.
TEST_F(NotificationCallsTest, UnconvertibleKeysAndValuesRaiseAndKeepTheOldUserInfo)
{
    I::LocalNotification* n = I::LocalNotification_ctor();
    QuarnDictionary* good = quarn_hashtable_new(0);
    quarn_hashtable_set(good, Str("k"), Str("v"));
    Call(n, Local(), "set_userInfo", {good});

    const int32_t one = 1;
    QuarnDictionary* numberKey = quarn_hashtable_new(0);
    quarn_hashtable_set(numberKey, quarn_value_box(quarn_corlib().int32Class, &one), Str("v"));
    QuarnDictionary* objectValue = quarn_hashtable_new(0);
    quarn_hashtable_set(objectValue, Str("k"), quarn_object_new(Local()));
    // The first element is a byte and the second is a string, so the list looks like data at first
    // and must still be refused as a whole.
    QuarnDictionary* mixedBytes = quarn_hashtable_new(0);
    QuarnList* list = quarn_array_list_new(0);
    const uint8_t b = 1;
    QuarnListAdd<QuarnObject*>(list, quarn_value_box(quarn_corlib().byteClass, &b));
    QuarnListAdd<QuarnObject*>(list, Str("not a byte"));
    quarn_hashtable_set(mixedBytes, Str("k"), list);
    for (QuarnDictionary* bad : {numberKey, objectValue, mixedBytes})
        EXPECT_EQ(RaisedBy([&] { Call(n, Local(), "set_userInfo", {bad}); }), "OrvexException: Invalid key/value type.");
    EXPECT_EQ(Text(Lookup(Call(n, Local(), "get_userInfo"), "k")), "v");

    HostValue notStringKey;
    // UserInfoToManaged is called directly here, because a native dictionary can hold keys that a
    // script's table could not have put there.
    notStringKey.SetObjectForKey(HostValue::String("v"), HostValue::Integer(1));
    EXPECT_EQ(RaisedBy([&] { UserInfoToManaged(&notStringKey); }), "OrvexException: Invalid key/value type.");
    HostValue other;
    other.SetObjectForKey(HostValue::Other("a colour"), "k");
    EXPECT_EQ(RaisedBy([&] { UserInfoToManaged(&other); }), "OrvexException: Invalid key/value type.");
    // This many seconds is far outside what a DateTime can hold, so the date constructor's own
    // exception comes through. rfind with position 0 checks just the start of the message.
    HostValue farDate;
    farDate.SetObjectForKey(HostValue::Date(1e300), "k");
    EXPECT_EQ(RaisedBy([&] { UserInfoToManaged(&farDate); }).rfind("ArgumentOutOfRangeException: Ticks must be", 0), 0u);

    // Null is accepted and clears the old entries. The getter then hands out an empty table.
    Call(n, Local(), "set_userInfo", {nullptr});
    EXPECT_EQ(quarn_dictionary_count(reinterpret_cast<QuarnDictionary*>(Call(n, Local(), "get_userInfo"))), 0)
        << "null clears";
    Call(n, Local(), "Destroy");
}

TEST_F(NotificationCallsTest, CalendarsAndTimeZones)
{
    SetProfile([](HostDeviceProfile& p) { p.calendar = kHostJapaneseCalendar; });
    I::LocalNotification* n = I::LocalNotification_ctor();
    // With no repeat calendar set, the getter reports the index of the device's current calendar,
    // which is 6 for the Japanese one.
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_repeatCalendar")), 6) << "the current calendar without one";
    // 8 is a valid index and sticks. 11 and -1 are outside the table and are ignored, so the
    // getter still says 8 after them.
    for (int32_t index : {8, 11, -1})
    {
        Call(n, Local(), "set_repeatCalendar", {&index});
        EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_repeatCalendar")), 8) << index;
    }
    // This starts again from the saved profile, so the Japanese calendar is gone as well. That is
    // why an unset repeat calendar reads as 0 below and not as 6.
    SetProfile([](HostDeviceProfile& p) { p.systemVersion = "3.2"; });
    I::LocalNotification* old = I::LocalNotification_ctor();
    int32_t persian = 8, hebrew = 3;
    Call(old, Local(), "set_repeatCalendar", {&persian});
    EXPECT_EQ(Unboxed<int32_t>(Call(old, Local(), "get_repeatCalendar")), 0) << "no row 8 before 4.0";
    // Index 3 exists in the shorter table of the older system, so it is stored as usual.
    Call(old, Local(), "set_repeatCalendar", {&hebrew});
    EXPECT_EQ(Unboxed<int32_t>(Call(old, Local(), "get_repeatCalendar")), 3);
    Call(old, Local(), "Destroy");

    Call(n, Local(), "set_timeZone", {Str("UTC")});
    EXPECT_EQ(Text(Call(n, Local(), "get_timeZone")), "UTC");
    // The names with paths would lead to a file if they were joined to the zone directory
    // unchecked, and America is a directory there and not a zone. All of them must count as
    // unknown.
    for (const char* unknown : {"Nowhere/City", "../zoneinfo/UTC", "/usr/share/zoneinfo/UTC", "America"})
    {
        // UTC is set again in each round, so the null that follows comes from the unknown name and
        // not from the round before.
        Call(n, Local(), "set_timeZone", {Str("UTC")});
        Call(n, Local(), "set_timeZone", {Str(unknown)});
        EXPECT_EQ(Text(Call(n, Local(), "get_timeZone")), "(null)") << unknown;
    }
    Call(n, Local(), "set_timeZone", {nullptr});
    EXPECT_EQ(Text(Call(n, Local(), "get_timeZone")), "(null)");
    Call(n, Local(), "Destroy");
}

TEST_F(NotificationCallsTest, PropertiesKeepWhatIsSet)
{
    I::LocalNotification* n = I::LocalNotification_ctor();
    EXPECT_TRUE(Unboxed<bool>(Call(n, Local(), "get_hasAction")));
    EXPECT_EQ(Text(Call(n, Local(), "get_alertBody")), "(null)");
    // The property's own name is used as its value, so a getter that returned a neighbour's string
    // would be noticed.
    for (const char* property : {"alertBody", "alertAction", "alertLaunchImage", "soundName"})
    {
        Call(n, Local(), ("set_" + std::string(property)).c_str(), {Str(property)});
        EXPECT_EQ(Text(Call(n, Local(), ("get_" + std::string(property)).c_str())), property);
    }
    int32_t badge = -4, interval = -2; // the calendar-unit bits go through as unsigned
    bool no = false;
    Call(n, Local(), "set_applicationIconBadgeNumber", {&badge});
    Call(n, Local(), "set_repeatInterval", {&interval});
    Call(n, Local(), "set_hasAction", {&no});
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_applicationIconBadgeNumber")), -4);
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_repeatInterval")), -2);
    EXPECT_FALSE(Unboxed<bool>(Call(n, Local(), "get_hasAction")));
    // A static member, so it is called without a target object.
    EXPECT_EQ(Text(Call(nullptr, Local(), "get_defaultSoundName")), kHostLocalNotificationDefaultSoundName);
    // The second Destroy must do nothing. Getters still work afterwards and give null.
    Call(n, Local(), "Destroy");
    Call(n, Local(), "Destroy");
    EXPECT_EQ(Text(Call(n, Local(), "get_soundName")), "(null)") << "destroyed: a nil handle";
}

// On a device without the local-notification class the wrapper can still be created and used:
// setters are ignored, and getters return zero, false or null instead of raising.
TEST_F(NotificationCallsTest, WithoutTheClassEveryGetterIsNeutral)
{
    SetProfile([](HostDeviceProfile& p) { p.hasLocalNotifications = false; });
    I::LocalNotification* n = I::LocalNotification_ctor();
    ASSERT_NE(NativeRecordOf<LocalNotificationHandle>(n), nullptr) << "a handle holding nothing";
    // The values set are different from the neutral ones where possible, so a zero read back shows
    // that the setter had no effect.
    double date = 100;
    int32_t three = 3;
    bool no = false;
    Call(n, Local(), "SetFireDate", {&date});
    Call(n, Local(), "set_alertBody", {Str("x")});
    Call(n, Local(), "set_applicationIconBadgeNumber", {&three});
    Call(n, Local(), "set_repeatInterval", {&three});
    Call(n, Local(), "set_repeatCalendar", {&three});
    Call(n, Local(), "set_hasAction", {&no});
    Call(n, Local(), "set_timeZone", {Str("UTC")});
    QuarnDictionary* table = quarn_hashtable_new(0);
    quarn_hashtable_set(table, Str("k"), Str("v"));
    Call(n, Local(), "set_userInfo", {table});
    EXPECT_EQ(Unboxed<double>(Call(n, Local(), "GetFireDate")), 0.0);
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_applicationIconBadgeNumber")), 0);
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_repeatInterval")), 0);
    EXPECT_EQ(Unboxed<int32_t>(Call(n, Local(), "get_repeatCalendar")), 0) << "the current calendar's";
    // On a device with the class a new notification answers true here, so false is the neutral
    // value and not the usual default.
    EXPECT_FALSE(Unboxed<bool>(Call(n, Local(), "get_hasAction")));
    // Strings and the user info come back as real null pointers, unlike the empty table that
    // get_userInfo gives when the class exists and the info was cleared.
    for (const char* getter : {"get_alertBody", "get_alertAction", "get_alertLaunchImage", "get_soundName",
                               "get_timeZone", "get_userInfo"})
        EXPECT_EQ(Call(n, Local(), getter), nullptr) << getter;
    EXPECT_EQ(Call(nullptr, Local(), "get_defaultSoundName"), nullptr);
    Call(n, Local(), "Destroy");
}
} // namespace notificationcalls
