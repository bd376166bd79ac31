/*
 * Turns the host's touch callbacks into one stable set of touches per frame and emulates a mouse
 * from it. Callbacks reach UpdateTouchesFromEvent, which finds or claims a slot in g_Slots and
 * merges the change into it. Once per frame ProcessTouchFrame settles the phases, copies the
 * occupied slots into g_Published, advances g_FrameCounter, frees the ended slots and then runs
 * the mouse emulation, which reads only the published copies and talks to g_Services. A slot's
 * frameStamp, compared with g_FrameCounter, tells whether it has been updated in the current
 * frame, and the merging rests on that comparison.
 */
#include "Runtime/Platform/iOS/TouchInput.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <set>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Platform/iOS/MotionStores.h"

namespace
{
// A copy of a slot as it stood at the last ProcessTouchFrame, so readers see the same values
// however many callbacks arrive in between.
struct PublishedTouch
{
    TouchRecord record;
    HostTouchRef touch;
    int32_t pendingPhase;
    uint32_t frameStamp;
    float timestamp;
};

TouchSlot g_Slots[kMaxTouchSlots];
// One past the highest slot in use. Scans stop here, but slots below it can be free.
uint32_t g_HighWater = 0;
PublishedTouch g_Published[kMaxTouchSlots];
uint32_t g_PublishedCount = 0;
// Read by the accelerometer's queue thread as well.
std::atomic<uint32_t> g_FrameCounter{1};

// Views are used only as keys and are not owned. A view must be taken out before it dies, or a new
// view at the same address would inherit its mode.
std::set<HostView*> g_IgnoredViews;
std::set<HostView*> g_MainViewCoordinateViews;

int g_ForceTouch = -1;   ///< -1 not yet decided
int g_LargeIPad = -1;
bool g_StylusPrecision = false; ///< never set in this build

uint32_t g_PrevActiveCount = 0;
Vector2f g_PrevMousePosition;
bool g_PrevPressed[2] = {false, false};

TouchInputServices* g_Services = nullptr;

bool IsEnded(int32_t phase)
{
    // Also applied to pendingPhase, where 0 means that no end is waiting.
    return phase == kHostTouchEnded || phase == kHostTouchCancelled;
}

// Starts a slot's sums afresh for a new touch or for its first callback in a frame. The deltas
// must be zeroed because UpdateTouchesFromEvent adds to them. Finger id, position and timestamp
// are left alone.
void ResetSlotState(TouchSlot& s, int32_t phase)
{
    s.record.positionDelta = Vector2f();
    s.record.timeDelta = 0;
    s.record.tapCount = 0;
    s.record.phase = phase;
    s.pendingPhase = 0;
    s.record.pressure = 1.0f;
    s.record.maximumPossiblePressure = 1.0f;
    s.record.altitudeAngle = 0;
    s.record.azimuthAngle = 0;
}

// The host's screens report no pressure-sensitive surface, so force stays off.
bool DetectForceTouch()
{
    if (g_ForceTouch < 0)
        g_ForceTouch = 0;
    return g_ForceTouch == 1;
}

bool DetectIPadProModel()
{
    if (g_LargeIPad < 0)
    {
        g_LargeIPad = 0;
        const EngineString& model = GetHostDeviceProfile().model;
        if (HostSystemVersionAtLeast("9.1") && model.compare(0, 6, "iPad6,") == 0)
        {
            // Parses the number after the six characters of "iPad6,": "iPad6,7" gives 7 and
            // matches, while "iPad6,11" gives 11 and does not, which a comparison of one character
            // could not promise for every model.
            const long n = std::strtol(model.c_str() + 6, nullptr, 10);
            g_LargeIPad = (n == 7 || n == 8) ? 1 : 0;
        }
    }
    return g_LargeIPad == 1;
}

TouchSlot* FindSlot(const HostTouch* t)
{
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        TouchSlot& s = g_Slots[i];
        // Passes over a slot whose touch has already ended in this frame or has an end waiting. If
        // the host uses the same touch object again before the frame closes, the new touch gets a
        // slot of its own and the end is not overwritten.
        if (s.touch.get() == t && !IsEnded(s.pendingPhase) && (s.frameStamp < g_FrameCounter || !IsEnded(s.record.phase)))
            return &s;
    }
    return nullptr;
}

