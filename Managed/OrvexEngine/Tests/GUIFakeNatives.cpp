/*
 * Replaces the native half of the GUI, event, screen and time classes with small C++ functions, so
 * that managed GUI code can run in a test and be observed. ResetFakeGUIWorld binds each function
 * to a managed method name once, then hands the test a fresh state object. Per-object data lives
 * in heap records reached through the managed object's m_Ptr, while settings and call logs live in
 * the shared g_World. A test calls the reset first, sets values in the world, runs managed code,
 * then reads back the counters and lists. RectOffset mostly goes to the real bindings rather than
 * to fakes.
 */
#include "Managed/OrvexEngine/Tests/GUIFakeNatives.h"

#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/GUIStyleState.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Shared by all the fakes below: some read their answers from it, others append to its logs or
// bump its counters. It outlives a single test, so values linger until the next ResetFakeGUIWorld.
FakeGUIWorld g_World;

// Needs a style whose Init or InitCopy has run and whose Cleanup has not, because m_Ptr is
// dereferenced without a null check.
FakeStyle& Style(M::GUIStyle* self) { return *static_cast<FakeStyle*>(self->m_Ptr.value); }
// For bindings that pass the raw handle instead of the managed style. The handle must be the value
// StyleInit or StyleInitCopy stored in m_Ptr.
FakeStyle& StyleAt(QuarnIntPtr handle) { return *static_cast<FakeStyle*>(handle.value); }

void StyleInit(M::GUIStyle* self) { self->m_Ptr.value = new FakeStyle(); }
// Copy-constructs a second record, so each style owns its own and the two are released separately.
// The source must still have its record.
void StyleInitCopy(M::GUIStyle* self, M::GUIStyle* other) { self->m_Ptr.value = new FakeStyle(Style(other)); }
void StyleCleanup(M::GUIStyle* self)
{
    // A style without a record fails the running test but returns normally, and the cleanup
    // counter stays as it was. The counter therefore holds real releases only.
    if (!self->m_Ptr.value)
    {
        ADD_FAILURE() << "released without a record";
        return;
    }
    ++g_World.styleCleanups;
    delete &Style(self);
    // Clearing the handle is what makes a second Cleanup land in the check above instead of
    // deleting the same record twice.
    self->m_Ptr.value = nullptr;
}
QuarnString* StyleGetName(M::GUIStyle* self) { return quarn_string_new(Style(self).name.c_str()); }
void StyleSetName(M::GUIStyle* self, QuarnString* name)
{
    // The conversion returns a buffer that this function owns and must give back with quarn_free.
    // A null result is stored as an empty name, since a string can't be assigned from a null
    // pointer.
    char* text = quarn_string_to_utf8(name);
    Style(self).name = text ? text : "";
    quarn_free(text);
}
// Points into the style's own record, so the address dies with the style and must not be deleted
// separately. The index is used unchecked and has to be valid for states.
QuarnIntPtr StyleStatePtr(M::GUIStyle* self, int32_t i) { return QuarnIntPtr{&Style(self).states[i]}; }
void StyleAssignState(M::GUIStyle* self, int32_t i, QuarnIntPtr from)
{
    // Copies the contents instead of keeping the pointer, so the source record stays with its
    // owner and later changes to it don't reach this style.
    Style(self).states[i] = *static_cast<FakeStyleState*>(from.value);
}
// Same ownership as StyleStatePtr: the offset belongs to the style record, and the index is not
// checked.
QuarnIntPtr StyleOffsetPtr(M::GUIStyle* self, int32_t i) { return QuarnIntPtr{&Style(self).offsets[i]}; }
void StyleAssignOffset(M::GUIStyle* self, int32_t i, QuarnIntPtr from)
{
    Style(self).offsets[i] = *static_cast<RectOffsetRecord*>(from.value);
}
float FixedWidth(M::GUIStyle* self) { return Style(self).fixedWidth; }
void SetFixedWidth(M::GUIStyle* self, float v) { Style(self).fixedWidth = v; }
float FixedHeight(M::GUIStyle* self) { return Style(self).fixedHeight; }
void SetFixedHeight(M::GUIStyle* self, float v) { Style(self).fixedHeight = v; }
bool StretchWidth(M::GUIStyle* self) { return Style(self).stretchWidth; }
void SetStretchWidth(M::GUIStyle* self, bool v) { Style(self).stretchWidth = v; }
bool StretchHeight(M::GUIStyle* self) { return Style(self).stretchHeight; }
void SetStretchHeight(M::GUIStyle* self, bool v) { Style(self).stretchHeight = v; }
bool WordWrap(M::GUIStyle* self) { return Style(self).wordWrap; }
int32_t ImagePosition(M::GUIStyle* self) { return Style(self).imagePosition; }
float LineHeight(QuarnIntPtr handle) { return StyleAt(handle).lineHeight; }
// Appends instead of overwriting, so a test can check how many times the font was set and in what
// order.
void SetDefaultFont(QuarnObject* font) { g_World.defaultFonts.push_back(font); }
float FlashOffset() { return g_World.flashOffset; }
// Keeps only the colour; the position, content and character index are dropped. The colour is
// copied because the pointer belongs to the caller.
void DrawCursor(QuarnIntPtr, M::Rect*, QuarnObject*, int32_t, M::Color* color) { g_World.cursorColors.push_back(*color); }
QuarnObject* LoadingFont(M::GUIStyle*) { return nullptr; }
void DrawWithSelection(QuarnObject*, M::Internal_DrawWithTextSelectionArguments* args)
{
    // Stores a raw byte copy of the whole argument struct, sizeof *args bytes per draw. This lets
    // a test check the memory layout that managed code passed, and the copy stays readable after
    // the caller's struct is gone.
    const auto* bytes = reinterpret_cast<const unsigned char*>(args);
    g_World.selectionDraws.emplace_back(bytes, bytes + sizeof *args);
}
// The clock stands still until g_World.time is changed, which makes time-dependent results such as
// cursor flashing repeatable.
float RealTime() { return g_World.time; }
float PlatformFlashSpeed() { return g_World.platformFlashSpeed; }

