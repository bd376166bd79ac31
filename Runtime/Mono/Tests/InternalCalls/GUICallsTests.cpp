// The immediate-mode GUI's internal calls, called as the managed GUI layer calls them: on
// stand-ins for the managed Event, GUIStyleState and GUIStyle that hold their native record's
// address in the first field as those do.
#include <algorithm>
#include <thread>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Strings/SystemCopyBuffer.h"
#include "Runtime/IMGUI/GUIBindings.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Player/InputEvent.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"


namespace
{
/// An object header and the first field.
struct ManagedStandIn
{
    // Two pointers come first so that native sits where a managed object's first field does, just
    // behind the object header. The calls read and write the record's address at that offset, so a
    // member added before native, or a header of another size, would make them use the wrong
    // memory.
    void* header[2] = {};
    void* native = nullptr;
    ScriptingObjectPtr get() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};

class GUICallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // The base world is set up before the GUI states, and TearDown undoes the two in the
        // opposite order.
        InternalCallTest::SetUp();
        CreateGUIStates();
    }
    void TearDown() override
    {
        // Clips may still be pushed when a test ends, as in EventTypeAsTheGUISeesIt, which never
        // pops its own. Each display's stack is therefore emptied while the states still exist;
        // after DestroyGUIStates there would be nothing left to reset.
        for (int display = 0; display < kGUIDisplayCount; ++display)
            GetGUIState(display).clipStack.Reset();
        DestroyGUIStates();
        InternalCallTest::TearDown();
    }
};

TEST_F(GUICallsTest, AllEightyTwoNamesAreRegistered)
{
    // Fills the table that the lookups below search, so it has to run before the first
    // quarn_resolve_internal_call.
    RunInternalCallRegistrationList();
    const char* const event[] = {"Init", "Cleanup", "get_rawType", "get_type", "Internal_GetMousePosition",
                                 "get_modifiers", "get_character", "get_commandName", "get_keyCode",
                                 "Internal_SetNativeEvent", "set_displayIndex", "PopEvent"};
    const char* const state[] = {"Init", "Cleanup", "GetBackgroundInternalFromDeserialization",
                                 "GetBackgroundInternal", "INTERNAL_set_textColor"};
    const char* const style[] = {
        "Init", "InitCopy", "Cleanup", "get_name", "set_name", "GetStyleStatePtr", "AssignStyleState",
        "GetRectOffsetPtr", "AssignRectOffset", "get_imagePosition", "set_imagePosition", "get_alignment",
        "set_alignment", "get_wordWrap", "set_wordWrap", "get_clipping", "set_clipping",
        "INTERNAL_get_contentOffset", "INTERNAL_set_contentOffset", "INTERNAL_get_Internal_clipOffset",
        "INTERNAL_set_Internal_clipOffset", "get_fixedWidth", "set_fixedWidth", "get_fixedHeight",
        "set_fixedHeight", "get_stretchWidth", "set_stretchWidth", "get_stretchHeight", "set_stretchHeight",
        "get_fontSize", "set_fontSize", "get_fontStyle", "set_fontStyle", "get_richText", "set_richText",
        "Internal_GetLineHeight", "SetFontInternal", "GetFontInternalDuringLoadingThread", "GetFontInternal",
        "Internal_Draw", "INTERNAL_CALL_Internal_Draw2", "INTERNAL_CALL_Internal_DrawPrefixLabel",
        "Internal_GetCursorFlashOffset", "INTERNAL_CALL_Internal_DrawCursor", "Internal_DrawWithTextSelection",
        "SetDefaultFont", "INTERNAL_CALL_Internal_GetCursorPixelPosition",
        "INTERNAL_CALL_Internal_GetCursorStringIndex", "Internal_GetNumCharactersThatFitWithinWidth",
        "Internal_CalcSize", "INTERNAL_CALL_Internal_CalcSizeWithConstraints", "Internal_CalcHeight",
        "Internal_CalcMinMaxWidth"};
    const char* const utility[] = {"Internal_GetPixelsPerPoint", "Internal_GetHotControl", "get_keyboardControl",
                                   "get_systemCopyBuffer", "set_systemCopyBuffer", "Internal_GetDefaultSkin",
                                   "Internal_ExitGUI", "Internal_GetGUIDepth"};
    std::vector<std::string> names;
    for (const char* m : event)
        names.push_back(std::string("OrvexEngine.Event::") + m);
    for (const char* m : state)
        names.push_back(std::string("OrvexEngine.GUIStyleState::") + m);
    for (const char* m : style)
        names.push_back(std::string("OrvexEngine.GUIStyle::") + m);
    for (const char* m : utility)
        names.push_back(std::string("OrvexEngine.GUIUtility::") + m);
    for (const char* name : {"OrvexEngine.GUI::set_changed", "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                             "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                             "OrvexEngine.GUISettings::Internal_GetCursorFlashSpeed"})
        names.push_back(name);
    // 12 Event, 5 GUIStyleState, 53 GUIStyle and 8 GUIUtility names plus the 4 listed singly make
    // 82. A name added to or dropped from the lists has to change this number too.
    EXPECT_EQ(names.size(), 82u);
    for (const std::string& name : names)
        EXPECT_NE(quarn_resolve_internal_call(name.c_str()), nullptr) << name;
    // The loop only proves that each name resolves to something. This one lookup also compares the
    // address, which shows that the name leads to its own function.
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2"),
              (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2);
}