// Cancels slots whose touch the host no longer lists, for instance when its end was never
// delivered. The slot keeps its touch, so the next ProcessTouchFrame publishes the cancellation
// once and then frees it.
void CheckStaleTouches(const HostTouchSet& all)
{
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        TouchSlot& s = g_Slots[i];
        if (!s.touch || IsEnded(s.record.phase) || IsEnded(s.pendingPhase))
            continue;
        const bool present = std::any_of(all.begin(), all.end(), [&](const HostTouchRef& t) { return t == s.touch; });
        if (!present)
        {
            s.record.phase = kHostTouchCancelled;
            ErrorString("Stale touch detected!");
        }
    }
}

EmulatedMouseEvent MakeEmulatedMouseEvent(int display)
{
    EmulatedMouseEvent e;
    e.displayIndex = display;
    const Vector2f mouse = g_Services->GetMousePosition();
    // Turns the bottom-left origin into the GUI's top-left one: at a screen height of 1000, y =
    // 300 becomes 700.
    e.mousePosition = Vector2f(mouse.x, g_Services->GetScreenHeight() - mouse.y);
    e.delta = g_Services->GetMouseDelta();
    e.pressure = 1.0f;
    e.clickCount = 1;
    const uint32_t active = GetActiveTouchCount();
    for (uint32_t i = 0; i < active && i < g_PublishedCount; ++i)
        e.clickCount = std::max(e.clickCount, int(g_Published[i].record.tapCount));
    return e;
}

void SendEmulatedMouseButtonEvent(int display, int button, bool pressed)
{
    EmulatedMouseEvent e = MakeEmulatedMouseEvent(display);
    e.button = button;
    e.type = pressed ? EmulatedMouseEvent::kMouseDown : EmulatedMouseEvent::kMouseUp;
    g_Services->QueueGUIEvent(e);
    if (!pressed)
    {
        // A mouse-up far off screen, so that no control stays hot under the lifted finger.
        EmulatedMouseEvent off;
        off.displayIndex = display;
        off.type = EmulatedMouseEvent::kMouseUp;
        off.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
        g_Services->QueueGUIEvent(off);
    }
}

void SendEmulatedMouseEvents(int display, const bool pressed[3])
{
    const Vector2f delta = g_Services->GetMouseDelta();
    const Vector2f scroll = g_Services->GetMouseScrollDelta();
    // Both terms are squared lengths, so the limit of 1e-6 stands for a movement of about 0.001.
    if (SqrMagnitude(delta) + SqrMagnitude(scroll) > 1e-6f)
    {
        EmulatedMouseEvent e = MakeEmulatedMouseEvent(display);
        e.type = EmulatedMouseEvent::kMouseMove;
        e.button = 0;
        // A drag needs the button down in the previous frame too. In the frame of the press a
        // plain move goes out first and the mouse-down follows below. Button 1 overrides button 0
        // when both are held.
        if (pressed[0] && g_PrevPressed[0])
            e.type = EmulatedMouseEvent::kMouseDrag;
        if (pressed[1] && g_PrevPressed[1])
        {
            e.type = EmulatedMouseEvent::kMouseDrag;
            e.button = 1;
        }
        g_Services->QueueGUIEvent(e);
    }
    // Only buttons 0 and 1 send GUI events, and g_PrevPressed has just these two entries, so the
    // third element of pressed must not be compared here.
    for (int b = 0; b < 2; ++b)
        if (pressed[b] != g_PrevPressed[b])
        {
            SendEmulatedMouseButtonEvent(display, b, pressed[b]);
            g_PrevPressed[b] = pressed[b];
        }
}

