// The entry points native code calls into managed code, found through the bridge's common
// class table, and the callback delegate types they invoke.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/AudioSettings.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CullingGroup.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/iOS/ADBannerView.h"
#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace M = OrvexEngine;

namespace
{
// Checks that callback fields on engine classes are run by the managed methods native code calls
// into. Handlers are plain C++ functions wrapped as managed delegates; they append words to one
// shared list, so an assertion on that list covers which handlers ran, in what order and with what
// argument. Some entry points are invoked through the common class table with exceptions captured
// as text, others are called directly. The callback fields mostly live in class statics that
// outlast a test, so the fixture clears the list and several of those fields before each one.
std::vector<std::string> g_Calls;
// A handler receives only the event record, so the group whose field it changes has to be
// reachable from here.
M::CullingGroup* g_Group = nullptr;

void CameraSeen(M::Camera* camera) { g_Calls.push_back(camera ? "camera" : "null"); }
void FirstCanvasHandler() { g_Calls.push_back("first"); }
void SecondCanvasHandler() { g_Calls.push_back("second"); }
void EventSeen(M::CullingGroupEvent e) { g_Calls.push_back("event " + std::to_string(e.m_Index) + " " + std::to_string(e.m_ThisState)); }
// Nulls the field while SendEvents is still looping over its records, which shows whether the
// field is read once or again for each record.
void EventClearingTheField(M::CullingGroupEvent e)
{
    EventSeen(e);
    g_Group->m_OnStateChanged = nullptr;
}
void Seen() { g_Calls.push_back("seen"); }
void FlagSeen(bool flag) { g_Calls.push_back(flag ? "true" : "false"); }
void PositionSeen(int32_t position) { g_Calls.push_back(std::to_string(position)); }
void FloatsSeen(float* first) { g_Calls.push_back(first ? std::to_string(int(first[1])) : "no array"); }

template <class D> D* Native(void (*fn)())
{
    return static_cast<D*>(quarn_delegate_new_native(QuarnClassOf<D>, fn));
}
// The cast drops the function's signature, so the compiler cannot check that fn takes what D
// passes; the caller must pair them correctly. The result is an argumentless pointer, for which
// the other overload is the closer match, so the call does not come back here.
template <class D, class F> D* Native(F fn)
{
    return Native<D>(reinterpret_cast<QuarnMethodPointer>(fn));
}

/// Runs the method as native code does; "Class: message" of what it raised, else empty.
std::string InvokeAsNative(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingInvocation invocation(method);
    // A null argument means no object argument at all: the list is then fitted to the method's own
    // signature. A null object therefore cannot be passed explicitly through this helper.
    if (argument)
        invocation.arguments.AddObject(argument);
    else
        invocation.AdjustArgumentsToMatchMethod();
    // Receiving the exception here keeps it from unwinding into the test, so a raise becomes a
    // string that can be compared.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (!exception)
        return "";
    char* text = quarn_string_to_utf8(quarn_exception_message(reinterpret_cast<QuarnException*>(exception)));
    // The text is copied into a std::string before the converted buffer is freed, and a null
    // conversion result is written as an empty message.
    std::string out = std::string(quarn_class_name(quarn_object_class(reinterpret_cast<QuarnObject*>(exception)))) +
                      ": " + (text ? text : "");
    quarn_free(text);
    return out;
}

class EngineCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The managed world must exist before any class statics are touched below. The ad and
        // audio fields are not reset here; the test that uses them nulls them itself.
        GetManagedTestWorld();
        g_Calls.clear();
        M::Camera_Statics()->onPreCull = nullptr;
        M::Camera_Statics()->onPreRender = nullptr;
        M::Camera_Statics()->onPostRender = nullptr;
        M::Canvas_Statics()->willRenderCanvases = nullptr;
        M::RectTransform_Statics()->reapplyDrivenProperties = nullptr;
    }
};

// All three camera entry points run while only onPreRender is set, so exactly one "camera" proves
// that each reads its own field and that the camera reaches the handler as non-null.
TEST_F(EngineCallbackTest, CameraEntryPointsFromTheTableRunTheirOwnFieldOnly)
{
    const CommonScriptingClasses& table = GetCommonScriptingClasses();
    QuarnObject* camera = quarn_object_new(QuarnClassOf<M::Camera>);
    // Null fields: nothing happens and nothing is raised.
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPreCull, camera), "");
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPreRender, camera), "");
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPostRender, camera), "");
    EXPECT_EQ(InvokeAsNative(table.sendReapplyDrivenProperties, nullptr), "");
    EXPECT_TRUE(g_Calls.empty());

    M::Camera_Statics()->onPreRender = Native<M::CameraCallback>(&CameraSeen);
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPreCull, camera), "");
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPreRender, camera), "");
    EXPECT_EQ(InvokeAsNative(table.cameraFireOnPostRender, camera), "");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"camera"}));
}