TEST_F(GUICallsTest, EventTypeAsTheGUISeesIt)
{
    ManagedStandIn event;
    Event_CUSTOM_Init(event.get(), 2);
    InputEvent& native = *static_cast<InputEvent*>(event.native);
    EXPECT_EQ(native.type, kGUIEventIgnore);
    EXPECT_EQ(native.displayIndex, 2);
    DisplayGUIState& state = GetGUIState(2);
    // The pointer is put at (5, 5), well outside the clip pushed below, which starts at (100, 100)
    // and is 50 wide and high. Begin and Push both receive the event, so the position has to be
    // set before them.
    native.mousePositionX = native.mousePositionY = 5;
    state.clipStack.Begin(native);
    state.clipStack.Push(native, Rectf(100, 100, 50, 50), Vector2f(0, 0), Vector2f(0, 0));
    struct Case
    {
        int enabled, type, expected;
    };
    // With the GUI enabled, the pointer outside the clip turns mouse down, mouse up and type 16
    // into 11, while repaint and key down still read 7 and 4. With it disabled, key down becomes
    // 11 as well, but repaint, layout and used keep 7, 8 and 12.
    const Case cases[] = {{1, kGUIEventMouseDown, 11}, {1, kGUIEventMouseUp, 11}, {1, 16, 11},
                          {1, kGUIEventRepaint, 7},    {1, kGUIEventKeyDown, 4},  {0, kGUIEventRepaint, 7},
                          {0, kGUIEventLayout, 8},     {0, kGUIEventUsed, 12},    {0, kGUIEventKeyDown, 11},
                          {0, kGUIEventMouseDown, 11}};
    for (const Case& c : cases)
    {
        state.enabled = c.enabled;
        native.type = c.type;
        EXPECT_EQ(Event_CUSTOM_get_type(event.get()), c.expected) << c.enabled << " " << c.type;
        // Read after get_type on purpose: the raw type must still be the stored one, so get_type
        // may work out a different answer but must not write it back to the event.
        EXPECT_EQ(Event_CUSTOM_get_rawType(event.get()), c.type);
    }
    state.enabled = 1;
    Event_CUSTOM_Cleanup(event.get());
    EXPECT_EQ(event.native, nullptr);
    Event_CUSTOM_Cleanup(event.get());
    Event_CUSTOM_Cleanup(nullptr);
    // Unlike Cleanup, a getter needs a record: once the field is null it raises instead of
    // returning a default.
    EXPECT_EQ(RaisedBy([&] { Event_CUSTOM_get_type(event.get()); }), "NullReferenceException: GetRef");
}