void EmulateMouseWithTouches(int display)
{
    if (!g_Services)
        return;
    bool pressed[3];
    uint32_t n = 0;
    for (int i = 0; i < 3; ++i)
    {
        n = GetActiveTouchCount();
        // The number of fingers picks the buttons: two active touches hold buttons 0 and 1 and
        // leave 2 up.
        pressed[i] = uint32_t(i) < n;
        if (g_Services->IsMouseSimulationEnabled())
        {
            if (uint32_t(i) < n)
                g_Services->SetKeyState(kMouseButton0Key + i, true);
            else if (uint32_t(i) < g_PrevActiveCount)
                g_Services->SetKeyState(kMouseButton0Key + i, false);
        }
    }
    g_PrevActiveCount = n;

    // The average of the touches summed: indirect touches take no part in the sum, so
    // they must not take part in the count either.
    Vector2f sum;
    uint32_t summed = 0;
    // Ended touches are still published and take part here, so the mouse-up of a lifted finger is
    // sent at the place where it left. Touches at x = 100 and x = 300 put the mouse at 200.
    for (uint32_t i = 0; i < g_PublishedCount; ++i)
        if (g_Published[i].record.type != kHostTouchIndirect)
        {
            sum += g_Published[i].record.position;
            ++summed;
        }
    if (summed != 0)
    {
        const Vector2f position = sum / float(summed);
        g_Services->SetMousePosition(position);
        g_Services->SetMouseDelta(position - g_PrevMousePosition);
        g_Services->SetMouseScrollDelta(Vector2f());
        g_PrevMousePosition = position;
    }
    SendEmulatedMouseEvents(display, pressed);
}
} // namespace

void SetTouchInputServices(TouchInputServices* services)
{
    // The pointer is kept without ownership, so the object must stay alive until another one or
    // null is set.
    g_Services = services;
}

// Clears the whole table, not just the part below g_HighWater, and drops the host touches held by
// both tables. The finger id is set to the slot's index here and is not changed by later updates.
void ResetTouchSlots()
{
    g_HighWater = 0;
    g_PublishedCount = 0;
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& s = g_Slots[i];
        s.record = TouchRecord();
        s.record.fingerId = i;
        s.touch.reset();
        s.frameStamp = 0;
        s.timestamp = 0;
        s.record.phase = kHostTouchCancelled;
        s.pendingPhase = 0;
        g_Published[i].touch.reset();
    }
}

// The counter and the slot stamps go back together; stamps left above a restarted counter would
// look current. View touch modes are kept.
void InitTouchInput()
{
    g_FrameCounter = 1;
    ClearAccelerationEvents();
    ResetTouchSlots();
    g_PrevActiveCount = 0;
    g_PrevMousePosition = Vector2f();
    g_PrevPressed[0] = g_PrevPressed[1] = false;
}

void ShutdownTouchInput()
{
    ClearAccelerationEvents();
    ResetTouchSlots();
    if (HostDevice::IsGeneratingOrientationNotifications())
        HostDevice::EndGeneratingOrientationNotifications();
}