TEST_F(EngineCallbackTest, AdAndAudioEntryPointsRunTheirFieldWhenSet)
{
    namespace I = OrvexEngine::iOS;
    const CommonScriptingClasses& table = GetCommonScriptingClasses();
    // The fields have different delegate types, so the table views each one as a pointer to the
    // base delegate. Only null is ever stored through that view.
    struct Case
    {
        ScriptingMethodPtr method;
        QuarnDelegate** field;
    } const cases[] = {
        {table.fireBannerWasLoaded, reinterpret_cast<QuarnDelegate**>(&I::ADBannerView_Statics()->onBannerWasLoaded)},
        {table.fireBannerWasClicked, reinterpret_cast<QuarnDelegate**>(&I::ADBannerView_Statics()->onBannerWasClicked)},
        {table.fireBannerFailedToLoad,
         reinterpret_cast<QuarnDelegate**>(&I::ADBannerView_Statics()->onBannerFailedToLoad)},
        {table.fireInterstitialWasLoaded,
         reinterpret_cast<QuarnDelegate**>(&I::ADInterstitialAd_Statics()->onInterstitialWasLoaded)},
        {table.fireInterstitialWasViewed,
         reinterpret_cast<QuarnDelegate**>(&I::ADInterstitialAd_Statics()->onInterstitialWasViewed)},
    };
    for (const Case& c : cases)
    {
        *c.field = nullptr;
        EXPECT_EQ(InvokeAsNative(c.method, nullptr), "");
    }
    EXPECT_TRUE(g_Calls.empty());

    I::ADBannerView_Statics()->onBannerWasClicked = Native<I::BannerWasClickedDelegate>(&Seen);
    // The loaded field is still null from the loop above, so of these two calls only the clicked
    // one adds "seen".
    I::ADBannerView_FireBannerWasLoaded();
    I::ADBannerView_FireBannerWasClicked();
    I::ADBannerView_Statics()->onBannerWasClicked = nullptr;

    M::AudioSettings_InvokeOnAudioConfigurationChanged(true); // no handler
    M::AudioSettings_Statics()->OnAudioConfigurationChanged = Native<M::AudioConfigurationChangeHandler>(&FlagSeen);
    M::AudioSettings_InvokeOnAudioConfigurationChanged(true);
    M::AudioSettings_Statics()->OnAudioConfigurationChanged = nullptr;

    auto* clip = static_cast<M::AudioClip*>(quarn_object_new(QuarnClassOf<M::AudioClip>));
    M::AudioClip_InvokePCMSetPositionCallback_Internal(clip, 7); // the fields nothing assigns: no effect
    QuarnArray* samples = quarn_array_new(quarn_corlib().singleClass, 4);
    // The values 0.5, 1.5, 2.5 and 3.5 are exact in a float, so the comparison after the call can
    // ask for equality.
    for (int32_t i = 0; i < 4; ++i)
        samples->Data<float>()[i] = 0.5f + float(i);
    M::AudioClip_InvokePCMReaderCallback_Internal(clip, samples);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(samples->Data<float>()[i], 0.5f + float(i)) << "a clip without a reader leaves the array";
    // The same call with 7 had no effect above; now the handler records it, giving the last entry
    // of the list.
    clip->m_PCMSetPositionCallback = Native<M::PCMSetPositionCallback>(&PositionSeen);
    M::AudioClip_InvokePCMSetPositionCallback_Internal(clip, 7);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"seen", "true", "7"}));
}

TEST_F(EngineCallbackTest, WillRenderCanvasesRunsHandlersInTheOrderAdded)
{
    M::Canvas_ForceUpdateCanvases(); // no handlers: nothing
    M::WillRenderCanvases* first = Native<M::WillRenderCanvases>(&FirstCanvasHandler);
    M::WillRenderCanvases* second = Native<M::WillRenderCanvases>(&SecondCanvasHandler);
    M::Canvas_add_willRenderCanvases(first);
    M::Canvas_add_willRenderCanvases(second);
    // Kept for comparison with the event after the removal below. The delegate removed there wraps
    // a function with another signature, which does no harm because it is not invoked.
    M::WillRenderCanvases* before = M::Canvas_Statics()->willRenderCanvases;
    // Removing what was never added leaves the event as it was.
    M::Canvas_remove_willRenderCanvases(Native<M::WillRenderCanvases>(&CameraSeen));
    // Compares the delegates by value, so the check does not depend on removal returning the same
    // object.
    EXPECT_TRUE(quarn_delegate_equals(M::Canvas_Statics()->willRenderCanvases, before));
    M::Canvas_ForceUpdateCanvases();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "second"}));

    g_Calls.clear();
    M::Canvas_remove_willRenderCanvases(first);
    M::Canvas_SendWillRenderCanvases();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"second"}));
    M::Canvas_remove_willRenderCanvases(second);
    // Removing the last handler leaves null rather than an empty delegate, the same state as an
    // event nobody subscribed to.
    EXPECT_EQ(M::Canvas_Statics()->willRenderCanvases, nullptr);
}