TEST_F(GUICallsTest, InitCopyCopiesEveryFieldAndIndicesAreChecked)
{
    ManagedStandIn source, copy, state;
    GUIStyle_CUSTOM_Init(source.get());
    GUIStyle& from = *static_cast<GUIStyle*>(source.native);
    // These are the values Init gives. The test later sets all three to their opposites, so a copy
    // that merely kept the defaults would fail.
    EXPECT_TRUE(from.richText && from.stretchWidth && !from.stretchHeight);
    GUIStyle_CUSTOM_set_name(source.get(), NewScriptingStringFromUTF8("button"));
    GUIStyleState_CUSTOM_Init(state.get());
    // Written straight into the record. The number is only compared after the copy and is never
    // looked up as an object, so it need not belong to one.
    static_cast<GUIStyleState*>(state.native)->background = 4242;
    const ColorRGBAf red(1, 0, 0, 1);
    GUIStyleState_CUSTOM_INTERNAL_set_textColor(state.get(), &red);
    // One record is assigned to every slot and is still cleaned up on its own at the end, so the
    // style must not take ownership of the pointer it is given.
    for (int i = 0; i < kGUIStyleStateCount; ++i)
        GUIStyle_CUSTOM_AssignStyleState(source.get(), i, state.native);
    const RectOffset offset{1, 2, 3, 4};
    // The offset is a local constant, so the style must neither free it nor write to it; the cast
    // only satisfies the parameter's type.
    for (int i = 0; i < kGUIStyleRectOffsetCount; ++i)
        GUIStyle_CUSTOM_AssignRectOffset(source.get(), i, const_cast<RectOffset*>(&offset));
    from.font = 77;
    GUIStyle_CUSTOM_set_alignment(source.get(), 4);
    GUIStyle_CUSTOM_set_wordWrap(source.get(), true);
    GUIStyle_CUSTOM_set_richText(source.get(), false);
    GUIStyle_CUSTOM_set_clipping(source.get(), 1);
    GUIStyle_CUSTOM_set_imagePosition(source.get(), 2);
    const Vector2f v(3, 5);
    GUIStyle_CUSTOM_INTERNAL_set_contentOffset(source.get(), &v);
    GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(source.get(), &v);
    GUIStyle_CUSTOM_set_fixedWidth(source.get(), 10);
    GUIStyle_CUSTOM_set_fixedHeight(source.get(), 20);
    GUIStyle_CUSTOM_set_fontSize(source.get(), 14);
    GUIStyle_CUSTOM_set_fontStyle(source.get(), 3);
    GUIStyle_CUSTOM_set_stretchWidth(source.get(), false);
    GUIStyle_CUSTOM_set_stretchHeight(source.get(), true);

    GUIStyle_CUSTOM_InitCopy(copy.get(), source.get());
    // An assertion rather than an expectation, because with a shared record every comparison below
    // would compare the source with itself, and the two Cleanup calls at the end would act on the
    // same memory.
    ASSERT_NE(copy.native, source.native);
    const GUIStyle& to = *static_cast<GUIStyle*>(copy.native);
    EXPECT_EQ(ScriptingStringToUTF8(GUIStyle_CUSTOM_get_name(copy.get())), "button");
    for (int i = 0; i < kGUIStyleStateCount; ++i)
    {
        const GUIStyleState* s = static_cast<GUIStyleState*>(GUIStyle_CUSTOM_GetStyleStatePtr(copy.get(), i));
        EXPECT_EQ(s->background, 4242) << i;
        EXPECT_EQ(s->textColor, red) << i;
    }
    for (int i = 0; i < kGUIStyleRectOffsetCount; ++i)
    {
        const RectOffset* o = static_cast<RectOffset*>(GUIStyle_CUSTOM_GetRectOffsetPtr(copy.get(), i));
        // Packs the four edges into one number, a digit for each: 1 + 10 * 2 + 100 * 3 + 1000 * 4
        // = 4321. Any two edges swapped in the copy would change the result.
        EXPECT_EQ(o->left + 10 * o->right + 100 * o->top + 1000 * o->bottom, 4321) << i;
    }
    Vector2f got;
    GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(copy.get(), &got);
    EXPECT_EQ(got, v);
    GUIStyle_CUSTOM_INTERNAL_get_contentOffset(copy.get(), &got);
    EXPECT_EQ(got, v);
    EXPECT_EQ(to.font, 77);
    EXPECT_EQ(GUIStyle_CUSTOM_get_alignment(copy.get()), 4);
    EXPECT_TRUE(GUIStyle_CUSTOM_get_wordWrap(copy.get()));
    EXPECT_FALSE(GUIStyle_CUSTOM_get_richText(copy.get()));
    EXPECT_EQ(GUIStyle_CUSTOM_get_clipping(copy.get()), 1);
    EXPECT_EQ(GUIStyle_CUSTOM_get_imagePosition(copy.get()), 2);
    EXPECT_EQ(GUIStyle_CUSTOM_get_fixedWidth(copy.get()), 10.0f);
    EXPECT_EQ(GUIStyle_CUSTOM_get_fixedHeight(copy.get()), 20.0f);
    EXPECT_EQ(GUIStyle_CUSTOM_get_fontSize(copy.get()), 14);
    EXPECT_EQ(GUIStyle_CUSTOM_get_fontStyle(copy.get()), 3);
    EXPECT_FALSE(GUIStyle_CUSTOM_get_stretchWidth(copy.get()));
    EXPECT_TRUE(GUIStyle_CUSTOM_get_stretchHeight(copy.get()));

    // Index 8 for states, index 4 for rect offsets and a negative index must all raise, for
    // reading and assigning alike. rfind from position 0 matches only at the start of the text, so
    // the exception type is checked and the rest of the message left open.
    for (auto call : std::vector<std::function<void()>>{
             [&] { GUIStyle_CUSTOM_GetStyleStatePtr(copy.get(), 8); },
             [&] { GUIStyle_CUSTOM_GetStyleStatePtr(copy.get(), -1); },
             [&] { GUIStyle_CUSTOM_AssignStyleState(copy.get(), 8, state.native); },
             [&] { GUIStyle_CUSTOM_GetRectOffsetPtr(copy.get(), 4); },
             [&] { GUIStyle_CUSTOM_AssignRectOffset(copy.get(), 4, const_cast<RectOffset*>(&offset)); }})
        EXPECT_EQ(RaisedBy(call).rfind("ArgumentOutOfRangeException: ", 0), 0u);

    ManagedStandIn empty, third;
    // A null object and an object whose field is null must raise the same exception with the same
    // text.
    for (auto call : std::vector<std::function<void()>>{
             [&] { GUIStyle_CUSTOM_get_fontSize(empty.get()); },
             [&] { GUIStyle_CUSTOM_get_fontSize(nullptr); },
             [&] { GUIStyle_CUSTOM_Internal_GetLineHeight(nullptr); },
             [&] { GUIStyle_CUSTOM_InitCopy(third.get(), empty.get()); },
             [&] { GUIStyleState_CUSTOM_INTERNAL_set_textColor(empty.get(), &red); }})
        EXPECT_EQ(RaisedBy(call), "NullReferenceException: GetRef");
    // InitCopy has to resolve the source before it creates the copy; in the other order a failed
    // call would leave a record behind in the target.
    EXPECT_EQ(third.native, nullptr) << "nothing allocated for a failed copy";

    GUIStyle_CUSTOM_Cleanup(copy.get());
    GUIStyle_CUSTOM_Cleanup(source.get());
    GUIStyle_CUSTOM_Cleanup(empty.get());
    GUIStyleState_CUSTOM_Cleanup(state.get());
    EXPECT_EQ(source.native, nullptr);
    EXPECT_EQ(state.native, nullptr);
}

