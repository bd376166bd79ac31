#pragma once
// MonoBehaviour (class 114): the component that hosts one instance of a managed script
// class. The update managers, renderers, cameras, the GUI and audio modules and the
// destroy and activation paths call its operations; these call the script's fixed methods
// ("Awake", "OnEnable", "Start", "Update", ...) through the class's MonoScriptCache, and
// engine messages and calls by name through DispatchScriptMessage and CallMethod*.
//
// Index: module seams; the class (life cycle, messages and calls by name, hooks);
// registration.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/AnimationBindingInterface.h"

class MonoBehaviour;
class MonoScript;
struct Coroutine;

/// A script instance refers to its native object until that object is destroyed; script
/// calls keep the instance in a local and test it after every call, since a script may
/// destroy its own object.
inline bool IsScriptInstanceAlive(ScriptingObjectPtr instance)
{
    return instance && GetCachedPtrFromScriptingObject(instance) != nullptr;
}
typedef ListNode<MonoBehaviour> MonoBehaviourListNode;

/// The GUI module's per-behaviour record; its contents belong to that module.
struct MonoBehaviourGUIState
{
    dynamic_array<uint8_t> data{kMemDynamicArray};
};

/// What a camera keeps of a behaviour's OnRenderImage.
typedef void (*RenderImageFilterCallback)(MonoBehaviour* behaviour, Object* source, Object* destination);
struct ImageFilter
{
    MonoBehaviour* behaviour;
    RenderImageFilterCallback callback;
    bool transformsToLDR;
    bool opaque;
};

/// The other modules' side of the script life cycle: each module fills its own entries at
/// start (GetMonoBehaviourModuleHooks); an entry left null means the module is absent and
/// its step is skipped, except for the coroutine entries, whose null is the bridge's own
/// coroutines.
struct MonoBehaviourModuleHooks
{
    // Coroutines
    /// Starts a coroutine on the enumerator a method returned; the managed Coroutine or null.
    ScriptingObjectPtr (*createCoroutine)(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                          ScriptingMethodPtr method) = nullptr;
    void (*stopAllCoroutines)(MonoBehaviour& behaviour) = nullptr;

    // Rendering
    void (*addToRenderObjectList)(MonoBehaviourListNode& node) = nullptr; ///< moves it to the end
    void (*addImageFilter)(Component& camera, const ImageFilter& filter) = nullptr;
    void (*removeImageFilter)(Component& camera, const ImageFilter& filter) = nullptr;

    // Immediate-mode GUI
    void (*addToGUIList)(MonoBehaviourListNode& node) = nullptr; ///< null: the GUI module is stripped
    int (*getGUILayoutSetting)(ScriptingClassPtr klass) = nullptr;
    bool (*runOnGUI)(int a, int b, int c, MonoBehaviourGUIState& state, ScriptingMethodPtr method,
                     int instanceID) = nullptr;

    // Audio
    void* (*createAudioFilter)(MonoBehaviour& behaviour) = nullptr;
    void* (*getAudioFilterDSP)(void* filter) = nullptr;
    void (*destroyAudioFilter)(void* filter) = nullptr;
    void (*setDSPBypass)(void* dsp, bool bypass) = nullptr;

    // Physics: the managed Collision or Collision2D of a native collision record.
    ScriptingObjectPtr (*convertCollision)(const void* record) = nullptr;
    ScriptingObjectPtr (*convertCollision2D)(const void* record) = nullptr;

    /// The engine's play-mode flag (ResetFromContext calls "Reset" only outside play mode,
    /// the script warnings come only in it); the player's own is IsPlaying.
    bool (*isWorldPlaying)() = &IsPlaying;
};
/// Replaces every entry at once (null restores the defaults: no modules, the engine's play
/// state).
void SetMonoBehaviourModuleHooks(const MonoBehaviourModuleHooks* hooks);
MonoBehaviourModuleHooks& GetMonoBehaviourModuleHooks();
/// The names of the module entries that no module filled (coroutines aside), in record order.
std::vector<const char*> GetUnsetMonoBehaviourModuleHooks();

/// Lets animation curves drive m_Enabled; registered with the animation module for class 114
/// under custom type 24.
class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve, GenericBinding& out) const override;
    /// 100001 on a script component for a float curve, else -1.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

