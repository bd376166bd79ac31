#pragma once
// The process-wide first-in, first-out queue of the immediate-mode GUI's input events.
// Platform pumps queue before the player loop; the GUI takes, inspects, removes and
// searches events during the frame; the player loop empties the queue at the frame's end.
// Created and destroyed by the engine's start-up registry. Main thread only.
#include <cstddef>
#include <deque>

#include "Runtime/Player/InputEvent.h"

class GUIEventManager
{
public:
    /// Events of type ignore (11) or used (16) are dropped; others are copied to the back.
    void QueueEvent(const InputEvent& event);
    /// False when empty (out untouched); otherwise the front event moves into out.
    bool GetNextEvent(InputEvent& out);
    void Clear() { m_Events.clear(); }
    int GetEventCount() const { return int(m_Events.size()); }
    /// Position 0 is the front; the index must be below the count.
    InputEvent& GetEvent(int index) { return m_Events[size_t(index)]; }
    /// Keeps the order of the others; an index outside the queue is ignored.
    void RemoveEvent(int index);
    /// The most recently queued event of the display, or null.
    InputEvent* FindLastEventOfDisplay(int display);

private:
    std::deque<InputEvent> m_Events;
};

/// Null before the start-up registry's initialisation pass.
GUIEventManager* GetGUIEventManager();
