// The ad and notification classes and the navigation agent over recording stand-ins of their
// native calls: fire dates in reference-date seconds, the native records' release from the
// finalisers, and the agent's by-address arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/NavMeshAgent.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/iOS/ADBannerView.h"
#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"
#include "Managed/OrvexEngine/iOS/LocalNotification.h"
#include "Managed/OrvexEngine/iOS/RemoteNotification.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Runtime/Mono/InternalCalls.h"

namespace M = OrvexEngine;
namespace I = OrvexEngine::iOS;

namespace
{
// A tick is 100 nanoseconds, so one second is 10,000,000 ticks in the sums below.
constexpr int64_t kReferenceTicks = 631139040000000000; // 2001-01-01 00:00:00 UTC
constexpr uint64_t kKindUtc = 1ull << 62;
// The kind sits in the top two bits of the date word, above the ticks: 1 is UTC, 2 is local and 0
// is unspecified.
constexpr uint64_t kKindLocal = 2ull << 62;

std::vector<std::string> g_Calls;
// Written by SetFireDate and returned by GetFireDate, so a date set through the property can be
// read back; tests also assign it directly. SetUp does not reset it.
double g_FireDate = 0;
int g_Notifications = 0;
// Any non-null address will do for the wrapper; using this counter's own lets a test recognise
// where the value came from.
void InitWrapper(I::LocalNotification* self)
{
    self->notificationWrapper.value = &g_Notifications;
    ++g_Notifications;
}
double GetFireDate(I::LocalNotification*) { return g_FireDate; }
void SetFireDate(I::LocalNotification*, double seconds)
{
    g_FireDate = seconds;
    g_Calls.push_back("fire " + std::to_string(seconds));
}
bool g_DestroyFails = false;
// Records the call before it raises, so a failed release still appears in g_Calls.
void DestroyLocal(I::LocalNotification*)
{
    g_Calls.push_back("destroy local");
    if (g_DestroyFails)
        quarn_raise_exception(quarn_argument_exception(nullptr, "destroy failed"));
}
void DestroyRemote(I::RemoteNotification*) { g_Calls.push_back("destroy remote"); }
// Tells a null handle apart, so a release of something never created would show up in the list.
void DestroyBanner(QuarnIntPtr handle) { g_Calls.push_back(handle.value ? "banner handle" : "banner null"); }
void DestroyInterstitial(QuarnIntPtr handle)
{
    g_Calls.push_back(handle.value ? "interstitial handle" : "interstitial null");
}

// Kept for an address comparison with the caller's vector and not meant to be read after the call.
M::Vector3* g_Target = nullptr;
bool SetDestination(M::NavMeshAgent*, M::Vector3* target)
{
    g_Target = target;
    g_Calls.push_back("destination " + std::to_string(target->x));
    target->x = -1; // a native side writing back must not reach the caller's value
    return true;
}
void SetVelocity(M::NavMeshAgent*, M::Vector3* v) { g_Calls.push_back("velocity " + std::to_string(v->z)); }
bool HasPath(M::NavMeshAgent*) { return true; }
void StopInternal(M::NavMeshAgent*) { g_Calls.push_back("stop"); }
void Resume(M::NavMeshAgent*) { g_Calls.push_back("resume"); }
void ResetPath(M::NavMeshAgent*) { g_Calls.push_back("reset"); }
void SetSpeed(M::NavMeshAgent*, float speed) { g_Calls.push_back("speed " + std::to_string(speed)); }

class PlatformServicesApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // Runs once per process; later tests reuse the same bindings.
        static const bool s_Registered = [] {
            const struct
            {
                const char* name;
                const void* fn;
            } fakes[] = {
                {"OrvexEngine.iOS.LocalNotification::InitWrapper()", (const void*)&InitWrapper},
                {"OrvexEngine.iOS.LocalNotification::GetFireDate()", (const void*)&GetFireDate},
                {"OrvexEngine.iOS.LocalNotification::SetFireDate(System.Double)", (const void*)&SetFireDate},
                {"OrvexEngine.iOS.LocalNotification::Destroy()", (const void*)&DestroyLocal},
                {"OrvexEngine.iOS.RemoteNotification::Destroy()", (const void*)&DestroyRemote},
                {"OrvexEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)", (const void*)&DestroyBanner},
                {"OrvexEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)",
                 (const void*)&DestroyInterstitial},
                {"OrvexEngine.NavMeshAgent::INTERNAL_CALL_SetDestination(OrvexEngine.NavMeshAgent,"
                 "OrvexEngine.Vector3&)",
                 (const void*)&SetDestination},
                {"OrvexEngine.NavMeshAgent::INTERNAL_set_velocity(OrvexEngine.Vector3&)", (const void*)&SetVelocity},
                {"OrvexEngine.NavMeshAgent::get_hasPath()", (const void*)&HasPath},
                {"OrvexEngine.NavMeshAgent::StopInternal()", (const void*)&StopInternal},
                {"OrvexEngine.NavMeshAgent::Resume()", (const void*)&Resume},
                {"OrvexEngine.NavMeshAgent::ResetPath()", (const void*)&ResetPath},
                {"OrvexEngine.NavMeshAgent::set_speed(System.Single)", (const void*)&SetSpeed},
            };
            for (const auto& f : fakes)
                RegisterInternalCall(f.name, f.fn);
            return true;
        }();
        (void)s_Registered;
        // Only the recording is cleared. A test that sets g_DestroyFails has to set it back, or
        // later finalisers would raise.
        g_Calls.clear();
    }
    /// Runs the object's finaliser as the runtime's drain does; the text of what it raised.
    static std::string Finalize(QuarnObject* self)
    {
        // Looked up on the object's actual class, so a derived class's own finaliser is the one
        // that runs. Calling it by hand does not end the object, and a test may finalise it again.
        const QuarnMethod* finalize = quarn_class_method_from_name(quarn_object_class(self), "Finalize", 0);
        EXPECT_NE(finalize, nullptr);
        QuarnException* thrown = nullptr;
        // The exception is returned through the last argument instead of leaving the call, so its
        // text can be compared.
        quarn_invoke(finalize, self, nullptr, &thrown);
        if (!thrown)
            return "";
        char* text = quarn_string_to_utf8(quarn_exception_message(thrown));
        // Copied before the buffer is freed, with an empty string in place of a null one.
        const std::string message = text ? text : "";
        quarn_free(text);
        return message;
    }
};

