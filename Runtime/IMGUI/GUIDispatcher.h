#pragma once
// The dispatcher that turns queued input events and the per-frame repaint into calls of every
// registered behaviour's OnGUI: the entry list, the layout pass sorted by depth, keyboard-focus
// cycling and the per-display values kept between events. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Player/InputEvent.h"

class MonoBehaviour;
struct MonoBehaviourGUIState;

/// One target of an event's layout pass, from the "mempoolalloc" pool of 48-byte blocks.
struct OnGUILayoutEntry
{
    OnGUILayoutEntry* previous;
    OnGUILayoutEntry* next;
    int depth;
    int targetID; ///< the target's instance ID: a target destroyed during the dispatch is skipped
    void* target;
    bool (*call)(void* target, int layoutFlag, int skinMode, int display);
    ControlIDList& (*getIDList)(void* target);
};
static_assert(sizeof(OnGUILayoutEntry) == 48);

class GUIDispatcher
{
public:
    GUIDispatcher();
    ~GUIDispatcher();
    GUIDispatcher(const GUIDispatcher&) = delete;
    GUIDispatcher& operator=(const GUIDispatcher&) = delete;

    /// Links the node at the end of the entry list (moving it when it is in any list).
    void RegisterEntry(ListNode<MonoBehaviour>& node) { m_Entries.push_back(node); }
    List<MonoBehaviour>& GetEntries() { return m_Entries; }

    /// Runs the event through every OnGUI of its display: repaints back to front, input front
    /// to back. The event's final type is written back.
    void DoGUIEvent(InputEvent& event, bool frontToBack);
    /// Dispatches every queued event but mouse moves and removes those that were used.
    void ProcessInputEvents();
    /// One repaint event for the display, made from its newest queued event.
    void RepaintDisplay(int display);

    bool IsMouseUsed() const { return m_MouseUsed; }
    float GetLastInputTime(int display) const;
    const InputEvent& GetLastEvent(int display) const;
    PersistentDisplayState& GetPersistentState(int display);

private:
    void ClearLayoutList();
    void AppendLayoutEntry(const OnGUILayoutEntry& entry);
    void SortLayoutList();

    /// A behaviour an event's layout pass is to call, held by instance ID as well.
    struct Target
    {
        int instanceID;
        MonoBehaviour* behaviour;
    };

    List<MonoBehaviour> m_Entries;
    /// Each nesting depth's targets, kept between events: an OnGUI may dispatch an event
    /// itself, which takes the next depth's buffer.
    dynamic_array<Target> m_Targets[kGUIDisplayStackSize];
    int m_Depth = 0;
    bool m_MouseUsed = false;
    OnGUILayoutEntry* m_LayoutFirst = nullptr;
    OnGUILayoutEntry* m_LayoutLast = nullptr;
    int m_LayoutCount = 0;
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvents[kGUIDisplayCount];
    PersistentDisplayState m_Persistent[kGUIDisplayCount];
};

/// Null outside the module's life.
GUIDispatcher* GetGUIDispatcherPtr();
void CreateGUIDispatcher();
void DestroyGUIDispatcher();

/// Picks the next (forward) or previous keyboard control among the lists, front to back, and
/// stores it as the state's keyboard control; 0 when no list offers one.
int CycleKeyboardFocus(DisplayGUIState& state, const ControlIDList* const* lists, int count, bool forward);

/// The behaviour's focus chain, kept in its GUI record.
ControlIDList& GetControlIDList(MonoBehaviourGUIState& state);
