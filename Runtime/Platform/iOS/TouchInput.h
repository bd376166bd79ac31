#pragma once
// Touch slots and touch tracking. The shell forwards every touch callback of its views to
// the OrvexSendTouches* entry points; the engine keeps one slot per finger in a fixed table
// of 128, folds any number of callbacks per frame into one phase per finger, and once per
// frame (ProcessTouchFrame) publishes the occupied slots into the table that scripts read,
// then emulates a mouse from the published touches. Main thread only; no locking.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/Host/HostTouch.h"
#include "Runtime/Math/Vector2.h"

class HostView;

/// The 68-byte record of one touch; also the managed OrvexEngine.Touch layout.
struct TouchRecord
{
    int32_t fingerId;
    Vector2f position;      ///< screen pixels, origin bottom left
    Vector2f rawPosition;   ///< view points, origin top left
    Vector2f positionDelta;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;          ///< HostTouchPhase numbering
    int32_t type;           ///< HostTouchType numbering
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(TouchRecord) == 68, "the managed Touch layout is 68 bytes");
static_assert(offsetof(TouchRecord, timeDelta) == 28 && offsetof(TouchRecord, phase) == 36 &&
                  offsetof(TouchRecord, azimuthAngle) == 64,
              "managed Touch field offsets");

struct TouchSlot
{
    TouchRecord record;
    HostTouchRef touch;     ///< null: the slot is free
    uint32_t frameStamp;
    float timestamp;
    int32_t pendingPhase;   ///< 0, or the end (3, 4) that came in the frame the touch began
};

constexpr int kMaxTouchSlots = 128;

/// A mouse event that the emulation queues for the immediate-mode GUI.
struct EmulatedMouseEvent
{
    enum Type : int
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
    };
    int type = kMouseMove;
    int button = 0;
    int displayIndex = 0;
    Vector2f mousePosition; ///< GUI coordinates, origin top left
    Vector2f delta;
    float pressure = 0;
    int clickCount = 0;
};

/// What the touch pump needs of the rest of the engine: the input manager's key and mouse
/// state, the GUI event queue, the screen size and the shell's main view. The engine
/// installs its own at start; tests install a recording one.
class TouchInputServices
{
public:
    virtual ~TouchInputServices() = default;
    virtual bool IsMouseSimulationEnabled() = 0;
    virtual void SetKeyState(int key, bool down) = 0;
    virtual Vector2f GetMousePosition() = 0;
    virtual void SetMousePosition(const Vector2f& position) = 0;
    virtual Vector2f GetMouseDelta() = 0;
    virtual void SetMouseDelta(const Vector2f& delta) = 0;
    virtual Vector2f GetMouseScrollDelta() = 0;
    virtual void SetMouseScrollDelta(const Vector2f& delta) = 0;
    virtual void QueueGUIEvent(const EmulatedMouseEvent& event) = 0;
    virtual float GetScreenWidth() = 0;  ///< pixels
    virtual float GetScreenHeight() = 0;
    virtual HostView* GetMainView() = 0;
    /// Polls the game controllers after the touches (nothing by default).
    virtual void PollGameControllers() {}
};

/// Null restores none: the pump then only tracks and publishes touches.
void SetTouchInputServices(TouchInputServices* services);

/// Key codes of the emulated mouse buttons 0..2.
constexpr int kMouseButton0Key = 323;

void InitTouchInput();
void ShutdownTouchInput();
void ResetTouchSlots();
/// The changed touches of one callback and all touches of its event.
void UpdateTouchesFromEvent(const HostTouchSet& changed, const HostTouchSet& all);
/// Once per frame, before the player loop.
void ProcessTouchFrame();

uint32_t GetTouchCount();
/// False when index is not below the published count.
bool GetTouch(uint32_t index, TouchRecord& out);
/// Published touches that are neither ended nor cancelled nor indirect.
uint32_t GetActiveTouchCount();
/// A point in view's points (origin top left) to screen pixels (origin bottom left).
Vector2f ConvertViewPointToScreen(HostPoint point, const HostView* view);
/// The slot table, for inspection.
const TouchSlot& GetTouchSlot(int index);
uint32_t GetTouchSlotHighWater();
uint32_t GetTouchFrameCounter();

/// Touch modes of a shell view: 0 its touches are ignored, 1 measured in the main view;
/// any other value clears both.
void SetViewTouchMode(HostView* view, int mode);
void RemoveViewTouchMode(HostView* view);
/// The view's touch mode, -1 when it has none.
int GetViewTouchMode(const HostView* view);

extern "C" {
void OrvexSendTouchesBegin(const HostTouchSet* touches, const HostTouchEvent* event);
void OrvexSendTouchesEnded(const HostTouchSet* touches, const HostTouchEvent* event);
void OrvexSendTouchesCancelled(const HostTouchSet* touches, const HostTouchEvent* event);
void OrvexSendTouchesMoved(const HostTouchSet* touches, const HostTouchEvent* event);
void OrvexSetViewTouchMode(HostView* view, int mode);
void OrvexRemoveViewTouchMode(HostView* view);
}
