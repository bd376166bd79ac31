#pragma once
// The immediate-mode GUI's state of one display while an event is dispatched (the script-level
// GUI layer reads and writes it through internal calls during an OnGUI), the state shared by
// all displays, and the stack of displays whose events are under way. Main thread only.
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Player/ModuleInterfaces.h"

struct InputEvent;

constexpr int kGUIDisplayCount = 8;

/// The event types as the GUI reads them from InputEvent::type.
enum GUIEventType
{
    kGUIEventMouseDown = 0,
    kGUIEventMouseUp = 1,
    kGUIEventMouseMove = 2,
    kGUIEventMouseDrag = 3,
    kGUIEventKeyDown = 4,
    kGUIEventScrollWheel = 6,
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12,
};

struct SharedGUIState
{
    int hotControl = 0;       ///< the control that holds the mouse
    bool hoverAllowed = true; ///< styles may show their hover look
};

/// What survives between two events of a display.
struct PersistentDisplayState
{
    int keyboardControl = 0;
    int focusAllowed = 1;
};

struct DisplayGUIState
{
    DisplayGUIState(int display, SharedGUIState& sharedState);
    ~DisplayGUIState();
    DisplayGUIState(const DisplayGUIState&) = delete;
    DisplayGUIState& operator=(const DisplayGUIState&) = delete;

    int keyboardControl = 0;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int enabled = 1;
    int changed = 0;
    int depth = 0; ///< lower values are in front
    int focusAllowed = 1;
    ControlIDList* currentIDList = nullptr;
    GUIClipStack clipStack;
    int mouseUsed = 0; ///< something was drawn under the mouse during this dispatch
    SharedGUIState* shared;
    InputEvent* currentEvent;
    bool ownsEvent = true;
    int onGUINesting = 0;
    float pixelsPerPoint = 1.0f;
};

DisplayGUIState& GetGUIState(int display);
DisplayGUIState& GetCurrentGUIState();
/// Creates the shared state and the eight display states; a second call does nothing.
void CreateGUIStates();
void DestroyGUIStates();

/// Makes the managed master event current for the event's display and copies the event into
/// the one the state points to.
void SetCurrentEvent(DisplayGUIState& state, const InputEvent& event);
/// Points the state at an event it does not own, freeing an owned one first.
void SetNativeEvent(DisplayGUIState& state, InputEvent* event);

/// Brackets one OnGUI: the tints, flags and depth start afresh and the list is reset.
void BeginOnGUI(DisplayGUIState& state, ControlIDList& ids);
void EndOnGUI(DisplayGUIState& state);

/// The displays whose dispatches are under way. A push on a full stack is refused (false).
constexpr int kGUIDisplayStackSize = 128;
bool PushGUIDisplay(int display);
int PopGUIDisplay();
/// The top, or 0 when no dispatch is under way.
int GetCurrentGUIDisplay();