void StateInit(M::GUIStyleState* self) { self->m_Ptr.value = new FakeStyleState(); }
void StateCleanup(M::GUIStyleState* self)
{
    if (!self->m_Ptr.value)
    {
        ADD_FAILURE() << "released without a record";
        return;
    }
    ++g_World.stateCleanups;
    delete static_cast<FakeStyleState*>(self->m_Ptr.value);
    // As with styles, the null handle turns a repeated release into a reported failure instead of
    // a double delete.
    self->m_Ptr.value = nullptr;
}
// Counted apart from StateBackgroundLoading, so a test can tell which of the two paths managed
// code took even though both return null.
QuarnObject* StateBackground(M::GUIStyleState*)
{
    ++g_World.backgroundReads;
    return nullptr;
}
QuarnObject* StateBackgroundLoading(M::GUIStyleState*)
{
    ++g_World.loadingBackgroundReads;
    return nullptr;
}
void StateSetTextColor(M::GUIStyleState* self, M::Color* c)
{
    static_cast<FakeStyleState*>(self->m_Ptr.value)->textColor = *c;
}

// Unlike the style and state versions, a missing record is accepted silently here. Only releases
// that have a record are counted, and the real binding then does the freeing.
void OffsetCleanup(QuarnObject* self)
{
    if (!static_cast<M::RectOffset*>(self)->m_Ptr.value)
        return;
    ++g_World.offsetCleanups;
    RectOffset_CUSTOM_Cleanup(self);
}