class MonoBehaviour : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // ---- Object / Component / Behaviour operations ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void ResetFromContext() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasPerInstanceLayout() const override { return true; }
    uint32_t GetSupportedMessages() override;
    void OnBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void Update() override { CallUpdateMethod(kScriptMethodUpdate); }
    void FixedUpdate() override { CallUpdateMethod(kScriptMethodFixedUpdate); }
    void LateUpdate() override { CallUpdateMethod(kScriptMethodLateUpdate); }
    void AddToManager() override;
    void RemoveFromManager() override;
    // ---- added operation ----
    /// The GUI module's call for a behaviour on its list; the three values pass through.
    virtual bool DoGUI(int a, int b, int c);

    /// "m_Script", "m_Name", then the script instance's own fields. Readers bind the stored
    /// script (SetScript) before its fields are read; a remapper that writes back rebinds a
    /// remapped script.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- binding ----
    /// Releases the current binding, takes the cache of the class (the script's class when a
    /// script is given) and, for a usable class, binds the given instance or creates one
    /// (bound first, then its constructor run; an exception is logged).
    void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    /// The only way a new m_Script takes effect; an unchanged one only checks for a missing script.
    void SetScript(int scriptInstanceID, ScriptingObjectPtr instance = nullptr);
    /// Binds through the class's registered script when it has a usable one, else the class.
    void SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    /// The script of a behaviour being cloned; field values are copied by the cloning code.
    void CopyScriptFrom(const MonoBehaviour& source);
    /// Reset and ResetFromContext, then, when awake is set, AwakeAfterLoad with mode 4.
    void ResetAfterCreate(bool awake);
    /// The script's class name: the loaded MonoScript's, else the cache's class, else "".
    std::string GetScriptClassName() const;
    /// The same with its namespace ("Namespace.Class").
    std::string GetScriptFullClassName() const;
    /// Binding from a class alone (m_Script unchanged); AddComponent's and the tests' path.
    void SetScriptingClass(ScriptingClassPtr klass) { CreateScriptInstance(klass, nullptr, nullptr); }
    void SetScriptInstanceID(int scriptInstanceID) { m_Script = scriptInstanceID; }
    int GetScriptInstanceID() const { return m_Script; }
    ScriptingObjectPtr GetInstance() const { return static_cast<ScriptingObjectPtr>(GetCachedScriptingObject()); }
    ScriptingClassPtr GetClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }
    int GetScriptType() const { return m_ScriptCache ? m_ScriptCache->scriptType : -1; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingMethodPtr GetMethod(int index) const
    {
        return m_Methods && m_ScriptCache ? m_ScriptCache->GetMethod(index) : ScriptingMethodPtr();
    }

    /// False for a persistent state-machine-behaviour asset that is not shared.
    bool ScriptMayRun() const;
    /// The managed instance still refers to a native object.
    bool IsInstanceAlive() const;
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsDestroying() const { return m_IsDestroying; }

    // ---- messages and calls by name ----
    static void DispatchScriptMessage(Object* receiver, int messageIndex, MessageData& data);
    static bool CanHandleMessage(Object* receiver, int messageIndex, MessageData& data);
    /// First instance method of the name, the class's own first, then each base (any count).
    ScriptingMethodPtr FindMethod(const char* name) const;
    /// The return value, or null; the exception is handed back, not logged.
    ScriptingObjectPtr CallMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                              ScriptingExceptionPtr* exception);
    /// The Coroutine started from the return value, or null; an exception is logged.
    ScriptingObjectPtr InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr result);
    /// No arguments; false when it raised (logged).
    bool CallMethod(ScriptingMethodPtr method);
    /// A parameterless method of the name (instance or static), base classes included.
    bool CallMethodByName(const char* name);

    // ---- hooks of other modules ----
    void CallOnRenderObject();
    static void RenderImageFilter(MonoBehaviour* behaviour, Object* source, Object* destination);
    MonoBehaviourGUIState& GetOrCreateGUIState();
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    int GetGUILayoutSetting() const { return m_GUILayoutSetting; }
    void* GetOrCreateAudioFilterDSP();
    void* GetAudioFilterDSP() const;
    void WillUnloadScriptableObject();

    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    void SetCachedScriptingObject(void* wrapper) override;

private:
    void CallUpdateMethod(int index);
    BehaviourListNode* UpdateNodeOf(int index);
    void ForgetDirectCalls();
    /// Calls the table entry when present; false when it raised.
    bool CallFixedMethod(int index);
    void CallAwake();
    void RunStartStep();
    static void DelayedStartCall(Object* object, void* userData);
    void AddToUpdateLists();
    void LeaveAllLists();
    void ReleaseBinding();
    /// Out of the manager, rebound, back in: the old script's OnDisable, the new one's OnEnable.
    void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void CheckMissingScript();
    /// SetScript with the script resolved under the transfer's flags (no load on the loading thread).
    void SetScriptWhileReading(int scriptInstanceID, uint32_t transferFlags);
    template <class TransferFunction> void TransferScriptFields(TransferFunction& transfer);
    void SetAudioFilterBypass(bool bypass);
    Component* FindCamera() const;

    // What an update call reads comes first, next to Behaviour's fields, so that a pass
    // touches as few cache lines per behaviour as it can. The three manager nodes are the
    // pool's (made on the first insertion), where a steady pass finds all it needs.
    const ScriptingMethodPtr* m_Methods = nullptr;
    BehaviourListNode* m_UpdateNode = nullptr;
    bool m_StartCalled = false;
    bool m_AwakeCalled = false;
    bool m_UnsharedStateMachine = false; ///< the cache's class is a state machine not shared between animators
    bool m_UseGUILayout = true;
    bool m_IsDestroying = false;
    MonoScriptCache* m_ScriptCache = nullptr;
    BehaviourListNode* m_FixedUpdateNode = nullptr;
    BehaviourListNode* m_LateUpdateNode = nullptr;
    MonoBehaviourListNode m_GUINode;
    MonoBehaviourListNode m_OnRenderObjectNode;
    int m_Script = 0;
    int m_GUILayoutSetting = 1;
    EngineString m_Name;
    List<Coroutine> m_ActiveCoroutines;
    MonoBehaviourGUIState* m_GUIState = nullptr;
    void* m_AudioFilter = nullptr;
};

void RegisterClass_MonoBehaviour();
void InitializeClass_MonoBehaviour();
void CleanupClass_MonoBehaviour();