void UpdateTouchesFromEvent(const HostTouchSet& changed, const HostTouchSet& all)
{
    for (const HostTouchRef& t : changed)
    {
        // Touches of ignored views get no slot, but they do not stop the rest of the set from
        // being handled.
        if (!t || g_IgnoredViews.count(t->view))
            continue;
        TouchSlot* s = FindSlot(t.get());
        if (!s)
        {
            // Takes the lowest free slot, so finger ids stay small and are used again. A slot
            // whose touch has ended is not free until ProcessTouchFrame has published it.
            for (int i = 0; i < kMaxTouchSlots && !s; ++i)
                if (!g_Slots[i].touch)
                    s = &g_Slots[i];
            if (!s)
            {
                ErrorString("Out of free touches!");
                continue;
            }
            s->touch = t;
            g_HighWater = std::max(g_HighWater, uint32_t(s - g_Slots) + 1);
        }

        const int32_t p = t->phase;
        // The first callback of a frame sets the phase outright and later ones are merged. Began
        // followed by Moved stays Began, and Stationary followed by Moved becomes Moved. Began
        // followed by Ended keeps Began and parks the end in pendingPhase, so that readers see
        // both, one frame apart.
        if (p == kHostTouchBegan)
        {
            s->timestamp = float(t->timestamp);
            ResetSlotState(*s, p);
        }
        else if (s->frameStamp < g_FrameCounter)
            ResetSlotState(*s, p);
        else if (p == kHostTouchMoved)
        {
            if (s->record.phase == kHostTouchStationary)
                s->record.phase = kHostTouchMoved;
        }
        else if (IsEnded(p))
        {
            if (s->record.phase == kHostTouchBegan)
                s->pendingPhase = p;
            else
                s->record.phase = p;
        }

        HostView* v = t->view;
        // Both the location and its conversion use v, so a view in this mode is measured and
        // scaled against the main view.
        if (g_MainViewCoordinateViews.count(t->view) && g_Services && g_Services->GetMainView())
            v = g_Services->GetMainView();
        if (HostSystemVersionAtLeast("9.0"))
            s->record.type = t->type;

        HostPoint l, l0;
        if (g_StylusPrecision && DetectIPadProModel() && s->record.type == kHostTouchStylus)
        {
            l = t->LocationInView(v);
            l0 = t->PreviousLocationInView(v);
            s->record.azimuthAngle = float(t->azimuthAngle);
            s->record.altitudeAngle = float(t->altitudeAngle);
        }
        else
        {
            l = t->LocationInView(v);
            l0 = t->PreviousLocationInView(v);
        }
        s->record.position = ConvertViewPointToScreen(l, v);
        s->record.rawPosition = Vector2f(float(l.x), float(l.y));
        // Adds up over the callbacks of one frame: moves from 100 to 110 and from 110 to 125 give
        // 10 + 15 = 25.
        s->record.positionDelta += s->record.position - ConvertViewPointToScreen(l0, v);
        if (HostSystemVersionAtLeast("8.0"))
        {
            s->record.radius = float(t->majorRadius);
            s->record.radiusVariance = float(t->majorRadiusTolerance);
        }
        s->record.tapCount = t->tapCount;
        // The stored time is a float and the host's a double, so rounding alone can make the
        // difference slightly negative; it is then taken as 0.
        const float dt = std::max(0.0f, float(t->timestamp - double(s->timestamp)));
        s->record.timeDelta += dt;
        s->timestamp = float(t->timestamp);
        // Marks the slot as updated, which keeps ProcessTouchFrame from turning it Stationary in
        // this frame.
        s->frameStamp = g_FrameCounter;
        if (DetectForceTouch())
        {
            s->record.pressure = float(t->force);
            s->record.maximumPossiblePressure = float(t->maximumPossibleForce);
        }
        if (s->record.timeDelta < 0)
            s->record.timeDelta = 0;
        if (s->timestamp < 0)
            s->timestamp = 0;
    }
    // Runs after the changes are stored, so touches that have just ended are skipped and not
    // reported as stale.
    CheckStaleTouches(all);
}

void ProcessTouchFrame()
{
    const uint32_t f = g_FrameCounter;
    // Delivers the ends held back in an earlier frame. For a tap that begins and ends in frame 5,
    // frame 5 publishes Began and frame 6 publishes the end. This must come before the next loop,
    // which would stamp the slot as current and so put the end off again and again.
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        TouchSlot& s = g_Slots[i];
        if (s.frameStamp < f && s.touch && !IsEnded(s.record.phase) && IsEnded(s.pendingPhase))
        {
            s.record.phase = s.pendingPhase;
            s.pendingPhase = 0;
            s.record.positionDelta = Vector2f();
            s.frameStamp = f;
        }
    }
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        TouchSlot& s = g_Slots[i];
        // A finger without a callback in this frame is resting: it keeps its position but must not
        // repeat its last movement.
        if (s.frameStamp < f && s.touch && !IsEnded(s.record.phase))
        {
            s.record.phase = kHostTouchStationary;
            s.record.positionDelta = Vector2f();
            s.frameStamp = f;
        }
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        const TouchSlot& s = g_Slots[i];
        if (!s.touch)
            continue;
        // The published table has no gaps, so an index is not a finger id: slots 0 and 2 become
        // entries 0 and 1.
        PublishedTouch& p = g_Published[count++];
        p.record = s.record;
        p.touch = s.touch;
        p.pendingPhase = s.pendingPhase;
        p.frameStamp = s.frameStamp;
        p.timestamp = s.timestamp;
    }
    // Lets go of the host touches in entries beyond the new count; their old records stay out of
    // reach because GetTouch checks the count.
    for (uint32_t i = count; i < g_PublishedCount; ++i)
        g_Published[i].touch.reset();
    g_PublishedCount = count;

    g_FrameCounter = f + 1;
    uint32_t highWater = 0;
    for (uint32_t i = 0; i < g_HighWater; ++i)
    {
        TouchSlot& s = g_Slots[i];
        // Every stamp is below f + 1 by now, so all ended slots are freed, and only after their
        // end has been published.
        if (s.frameStamp < f + 1 && (!s.touch || IsEnded(s.record.phase)))
            s.touch.reset();
        if (s.touch)
            highWater = i + 1;
    }
    g_HighWater = highWater;
    // Must follow publishing, as the emulation counts and averages the published touches.
    EmulateMouseWithTouches(0);
    if (g_Services)
        g_Services->PollGameControllers();
}

