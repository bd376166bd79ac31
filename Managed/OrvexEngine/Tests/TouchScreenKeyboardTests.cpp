// The touch-screen keyboard over a recording stand-in of its native calls (the player binds
// them with the engine's keyboard), and tracked references' pointer equality.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"
#include "Managed/OrvexEngine/TrackedReference.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "samples/Scripts/KeyboardProbe.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace M = OrvexEngine;

namespace TouchScreenKeyboardTests
{
// The stand-in native keyboard: one at a time, as the platform has.
struct FakeKeyboard
{
    std::string text;
    bool done = false;
    bool canceled = false;
};
// Each Create overwrites this one object and points the new managed keyboard at it, so its
// contents belong to the keyboard opened last.
FakeKeyboard g_Keyboard;
// Only Create and Destroy write here; the getters and the text setter leave no trace.
std::vector<std::string> g_Calls;
// Starts on a supported platform. SetUp does not restore it, so a test that changes it must put it
// back.
int32_t g_Platform = 8;
bool g_DestroyFails = false;

void Create(M::TouchScreenKeyboard* self, M::TouchScreenKeyboard_InternalConstructorHelperArguments* a,
            QuarnString* text, QuarnString* placeholder)
{
    // The four digits are autocorrection, multiline, secure and alert in that order: "create 7
    // 1011 hi [mail]" is type 7 with all but multiline on, text "hi" and placeholder "mail".
    g_Calls.push_back("create " + std::to_string(a->keyboardType) + " " + std::to_string(a->autocorrection) +
                      std::to_string(a->multiline) + std::to_string(a->secure) + std::to_string(a->alert) + " " +
                      ManagedText(text) + " [" + ManagedText(placeholder) + "]");
    // Only the text is given, so done and canceled go back to false for the new keyboard.
    g_Keyboard = FakeKeyboard{ManagedText(text)};
    // Points at the shared object and allocates nothing, which is why Destroy has nothing to free
    // and only clears the pointer.
    self->m_Ptr.value = &g_Keyboard;
}
void Destroy(M::TouchScreenKeyboard* self)
{
    // The two texts let a test see whether the keyboard still had its native pointer when it was
    // released.
    g_Calls.push_back(self->m_Ptr.value ? "destroy" : "destroy none");
    self->m_Ptr.value = nullptr;
    // Raised last, so a failing release has already been recorded and has cleared the pointer.
    if (g_DestroyFails)
        quarn_raise_exception(quarn_argument_exception(nullptr, "destroy failed"));
}
QuarnString* GetText(M::TouchScreenKeyboard* self)
{
    // The text stays in g_Keyboard after a destroy; it is the pointer check that makes it read as
    // empty.
    return quarn_string_new(self->m_Ptr.value ? g_Keyboard.text.c_str() : "");
}
void SetText(M::TouchScreenKeyboard* self, QuarnString* value)
{
    // Setting text on a destroyed keyboard is ignored, which also keeps it from changing the
    // shared object.
    if (self->m_Ptr.value)
        g_Keyboard.text = ManagedText(value);
}
bool GetDone(M::TouchScreenKeyboard* self) { return self->m_Ptr.value && g_Keyboard.done; }
bool GetCanceled(M::TouchScreenKeyboard* self) { return self->m_Ptr.value && g_Keyboard.canceled; }
int32_t GetPlatform() { return g_Platform; }

class TouchScreenKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // Registered once per process. The functions read the globals when called, so tests steer
        // them by changing those and need not register again.
        static const bool s_Registered = [] {
            RegisterFakeInternalCalls({
                {"OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
                 "OrvexEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                 (const void*)&Create},
                {"OrvexEngine.TouchScreenKeyboard::Destroy()", (const void*)&Destroy},
                {"OrvexEngine.TouchScreenKeyboard::get_text()", (const void*)&GetText},
                {"OrvexEngine.TouchScreenKeyboard::set_text(System.String)", (const void*)&SetText},
                {"OrvexEngine.TouchScreenKeyboard::get_done()", (const void*)&GetDone},
                {"OrvexEngine.TouchScreenKeyboard::get_wasCanceled()", (const void*)&GetCanceled},
                {"OrvexEngine.DebugLogHandler::Internal_Log", (const void*)&DebugLogHandler_CUSTOM_Internal_Log},
                {"OrvexEngine.Application::get_platform()", (const void*)&GetPlatform}});
            return true;
        }();
        (void)s_Registered;
        // Only the call list and the failure flag are reset. The keyboard state carries over until
        // the next Create replaces it.
        g_Calls.clear();
        g_DestroyFails = false;
    }
};