FakeEvent& EventRecord(M::Event* self) { return *static_cast<FakeEvent*>(self->m_Ptr.value); }
// The record must be stored in m_Ptr before EventRecord is used, since that helper reads the
// handle back.
void EventInit(M::Event* self, int32_t display)
{
    self->m_Ptr.value = new FakeEvent();
    EventRecord(self).displayIndex = display;
}
void EventCleanup(M::Event* self)
{
    if (!self->m_Ptr.value)
    {
        ADD_FAILURE() << "released without a record";
        return;
    }
    delete &EventRecord(self);
    self->m_Ptr.value = nullptr;
}
// Registered for both get_type and get_rawType, so the two always agree in these tests.
int32_t EventType(M::Event* self) { return EventRecord(self).type; }
int32_t EventModifiers(M::Event* self) { return EventRecord(self).modifiers; }
int32_t EventKeyCode(M::Event* self) { return EventRecord(self).keyCode; }
char16_t EventCharacter(M::Event* self) { return EventRecord(self).character; }
void EventMouse(M::Event* self, M::Vector2* out) { *out = EventRecord(self).mouse; }
void EventSetDisplay(M::Event* self, int32_t display) { EventRecord(self).displayIndex = display; }
// Remembers the address only. The record still belongs to its event, so the pointer is good for
// comparison but may dangle once that event is cleaned up.
void SetNativeEvent(QuarnIntPtr record) { g_World.nativeEvent = record.value; }

int32_t Depth() { return g_World.depth; }
// Counts the request and returns normally, so the managed caller carries on after the call.
void Exit() { ++g_World.exits; }
// Logs every write in order: setting true and then false leaves both entries, not just the last
// value.
void SetChanged(bool v) { g_World.changed.push_back(v); }
float PixelsPerPoint() { return g_World.pixelsPerPoint; }
int32_t ScreenWidth() { return g_World.screenWidth; }
int32_t ScreenHeight() { return g_World.screenHeight; }
int32_t HotControl() { return g_World.hotControl; }
int32_t KeyboardControl() { return g_World.keyboardControl; }
// Returns the same skin whatever the mode; the requested modes are logged so a test can check
// them.
M::GUISkin* DefaultSkin(int32_t mode)
{
    g_World.defaultSkinModes.push_back(mode);
    return g_World.defaultSkin;
}
void CreateScriptableObject(QuarnObject*) {}
QuarnString* ObjectName(QuarnObject*) { return quarn_string_new("fake skin"); }
// Ignores the window id, so windows 1 and 2 both get the same rectangle.
void GetWindowRect(int32_t, M::Rect* r) { *r = g_World.windowRect; }
// Appends the id with a copy of the rectangle, and windowRect is left alone, so GetWindowRect does
// not reflect the move.
void MoveWindow(int32_t id, M::Rect* r) { g_World.movedWindows.emplace_back(id, *r); }

// One binding: the managed method's name, with its parameter types where given, and the function
// that answers it.
struct Fake
{
    const char* name;
    const void* fn;
};
} // namespace

// Expects the managed GUIStyle object itself, not its native handle; the cast from void* can't
// detect a mix-up.
FakeStyle& FakeOf(void* style) { return Style(static_cast<M::GUIStyle*>(style)); }
FakeEvent& FakeEventOf(void* event) { return EventRecord(static_cast<M::Event*>(event)); }