TEST_F(EngineCallbackTest, AddingADelegateOfAnotherTypeRaisesInvalidCast)
{
    M::Canvas_add_willRenderCanvases(Native<M::WillRenderCanvases>(&FirstCanvasHandler));
    M::WillRenderCanvases* before = M::Canvas_Statics()->willRenderCanvases;
    // The cast changes only the C++ type. The object keeps the run-time class of CameraCallback,
    // which is what the add method has to notice.
    auto* foreign = reinterpret_cast<M::WillRenderCanvases*>(Native<M::CameraCallback>(&CameraSeen));
    // Only the fact of a raise is checked here. The field must still hold the earlier delegate
    // afterwards, so a refused add stores nothing.
    EXPECT_NE(RaisedBy([&] { M::Canvas_add_willRenderCanvases(foreign); }), "");
    EXPECT_EQ(M::Canvas_Statics()->willRenderCanvases, before);
    // Alone, the foreign delegate is the whole combination and of the wrong type.
    M::Canvas_Statics()->willRenderCanvases = nullptr;
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this class name.
    EXPECT_EQ(RaisedBy([&] { M::Canvas_add_willRenderCanvases(foreign); }).rfind("InvalidCastException: ", 0), 0u);
    EXPECT_EQ(M::Canvas_Statics()->willRenderCanvases, nullptr);
}

TEST_F(EngineCallbackTest, SendEventsDeliversEachRecordAndReadsTheFieldAgain)
{
    const CommonScriptingClasses& table = GetCommonScriptingClasses();
    ASSERT_NE(table.cullingGroupSendEvents, nullptr);
    g_Group = reinterpret_cast<M::CullingGroup*>(quarn_object_new(QuarnClassOf<M::CullingGroup>));
    // The first value arrives as m_Index and the third as m_ThisState, so {4, 0, 1} is logged as
    // "event 4 1".
    M::CullingGroupEvent records[3] = {{4, 0, 1, {}}, {7, 1, 2, {}}, {9, 2, 0, {}}};
    // SendEvents gets a bare address and a count, so the array must stay alive during each call
    // and the count must not exceed its three records.
    const QuarnIntPtr at{records};

    M::CullingGroup_SendEvents(g_Group, at, 3); // no handler
    g_Group->m_OnStateChanged = Native<M::CullingGroupStateChanged>(&EventSeen);
    M::CullingGroup_SendEvents(g_Group, at, 0);
    EXPECT_TRUE(g_Calls.empty());
    // With a count of 2 the third record, index 9, is not delivered.
    M::CullingGroup_SendEvents(g_Group, at, 2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"event 4 1", "event 7 2"}));
    EXPECT_EQ(RaisedBy([] { M::CullingGroup_SendEvents(nullptr, QuarnIntPtr{nullptr}, 1); }).rfind(
                  "NullReferenceException", 0),
              0u);

    g_Calls.clear();
    g_Group->m_OnStateChanged = Native<M::CullingGroupStateChanged>(&EventClearingTheField);
    // Record 4 is delivered and its handler nulls the field; the field is read again for record 7,
    // is null, and raises. Record 9 is not reached.
    EXPECT_EQ(RaisedBy([&] { M::CullingGroup_SendEvents(g_Group, at, 3); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"event 4 1"}));
}

TEST_F(EngineCallbackTest, DelegatesOverNativeFunctionsPassArraysAsTheirFirstElement)
{
    struct FloatsTag;
    using Floats = M::EngineCallback<FloatsTag, QuarnArray*>;
    // Any declared delegate class serves to carry the pointer. What matters is the invoke helper's
    // parameter list, which decides how the array is handed over.
    Floats* d = static_cast<Floats*>(quarn_delegate_new_native(QuarnClassOf<M::CameraCallback>,
                                                               reinterpret_cast<QuarnMethodPointer>(&FloatsSeen)));
    QuarnArray* samples = quarn_array_new(quarn_corlib().singleClass, 3);
    // FloatsSeen reads first[1], so logging 5 proves that it got the address of the element data
    // and not of the array object. A null array arrives as a null pointer and logs "no array".
    samples->Data<float>()[1] = 5;
    M::EngineCallback_Invoke<FloatsTag, QuarnArray*>(d, samples);
    M::EngineCallback_Invoke<FloatsTag, QuarnArray*>(d, nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"5", "no array"}));
}

TEST_F(EngineCallbackTest, CameraAndRectTransformCallbacksCannotGoToNativeCode)
{
    // The refusal comes even for a null delegate, so it depends on the callback's parameter type
    // and not on the value passed.
    EXPECT_EQ(RaisedBy([] { M::CameraCallback_MarshalToNative(nullptr); }),
              "NotSupportedException: Cannot marshal type 'OrvexEngine.Camera'.");
    EXPECT_EQ(RaisedBy([] { M::ReapplyDrivenProperties_MarshalToNative(nullptr); }),
              "NotSupportedException: Cannot marshal type 'OrvexEngine.RectTransform'.");
}

} // namespace
