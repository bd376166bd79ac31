// The touch-screen keyboard, system info, gradient and gizmo calls through the engine API's
// members, the keyboard over a recording shell table, and the names of the bundle, system info,
// coroutine, scriptable object, exception handler, culling group, gradient, keyboard, gizmo and
// layer mask calls in the player's list.
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/Gizmos.h"
#include "Managed/OrvexEngine/Gradient.h"
#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Managed/OrvexEngine/SystemInfo.h"
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/InternalCalls/GradientGizmosBindings.h"
#include "Runtime/Mono/InternalCalls/MathBindings.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardBindings.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

namespace M = OrvexEngine;

namespace
{
// The shell's single keyboard, as the engine's side reaches it.
struct ShellKeyboard
{
    // Calls in the order they arrived, each as one line of text, so a test can compare a whole
    // sequence at once.
    std::vector<std::string> calls;
    std::string text;
    // The answers the shell gives to the state queries. The recorder never changes them itself, so
    // a test sets them to choose what the engine is told.
    bool active = false, done = false, canceled = false;
};
// Has static storage because the shell functions below capture nothing and can reach their state
// only through a global.
ShellKeyboard s_Shell;

class KeyboardCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // Texts, flags and calls of the previous test are dropped before the new table can be
        // used.
        s_Shell = ShellKeyboard();
        OrvexShellFunctions f;
        f.keyboardShow = [] { s_Shell.calls.push_back("show"); };
        f.keyboardHide = [] { s_Shell.calls.push_back("hide"); };
        f.keyboardSetParams = [](int type, int autocorrection, bool multiline, bool secure, int alert,
                                 const char* text, const char* placeholder) {
            // The line holds the type, then the four flags run together in the order
            // autocorrection, multiline, secure, alert, then the text and the placeholder in
            // brackets. Type 3 with only multiline off, text "hi" and placeholder "url" gives
            // "params 3 1011 hi [url]".
            s_Shell.calls.push_back("params " + std::to_string(type) + " " + std::to_string(autocorrection) +
                                    std::to_string(multiline) + std::to_string(secure) + std::to_string(alert) +
                                    " " + text + " [" + placeholder + "]");
            // The initial text is kept as the keyboard's content, so keyboardGetText answers with
            // it until keyboardSetText replaces it.
            s_Shell.text = text;
        };
        f.keyboardSetText = [](const char* text) { s_Shell.text = text; };
        // The pointer refers to the buffer of s_Shell.text, so it is good only until that string
        // next changes.
        f.keyboardGetText = [] { return s_Shell.text.c_str(); };
        f.keyboardIsActive = [] { return s_Shell.active; };
        f.keyboardIsDone = [] { return s_Shell.done; };
        f.keyboardWasCanceled = [] { return s_Shell.canceled; };
        f.keyboardSetInputHidden = [](bool hidden) {
            s_Shell.calls.push_back(std::string("hidden ") + (hidden ? "1" : "0"));
        };
        OrvexRegisterShellFunctions(f);
        OrvexCheckKeyboardShowPending(); // no request left over from another test
        // Cleared after the pending check, since a leftover request would have recorded a "show"
        // in the new table.
        s_Shell.calls.clear();
    }
    void TearDown() override
    {
        // A default table replaces the recording one before the base teardown, so later tests do
        // not write into s_Shell.
        OrvexRegisterShellFunctions(OrvexShellFunctions());
        InternalCallTest::TearDown();
    }

    static M::TouchScreenKeyboard* Construct(M::TouchScreenKeyboardType type, bool autocorrection, bool multiline,
                                             bool secure, bool alert)
    {
        // The text is fixed to "hi" and the placeholder to "url", so the expected "params" lines
        // differ only in the type and the flags.
        return M::TouchScreenKeyboard_Open(NewScriptingStringFromUTF8("hi"), type, autocorrection, multiline, secure,
                                           alert, NewScriptingStringFromUTF8("url"));
    }
    static TouchScreenKeyboardIOS* Record(M::TouchScreenKeyboard* keyboard)
    {
        // The managed object keeps its native record as an untyped pointer. It is null once
        // Destroy has run, so the result must not be held across that call.
        return static_cast<TouchScreenKeyboardIOS*>(keyboard->m_Ptr.value);
    }
};