uint32_t GetTouchCount()
{
    return g_PublishedCount;
}

bool GetTouch(uint32_t index, TouchRecord& out)
{
    if (index >= g_PublishedCount)
        return false;
    out = g_Published[index].record;
    return true;
}

uint32_t GetActiveTouchCount()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_PublishedCount; ++i)
    {
        const TouchRecord& r = g_Published[i].record;
        if (!IsEnded(r.phase) && r.type != kHostTouchIndirect)
            ++n;
    }
    return n;
}

// With an 800 x 1600 screen and a 400 x 800 view, the point (100, 200) becomes x = 800 * 0.25 =
// 200 and y = 1600 * (1 - 0.25) = 1200. A null view or an empty one gives (0, 0) and avoids the
// division by zero.
Vector2f ConvertViewPointToScreen(HostPoint point, const HostView* view)
{
    const HostSize b = view ? view->GetBounds().size : HostSize();
    const float w = g_Services ? g_Services->GetScreenWidth() : 0.0f;
    const float h = g_Services ? g_Services->GetScreenHeight() : 0.0f;
    const float bw = float(b.width), bh = float(b.height);
    if (bw == 0.0f || bh == 0.0f)
        return Vector2f();
    return Vector2f(w * (float(point.x) / bw), h * (1.0f - float(point.y) / bh));
}

const TouchSlot& GetTouchSlot(int index)
{
    // An index out of range is clamped instead of rejected: -5 reads slot 0 and 500 reads slot
    // 127.
    return g_Slots[std::clamp(index, 0, kMaxTouchSlots - 1)];
}

uint32_t GetTouchSlotHighWater()
{
    return g_HighWater;
}

uint32_t GetTouchFrameCounter()
{
    return g_FrameCounter;
}

void SetViewTouchMode(HostView* view, int mode)
{
    // Removing first keeps a view in at most one of the two sets.
    RemoveViewTouchMode(view);
    if (mode == 1)
        g_MainViewCoordinateViews.insert(view);
    else if (mode == 0)
        g_IgnoredViews.insert(view);
}

void RemoveViewTouchMode(HostView* view)
{
    g_IgnoredViews.erase(view);
    g_MainViewCoordinateViews.erase(view);
}

int GetViewTouchMode(const HostView* view)
{
    // The cast only matches the key type of the sets; the view itself is not touched.
    HostView* key = const_cast<HostView*>(view);
    return g_MainViewCoordinateViews.count(key) ? 1 : g_IgnoredViews.count(key) ? 0 : -1;
}

extern "C" {
// The other three touch entry points end up here too. What happened is read from each touch's own
// phase, not from which entry point was called.
void OrvexSendTouchesBegin(const HostTouchSet* touches, const HostTouchEvent* event)
{
    if (touches && event)
        UpdateTouchesFromEvent(*touches, event->allTouches);
}
void OrvexSendTouchesEnded(const HostTouchSet* touches, const HostTouchEvent* event)
{
    OrvexSendTouchesBegin(touches, event);
}
void OrvexSendTouchesCancelled(const HostTouchSet* touches, const HostTouchEvent* event)
{
    OrvexSendTouchesBegin(touches, event);
}
void OrvexSendTouchesMoved(const HostTouchSet* touches, const HostTouchEvent* event)
{
    OrvexSendTouchesBegin(touches, event);
}
void OrvexSetViewTouchMode(HostView* view, int mode)
{
    SetViewTouchMode(view, mode);
}
void OrvexRemoveViewTouchMode(HostView* view)
{
    RemoveViewTouchMode(view);
}
}