/// TZ for the life of the scope.
class ScopedTimeZone
{
public:
    // Copies the old value, because the pointer from getenv may not survive setenv. tzset then
    // makes the C library read the new zone.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_Had = old != nullptr;
        if (old)
            m_Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs even when an expectation in the scope fails. A variable that was not set before is
    // removed again, since an empty TZ does not mean the same as none.
    ~ScopedTimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_Had = false;
    std::string m_Old;
};

TEST_F(PlatformServicesApiTest, FireDatesCrossAsSecondsSinceTheReferenceDate)
{
    I::LocalNotification* n = I::LocalNotification_ctor();
    EXPECT_EQ(n->notificationWrapper.value, &g_Notifications) << "made through InitWrapper";
    EXPECT_EQ(I::LocalNotification_Statics()->m_NSReferenceDateTicks, kReferenceTicks);

    const QuarnDateTime reference{static_cast<uint64_t>(kReferenceTicks) | kKindUtc};
    // The reference date minus itself is 0 seconds, the simplest check of the offset.
    I::LocalNotification_set_fireDate(n, reference);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"fire 0.000000"}));
    const QuarnDateTime read = I::LocalNotification_get_fireDate(n);
    EXPECT_EQ(read.dateData, static_cast<uint64_t>(kReferenceTicks)) << "the same ticks, unspecified kind";

    g_Calls.clear();
    // Adds 3600 * 10,000,000 ticks, which must arrive as 3600 seconds.
    I::LocalNotification_set_fireDate(
        n, QuarnDateTime{static_cast<uint64_t>(kReferenceTicks + 3600 * 10000000LL) | kKindUtc});
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"fire 3600.000000"})) << "one hour after the reference date";
    g_FireDate = 3600.5;
    // The half second survives: 3600.5 * 10,000,000 = 36,005,000,000 ticks past the reference.
    EXPECT_EQ(quarn_date_time_ticks(I::LocalNotification_get_fireDate(n)), kReferenceTicks + 36005000000LL);
}