TEST_F(TouchScreenKeyboardTest, EachOpenFormPassesItsArgumentsAndDefaultsInTheRecord)
{
    QuarnString* hi = quarn_string_new("hi");
    // Each call leaves out more trailing arguments. The expected records show the defaults: secure
    // and alert become 0 and the placeholder becomes empty.
    M::TouchScreenKeyboard_Open(hi, M::TouchScreenKeyboardType::EmailAddress, true, false, true, true,
                                quarn_string_new("mail"));
    M::TouchScreenKeyboard_Open(hi, M::TouchScreenKeyboardType::URL, false, true, true);
    M::TouchScreenKeyboard_Open(hi, M::TouchScreenKeyboardType::Default, true, true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"create 7 1011 hi [mail]", "create 3 0110 hi []",
                                                 "create 0 1100 hi []"}));
    // The managed constructor, as script code reaches it, fills the same record.
    auto* k = reinterpret_cast<M::TouchScreenKeyboard*>(quarn_object_new(QuarnClassOf<M::TouchScreenKeyboard>));
    // The 7 counts the declared parameters only; the object being built is passed separately to
    // quarn_invoke.
    const QuarnMethod* ctor = quarn_class_method_from_name(QuarnClassOf<M::TouchScreenKeyboard>, ".ctor", 7);
    ASSERT_NE(ctor, nullptr);
    int32_t type = 4;
    // Two variables are enough for four flags, since value arguments are passed by address and one
    // address can serve several. The order no, yes, no, no gives the digits 0100.
    bool yes = true, no = false;
    void* args[] = {hi, &type, &no, &yes, &no, &no, quarn_string_new("pin")};
    QuarnException* thrown = nullptr;
    quarn_invoke(ctor, k, args, &thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_EQ(g_Calls.back(), "create 4 0100 hi [pin]");
    EXPECT_EQ(k->m_Ptr.value, &g_Keyboard);
}

TEST_F(TouchScreenKeyboardTest, TextAfterDestroyIsEmptyAndTheFinaliserReleasesOnce)
{
    M::TouchScreenKeyboard* k =
        M::TouchScreenKeyboard_Open(quarn_string_new("hi"), M::TouchScreenKeyboardType::Default, true, false);
    M::TouchScreenKeyboard_set_text(k, quarn_string_new("hiOrvex"));
    // Set on the native side while the keyboard is open; it stays true through the destroy, so the
    // later false comes from the cleared pointer.
    g_Keyboard.done = true;
    EXPECT_EQ(ManagedText(M::TouchScreenKeyboard_get_text(k)), "hiOrvex");
    EXPECT_TRUE(M::TouchScreenKeyboard_get_done(k));
    M::TouchScreenKeyboard_Destroy(k);
    EXPECT_EQ(k->m_Ptr.value, nullptr);
    EXPECT_EQ(ManagedText(M::TouchScreenKeyboard_get_text(k)), "");
    EXPECT_FALSE(M::TouchScreenKeyboard_get_done(k));

    // The finaliser is looked up by name and invoked through the runtime, so its exception comes
    // back in thrown and does not escape into the test.
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::TouchScreenKeyboard>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    QuarnException* thrown = nullptr;
    // The keyboard was destroyed above, so this also shows that finalising after an explicit
    // Destroy raises nothing.
    quarn_invoke(finalize, k, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    g_DestroyFails = true;
    quarn_invoke(finalize, k, nullptr, &thrown);
    ASSERT_NE(thrown, nullptr) << "a failed release is raised again after the base finaliser";
    EXPECT_EQ(ManagedText(quarn_exception_message(thrown)), "destroy failed");
    // The finaliser calls the native Destroy even when the pointer is already null, and the fake
    // records that as "destroy none".
    EXPECT_EQ(g_Calls.back(), "destroy none");
}

TEST_F(TouchScreenKeyboardTest, IsSupportedOnlyOnTheTouchPlatforms)
{
    // The range runs past both ends of the supported values and through the gaps between them, so
    // 7, 20, 24 and 32 must all give false.
    for (int32_t platform = -1; platform <= 40; ++platform)
    {
        g_Platform = platform;
        const bool expected = platform == 8 || platform == 11 || (platform >= 21 && platform <= 23) ||
                              platform == 26 || platform == 30 || platform == 31;
        EXPECT_EQ(M::TouchScreenKeyboard_get_isSupported(), expected) << platform;
    }
    // Restores the starting value, because SetUp leaves the platform alone.
    g_Platform = 8;
}

// The probe's touch is the player's run's to give; here it starts with its keyboard open.
TEST_F(TouchScreenKeyboardTest, KeyboardProbeLogsEachChangeOfDoneOrCanceledWithTheText)
{
    // The sample assembly is registered before the metadata is loaded and the class is looked up
    // in its image by name.
    RegisterSampleScriptsAssembly();
    ASSERT_TRUE(LoadDeclaredMetadata());
    ScriptingClassPtr klass = GetScriptingClassFromImage(GetSampleScriptsImage(), "", "KeyboardProbe");
    // The class found by name must be the one tied to the C++ type, or the cast of the new object
    // below would be wrong.
    ASSERT_EQ(klass, QuarnClassOf<KeyboardProbe>);
    auto* probe = reinterpret_cast<KeyboardProbe*>(NewScriptingObject(klass));
    probe->m_Keyboard =
        M::TouchScreenKeyboard_Open(quarn_string_new("hi"), M::TouchScreenKeyboardType::Default, true, false);

    // Capture begins after the setup, so only messages from the updates are collected.
    ScriptingLogCapture log;
    auto update = [&] {
        ScriptingInvocation invocation(klass, "Update");
        invocation.object = reinterpret_cast<ScriptingObjectPtr>(probe);
        invocation.InvokeIgnoringException();
        // The invocation keeps the exception for inspection, so an update that raises fails the
        // test here.
        EXPECT_EQ(invocation.exception, nullptr);
    };
    // Nothing is logged while both flags are still false, nor after the next step, where only the
    // text changes.
    update();
    g_Keyboard.text = "hiOrvex";
    update();
    g_Keyboard.done = true;
    update();
    // No flag has changed since the previous update, so this repeat must stay silent. Five updates
    // therefore give two lines.
    update();
    g_Keyboard.canceled = true;
    update();
    std::vector<std::string> lines;
    for (const auto& entry : log.Get())
        lines.push_back(entry.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"KeyboardProbe: done true canceled false text hiOrvex",
                                               "KeyboardProbe: done true canceled true text hiOrvex"}));
}

