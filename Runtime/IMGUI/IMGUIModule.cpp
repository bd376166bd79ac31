/*
 * Runs the OnGUI methods of script behaviours and ties the GUI to the player loop and to the
 * MonoBehaviour hooks. The loop's passes go to the GUI dispatcher, while the behaviour hooks go
 * through the published IIMGUI. DoOnGUI turns an instance ID into a behaviour, brackets the script
 * call with the GUI layer's begin and end methods, and reports whether the event was used.
 * Creation and destruction are driven by the global callbacks that RegisterModule_IMGUI registers,
 * and both work on the single s_Module pointer.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/IMGUI/GUIStyleStorage.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
IMGUIModule* s_Module = nullptr;

// ---- the script components' hooks, over the module's slots ----
void AddToGUIList(MonoBehaviourListNode& node)
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->RegisterEntry(node);
}

// Without a published GUI the answer is 1, the mask with only bit 0 set, which stands for display
// 0.
int GetGUIDisplayMask(ScriptingClassPtr klass)
{
    IIMGUI* gui = GetIIMGUI();
    return gui ? gui->GetDisplayMask(klass) : 1;
}

bool RunOnGUI(int layoutFlag, int skinMode, int display, MonoBehaviourGUIState& state, ScriptingMethodPtr method,
              int instanceID)
{
    IIMGUI* gui = GetIIMGUI();
    // The module's own slot is called directly; one published in its place through the slot.
    if (gui == s_Module)
        return s_Module->DoOnGUI(display, GetControlIDList(state), layoutFlag, skinMode, method, instanceID);
    return gui && gui->DoOnGUI(display, GetControlIDList(state), layoutFlag, skinMode, method, instanceID);
}

// ---- the player loop's passes ----
void ProcessGUIEvents(bool)
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->ProcessInputEvents();
}

void RenderGUIOverlay(int display)
{
    // The input manager keeps no reset-input request in this player, so there is no flag for
    // the repaint to clear.
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->RepaintDisplay(display);
}

/// A static call with ints, made without an argument record: it runs once per OnGUI. A
/// method of another parameter count is not called; the count is checked once for each method
/// of each table.
template <size_t N>
void InvokeWithInts(IntCallCheck& check, const GUIScriptingClasses& classes, ScriptingMethodPtr method,
                    const int32_t (&values)[N])
{
    static_assert(N <= 3);
    // Both the method and the table's generation are compared, so a reloaded table is checked
    // again even if a method turns up at the old address. A fresh check holds a null method that
    // is not callable, which is already the right answer for a null method.
    if (check.method != method.method || check.generation != classes.generation)
    {
        check.method = method.method;
        check.generation = classes.generation;
        check.callable = method && GetScriptingMethodParameterCount(method) == int32_t(N);
    }
    if (!check.callable)
        return;
    // The invocation takes pointers to its arguments. The ints are copied into locals because
    // values is const, and the locals outlive the call.
    int32_t stored[N];
    void* args[N];
    for (size_t n = 0; n < N; ++n)
    {
        stored[n] = values[n];
        args[n] = &stored[n];
    }
    ScriptingExceptionPtr exception = nullptr;
    InvokeScriptingMethod(method, nullptr, args, &exception);
    // An exception from the GUI layer's own method is logged and goes no further, so DoOnGUI
    // carries on with its remaining steps.
    if (exception)
        LogScriptingException(exception, 0, "");
}
} // namespace

bool IMGUIModule::DoOnGUI(int display, ControlIDList& ids, int layoutFlag, int skinMode, ScriptingMethodPtr method,
                          int instanceID)
{
    MonoBehaviour* behaviour = ResolveBehaviour(instanceID);
    // With no behaviour or instance the script call is skipped, but the begin and end steps still
    // run as a pair.
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    DisplayGUIState& state = GetGUIState(display);
    InputEvent& event = *state.currentEvent;
    const GUIScriptingClasses& classes = GetGUIScriptingClasses();

    // The scale is set before Begin so that the root clip is set up with this display's value.
    state.clipStack.SetPixelsPerPoint(state.pixelsPerPoint);
    state.clipStack.Begin(event);
    BeginOnGUI(state, ids);
    InvokeWithInts(m_BeginGUICheck, classes, classes.beginGUI, {skinMode, instanceID, layoutFlag});

    ScriptingExceptionPtr exception = nullptr;
    if (instance && method)
        InvokeScriptingMethod(method, instance, nullptr, &exception);
    if (exception)
    {
        bool handled = false;
        if (classes.endGUIFromException)
        {
            ScriptingInvocation invocation(classes.endGUIFromException);
            invocation.arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
            invocation.logException = false;
            ScriptingExceptionPtr failure = nullptr;
            // The exception counts as handled only if the GUI layer answers true and does not
            // throw while answering.
            handled = invocation.InvokeBool(&failure) && !failure;
        }
        // The script may have thrown between pushing a clip and popping it, so the stack is
        // emptied whatever its depth instead of being ended in order. EndOnGUI still runs, to
        // match BeginOnGUI.
        state.clipStack.Reset();
        EndOnGUI(state);
        if (!handled)
        {
            LogScriptingException(exception, instanceID, "");
            // An unhandled exception reports the event as not used, even if the script had marked
            // it used before throwing.
            return false;
        }
        return state.currentEvent->type == kGUIEventUsed;
    }
    InvokeWithInts(m_EndGUICheck, classes, classes.endGUI, {layoutFlag});
    EndOnGUI(state);
    state.clipStack.End(event);
    return state.currentEvent->type == kGUIEventUsed;
}

void IMGUIModule::NoteCallTarget(int instanceID, MonoBehaviour* behaviour)
{
    // The removal count is stored with the pointer, and ResolveBehaviour drops the note once that
    // count has moved on.
    m_CallTarget = CallTarget{instanceID, behaviour, GetObjectTableRemovalCount()};
}

MonoBehaviour* IMGUIModule::ResolveBehaviour(int instanceID)
{
    // What a slot holds stays true until an object leaves the table.
    const uint32_t removals = GetObjectTableRemovalCount();
    // ID 0 is excluded because an empty call target also holds 0 and would otherwise match.
    if (instanceID != 0 && instanceID == m_CallTarget.instanceID && removals == m_CallTarget.removals)
        return m_CallTarget.behaviour;
    // Any removal may have left a slot pointing at a destroyed behaviour, so all slots are cleared
    // together rather than checked one by one.
    if (removals != m_ResolvedRemovals)
    {
        for (ResolvedBehaviour& slot : m_Resolved)
            slot = ResolvedBehaviour{0, nullptr};
        m_ResolvedRemovals = removals;
    }
    // The 32-bit product wraps, and shifting by 26 leaves its top six bits, an index from 0 to 63.
    // ID 1 lands in slot 39 and ID 2 in slot 15. Two IDs can share a slot, so the stored ID is
    // compared before use.
    ResolvedBehaviour& slot = m_Resolved[(uint32_t(instanceID) * 2654435761u) >> 26];
    static_assert(kResolvedSlots == 64, "the slot is the hash's top six bits");
    if (instanceID != 0 && slot.instanceID == instanceID)
        return slot.behaviour;
    Object* object = Object::IDToPointer(instanceID);
    MonoBehaviour* behaviour =
        object && object->IsDerivedFrom(ClassID(MonoBehaviour)) ? static_cast<MonoBehaviour*>(object) : nullptr;
    // Only a found behaviour is remembered, replacing whatever shared the slot. A failed lookup is
    // repeated next time, since an object added later under that ID would not change the removal
    // count.
    if (behaviour)
        slot = ResolvedBehaviour{instanceID, behaviour};
    return behaviour;
}

void IMGUIModule::RegisterEntry(ListNode<MonoBehaviour>& node)
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
        dispatcher->RegisterEntry(node);
}

ScriptingClassPtr IMGUIModule::GetGUIStyleClass()
{
    return GetGUIScriptingClasses().guiStyle;
}

int IMGUIModule::GetDisplayMask(ScriptingClassPtr klass)
{
    const ScriptingMethodPtr method = klass ? GetGUIScriptingClasses().getGUITargetAttrValue : ScriptingMethodPtr();
    if (!method)
        return 1;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(GetScriptingSystemTypeOfClass(klass));
    invocation.arguments.AddString("OnGUI");
    ScriptingExceptionPtr exception = nullptr;
    const int mask = invocation.InvokeInt(&exception);
    // A failed call or an answer of -1 falls back to display 0 alone. Other answers pass through
    // unchanged, so 4 (bit 2) means display 2 only.
    return exception || mask == -1 ? 1 : mask;
}

IMGUIModule* GetIMGUIModulePtr()
{
    return s_Module;
}

void CreateIMGUIModule()
{
    if (s_Module)
        return;
    s_Module = ORVEX_NEW(IMGUIModule, kMemEditorGui)();
    SetIIMGUI(s_Module);
    // The hooks go in before the dispatcher exists; the functions behind them that need it test
    // its pointer first and do nothing while it is null.
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    loop.imguiProcessEvents = &ProcessGUIEvents;
    loop.imguiRenderOverlay = &RenderGUIOverlay;
    MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    hooks.addToGUIList = &AddToGUIList;
    hooks.getGUILayoutSetting = &GetGUIDisplayMask;
    hooks.runOnGUI = &RunOnGUI;
    RegisterGUIScriptingClassCallbacks();
    CreateGUIDispatcher();
    CreateGUIStates();
}

void DestroyIMGUIModule()
{
    if (!s_Module)
        return;
    // Teardown mirrors creation: the display states were made last and go first.
    DestroyGUIStates();
    DestroyGUIDispatcher();
    MonoBehaviourModuleHooks& hooks = GetMonoBehaviourModuleHooks();
    // A slot is cleared only while it still holds this module's function, so a hook that someone
    // else installed since stays in place.
    if (hooks.addToGUIList == &AddToGUIList)
        hooks.addToGUIList = nullptr;
    if (hooks.getGUILayoutSetting == &GetGUIDisplayMask)
        hooks.getGUILayoutSetting = nullptr;
    if (hooks.runOnGUI == &RunOnGUI)
        hooks.runOnGUI = nullptr;
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    if (loop.imguiProcessEvents == &ProcessGUIEvents)
        loop.imguiProcessEvents = nullptr;
    if (loop.imguiRenderOverlay == &RenderGUIOverlay)
        loop.imguiRenderOverlay = nullptr;
    // The interface is unpublished before the module is deleted, so GetIIMGUI cannot hand out a
    // dangling pointer.
    SetIIMGUI(nullptr);
    ORVEX_DELETE(s_Module, kMemEditorGui);
    s_Module = nullptr;
}

void RegisterModule_IMGUI()
{
    // Script fields of type GUIStyle are stored from the moment data can be read.
    InstallGUIStyleStorage();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&CreateIMGUIModule);
    callbacks.moduleCleanup.Register(&DestroyIMGUIModule);
}