TEST_F(GUICallsTest, CopyBufferFlashSpeedWindowsAndTheUtilityState)
{
    PushGUIDisplay(1);
    // The last two bytes are one accented letter in UTF-8, so the text also has to survive the
    // conversion to a managed string and back. It is set while display 1 is current and read under
    // display 3, which shows that the buffer is not kept per display.
    GUIUtility_CUSTOM_set_systemCopyBuffer(NewScriptingStringFromUTF8("copied \xC3\xA9"));
    PopGUIDisplay();
    PushGUIDisplay(3);
    EXPECT_EQ(ScriptingStringToUTF8(GUIUtility_CUSTOM_get_systemCopyBuffer()), "copied \xC3\xA9");
    // The values go directly into display 3's state, and the calls take no display argument, so
    // they can only find them through the display pushed above.
    GetGUIState(3).keyboardControl = 12;
    GetGUIState(3).pixelsPerPoint = 2;
    EXPECT_EQ(GUIUtility_CUSTOM_get_keyboardControl(), 12);
    EXPECT_EQ(GUIUtility_CUSTOM_Internal_GetPixelsPerPoint(), 2.0f);
    GUI_CUSTOM_set_changed(true);
    EXPECT_EQ(GetGUIState(3).changed, 1);
    PopGUIDisplay();
    // The buffer is not part of the states that TearDown destroys, so it is emptied here to keep
    // the text from reaching later tests.
    SetSystemCopyBuffer("");
    EXPECT_EQ(GUISettings_CUSTOM_Internal_GetCursorFlashSpeed(), 2.0f);
    // Starts with a non-zero width so that the zero expected below must have been written by the
    // call. This test creates no window 5.
    Rectf window(1, 2, 3, 4);
    GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(5, &window);
    EXPECT_EQ(window.width, 0.0f);
}

