/*
 * Ties a native behaviour to the script object that carries its managed code and drives that
 * object's messages through its life. Setting a script acquires the class's cache, takes the
 * method table from it and binds or creates the instance; the life-cycle methods then join the
 * update, render and GUI lists and call Awake, OnEnable, Start, OnDisable and OnDestroy in turn.
 * Script code may destroy its own behaviour during a call, so the instance and its ID are held in
 * locals and the instance is tested before members are touched again. Steady updates take a
 * shorter path through direct calls recorded in the list nodes, which have to be forgotten
 * whenever the binding or list membership changes. Rendering, GUI and audio are reached through a
 * table of hooks shared by all behaviours.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/UnsetEntries.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/ScriptComponentSerializeHooks.h"
#include "Runtime/Mono/RuntimeScriptRegistry.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// The code below tests an entry for null before calling it, so a module that is not present simply
// leaves its feature out.
MonoBehaviourModuleHooks s_Hooks;
MonoBehaviourPropertyBinding* s_PropertyBinding = nullptr;

constexpr int kClassIDCamera = 20;
constexpr int kAwakeDidApplyAnimationProperties = 16;
constexpr int kDelayedStartMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
constexpr float kDelayedStartDelay = -10.0f;

} // namespace

ORVEX_IMPLEMENT_OBJECT_CLASS(MonoBehaviour, Behaviour)

// ---- module seams ---------------------------------------------------------------------------
void SetMonoBehaviourModuleHooks(const MonoBehaviourModuleHooks* hooks)
{
    // The table is copied, so the caller's own need not outlive the call. Null puts back a
    // default-constructed table.
    s_Hooks = hooks ? *hooks : MonoBehaviourModuleHooks();
}

MonoBehaviourModuleHooks& GetMonoBehaviourModuleHooks()
{
    return s_Hooks;
}

#define ORVEX_HOOK_ENTRY(name) {#name, s_Hooks.name != nullptr}
std::vector<const char*> GetUnsetMonoBehaviourModuleHooks()
{
    // The coroutine entries are left out: their null is the bridge's own coroutines.
    const NamedEntry entries[] = {
        ORVEX_HOOK_ENTRY(addToRenderObjectList),
        ORVEX_HOOK_ENTRY(addImageFilter),
        ORVEX_HOOK_ENTRY(removeImageFilter),
        ORVEX_HOOK_ENTRY(addToGUIList),
        ORVEX_HOOK_ENTRY(getGUILayoutSetting),
        ORVEX_HOOK_ENTRY(runOnGUI),
        ORVEX_HOOK_ENTRY(createAudioFilter),
        ORVEX_HOOK_ENTRY(getAudioFilterDSP),
        ORVEX_HOOK_ENTRY(destroyAudioFilter),
        ORVEX_HOOK_ENTRY(setDSPBypass),
        ORVEX_HOOK_ENTRY(convertCollision),
        ORVEX_HOOK_ENTRY(convertCollision2D),
        ORVEX_HOOK_ENTRY(isWorldPlaying),
    };
    // The 13 entries listed plus the two coroutine ones make 15 function pointers, or 120 bytes
    // where a pointer takes 8. A hook added to the struct but not to the list breaks this equality
    // and stops the build.
    static_assert(sizeof(MonoBehaviourModuleHooks) == (sizeof(entries) / sizeof(entries[0]) + 2) * sizeof(void (*)()),
                  "GetUnsetMonoBehaviourModuleHooks lists every entry of MonoBehaviourModuleHooks");
    return NamesOfUnsetEntries(entries);
}
#undef ORVEX_HOOK_ENTRY

float MonoBehaviourPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    return static_cast<MonoBehaviour*>(target.targetObject)->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    // Animation curves carry floats, so a value counts as true once it is more than 0.001 away
    // from zero on either side: 0.5 and -1 enable the behaviour, 0.0005 disables it. GetFloatValue
    // gives back exactly 1 or 0.
    static_cast<MonoBehaviour*>(target.targetObject)->SetEnabled(value < -0.001f || value > 0.001f);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                                                   GenericBinding& out) const
{
    // The enabled flag is the one property bound here. Refusing any other name, and any object
    // reference curve, leaves those to whoever else can bind them.
    if (isPPtrCurve || propertyName != "m_Enabled")
        return false;
    out.attribute = 0;
    return true;
}

int MonoBehaviourPropertyBinding::BindValue(Object& target, const GenericBinding& binding, CurveTarget&) const
{
    // Returns -1 when the binding does not fit, that is, for an object reference curve or a target
    // that is not a MonoBehaviour.
    return !binding.isPPtrCurve && target.IsDerivedFrom(ClassID(MonoBehaviour)) ? kAnimatedBoolValue : -1;
}

// ---- construction and transfer ------------------------------------------------------------------
MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_GUINode(this), m_OnRenderObjectNode(this)
{
    m_Enabled = 1;
    m_AddedToManager = 0;
}

MonoBehaviour::~MonoBehaviour()
{
    ORVEX_DELETE(m_GUIState, kMemDynamicArray);
    m_GUIState = nullptr;
    m_ActiveCoroutines.clear();
    // Leaving a list does not free a node, so the ones AddToUpdateLists took from the pool are
    // given back here.
    DeletePooledBehaviourListNode(m_UpdateNode);
    DeletePooledBehaviourListNode(m_FixedUpdateNode);
    DeletePooledBehaviourListNode(m_LateUpdateNode);
}

template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The script reference and the name pass through local copies, because taking over a script
    // means rebuilding the instance and cannot be done by writing m_Script alone.
    PPtr<MonoScript> script = PPtr<MonoScript>::FromInstanceID(m_Script);
    transfer.Transfer(script, "m_Script");
    std::string name = m_Name.c_str();
    transfer.Transfer(name, "m_Name", kMetaFlagInternal);
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Name = name.c_str();
        // Has to come before TransferScriptFields: that step reads into the instance and needs the
        // script cache, and both exist only once the script is bound.
        SetScriptWhileReading(script.GetInstanceID(), transfer.GetFlags());
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // After remapping, the reference may hold a new ID. SetScript returns early when the ID is
        // the one already held, so an instance is rebuilt only where the script really changed.
        if (transfer.IsWritingBack())
            SetScript(script.GetInstanceID(), nullptr);
    }
    TransferScriptFields(transfer);
}

template <class TransferFunction>
void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    ScriptingObjectPtr instance = GetInstance();
    // With a missing script or an unusable class there is no object to hold the fields, so the
    // transfer ends after the native ones.
    if (!instance || !m_ScriptCache)
        return;
    // Fields stored under a former name are registered under the script's class name.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        transfer.SetDeclaredTypeName(GetScriptingClassName(GetClass()));
    TransferScriptingObject(transfer, instance, GetClass(), &m_ScriptCache->serializationCommands);
}
ORVEX_IMPLEMENT_SERIALIZE_WITH(MonoBehaviour)

const char* MonoBehaviour::GetName() const
{
    // A behaviour on a game object goes by that object's name; m_Name serves those without one.
    // SetName makes the same choice, so the two stay in step.
    return GetGameObjectPtr() ? GetGameObject().GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr())
        GetGameObject().SetName(name);
    else
        m_Name = name ? name : "";
}

// ---- binding --------------------------------------------------------------------------------------
void MonoBehaviour::ReleaseBinding()
{
    // The list nodes hold the instance and method as raw pointers, so they are cleared before
    // either goes away.
    ForgetDirectCalls();
    if (GetInstance())
        SetCachedScriptingObject(nullptr);
    // Points into the method table owned by the script cache, so it is dropped before the cache is
    // released.
    m_Methods = nullptr;
    m_UnsharedStateMachine = false;
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

namespace
{
bool IsWorldPlaying()
{
    // Without the hook the world counts as not playing, which silences the script warnings and
    // lets ResetFromContext call Reset.
    return s_Hooks.isWorldPlaying && s_Hooks.isWorldPlaying();
}

std::string FullClassNameOf(ScriptingClassPtr klass)
{
    const char* space = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    // Namespace "Game" and class "Door" give "Game.Door"; a null or empty namespace gives just
    // "Door".
    return space && *space ? std::string(space) + "." + name : std::string(name ? name : "");
}

/// The script asset of an instance ID among the objects in memory only.
MonoScript* LoadedScript(int instanceID)
{
    // Used where only a name is wanted, so that asking for it does not load the script asset. ID 0
    // gives null without a lookup.
    return DirectReferenceCast<MonoScript>(instanceID ? Object::IDToPointerThreadSafe(instanceID, true) : nullptr);
}
} // namespace

// Drops the old binding, then acquires the cache for the class and binds the instance, either the
// one passed in or a new one. It does not touch the manager lists; callers take the behaviour out
// before and put it back after. On an early return the behaviour is left without an instance,
// which the other methods take as nothing to run.
void MonoBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    ReleaseBinding();
    // A script asset decides the class, and the klass argument counts only when there is none.
    if (script)
        klass = script->GetClass();
    m_ScriptCache = AcquireMonoScriptCache(klass, this);
    if (!m_ScriptCache)
        return;
    const bool playing = IsWorldPlaying();
    if (playing && !IsValidScriptType(m_ScriptCache->scriptType))
        WarningStringObject(
            GetScriptTypeErrorMessage(m_ScriptCache->scriptType, GetScriptFullClassName().c_str()).c_str(), this);
    // The cache stays acquired although no instance is made, so a cache alone does not prove that
    // there is one. ReleaseBinding has already set m_Methods to null.
    if (!IsValidScriptType(m_ScriptCache->scriptType))
        return;
    m_Methods = m_ScriptCache->methods.data();
    m_UnsharedStateMachine = m_ScriptCache->isStateMachineBehaviour && !m_ScriptCache->sharedBetweenAnimators;
    // An instance passed in already exists on the managed side, so it is bound without running its
    // constructor.
    if (instance)
    {
        BindScriptingWrapper(instance, this);
        return;
    }
    instance = NewScriptingObject(klass);
    if (!instance)
    {
        if (playing)
            WarningStringObject(
                FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str())
                    .c_str(),
                this);
        return;
    }
    // Bound first, so that the constructor already reaches its native object.
    BindScriptingWrapper(instance, this);
    ScriptingExceptionPtr exception = nullptr;
    RunScriptingDefaultConstructorCatch(instance, &exception);
    // A constructor that raises is logged, but the instance stays bound and the behaviour goes on
    // with it.
    if (exception)
        LogScriptingException(exception, GetInstanceIDFromScriptingObject(instance), "");
}

void MonoBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // RemoveFromManager runs while the old instance is still bound, so its OnDisable goes to the
    // old script. It leaves m_AddedToManager as it was, and the flag then tells whether the new
    // instance has to be added.
    if (IsAddedToManager())
        RemoveFromManager();
    CreateScriptInstance(klass, instance, PPtr<MonoScript>::FromInstanceID(m_Script));
    if (m_AddedToManager)
        AddToManager();
}

void MonoBehaviour::CheckMissingScript()
{
    // A bound class means that nothing is missing. The warning is given only while the world is
    // playing.
    if (GetClass() || !IsWorldPlaying())
        return;
    const char* name = GetGameObjectPtr() ? GetGameObject().GetName() : nullptr;
    WarningStringObject(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                     name && *name ? name : "<null>")
                            .c_str(),
                        this);
}

void MonoBehaviour::SetScript(int scriptInstanceID, ScriptingObjectPtr instance)
{
    // The ID already held leaves the binding alone, and the instance argument is not used; only
    // the missing-script check runs.
    if (scriptInstanceID == m_Script)
    {
        CheckMissingScript();
        return;
    }
    // Stored before the rebuild, because RebuildScriptInstance looks the script up again from
    // m_Script.
    m_Script = scriptInstanceID;
    MonoScript* script = PPtr<MonoScript>::FromInstanceID(m_Script);
    RebuildScriptInstance(script ? script->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetScriptWhileReading(int scriptInstanceID, uint32_t transferFlags)
{
    if (!(transferFlags & kResolvePendingReferences))
    {
        SetScript(scriptInstanceID, nullptr);
        return;
    }
    if (scriptInstanceID == m_Script)
    {
        CheckMissingScript();
        return;
    }
    // On the loading thread: the script in memory or being loaded, never a nested read.
    m_Script = scriptInstanceID;
    auto* script = DirectReferenceCast<MonoScript>(ResolveDirectReference(m_Script, transferFlags));
    // The same steps as RebuildScriptInstance, written out because that one would resolve the
    // script through a PPtr, whereas here the one already resolved has to be used.
    if (IsAddedToManager())
        RemoveFromManager();
    CreateScriptInstance(script ? script->GetClass() : nullptr, nullptr, script);
    if (m_AddedToManager)
        AddToManager();
}

void MonoBehaviour::SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (!klass)
    {
        CheckMissingScript();
        return;
    }
    ScriptingManager* manager = GetScriptingManager();
    if (MonoScript* script = manager ? manager->GetScriptRegistry().FindByClass(klass) : nullptr)
    {
        const int type = script->GetScriptType();
        // Types 0, 1 and 2 are bound by the asset's ID, so that m_Script names it. Another type
        // logs the error and goes on to the rebuild by class, as does a class with no registered
        // script.
        if (type == 0 || type == 1 || type == 2)
        {
            SetScript(script->GetInstanceID(), instance);
            return;
        }
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                 "ScriptableObject.",
                                 GetScriptingClassName(klass))
                        .c_str());
    }
    RebuildScriptInstance(klass, instance);
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    // Takes over the script but no field values: a fresh instance is created. When the source's ID
    // resolves to no script, its bound class is used instead.
    if (MonoScript* script = PPtr<MonoScript>::FromInstanceID(source.m_Script))
        SetScript(script->GetInstanceID(), nullptr);
    else
        SetScriptFromClass(source.GetClass(), nullptr);
}

void MonoBehaviour::ResetAfterCreate(bool awake)
{
    Reset();
    ResetFromContext();
    if (awake)
        AwakeAfterLoad(kInstantiateOrCreate);
}

std::string MonoBehaviour::GetScriptClassName() const
{
    // The script asset's own name comes first, then the bound class, then an empty string, so a
    // name can often still be given when no instance could be made.
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptClassName().c_str();
    if (ScriptingClassPtr klass = GetClass())
        return GetScriptingClassName(klass);
    return "";
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptFullClassName().c_str();
    if (ScriptingClassPtr klass = GetClass())
        return FullClassNameOf(klass);
    return "";
}

bool MonoBehaviour::ScriptMayRun() const
{
    // False in one case only: a state machine behaviour not shared between animators that is
    // itself a persistent object. Its scripts then stay silent in awake, updates and removal.
    return !(m_UnsharedStateMachine && IsPersistent());
}

bool MonoBehaviour::IsInstanceAlive() const
{
    return IsScriptInstanceAlive(GetInstance());
}

// ---- script calls -------------------------------------------------------------------------------
bool MonoBehaviour::CallFixedMethod(int index)
{
    ScriptingMethodPtr method = GetMethod(index);
    // A script without the method counts as a success, so the result is false only when the script
    // raised. CallAwake relies on this when it decides whether to disable.
    if (!method)
        return true;
    ScriptingExceptionPtr exception = nullptr;
    // Read before the call, because the script may destroy this behaviour and the log line below
    // still needs the ID.
    const int instanceID = GetInstanceID();
    InvokeScriptingMethod(method, GetInstance(), nullptr, &exception);
    if (!exception)
        return true;
    LogScriptingException(exception, instanceID, "");
    return false;
}

void MonoBehaviour::CallAwake()
{
    ScriptingObjectPtr instance = GetInstance();
    // Set before the call, so that an Awake which leads back into AddToManager does not run a
    // second time.
    m_AwakeCalled = true;
    // An Awake that raised switches the behaviour off, provided the instance survived. The local
    // is tested first because this object may be gone.
    if (!CallFixedMethod(kScriptMethodAwake) && IsScriptInstanceAlive(instance))
        SetEnabled(false);
}

// Runs Main and then Start, once in the behaviour's life. The delayed call, the first update, the
// render callbacks and the GUI pass all come here, and whichever is first does the work.
void MonoBehaviour::RunStartStep()
{
    ScriptingObjectPtr instance = GetInstance();
    if (m_StartCalled || !instance)
        return;
    // Set before the scripts run, so a Start that triggers another of these callers finds the step
    // already taken.
    m_StartCalled = true;
    if (ScriptingMethodPtr main = GetMethod(kScriptMethodMain))
        InvokeMethodOrCoroutine(main, nullptr);
    // Main may have destroyed the behaviour, in which case even looking up Start would read freed
    // members.
    if (!IsScriptInstanceAlive(instance))
        return;
    if (ScriptingMethodPtr start = GetMethod(kScriptMethodStart))
        InvokeMethodOrCoroutine(start, nullptr);
}

void MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    // AddToManager schedules this under the behaviour's own instance ID, which is what makes the
    // cast hold. It does nothing if an update has already run the step.
    static_cast<MonoBehaviour*>(object)->RunStartStep();
}

namespace
{
// Steady update calls, a run of them at a time: one managed frame renamed for each call and
// one exception boundary for the run (a raising call is logged as CallUpdateMethod would,
// and the run goes on with the next member). Only methods the runtime calls straight
// through their compiled code (no parameters, no result) get here. The members are called
// where they lie in the walk and handed back together at the end; while no behaviour node
// is unlinked, the member after the one called is still there to step to. When one was
// (the call destroyed or disabled a behaviour), the run finds its place again from the
// stamps of the members it called.
void RunSteadyUpdates(BehaviourPassWalk& walk)
{
    QuarnStackFrame frame(nullptr);
    const uint64_t stamp = BehaviourPassWalk::NewRunStamp();
    // Declared outside the try block so that the handler can name the behaviour whose call raised.
    int context = 0;
    // Goes round again only after a raised exception; a run that ends normally returns from
    // inside.
    for (;;)
    {
        try
        {
            BehaviourListNode* called = nullptr;
            BehaviourListNode* node = walk.Front();
            // The run ends at the first node whose direct call is not meant for this runner. That
            // node stays in the walk for the caller to deal with.
            while (node && node->direct.runner == &RunSteadyUpdates)
            {
                // Stamped before the call, so that a member which raises or unlinks itself is also
                // counted as called when the run finds its place again.
                node->runStamp = stamp;
                // Method, target, context and the next node are all read before the call, as the
                // call may destroy the behaviour that owns this node.
                const QuarnMethod* method = static_cast<const QuarnMethod*>(node->direct.method);
                void* instance = node->direct.target;
                context = node->direct.context;
                BehaviourListNode* next = walk.After(*node);
                BehaviourPassWalk::PrefetchAhead(*node, next);
                // The next member's script object, whose fields its call reads first: a pass
                // over many behaviours finds it out of the cache otherwise.
                if (next)
                    __builtin_prefetch(next->direct.target);
                const uint32_t unlinks = listnode_detail::g_BehaviourUnlinks;
                frame.SetMethod(method);
                reinterpret_cast<void (*)(void*)>(method->methodPointer)(instance);
                // A changed counter means that some node left a list during the call, so next may
                // no longer be valid. The walk is then set from the stamps and asked for its front
                // again.
                if (__builtin_expect(unlinks != listnode_detail::g_BehaviourUnlinks, 0))
                {
                    walk.TakeStamped(stamp);
                    // The members so far are dealt with by TakeStamped, so none is left over for
                    // TakeThrough at the end.
                    called = nullptr;
                    node = walk.Front();
                    continue;
                }
                called = node;
                node = next;
            }
            if (called)
                walk.TakeThrough(*called);
            return;
        }
        catch (const QuarnExceptionWrapper& raised)
        {
            LogScriptingException(raised.GetException(), context, "");
            walk.TakeStamped(stamp);
        }
    }
}
} // namespace

BehaviourListNode* MonoBehaviour::UpdateNodeOf(int index)
{
    // Null for an index that is not one of the three updates, and also for a node not yet taken
    // from the pool; the caller tests for both at once.
    switch (index)
    {
    case kScriptMethodUpdate:
        return m_UpdateNode;
    case kScriptMethodFixedUpdate:
        return m_FixedUpdateNode;
    case kScriptMethodLateUpdate:
        return m_LateUpdateNode;
    default:
        return nullptr;
    }
}

// The checks below pass on every later call for as long as the behaviour stays in its list
// with this instance and binding (leaving the list, a new instance and a new binding all
// forget the direct calls), so the pass may call the method without entering the
// behaviour. A state machine's gate also depends on the persistent flag: never for those.
void MonoBehaviour::ForgetDirectCalls()
{
    for (BehaviourListNode* node : {m_UpdateNode, m_FixedUpdateNode, m_LateUpdateNode})
        if (node)
            node->direct = BehaviourDirectCall();
}

void MonoBehaviour::SetCachedScriptingObject(void* wrapper)
{
    // Done before the wrapper changes, since the nodes hold the old instance as the target of
    // their direct calls.
    ForgetDirectCalls();
    Behaviour::SetCachedScriptingObject(wrapper);
}

void MonoBehaviour::CallUpdateMethod(int index)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !ScriptMayRun())
        return;
    // Start has to run before the first update, whichever of the delayed call and the update pass
    // gets here first.
    if (__builtin_expect(!m_StartCalled, 0))
    {
        RunStartStep();
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    // Looked up after the start step, because a Start that changes the script replaces the table.
    ScriptingMethodPtr method = m_Methods[index];
    GameObject* gameObject = GetGameObjectPtr();
    if (!method || !gameObject || !gameObject->IsActive())
        return;
    // Taken before the call: the script may destroy its own object.
    const int instanceID = GetInstanceID();
    BehaviourListNode* node = UpdateNodeOf(index);
    // Recorded before the call rather than after. If the script disables or destroys the
    // behaviour, LeaveAllLists clears the entry again; set afterwards, it would touch a node that
    // may be gone. This update still takes the ordinary path.
    if (node && node->IsInList() && !m_UnsharedStateMachine && method.method->directNoArgs)
        node->direct = {&RunSteadyUpdates, const_cast<QuarnMethod*>(method.method), instance, instanceID};
    ScriptingExceptionPtr exception;
    InvokeScriptingMethod(method, instance, nullptr, &exception);
    if (__builtin_expect(exception != nullptr, 0))
        LogScriptingException(exception, instanceID, "");
}

// ---- life cycle ---------------------------------------------------------------------------------
void MonoBehaviour::AwakeAfterLoad(int awakeMode)
{
    // The bound script decides which messages the behaviour supports, so the game object's mask is
    // worked out again once loading has settled the script.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateMessageMask();
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
    {
        Behaviour::AwakeAfterLoad(awakeMode);
        return;
    }
    const bool mayRun = ScriptMayRun();
    if ((awakeMode & kAwakeDidApplyAnimationProperties) && mayRun && IsGameObjectActive())
    {
        CallFixedMethod(kScriptMethodOnDidApplyAnimationProperties);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    // Enabled and active: Awake is not called here, because AddToManager calls it along with
    // OnEnable.
    if (mayRun && m_Enabled && IsGameObjectActive())
    {
        Behaviour::AwakeAfterLoad(awakeMode);
        return;
    }

    // Past the branch above, this is true only for a disabled behaviour on an active game object.
    // It gets its Awake here but no OnEnable.
    const bool awakeOnActive = !m_AwakeCalled && mayRun && IsGameObjectActive();
    bool enableHere = false;
    // Scriptable objects and state machine behaviours get both Awake and OnEnable here. A state
    // machine qualifies when it is shared between animators or is not persistent: unshared and
    // persistent, it gets neither.
    if (!m_AwakeCalled && m_ScriptCache)
    {
        if (m_ScriptCache->isStateMachineBehaviour)
            enableHere = m_ScriptCache->sharedBetweenAnimators || !IsPersistent();
        else
            enableHere = m_ScriptCache->scriptType == kScriptTypeScriptableObjectDerived;
    }
    if (!awakeOnActive && !enableHere)
    {
        Behaviour::AwakeAfterLoad(awakeMode);
        return;
    }
    CallAwake();
    // Both script calls can destroy the behaviour, so the base class step is reached only with a
    // live instance.
    if (!IsScriptInstanceAlive(instance))
        return;
    if (enableHere)
    {
        CallFixedMethod(kScriptMethodOnEnable);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    Behaviour::AwakeAfterLoad(awakeMode);
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !ScriptMayRun())
        return;
    // Ensures that Start or Main runs even for a script with no update method. RemoveFromManager
    // cancels the call by the same function and ID.
    if (GetMethod(kScriptMethodStart) || GetMethod(kScriptMethodMain))
        ScheduleDelayedCall(&DelayedStartCall, GetInstanceID(), nullptr, nullptr, kDelayedStartMode,
                            kDelayedStartDelay, 0.0f);
    // The lists are joined before Awake, so a script that disables itself there is already in them
    // and can be taken out in the normal way.
    AddToUpdateLists();
    if (!m_AwakeCalled)
    {
        CallAwake();
        // Awake may have destroyed the behaviour, disabled it, or raised and been disabled by
        // CallAwake. In each case OnEnable must not follow.
        if (!IsScriptInstanceAlive(instance) || !m_Enabled)
            return;
    }
    if (IsGameObjectActive())
        CallFixedMethod(kScriptMethodOnEnable);
    if (!IsScriptInstanceAlive(instance) || !m_Enabled)
        return;

    ScriptingMethodPtr renderImage = GetMethod(kScriptMethodOnRenderImage);
    // The camera is searched for only when the script has OnRenderImage and the hook to register
    // it is set.
    Component* camera = renderImage && s_Hooks.addImageFilter ? FindCamera() : nullptr;
    if (camera)
    {
        const CommonScriptingClasses& classes = GetCommonScriptingClasses();
        ScriptingClassPtr toLDR = classes.imageEffectTransformsToLDR;
        ScriptingClassPtr opaque = classes.imageEffectOpaque;
        const ImageFilter filter = {this, &RenderImageFilter, toLDR && ScriptingMethodHasAttribute(renderImage, toLDR),
                                    opaque && ScriptingMethodHasAttribute(renderImage, opaque)};
        s_Hooks.addImageFilter(*camera, filter);
    }
    // Switches the audio filter on, creating it first if the script has OnAudioFilterRead and no
    // filter exists yet.
    SetAudioFilterBypass(false);
}

void MonoBehaviour::AddToUpdateLists()
{
    // The execution order comes from the script asset; a behaviour bound by class alone gets 0.
    MonoScript* script = PPtr<MonoScript>::FromInstanceID(m_Script);
    const int key = script ? script->GetExecutionOrder() : 0;
    if (AreBehaviourManagersCreated())
    {
        // A node is taken from the pool on the first insertion and kept until destruction.
        auto insert = [&](BaseBehaviourManager& manager, BehaviourListNode*& node) {
            if (!node)
                node = NewPooledBehaviourListNode(this);
            if (node)
                manager.InsertBehaviour(*node, key);
        };
        if (GetMethod(kScriptMethodUpdate))
            insert(GetBehaviourManager(), m_UpdateNode);
        if (GetMethod(kScriptMethodFixedUpdate))
            insert(GetFixedBehaviourManager(), m_FixedUpdateNode);
        if (GetMethod(kScriptMethodLateUpdate))
            insert(GetLateBehaviourManager(), m_LateUpdateNode);
    }
    if (GetMethod(kScriptMethodOnRenderObject) && s_Hooks.addToRenderObjectList)
        s_Hooks.addToRenderObjectList(m_OnRenderObjectNode);
    if (GetMethod(kScriptMethodOnGUI))
    {
        if (s_Hooks.addToGUIList)
        {
            // Without the hook the layout setting is 1. It is stored before the node joins the GUI
            // list.
            m_GUILayoutSetting = s_Hooks.getGUILayoutSetting ? s_Hooks.getGUILayoutSetting(GetClass()) : 1;
            s_Hooks.addToGUIList(m_GUINode);
        }
        else
        {
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is "
                         "stripped.\n");
        }
    }
}

void MonoBehaviour::LeaveAllLists()
{
    ForgetDirectCalls();
    // The nodes are unlinked but kept, so enabling the behaviour again reuses them.
    for (BehaviourListNode* node : {m_UpdateNode, m_FixedUpdateNode, m_LateUpdateNode})
        if (node)
            node->RemoveFromList();
    m_GUINode.RemoveFromList();
    m_OnRenderObjectNode.RemoveFromList();
}

// Leaves the lists first, so no pass reaches the behaviour while its OnDisable runs. The rest
// undoes AddToManager: the image filter, the pending start call and the audio filter's running
// state.
void MonoBehaviour::RemoveFromManager()
{
    LeaveAllLists();
    ScriptingObjectPtr instance = GetInstance();
    if (instance && GetMethod(kScriptMethodOnRenderImage) && s_Hooks.removeImageFilter)
        if (Component* camera = FindCamera())
            s_Hooks.removeImageFilter(*camera, ImageFilter{this, &RenderImageFilter, false, false});
    if (!instance || !ScriptMayRun())
        return;
    // OnDisable is sent only to a script that had its Awake. The instance is tested again before
    // each step, since the one before may have destroyed it.
    if (IsScriptInstanceAlive(instance) && m_AwakeCalled && GetMethod(kScriptMethodOnDisable))
        CallFixedMethod(kScriptMethodOnDisable);
    if (IsScriptInstanceAlive(instance) && m_AwakeCalled && GetMethod(kScriptMethodOnDisableInternal))
        CallFixedMethod(kScriptMethodOnDisableInternal);
    if (IsScriptInstanceAlive(instance) && (GetMethod(kScriptMethodStart) || GetMethod(kScriptMethodMain)))
        CancelDelayedCalls(GetInstanceID(), &DelayedStartCall, nullptr, nullptr);
    // The filter is bypassed, not destroyed; CleanupBeforeDestroy does that.
    if (IsScriptInstanceAlive(instance))
        SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int deactivateMode)
{
    // A module may supply its own coroutines; otherwise the bridge's are stopped. Either way this
    // happens before the base class deactivates.
    if (s_Hooks.stopAllCoroutines)
        s_Hooks.stopAllCoroutines(*this);
    else
        StopAllCoroutines(*this);
    Behaviour::Deactivate(deactivateMode);
}

void MonoBehaviour::OnBeforeDestroy()
{
    // Catches a script that destroys its own object from within OnDisable or OnDestroy, which
    // would otherwise send those messages again.
    if (m_IsDestroying)
    {
        ORVEX_LOG_MODE("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                       kError, GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    ScriptingObjectPtr instance = GetInstance();
    // A script that was not awakened gets no OnDestroy either.
    if (!instance || !m_AwakeCalled)
        return;
    // A scriptable object gets its OnDisable here, whereas a component gets it from
    // RemoveFromManager.
    if (GetScriptType() == kScriptTypeScriptableObjectDerived)
    {
        CallFixedMethod(kScriptMethodOnDisable);
        if (IsScriptInstanceAlive(instance))
            CallFixedMethod(kScriptMethodOnDisableInternal);
    }
    if (IsScriptInstanceAlive(instance))
        CallFixedMethod(kScriptMethodOnDestroy);
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    LeaveAllLists();
    if (m_AudioFilter && s_Hooks.destroyAudioFilter)
        s_Hooks.destroyAudioFilter(m_AudioFilter);
    m_AudioFilter = nullptr;
    // Dropped before the cache that owns the table is released, as in ReleaseBinding.
    m_Methods = nullptr;
    m_UnsharedStateMachine = false;
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

void MonoBehaviour::ResetFromContext()
{
    if (GetInstance() && !IsWorldPlaying())
        CallMethodByName("Reset");
}

void MonoBehaviour::WillUnloadScriptableObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (!m_Script || !InstanceIDToObjectOrLoad(m_Script) || !instance || !m_ScriptCache)
        return;
    const MonoScriptCache& cache = *m_ScriptCache;
    // The same choice as in AwakeAfterLoad, so OnDisable goes to the kinds of object that were
    // sent OnEnable there.
    const bool disable = cache.isStateMachineBehaviour ? (cache.sharedBetweenAnimators || !IsPersistent())
                                                       : cache.scriptType == kScriptTypeScriptableObjectDerived;
    if (!disable)
        return;
    CallFixedMethod(kScriptMethodOnDisable);
    if (IsScriptInstanceAlive(instance))
        CallFixedMethod(kScriptMethodOnDisableInternal);
}

// ---- supported messages ---------------------------------------------------------------------------
uint32_t MonoBehaviour::GetSupportedMessages()
{
    return GetInstance() && m_ScriptCache ? m_ScriptCache->supportedMessages : 0;
}

// ---- rendering, GUI and audio hooks -----------------------------------------------------------------
Component* MonoBehaviour::FindCamera() const
{
    return GetGameObjectPtr() ? GetGameObject().FindComponentDerivedFrom(kClassIDCamera) : nullptr;
}

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    RunStartStep();
    if (IsScriptInstanceAlive(instance) && GetMethod(kScriptMethodOnRenderObject) && IsGameObjectActive())
        CallFixedMethod(kScriptMethodOnRenderObject);
}

// Static, because its address goes into the ImageFilter as the callback, with the behaviour passed
// as the first argument.
void MonoBehaviour::RenderImageFilter(MonoBehaviour* behaviour, Object* source, Object* destination)
{
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (!behaviour->ScriptMayRun() || !instance)
        return;
    behaviour->RunStartStep();
    if (!IsScriptInstanceAlive(instance))
        return;
    ScriptingMethodPtr method = behaviour->GetMethod(kScriptMethodOnRenderImage);
    if (!method)
        return;
    void* args[2] = {GetOrCreateScriptingWrapper(source), GetOrCreateScriptingWrapper(destination)};
    ScriptingExceptionPtr exception = nullptr;
    const int instanceID = behaviour->GetInstanceID();
    InvokeScriptingMethod(method, instance, args, &exception);
    if (exception)
        LogScriptingException(exception, instanceID, "");
}

bool MonoBehaviour::DoGUI(int a, int b, int c)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !GetMethod(kScriptMethodOnGUI))
        return false;
    RunStartStep();
    // Start may have destroyed the behaviour. Returns false when nothing was drawn; otherwise the
    // hook's answer is passed on.
    if (!IsScriptInstanceAlive(instance) || !s_Hooks.runOnGUI)
        return false;
    return s_Hooks.runOnGUI(a, b, c, GetOrCreateGUIState(), GetMethod(kScriptMethodOnGUI), GetInstanceID());
}

MonoBehaviourGUIState& MonoBehaviour::GetOrCreateGUIState()
{
    if (!m_GUIState)
        m_GUIState = ORVEX_NEW(MonoBehaviourGUIState, kMemDynamicArray)();
    return *m_GUIState;
}

void* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    if (!s_Hooks.createAudioFilter || !s_Hooks.getAudioFilterDSP)
        return nullptr;
    // The script and activity tests guard creation only. An existing filter is still returned for
    // an inactive object, which lets SetAudioFilterBypass reach it during removal.
    if (!m_AudioFilter)
    {
        if (!GetMethod(kScriptMethodOnAudioFilterRead) || !IsGameObjectActive())
            return nullptr;
        m_AudioFilter = s_Hooks.createAudioFilter(*this);
        if (!m_AudioFilter)
            return nullptr;
    }
    return s_Hooks.getAudioFilterDSP(m_AudioFilter);
}

void* MonoBehaviour::GetAudioFilterDSP() const
{
    // Unlike GetOrCreateAudioFilterDSP, does not create a filter, so it can be const.
    return m_AudioFilter && s_Hooks.getAudioFilterDSP ? s_Hooks.getAudioFilterDSP(m_AudioFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    if (!s_Hooks.setDSPBypass)
        return;
    if (void* dsp = GetOrCreateAudioFilterDSP())
        s_Hooks.setDSPBypass(dsp, bypass);
}

// ---- class registration ---------------------------------------------------------------------------
namespace
{
// Gives the serializer the script object's own memory and its size. With no instance or class it
// returns false and leaves both outputs as they were.
bool ScriptInstanceDataOf(Object& object, const void*& data, size_t& size)
{
    const MonoBehaviour* behaviour = DirectReferenceCast<MonoBehaviour>(&object);
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    if (!instance || !behaviour->GetClass())
        return false;
    data = instance;
    size = size_t(GetScriptingClassInstanceSize(behaviour->GetClass()));
    return true;
}

bool ScriptFullClassNameOf(Object& object, std::string& name)
{
    const MonoBehaviour* behaviour = DirectReferenceCast<MonoBehaviour>(&object);
    // Uses only a script already in memory, so asking for a name causes no load.
    MonoScript* script = behaviour ? LoadedScript(behaviour->GetScriptInstanceID()) : nullptr;
    if (!script)
        return false;
    name = script->GetScriptFullClassName().c_str();
    return true;
}

const ScriptComponentSerializeHooks s_SerializeHooks = {&ScriptInstanceDataOf, &ScriptFullClassNameOf};
} // namespace

void InitializeClass_MonoBehaviour()
{
    SetScriptComponentSerializeHooks(&s_SerializeHooks);
    RegisterAllMessagesHandler(ClassID(MonoBehaviour), &MonoBehaviour::DispatchScriptMessage,
                               &MonoBehaviour::CanHandleMessage);
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    // The test of s_PropertyBinding keeps a second call from allocating and registering another
    // binding.
    if (IAnimation* animation = GetIAnimation(); animation && !s_PropertyBinding)
    {
        s_PropertyBinding = ORVEX_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();
        animation->RegisterBinding(ClassID(MonoBehaviour), 24, s_PropertyBinding);
    }
}

void CleanupClass_MonoBehaviour()
{
    SetScriptComponentSerializeHooks(nullptr);
    if (s_PropertyBinding)
    {
        // Unregistered before it is deleted, so the animation module is not left with a dangling
        // pointer. The binding is deleted even when that module is absent.
        if (IAnimation* animation = GetIAnimation())
            animation->UnregisterBinding(ClassID(MonoBehaviour), 24);
        ORVEX_DELETE(s_PropertyBinding, kMemAnimation);
    }
    s_PropertyBinding = nullptr;
}