TEST(TrackedReferenceTest, EqualityAndHashFollowTheNativePointer)
{
    GetManagedTestWorld();
    // The addresses are made-up numbers; the comparisons work on the values and never need real
    // memory behind them.
    auto make = [](QuarnClass* klass, uintptr_t pointer) {
        auto* r = reinterpret_cast<M::TrackedReference*>(quarn_object_new(klass));
        r->m_Ptr.value = reinterpret_cast<void*>(pointer);
        return r;
    };
    M::TrackedReference* a = make(QuarnClassOf<M::TrackedReference>, 0x19ABCDEF0);
    // A different class with the same pointer, to show that equality looks at the pointer and not
    // at the type.
    M::TrackedReference* b = make(QuarnClassOf<M::AnimationState>, 0x19ABCDEF0);
    M::TrackedReference* other = make(QuarnClassOf<M::TrackedReference>, 0x43);
    M::TrackedReference* zero = make(QuarnClassOf<M::AnimationState>, 0);
    EXPECT_TRUE(M::TrackedReference_op_Equality(a, b));
    EXPECT_FALSE(M::TrackedReference_op_Equality(a, other));
    // A live object whose native pointer is zero counts as null, whichever side it is on.
    EXPECT_TRUE(M::TrackedReference_op_Equality(zero, nullptr));
    EXPECT_TRUE(M::TrackedReference_op_Equality(nullptr, zero));
    EXPECT_TRUE(M::TrackedReference_op_Equality(nullptr, nullptr));
    EXPECT_FALSE(M::TrackedReference_op_Equality(a, nullptr));
    EXPECT_TRUE(M::TrackedReference_Equals(a, b));
    EXPECT_FALSE(M::TrackedReference_Equals(a, quarn_string_new("x"))) << "not a tracked reference: null";
    // The string is treated as null, and this reference has a zero pointer, so the two compare
    // equal. The same string against the non-zero reference above does not.
    EXPECT_TRUE(M::TrackedReference_Equals(zero, quarn_string_new("x")));
    // The hash keeps the low 32 bits: 0x19ABCDEF0 loses its leading 1 and becomes 0x9ABCDEF0,
    // which is negative as an int32_t.
    EXPECT_EQ(M::TrackedReference_GetHashCode(a), static_cast<int32_t>(0x9ABCDEF0u));
}
} // namespace TouchScreenKeyboardTests