TEST_F(KeyboardCallsTest, TheConstructorOpensTheShellKeyboardAtTheNextRepaint)
{
    // Multiline is the one flag left off, so a flag that landed in its neighbour's place would
    // change the expected 1011.
    M::TouchScreenKeyboard* keyboard = Construct(M::TouchScreenKeyboardType::URL, true, false, true, true);
    const TouchScreenKeyboardIOS* record = Record(keyboard);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetType(), 3);
    EXPECT_TRUE(record->GetAutocorrection() && record->GetSecure() && record->GetAlert());
    EXPECT_FALSE(record->GetMultiline());
    EXPECT_EQ(record->GetPlaceholder(), "url");
    EXPECT_EQ(s_Shell.calls, (std::vector<std::string>{"params 3 1011 hi [url]"})) << "not shown before the repaint";
    // Stands in for the repaint: the constructor only passes the parameters on and leaves a
    // request, and this call turns the request into "show".
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(s_Shell.calls.back(), "show");

    // The managed argument record's non-zero fields are true, whatever their value.
    TouchScreenKeyboardConstructorArguments arguments{9, 2, 0xFFFFFFFFu, 0, 7};
    // The object is allocated directly rather than through TouchScreenKeyboard_Open, so the helper
    // can be given an argument record that the managed constructor would not build from its bool
    // parameters.
    auto* raw = reinterpret_cast<M::TouchScreenKeyboard*>(quarn_object_new(QuarnClassOf<M::TouchScreenKeyboard>));
    TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(
        reinterpret_cast<ScriptingObjectPtr>(raw), &arguments, {nullptr}, {nullptr});
    // Type 9 becomes 0, and the flags 2, 0xFFFFFFFF, 0 and 7 become 1, 1, 0 and 1. The two spaces
    // before the brackets are the separators around an empty text.
    EXPECT_EQ(s_Shell.calls.back(), "params 0 1101  []") << "an unknown type is the default, null text empty";
    // Each construction made its own native record, so both objects are destroyed even though they
    // share one shell keyboard.
    M::TouchScreenKeyboard_Destroy(raw);
    M::TouchScreenKeyboard_Destroy(keyboard);
}

TEST_F(KeyboardCallsTest, CallsReachTheShellUntilDestroyThenAnswerNeutrally)
{
    M::TouchScreenKeyboard* keyboard = Construct(M::TouchScreenKeyboardType::Default, false, false, false, false);
    // The bytes C3 A9 are one two-byte UTF-8 character, so the text is converted to a managed
    // string and back without being cut or counted by bytes.
    M::TouchScreenKeyboard_set_text(keyboard, NewScriptingStringFromUTF8("hi\xC3\xA9 x"));
    EXPECT_EQ(s_Shell.text, "hi\xC3\xA9 x");
    // All three start out false, so the getters below can return true only by asking the shell.
    s_Shell.active = s_Shell.done = s_Shell.canceled = true;
    EXPECT_EQ(ScriptingStringToUTF8(M::TouchScreenKeyboard_get_text(keyboard)), "hi\xC3\xA9 x");
    EXPECT_TRUE(M::TouchScreenKeyboard_get_active(keyboard));
    EXPECT_TRUE(M::TouchScreenKeyboard_get_done(keyboard));
    EXPECT_TRUE(M::TouchScreenKeyboard_get_wasCanceled(keyboard));
    s_Shell.calls.clear();
    M::TouchScreenKeyboard_set_active(keyboard, false);
    EXPECT_EQ(s_Shell.calls, (std::vector<std::string>{"hide"})) << "hidden at once, not at the repaint";
    // Shows at once as well: "show" is expected with no OrvexCheckKeyboardShowPending in between,
    // unlike after construction.
    M::TouchScreenKeyboard_set_active(keyboard, true);
    EXPECT_EQ(s_Shell.calls.back(), "show");

    // Emptied so that the two later checks for no calls cover Destroy and everything done through
    // the dead keyboards.
    s_Shell.calls.clear();
    M::TouchScreenKeyboard_Destroy(keyboard);
    EXPECT_EQ(keyboard->m_Ptr.value, nullptr);
    EXPECT_TRUE(s_Shell.calls.empty()) << "Destroy leaves the shell keyboard as it is";
    // Two ways of having no record are covered: an object whose pointer Destroy has cleared, and
    // no object at all. Both must answer with empty text and false, and the second Destroy of the
    // same object must do nothing.
    for (M::TouchScreenKeyboard* gone : {keyboard, static_cast<M::TouchScreenKeyboard*>(nullptr)})
    {
        // The expectations sit inside the call so that one check covers the whole group: an
        // exception from any of these members would make the result non-empty.
        EXPECT_EQ(RaisedBy([&] {
                      EXPECT_EQ(ScriptingStringToUTF8(M::TouchScreenKeyboard_get_text(gone)), "");
                      EXPECT_FALSE(M::TouchScreenKeyboard_get_active(gone));
                      EXPECT_FALSE(M::TouchScreenKeyboard_get_done(gone));
                      EXPECT_FALSE(M::TouchScreenKeyboard_get_wasCanceled(gone));
                      M::TouchScreenKeyboard_set_text(gone, NewScriptingStringFromUTF8("lost"));
                      M::TouchScreenKeyboard_set_active(gone, false);
                      M::TouchScreenKeyboard_Destroy(gone);
                  }),
                  "");
    }
    // The text is still the one set before Destroy, so "lost" did not reach the shell.
    EXPECT_EQ(s_Shell.text, "hi\xC3\xA9 x");
    EXPECT_TRUE(s_Shell.calls.empty());
}