TEST_F(PlatformServicesApiTest, ALocalFireDateIsConvertedToUniversalTimeFirst)
{
    I::LocalNotification* n = I::LocalNotification_ctor();
    // TZ strings of this form count hours west of UTC as positive, so -3 lies to the east.
    ScopedTimeZone zone("XST-3"); // three hours east of UTC, no daylight saving
    // Made without a kind, so the loop can OR in each one. Midnight in this zone is 21:00 UTC on
    // the day before, or -10800 seconds from the reference; read as UTC it is 0.
    const QuarnDateTime midnight = quarn_date_time_make(2001, 1, 1, 0, 0, 0, 0);
    struct Case
    {
        uint64_t kind;
        const char* passed;
    };
    // The middle case has no kind and gives the same result as the local one, so unspecified dates
    // are taken as local time.
    for (const Case& c : {Case{kKindLocal, "fire -10800.000000"}, Case{0, "fire -10800.000000"},
                          Case{kKindUtc, "fire 0.000000"}})
    {
        g_Calls.clear();
        I::LocalNotification_set_fireDate(n, QuarnDateTime{midnight.dateData | c.kind});
        EXPECT_EQ(g_Calls, (std::vector<std::string>{c.passed})) << (c.kind >> 62);
    }
    // Set explicitly, because the last case of the loop left 0 there.
    g_FireDate = -10800;
    EXPECT_EQ(quarn_date_time_ticks(I::LocalNotification_get_fireDate(n)), kReferenceTicks - 10800 * 10000000LL)
        << "the getter answers the UTC time";
}

TEST_F(PlatformServicesApiTest, FinalisersReleaseTheNativeSideAndRaiseAFailedReleaseAfterTheBase)
{
    I::LocalNotification* local = I::LocalNotification_ctor();
    EXPECT_EQ(Finalize(local), "");
    g_DestroyFails = true;
    // The same object is finalised a second time, now with a failing release; the error reaches
    // the caller instead of being swallowed.
    EXPECT_EQ(Finalize(local), "destroy failed");
    g_DestroyFails = false;
    // Made without its constructor, yet its finaliser still calls the native release, unlike the
    // two ads below.
    EXPECT_EQ(Finalize(quarn_object_new(QuarnClassOf<I::RemoteNotification>)), "");

    // An ad whose native side was never made has nothing to release.
    auto* banner = static_cast<I::ADBannerView*>(quarn_object_new(QuarnClassOf<I::ADBannerView>));
    auto* interstitial = static_cast<I::ADInterstitialAd*>(quarn_object_new(QuarnClassOf<I::ADInterstitialAd>));
    // The handle is null at this point, and no "banner null" appears in the final list, so the
    // native call was not made at all.
    EXPECT_EQ(Finalize(banner), "");
    EXPECT_EQ(Finalize(interstitial), "");
    // An arbitrary non-null address; the fake tests it and never follows it.
    banner->_bannerView.value = &g_Calls;
    interstitial->interstitialView.value = &g_Calls;
    EXPECT_EQ(Finalize(banner), "");
    EXPECT_EQ(Finalize(interstitial), "");
    // Five calls in order: the local notification twice, once normally and once failing, then the
    // remote one, then each ad once its handle was set.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"destroy local", "destroy local", "destroy remote", "banner handle",
                                                 "interstitial handle"}));
}

TEST_F(PlatformServicesApiTest, TheAgentHandsOverCopiesAndCallsWithoutArguments)
{
    auto* agent = static_cast<M::NavMeshAgent*>(quarn_object_new(QuarnClassOf<M::NavMeshAgent>));
    M::Vector3 target{5, 0, 2};
    EXPECT_TRUE(M::NavMeshAgent_SetDestination(agent, target));
    // The native call received the address of a copy. That is why the -1 the fake writes into x
    // does not show in the caller's vector.
    EXPECT_NE(g_Target, &target);
    EXPECT_EQ(target.x, 5.0f) << "the caller's value is untouched";
    M::NavMeshAgent_set_velocity(agent, M::Vector3{0, 0, 3});
    EXPECT_TRUE(M::NavMeshAgent_get_hasPath(agent));
    // Goes through StopInternal, while the next two reach native calls of their own name.
    M::NavMeshAgent_Stop(agent);
    M::NavMeshAgent_Resume(agent);
    M::NavMeshAgent_ResetPath(agent);
    M::NavMeshAgent_set_speed(agent, 3.5f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"destination 5.000000", "velocity 3.000000", "stop", "resume",
                                                 "reset", "speed 3.500000"}));
}
} // namespace