TEST_F(GUICallsTest, ANullContentWarnsAndMeasuresAsEmptyAndNoSkinGivesNull)
{
    ManagedStandIn style;
    GUIStyle_CUSTOM_Init(style.get());
    // Makes the measured height predictable without any content: the result must be exactly 7.
    static_cast<GUIStyle*>(style.native)->fixedHeight = 7;
    Vector2f size(-1, -1);
    // This call takes the record's address itself, not the object that holds it. The size starts
    // at -1, so a call that returned early after the warning would be noticed.
    GUIStyle_CUSTOM_Internal_CalcSize(style.native, nullptr, &size);
    EXPECT_EQ(size.y, 7.0f);
    const std::vector<std::string> logged = Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "GUIContent is null. Use GUIContent.none."), logged.end());
    GUIStyle_CUSTOM_Cleanup(style.get());
    EXPECT_EQ(GUIUtility_CUSTOM_Internal_GetDefaultSkin(0), nullptr) << "no built-in resources here";
}

TEST_F(GUICallsTest, LoadingThreadLookupsFindTheLoadedObjectsWrapper)
{
    // The lookups go by instance ID, so any object that has a wrapper will do in place of a font.
    GameObject& font = Make("stands in for a font");
    // The wrapper is made here, before the thread starts, so the loading thread only has to find
    // it.
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&font);
    ManagedStandIn style, state;
    GUIStyle_CUSTOM_Init(style.get());
    GUIStyleState_CUSTOM_Init(state.get());
    static_cast<GUIStyle*>(style.native)->font = font.GetInstanceID();
    ScriptingObjectPtr found[3] = {};
    // The thread only stores its results; they are compared after join, when its writes are sure
    // to be visible to the test's thread.
    std::thread loading([&] {
        found[0] = GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(style.get());
        found[1] = GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(state.get());
        found[2] = ScriptingWrapperForInstanceID(0x7FFFFF00, kScriptingWrapperLoadingThread);
    });
    loading.join();
    EXPECT_EQ(found[0], wrapper);
    EXPECT_EQ(found[1], nullptr) << "no background";
    EXPECT_EQ(found[2], nullptr) << "no object and no file";
    // The ordinary lookup on the test's own thread must give the same wrapper as the loading
    // thread's.
    EXPECT_EQ(GUIStyle_CUSTOM_GetFontInternal(style.get()), wrapper);
    // A null font is stored as instance ID 0.
    GUIStyle_CUSTOM_SetFontInternal(style.get(), nullptr);
    EXPECT_EQ(static_cast<GUIStyle*>(style.native)->font, 0);
    GUIStyle_CUSTOM_Cleanup(style.get());
    GUIStyleState_CUSTOM_Cleanup(state.get());
}
} // namespace