TEST_F(KeyboardCallsTest, HideInputReachesTheShellWithNoKeyboardObject)
{
    // The setter takes no keyboard, so it has to work before one has ever been constructed in the
    // test.
    M::TouchScreenKeyboard_set_hideInput(true);
    M::TouchScreenKeyboard_set_hideInput(false);
    EXPECT_EQ(s_Shell.calls, (std::vector<std::string>{"hidden 1", "hidden 0"}));
}

// The caps of the process, put back after each test.
class SystemInfoCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // A full copy is taken because GetGraphicsCaps returns a reference to state shared by the
        // process, which the test changes in place.
        m_Saved = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // Put back before the base teardown, so neither the teardown nor a later test sees the
        // altered caps.
        GetGraphicsCaps() = m_Saved;
        InternalCallTest::TearDown();
    }
    GraphicsCaps m_Saved;
};

TEST_F(SystemInfoCallsTest, FormatsAnswerFromTheCapsAndOutOfRangeOnesRaise)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    // Starts with no supported format, so the answers below depend only on the two entries set
    // next.
    std::memset(caps.supportsRenderTextureFormat, 0, sizeof(caps.supportsRenderTextureFormat));
    // The value 2 has the bit that counts as rendering support, and 21 is the last valid format,
    // so this also checks the upper edge of the range.
    caps.supportsRenderTextureFormat[21] = 2;
    caps.supportsRenderTextureFormat[0] = 1; // a multi-sample bit alone does not render
    EXPECT_TRUE(M::SystemInfo_get_supportsRenderTextures());
    EXPECT_TRUE(M::SystemInfo_SupportsRenderTextureFormat(M::RenderTextureFormat(21)));
    EXPECT_FALSE(M::SystemInfo_SupportsRenderTextureFormat(M::RenderTextureFormat(0)));
    EXPECT_FALSE(M::SystemInfo_SupportsRenderTextureFormat(M::RenderTextureFormat(20)));
    // 22 is the first value past the end, and -1 and the smallest int check that negative values
    // are refused too rather than used as an index.
    for (int32_t bad : {22, -1, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(RaisedBy([&] { M::SystemInfo_SupportsRenderTextureFormat(M::RenderTextureFormat(bad)); }),
                  "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat")
            << bad;

    // Every byte becomes 2, so each format on its own would count as supported. The false answers
    // that follow can then come only from hasRenderTextures, which overrides the table.
    std::memset(caps.supportsRenderTextureFormat, 2, sizeof(caps.supportsRenderTextureFormat));
    caps.hasRenderTextures = false;
    EXPECT_FALSE(M::SystemInfo_get_supportsRenderTextures());
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_FALSE(M::SystemInfo_SupportsRenderTextureFormat(M::RenderTextureFormat(format))) << format;
}

TEST_F(InternalCallTest, ANewGradientIsOpaqueWhiteAndCleanupFreesItOnce)
{
    M::Gradient* gradient = M::Gradient_ctor();
    // The native Gradient is read directly through the managed object's pointer, so the keys are
    // checked as stored and not through an evaluation.
    const auto* record = static_cast<const Gradient*>(gradient->m_Ptr.value);
    ASSERT_NE(record, nullptr);
    // Two keys spanning 0..1 with the same opaque white: white at every time between.
    ASSERT_EQ(record->m_NumColorKeys, 2);
    ASSERT_EQ(record->m_NumAlphaKeys, 2);
    EXPECT_EQ(record->m_ColorTimes[0], 0);
    // Times are stored as integers, with 65535 for the end of the range, so the two keys sit at
    // the very start and the very end.
    EXPECT_EQ(record->m_ColorTimes[1], 65535);
    EXPECT_EQ(record->m_AlphaTimes[0], 0);
    EXPECT_EQ(record->m_AlphaTimes[1], 65535);
    // Colour and alpha share the m_Keys entries, which is why one loop over two keys checks both.
    for (int key = 0; key < 2; ++key)
    {
        const ColorRGBA32& c = record->m_Keys[key];
        EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) << key;
    }

    auto* self = reinterpret_cast<ScriptingObjectPtr>(gradient);
    Gradient_CUSTOM_Cleanup(self);
    // The pointer is cleared along with the record. That is what lets the later Cleanup and the
    // finalizer see that nothing is left to free.
    EXPECT_EQ(gradient->m_Ptr.value, nullptr);
    Gradient_CUSTOM_Cleanup(self); // a second release finds no record (ASan: no double free)
    Gradient_CUSTOM_Cleanup(nullptr);
    // Looked up by name with no parameters, because the finalizer is run here through the runtime
    // as a managed method.
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::Gradient>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    // This is the third release of the same gradient, in the order a collected object would meet
    // it after an explicit Cleanup, and it must raise nothing.
    EXPECT_EQ(RaisedBy([&] { quarn_invoke(finalize, gradient, nullptr, nullptr); }), "");
    EXPECT_EQ(gradient->m_Ptr.value, nullptr);
}