// Puts the shared state back to its defaults and returns it. Call it before any managed GUI code,
// because the first call also installs the fakes.
FakeGUIWorld& ResetFakeGUIWorld()
{
    GetManagedTestWorld();
    // The static initialiser runs the lambda on the first call only; later calls skip straight to
    // the state reset.
    static const bool s_Registered = [] {
        // Casting to const void* discards each function's type, so the compiler can't compare a
        // fake's parameters with the signature in its name. Change the two together. The
        // RectOffset accessors and the log handler point at real bindings.
        const Fake fakes[] = {
            {"OrvexEngine.GUIStyle::Init()", (const void*)&StyleInit},
            {"OrvexEngine.GUIStyle::InitCopy(OrvexEngine.GUIStyle)", (const void*)&StyleInitCopy},
            {"OrvexEngine.GUIStyle::Cleanup()", (const void*)&StyleCleanup},
            {"OrvexEngine.GUIStyle::get_name()", (const void*)&StyleGetName},
            {"OrvexEngine.GUIStyle::set_name(System.String)", (const void*)&StyleSetName},
            {"OrvexEngine.GUIStyle::GetStyleStatePtr(System.Int32)", (const void*)&StyleStatePtr},
            {"OrvexEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)", (const void*)&StyleAssignState},
            {"OrvexEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", (const void*)&StyleOffsetPtr},
            {"OrvexEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)", (const void*)&StyleAssignOffset},
            {"OrvexEngine.GUIStyle::get_fixedWidth()", (const void*)&FixedWidth},
            {"OrvexEngine.GUIStyle::set_fixedWidth(System.Single)", (const void*)&SetFixedWidth},
            {"OrvexEngine.GUIStyle::get_fixedHeight()", (const void*)&FixedHeight},
            {"OrvexEngine.GUIStyle::set_fixedHeight(System.Single)", (const void*)&SetFixedHeight},
            {"OrvexEngine.GUIStyle::get_stretchWidth()", (const void*)&StretchWidth},
            {"OrvexEngine.GUIStyle::set_stretchWidth(System.Boolean)", (const void*)&SetStretchWidth},
            {"OrvexEngine.GUIStyle::get_stretchHeight()", (const void*)&StretchHeight},
            {"OrvexEngine.GUIStyle::set_stretchHeight(System.Boolean)", (const void*)&SetStretchHeight},
            {"OrvexEngine.GUIStyle::get_wordWrap()", (const void*)&WordWrap},
            {"OrvexEngine.GUIStyle::get_imagePosition()", (const void*)&ImagePosition},
            {"OrvexEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", (const void*)&LineHeight},
            {"OrvexEngine.GUIStyle::SetDefaultFont(OrvexEngine.Font)", (const void*)&SetDefaultFont},
            {"OrvexEngine.GUIStyle::Internal_GetCursorFlashOffset()", (const void*)&FlashOffset},
            {"OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,OrvexEngine.Rect&,"
             "OrvexEngine.GUIContent,System.Int32,OrvexEngine.Color&)",
             (const void*)&DrawCursor},
            {"OrvexEngine.GUIStyle::Internal_DrawWithTextSelection(OrvexEngine.GUIContent,"
             "OrvexEngine.Internal_DrawWithTextSelectionArguments&)",
             (const void*)&DrawWithSelection},
            {"OrvexEngine.Time::get_realtimeSinceStartup", (const void*)&RealTime},
            {"OrvexEngine.GUIStyle::GetFontInternalDuringLoadingThread()", (const void*)&LoadingFont},
            {"OrvexEngine.GUISettings::Internal_GetCursorFlashSpeed()", (const void*)&PlatformFlashSpeed},
            {"OrvexEngine.GUIStyleState::Init()", (const void*)&StateInit},
            {"OrvexEngine.GUIStyleState::Cleanup()", (const void*)&StateCleanup},
            {"OrvexEngine.GUIStyleState::GetBackgroundInternal()", (const void*)&StateBackground},
            {"OrvexEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()",
             (const void*)&StateBackgroundLoading},
            {"OrvexEngine.GUIStyleState::INTERNAL_set_textColor(OrvexEngine.Color&)", (const void*)&StateSetTextColor},
            {"OrvexEngine.RectOffset::Init()", (const void*)&RectOffset_CUSTOM_Init},
            {"OrvexEngine.RectOffset::Cleanup()", (const void*)&OffsetCleanup},
            {"OrvexEngine.RectOffset::get_left()", (const void*)&RectOffset_Get_Custom_PropLeft},
            {"OrvexEngine.RectOffset::set_left(System.Int32)", (const void*)&RectOffset_Set_Custom_PropLeft},
            {"OrvexEngine.RectOffset::get_right()", (const void*)&RectOffset_Get_Custom_PropRight},
            {"OrvexEngine.RectOffset::set_right(System.Int32)", (const void*)&RectOffset_Set_Custom_PropRight},
            {"OrvexEngine.RectOffset::get_top()", (const void*)&RectOffset_Get_Custom_PropTop},
            {"OrvexEngine.RectOffset::set_top(System.Int32)", (const void*)&RectOffset_Set_Custom_PropTop},
            {"OrvexEngine.RectOffset::get_bottom()", (const void*)&RectOffset_Get_Custom_PropBottom},
            {"OrvexEngine.RectOffset::set_bottom(System.Int32)", (const void*)&RectOffset_Set_Custom_PropBottom},
            {"OrvexEngine.RectOffset::get_horizontal()", (const void*)&RectOffset_Get_Custom_PropHorizontal},
            {"OrvexEngine.RectOffset::get_vertical()", (const void*)&RectOffset_Get_Custom_PropVertical},
            {"OrvexEngine.Event::Init(System.Int32)", (const void*)&EventInit},
            {"OrvexEngine.Event::Cleanup()", (const void*)&EventCleanup},
            {"OrvexEngine.Event::get_type()", (const void*)&EventType},
            {"OrvexEngine.Event::get_rawType()", (const void*)&EventType},
            {"OrvexEngine.Event::get_modifiers()", (const void*)&EventModifiers},
            {"OrvexEngine.Event::get_keyCode()", (const void*)&EventKeyCode},
            {"OrvexEngine.Event::get_character()", (const void*)&EventCharacter},
            {"OrvexEngine.Event::Internal_GetMousePosition(OrvexEngine.Vector2&)", (const void*)&EventMouse},
            {"OrvexEngine.Event::set_displayIndex(System.Int32)", (const void*)&EventSetDisplay},
            {"OrvexEngine.Event::Internal_SetNativeEvent(System.IntPtr)", (const void*)&SetNativeEvent},
            {"OrvexEngine.GUIUtility::Internal_GetGUIDepth()", (const void*)&Depth},
            {"OrvexEngine.GUIUtility::Internal_ExitGUI()", (const void*)&Exit},
            {"OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint()", (const void*)&PixelsPerPoint},
            {"OrvexEngine.GUIUtility::Internal_GetHotControl()", (const void*)&HotControl},
            {"OrvexEngine.GUIUtility::get_keyboardControl()", (const void*)&KeyboardControl},
            {"OrvexEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", (const void*)&DefaultSkin},
            {"OrvexEngine.GUI::set_changed(System.Boolean)", (const void*)&SetChanged},
            {"OrvexEngine.Screen::get_width()", (const void*)&ScreenWidth},
            {"OrvexEngine.Screen::get_height()", (const void*)&ScreenHeight},
            {"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject(OrvexEngine.ScriptableObject)",
             (const void*)&CreateScriptableObject},
            {"OrvexEngine.Object::get_name()", (const void*)&ObjectName},
            {"OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,OrvexEngine.Rect&)",
             (const void*)&GetWindowRect},
            {"OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,OrvexEngine.Rect&)",
             (const void*)&MoveWindow},
            {"OrvexEngine.DebugLogHandler::Internal_Log", (const void*)&DebugLogHandler_CUSTOM_Internal_Log},
        };
        for (const Fake& fake : fakes)
            quarn_register_internal_call(fake.name, fake.fn);
        // Loaded after every binding is registered. EXPECT_TRUE doesn't stop the lambda, so a
        // failure is reported once and the load is not tried again by later resets.
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Registered;
    FakeGUIWorld fresh;
    // The skin is the one field carried over, so a skin set up by one test remains available to
    // the next while counters and logs start afresh.
    fresh.defaultSkin = g_World.defaultSkin;
    // Assigns in place, so references returned by earlier calls stay valid and see the new values.
    // Records still held by managed objects are not freed, and releasing one later counts in the
    // new state.
    g_World = fresh;
    return g_World;
}
