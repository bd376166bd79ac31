/*
 * Delivers GUI events to scripted behaviours, one event and one display at a time. Behaviours
 * without layout are called straight away; those with layout first get a layout event, are listed
 * by the depth they leave behind, and then get the real event in depth order. Queued input goes
 * front to back until a behaviour takes it, and a repaint goes back to front so that nearer ones
 * draw last. Keyboard focus is loaded from the display's persistent state at the start of a
 * dispatch and stored back at its end. The layout list belongs to the dispatcher and is rebuilt by
 * each dispatch that gets past the early exits.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"

// Index: the layout pool and list; the dispatch of one event; the input and repaint passes;
// keyboard-focus cycling.
#include <new>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/UserAuthorizationDialog.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Null before CreateGUIDispatcher and again after DestroyGUIDispatcher, so users of
// GetGUIDispatcherPtr have to expect null.
GUIDispatcher* s_Dispatcher = nullptr;

// The pool is never deleted here, so the dispatcher's destructor can still hand its entries back.
MemoryPool& LayoutEntryPool()
{
    // Every layout entry comes from here: made once, behind the static's own guard.
    static MemoryPool* const s_Pool = [] {
        MemoryPool* pool = ORVEX_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", int(sizeof(OnGUILayoutEntry)),
                                                                32768, kMemPoolAlloc, 16);
        RegisterMemoryPool(pool);
        return pool;
    }();
    return *s_Pool;
}

// Folds an index that is out of range onto display 0, which keeps the per-display arrays in
// bounds: -1 and kGUIDisplayCount both give 0.
int DisplayIndex(int display)
{
    return display >= 0 && display < kGUIDisplayCount ? display : 0;
}

// Has the signature that OnGUILayoutEntry::call expects, which is why the behaviour arrives as
// void*. The cast holds because DoGUIEvent stores MonoBehaviour pointers in its entries. Callers
// take a true result to mean that the event was used.
bool CallBehaviour(void* target, int layoutFlag, int skinMode, int display)
{
    auto* behaviour = static_cast<MonoBehaviour*>(target);
    if (IMGUIModule* module = GetIMGUIModulePtr())
        module->NoteCallTarget(behaviour->GetInstanceID(), behaviour);
    return behaviour->DoGUI(layoutFlag, skinMode, display);
}

/// An OnGUI may destroy other behaviours: the dispatch holds them by instance ID.
MonoBehaviour* AliveBehaviour(int instanceID)
{
    // The cast is unchecked, so the ID must have been taken from a MonoBehaviour. Callers skip the
    // target on null.
    return static_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
}

// Comparing with the stored address covers two cases: an ID that no longer resolves, and one that
// now resolves to another object.
bool IsAlive(const OnGUILayoutEntry& entry)
{
    return Object::IDToPointer(entry.targetID) == entry.target;
}

// The counterpart of CallBehaviour for OnGUILayoutEntry::getIDList. It creates the behaviour's GUI
// state if there is none yet.
ControlIDList& BehaviourIDList(void* target)
{
    return GetControlIDList(static_cast<MonoBehaviour*>(target)->GetOrCreateGUIState());
}

/// Merges two runs sorted by depth; on equal depths the first run's entry goes first.
OnGUILayoutEntry* Merge(OnGUILayoutEntry* a, OnGUILayoutEntry* b)
{
    // A dummy node on the stack gives tail something to point at, so the first entry needs no
    // special case. Only next is maintained; SortLayoutList restores previous afterwards.
    OnGUILayoutEntry head{};
    OnGUILayoutEntry* tail = &head;
    while (a && b)
    {
        // A reference to a or b itself, so the assignment at the end of the loop advances
        // whichever run was picked. With depths 1, 3 in a and 1, 2 in b the order is a's 1, b's 1,
        // b's 2, a's 3.
        OnGUILayoutEntry*& smaller = b->depth < a->depth ? b : a;
        tail->next = smaller;
        tail = smaller;
        smaller = smaller->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

// The count must match the number of nodes, because halves are found by counting. Five entries
// split into a left half of 2 and a right half of 3.
OnGUILayoutEntry* MergeSort(OnGUILayoutEntry* first, int count)
{
    if (count <= 1)
    {
        // Cutting the single node loose ends its run with null. Merge relies on that; otherwise
        // the left run would continue into the right one.
        if (first)
            first->next = nullptr;
        return first;
    }
    OnGUILayoutEntry* middle = first;
    for (int i = 0; i < count / 2; ++i)
        middle = middle->next;
    OnGUILayoutEntry* right = MergeSort(middle, count - count / 2);
    OnGUILayoutEntry* left = MergeSort(first, count / 2);
    return Merge(left, right);
}

void CallSetMouseMoved()
{
    const ScriptingMethodPtr method = GetCommonScriptingClasses().setMouseMoved;
    if (!method)
        return;
    ScriptingInvocationNoArgs invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

// The list lives inside the state's byte buffer and is built on first use. The reference points
// into that buffer, so it must not be kept across a resize of it.
ControlIDList& GetControlIDList(MonoBehaviourGUIState& state)
{
    if (state.data.size() < sizeof(ControlIDList))
    {
        state.data.resize_uninitialized(sizeof(ControlIDList));
        // The resize leaves the bytes uninitialized, so the constructor has to run before the list
        // is read.
        new (state.data.data()) ControlIDList();
    }
    return *reinterpret_cast<ControlIDList*>(state.data.data());
}

GUIDispatcher::GUIDispatcher()
{
    for (InputEvent& event : m_LastEvents)
        event.type = 0; // every field zero: the template of a display that never had an event
}

GUIDispatcher::~GUIDispatcher()
{
    ClearLayoutList();
}

float GUIDispatcher::GetLastInputTime(int display) const
{
    return m_LastInputTime[DisplayIndex(display)];
}

const InputEvent& GUIDispatcher::GetLastEvent(int display) const
{
    return m_LastEvents[DisplayIndex(display)];
}

// A change made through this reference between dispatches is picked up by the display's next
// event. One made while that display is being dispatched is overwritten when the dispatch stores
// its own focus values.
PersistentDisplayState& GUIDispatcher::GetPersistentState(int display)
{
    return m_Persistent[DisplayIndex(display)];
}

void GUIDispatcher::ClearLayoutList()
{
    for (OnGUILayoutEntry* entry = m_LayoutFirst; entry;)
    {
        // Read before the entry goes back to the pool, since its memory may not be touched after
        // that.
        OnGUILayoutEntry* next = entry->next;
        LayoutEntryPool().Deallocate(entry);
        entry = next;
    }
    m_LayoutFirst = m_LayoutLast = nullptr;
    m_LayoutCount = 0;
}

void GUIDispatcher::AppendLayoutEntry(const OnGUILayoutEntry& values)
{
    auto* entry = new (LayoutEntryPool().Allocate()) OnGUILayoutEntry(values);
    // The links in values are ignored and set here. The new entry is then hooked into the old last
    // entry, or into m_LayoutFirst when the list was empty.
    entry->previous = m_LayoutLast;
    entry->next = nullptr;
    (m_LayoutLast ? m_LayoutLast->next : m_LayoutFirst) = entry;
    m_LayoutLast = entry;
    m_LayoutCount++;
}

void GUIDispatcher::SortLayoutList()
{
    // Most GUIs leave every depth alone: a list already in order stays as it is.
    bool sorted = true;
    // Stops at the first pair out of order: 0, 0, 5 passes, while 0, 5, 3 ends the loop at its
    // second pair.
    for (OnGUILayoutEntry* entry = m_LayoutFirst; entry && entry->next && sorted; entry = entry->next)
        sorted = entry->depth <= entry->next->depth;
    if (sorted)
        return;
    m_LayoutFirst = MergeSort(m_LayoutFirst, m_LayoutCount);
    OnGUILayoutEntry* previous = nullptr;
    // The merge left the previous links stale. They are rebuilt here because a repaint walks the
    // list backwards from m_LayoutLast.
    for (OnGUILayoutEntry* entry = m_LayoutFirst; entry; entry = entry->next)
    {
        entry->previous = previous;
        previous = entry;
    }
    m_LayoutLast = previous;
}

// With frontToBack the event is treated as input and stops at its first taker; without it, as a
// repaint that reaches every live entry of the list. The caller learns the outcome from
// event.type, which is written back at the end.
void GUIDispatcher::DoGUIEvent(InputEvent& event, bool frontToBack)
{
    const int d = DisplayIndex(event.displayIndex);
    DisplayGUIState& state = GetGUIState(d);
    // Nested past the stack's depth: refused, the event left as it came.
    if (!PushGUIDisplay(d))
        return;
    SetCurrentEvent(state, event);
    InputEvent& e = *state.currentEvent;
    const int originalType = e.type;

    PersistentDisplayState& persistent = m_Persistent[d];
    state.keyboardControl = persistent.keyboardControl;
    state.focusAllowed = persistent.focusAllowed;
    state.pixelsPerPoint = 1.0f;

    // While the authorization dialog has a behaviour, it is the sole target and the registered
    // behaviours do not see the event.
    MonoBehaviour* capture = GetAuthorizationDialogBehaviour();
    if (!capture && m_Entries.empty())
    {
        persistent.keyboardControl = state.keyboardControl;
        persistent.focusAllowed = state.focusAllowed;
        m_MouseUsed = false;
        // Balances the push above. m_Depth has not been raised yet, so nothing else needs undoing
        // on this path.
        PopGUIDisplay();
        return;
    }
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen && screen->GetLockCursor() == 1)
        e.mousePositionX = e.mousePositionY = -10000.0f;

    int tab = 0;
    // Holds for two characters, 9 (tab) and 25, since 9 | 16 and 25 | 16 are both 25. Bit 0 of the
    // modifiers selects the backward direction. This is decided before any behaviour runs, as
    // callbacks may alter the event.
    if (e.type == kGUIEventKeyDown && (e.character | 16) == 25)
        tab = (e.modifiers & 1) ? -1 : 1;

    // Behaviours without layout see the event now, before any behaviour with layout. While
    // no object has left the table since the targets were taken, each is where it was.
    const uint32_t removals = GetObjectTableRemovalCount();
    auto unchanged = [removals] { return removals == GetObjectTableRemovalCount(); };
    // The push above bounds the depth by the display stack's.
    dynamic_array<Target>& targets = m_Targets[m_Depth++];
    // The array is chosen by nesting depth, so a dispatch started from inside a callback fills
    // another one and leaves the targets being walked here alone. It may still hold targets of an
    // earlier dispatch.
    targets.clear();
    bool used = false;
    if (capture)
        targets.push_back(Target{capture->GetInstanceID(), capture});
    else
    {
        targets.reserve(m_Entries.size());
        for (SafeListIterator<MonoBehaviour> it(m_Entries); it.Next();)
        {
            MonoBehaviour* behaviour = it.GetCurrent()->GetData();
            // The setting is a bit mask of displays: a value of 5 admits displays 0 and 2, and
            // display 2 tests 1 << 2 = 4.
            if (!behaviour || (behaviour->GetGUILayoutSetting() & (1 << d)) == 0)
                continue;
            // Once the event is used, further behaviours without layout are skipped, but the walk
            // goes on to gather those with layout, which still receive the layout event.
            if (behaviour->GetUseGUILayout())
            {
                // Written field by field: a record built aside and copied in stalls the store.
                Target& target = targets.emplace_back();
                target.instanceID = behaviour->GetInstanceID();
                target.behaviour = behaviour;
            }
            else if (!used)
                used = CallBehaviour(behaviour, 0, 0, d);
        }
    }

    ClearLayoutList();
    if (!targets.empty())
    {
        // Saved here and not taken from originalType, because a behaviour without layout may
        // already have changed the type, and that change must survive the layout pass.
        const int type = e.type;
        e.type = kGUIEventLayout;
        for (const Target& target : targets)
        {
            MonoBehaviour* behaviour = unchanged() ? target.behaviour : AliveBehaviour(target.instanceID);
            if (!behaviour)
                continue;
            CallBehaviour(behaviour, 1, 0, d);
            // The depth is read after the call, so it is the one in force when the behaviour's
            // layout callback returned.
            AppendLayoutEntry(OnGUILayoutEntry{nullptr, nullptr, state.depth, target.instanceID, behaviour,
                                               &CallBehaviour, &BehaviourIDList});
        }
        SortLayoutList();
        e.type = type;
    }

    if (!frontToBack)
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        // Highest depth first, so an entry of lower depth draws later and on top. Results are
        // ignored: a repaint is not used up.
        for (OnGUILayoutEntry* entry = m_LayoutLast; entry; entry = entry->previous)
            if (unchanged() || IsAlive(*entry))
                entry->call(entry->target, 1, 0, d);
    }
    else
    {
        state.mouseUsed = m_MouseUsed;
        // Lowest depth first. If a behaviour without layout has used the event, no entry is called
        // at all.
        for (OnGUILayoutEntry* entry = m_LayoutFirst; entry && !used; entry = entry->next)
            used = (unchanged() || IsAlive(*entry)) && entry->call(entry->target, 1, 0, d);
        // A press that nobody took drops keyboard focus. The original type is tested because
        // callbacks may have changed the current one.
        if (originalType == kGUIEventMouseDown && !used)
            state.keyboardControl = 0;
        // Only ever raises the flag, which carries over from one input event to the next until a
        // repaint clears it.
        if (originalType == kGUIEventMouseDown || originalType == kGUIEventMouseUp)
            state.mouseUsed = state.mouseUsed || used;
    }

    if (tab != 0 && !used && m_LayoutFirst)
    {
        dynamic_array<const ControlIDList*> lists(kMemTempAlloc);
        lists.reserve(size_t(m_LayoutCount));
        for (OnGUILayoutEntry* entry = m_LayoutFirst; entry; entry = entry->next)
            if (unchanged() || IsAlive(*entry))
                lists.push_back(&entry->getIDList(entry->target));
        // Every entry may have died since the layout pass. Cycling over no lists would set the
        // focus to 0, so it is left as it is.
        if (!lists.empty())
            CycleKeyboardFocus(state, lists.data(), int(lists.size()), tab > 0);
    }

    persistent.keyboardControl = state.keyboardControl;
    persistent.focusAllowed = state.focusAllowed;
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed)
        CallSetMouseMoved();
    event.type = e.type;
    --m_Depth;
    PopGUIDisplay();
}

void GUIDispatcher::ProcessInputEvents()
{
    GUIEventManager* queue = GetGUIEventManager();
    if (!queue)
        return;
    // Mouse moves count here although they are not dispatched below, so a repaint sees the latest
    // mouse position. A display without new events keeps its earlier one.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEvent* newest = queue->FindLastEventOfDisplay(d))
            m_LastEvents[d] = *newest;

    dynamic_array<int> usedPositions(kMemTempAlloc);
    for (int i = 0; i < queue->GetEventCount(); ++i)
    {
        // The dispatch works on a copy, and a type of kGUIEventUsed in it afterwards marks the
        // queued event for removal. Removal waits until the loop is over so that i keeps its
        // meaning.
        InputEvent copy = queue->GetEvent(i);
        if (copy.type == kGUIEventMouseMove)
            continue;
        if (copy.type == kGUIEventMouseDown || copy.type == kGUIEventMouseUp || copy.type == kGUIEventKeyDown)
        {
            const TimeManager* time = GetTimeManagerPtr();
            m_LastInputTime[DisplayIndex(copy.displayIndex)] = time ? float(time->GetRealtimeSinceStartup()) : 0.0f;
        }
        DoGUIEvent(copy, true);
        if (copy.type == kGUIEventUsed)
            usedPositions.push_back(i);
    }
    // Highest position first, so the positions below stay valid.
    for (size_t k = usedPositions.size(); k-- > 0;)
        queue->RemoveEvent(usedPositions[k]);
}

void GUIDispatcher::RepaintDisplay(int display)
{
    // Starts from the display's newest event to inherit its remaining fields, such as the mouse
    // position, and replaces the type and the display index.
    InputEvent repaint = m_LastEvents[DisplayIndex(display)];
    repaint.type = kGUIEventRepaint;
    repaint.displayIndex = display;
    DoGUIEvent(repaint, false);
}

// An ID of -1 means a list has no such control. The focused list is asked for a neighbor first,
// then the other lists in turn; if none offers a control the result is 0, which also becomes the
// focus.
int CycleKeyboardFocus(DisplayGUIState& state, const ControlIDList* const* lists, int count, bool forward)
{
    int focused = -1;
    for (int i = 0; i < count && focused < 0; ++i)
        if (lists[i]->hasKeyboardFocus)
            focused = i;
    int result = 0;
    if (forward)
    {
        if (focused >= 0 && lists[focused]->nextKeyboardControl != -1)
            result = lists[focused]->nextKeyboardControl;
        else
        {
            // Begins after the focused list and comes back to it last: with 3 lists and focus in
            // list 2 the order is 0, 1, 2.
            const int start = focused >= 0 ? (focused + 1) % count : 0;
            for (int k = 0; k < count; ++k)
            {
                const int id = lists[(start + k) % count]->firstKeyboardControl;
                if (id != -1)
                {
                    result = id;
                    break;
                }
            }
        }
    }
    else
    {
        if (focused >= 0 && lists[focused]->previousKeyboardControl != -1)
            result = lists[focused]->previousKeyboardControl;
        else
        {
            // Downwards from just below the focused list (below n without one), wrapping, the
            // focused list itself last.
            const int start = focused >= 0 ? focused : count;
            for (int k = 1; k <= count; ++k)
            {
                // Adding count keeps the index non-negative, as % keeps the sign of a negative
                // operand. With 3 lists and focus in list 0, k = 1 gives (-1 + 3) % 3 = 2, then 1,
                // then 0.
                const int id = lists[((start - k) % count + count) % count]->lastKeyboardControl;
                if (id != -1)
                {
                    result = id;
                    break;
                }
            }
        }
    }
    state.keyboardControl = result;
    return result;
}

GUIDispatcher* GetGUIDispatcherPtr()
{
    return s_Dispatcher;
}

void CreateGUIDispatcher()
{
    // A second call keeps the existing dispatcher and its state.
    if (!s_Dispatcher)
        s_Dispatcher = ORVEX_NEW(GUIDispatcher, kMemEditorGui)();
}

void DestroyGUIDispatcher()
{
    if (s_Dispatcher)
        ORVEX_DELETE(s_Dispatcher, kMemEditorGui);
    s_Dispatcher = nullptr;
}