TEST_F(InternalCallTest, GizmoCallsAcceptAnyInputAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Not a number, infinity and negative zero in one vector, passed both as line ends and as a
    // cube centre.
    const M::Vector3 odd{nan, std::numeric_limits<float>::infinity(), -0.0f};
    EXPECT_EQ(RaisedBy([&] {
                  M::Gizmos_DrawLine(odd, odd);
                  M::Gizmos_DrawCube(odd, M::Vector3{1, 2, 3});
                  // The components lie outside 0 to 1 as well as being not a number, and the
                  // setter must still raise nothing.
                  M::Gizmos_set_color(M::Color{nan, 2, -1, 0});
              }),
              "");
    // Silence is part of the check: bad values are neither raised as exceptions nor reported in
    // the log.
    EXPECT_TRUE(Logged().empty());
}

// The null cases of the rows bound before the keyboard's: no record, no type, no main thread.
TEST_F(InternalCallTest, ExistingRowsAnswerTheirNullCasesQuietly)
{
    // Allocated without a coroutine being started, so m_Ptr is null and the finalizer has no
    // record to release.
    auto* released = static_cast<M::Coroutine*>(quarn_object_new(QuarnClassOf<M::Coroutine>));
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::Coroutine>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    EXPECT_EQ(RaisedBy([&] {
                  quarn_invoke(finalize, released, nullptr, nullptr); // a coroutine object with no record
                  Coroutine_CUSTOM_ReleaseCoroutine(nullptr);
                  // The cast picks the overload that takes a type object. A null type gives a null
                  // result and no exception.
                  EXPECT_EQ(M::ScriptableObject_CreateInstance(static_cast<QuarnObject*>(nullptr)), nullptr);
              }),
              "");
    EXPECT_EQ(released->m_Ptr.value, nullptr);
    // Off the main thread the handler returns and the process goes on.
    std::thread worker(&UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler);
    // Joining first makes sure the handler has finished before the log is read, and the test ends
    // here only if the worker returns normally.
    worker.join();
    EXPECT_TRUE(Logged().empty());
}

