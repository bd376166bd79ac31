/*
 * Owns the per-display GUI states, the record they share and the stack of displays whose events
 * are under way. The states are all built together on the first lookup, and each starts with an
 * event of its own that SetNativeEvent can swap for a borrowed one. A dispatch pushes its display,
 * which is how GetCurrentGUIState finds the matching state, and pops it at the end. BeginOnGUI and
 * EndOnGUI bracket each OnGUI in between.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/InputEvent.h"

namespace
{
SharedGUIState* s_Shared = nullptr;
DisplayGUIState* s_States[kGUIDisplayCount] = {};

int s_DisplayStack[kGUIDisplayStackSize];
int s_DisplayTop = -1;
bool s_StackOverflowLogged = false;

// An index outside 0 to 7 falls back to display 0, so -1 and 8 both read the first state instead
// of running past the array.
int ClampDisplay(int display)
{
    return display >= 0 && display < kGUIDisplayCount ? display : 0;
}
} // namespace

DisplayGUIState::DisplayGUIState(int display, SharedGUIState& sharedState)
    : shared(&sharedState), currentEvent(ORVEX_NEW(InputEvent, kMemEditorGui)())
{
    currentEvent->InitIgnored(display);
}

DisplayGUIState::~DisplayGUIState()
{
    // An event set through SetNativeEvent belongs to its caller and is left alone.
    if (ownsEvent)
        ORVEX_DELETE(currentEvent, kMemEditorGui);
}

namespace
{
// Out of line: inlined, it made every state lookup save and restore six registers.
[[gnu::noinline]] void MakeGUIStates()
{
    s_Shared = ORVEX_NEW(SharedGUIState, kMemEditorGui)();
    for (int d = 0; d < kGUIDisplayCount; ++d)
        s_States[d] = ORVEX_NEW(DisplayGUIState, kMemEditorGui)(d, *s_Shared);
}
} // namespace

void CreateGUIStates()
{
    if (!s_Shared)
        MakeGUIStates();
}

void DestroyGUIStates()
{
    for (DisplayGUIState*& state : s_States)
    {
        if (state)
            ORVEX_DELETE(state, kMemEditorGui);
        state = nullptr;
    }
    // Each state points to the shared record, so it goes after them.
    if (s_Shared)
        ORVEX_DELETE(s_Shared, kMemEditorGui);
    s_Shared = nullptr;
    s_DisplayTop = -1;
}

DisplayGUIState& GetGUIState(int display)
{
    CreateGUIStates();
    return *s_States[ClampDisplay(display)];
}

DisplayGUIState& GetCurrentGUIState()
{
    return GetGUIState(GetCurrentGUIDisplay());
}

void SetCurrentEvent(DisplayGUIState& state, const InputEvent& event)
{
    const ScriptingMethodPtr method = GetGUIScriptingClasses().makeMasterEventCurrent;
    // A missing method or another parameter count skips the managed call, and an exception is only
    // logged: the native copy is made in every case.
    if (method && GetScriptingMethodParameterCount(method) == 1)
    {
        int32_t display = event.displayIndex;
        void* args[1] = {&display};
        ScriptingExceptionPtr exception = nullptr;
        InvokeScriptingMethod(method, nullptr, args, &exception);
        if (exception)
            LogScriptingException(exception, 0, "");
    }
    *state.currentEvent = event;
}

void SetNativeEvent(DisplayGUIState& state, InputEvent* event)
{
    // Needed when the state owns this very event: the code below would free it and then store the
    // dangling pointer.
    if (event == state.currentEvent)
        return;
    if (state.ownsEvent)
        ORVEX_DELETE(state.currentEvent, kMemEditorGui);
    state.currentEvent = event;
    state.ownsEvent = false;
}

void BeginOnGUI(DisplayGUIState& state, ControlIDList& ids)
{
    state.currentIDList = &ids;
    state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1, 1, 1, 1);
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    ids = ControlIDList();
    state.onGUINesting++;
}

void EndOnGUI(DisplayGUIState& state)
{
    state.currentIDList = nullptr;
    state.onGUINesting--;
}

bool PushGUIDisplay(int display)
{
    // The top is -1 when empty, so a full stack has it at 127. A caller that gets false must not
    // pop, or it would remove the outer dispatch's display.
    if (s_DisplayTop + 1 >= kGUIDisplayStackSize)
    {
        if (!s_StackOverflowLogged)
            ErrorString("GUI events nest more than 128 deep: the nested event is not dispatched");
        s_StackOverflowLogged = true;
        return false;
    }
    s_DisplayStack[++s_DisplayTop] = display;
    return true;
}

int PopGUIDisplay()
{
    return s_DisplayTop >= 0 ? s_DisplayStack[s_DisplayTop--] : 0;
}

int GetCurrentGUIDisplay()
{
    return s_DisplayTop >= 0 ? s_DisplayStack[s_DisplayTop] : 0;
}