// Every row of the two tables that this player binds, by its full name, to its native. The
// four asset-bundle rows wait for the bundle object and its load operation.
TEST_F(InternalCallTest, EachTableRowResolvesToItsNative)
{
    // The natives have different signatures, so their addresses are held as plain pointers, which
    // is enough to compare for identity.
    const struct
    {
        const char* name;
        const void* native;
    } rows[] = {
        {"OrvexEngine.SystemInfo::get_supportsRenderTextures", (const void*)&SystemInfo_Get_Custom_PropSupportsRenderTextures},
        {"OrvexEngine.SystemInfo::SupportsRenderTextureFormat", (const void*)&SystemInfo_CUSTOM_SupportsRenderTextureFormat},
        {"OrvexEngine.Coroutine::ReleaseCoroutine", (const void*)&Coroutine_CUSTOM_ReleaseCoroutine},
        {"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
         (const void*)&ScriptableObject_CUSTOM_Internal_CreateScriptableObject},
        {"OrvexEngine.ScriptableObject::CreateInstance", (const void*)&ScriptableObject_CUSTOM_CreateInstance},
        {"OrvexEngine.ScriptableObject::CreateInstanceFromType",
         (const void*)&ScriptableObject_CUSTOM_CreateInstanceFromType},
        {"OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
         (const void*)&UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler},
        {"OrvexEngine.CullingGroup::Dispose", (const void*)&CullingGroup_CUSTOM_Dispose},
        {"OrvexEngine.CullingGroup::FinalizerFailure", (const void*)&CullingGroup_CUSTOM_FinalizerFailure},
        {"OrvexEngine.Gradient::Init", (const void*)&Gradient_CUSTOM_Init},
        {"OrvexEngine.Gradient::Cleanup", (const void*)&Gradient_CUSTOM_Cleanup},
        {"OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
         (const void*)&TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper},
        {"OrvexEngine.TouchScreenKeyboard::Destroy", (const void*)&TouchScreenKeyboard_CUSTOM_Destroy},
        {"OrvexEngine.TouchScreenKeyboard::get_text", (const void*)&TouchScreenKeyboard_Get_Custom_PropText},
        {"OrvexEngine.TouchScreenKeyboard::set_text", (const void*)&TouchScreenKeyboard_Set_Custom_PropText},
        {"OrvexEngine.TouchScreenKeyboard::set_hideInput", (const void*)&TouchScreenKeyboard_Set_Custom_PropHideInput},
        {"OrvexEngine.TouchScreenKeyboard::get_active", (const void*)&TouchScreenKeyboard_Get_Custom_PropActive},
        {"OrvexEngine.TouchScreenKeyboard::set_active", (const void*)&TouchScreenKeyboard_Set_Custom_PropActive},
        {"OrvexEngine.TouchScreenKeyboard::get_done", (const void*)&TouchScreenKeyboard_Get_Custom_PropDone},
        {"OrvexEngine.TouchScreenKeyboard::get_wasCanceled",
         (const void*)&TouchScreenKeyboard_Get_Custom_PropWasCanceled},
        {"OrvexEngine.Gizmos::INTERNAL_CALL_DrawLine", (const void*)&Gizmos_CUSTOM_INTERNAL_CALL_DrawLine},
        {"OrvexEngine.Gizmos::INTERNAL_CALL_DrawCube", (const void*)&Gizmos_CUSTOM_INTERNAL_CALL_DrawCube},
        {"OrvexEngine.Gizmos::INTERNAL_set_color", (const void*)&Gizmos_CUSTOM_INTERNAL_set_color},
        {"OrvexEngine.LayerMask::NameToLayer", (const void*)&LayerMask_CUSTOM_NameToLayer},
    };
    // A name that is not registered, or is bound to a different native, fails on its own row, and
    // the others are still checked.
    for (const auto& row : rows)
        EXPECT_EQ(quarn_resolve_internal_call(row.name), row.native) << row.name;
}
} // namespace
