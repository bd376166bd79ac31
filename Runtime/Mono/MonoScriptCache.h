#pragma once
// MonoScriptCache: what the engine knows of one script class, shared by every script
// component and script asset of that class: whether it can be hosted (the script type),
// and the table of script methods the engine calls, looked up and validated once so that
// life-cycle calls and engine messages read it by fixed index.
//
// Index: script types; method-table indices; the cache; the cache table; method names and
// checks.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"

class Object;

// ---- Script types -----------------------------------------------------------------------
enum MonoScriptType : int32_t
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassMissing = -7,
};

inline bool IsValidScriptType(int type)
{
    return type >= 0 && type <= 2;
}
/// Empty for the usable types; the class name stands in for the placeholder ("Unknown" when empty).
EngineString GetScriptTypeErrorMessage(int type, const char* className);

// ---- Method-table indices ---------------------------------------------------------------
enum ScriptMethodIndex : int32_t
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate = 1,
    kScriptMethodFixedUpdate = 2,
    kScriptMethodAwake = 3,
    kScriptMethodStartNoCoroutine = 4,
    kScriptMethodMainNoCoroutine = 5,
    kScriptMethodOnRenderObject = 6,
    kScriptMethodOnEnable = 7,
    kScriptMethodOnDisable = 8,
    kScriptMethodOnDisableInternal = 9,
    kScriptMethodStart = 10,
    kScriptMethodMain = 11,
    kScriptMethodOnRenderImage = 12,
    kScriptMethodOnDrawGizmos = 13,
    kScriptMethodOnGUI = 14,
    kScriptMethodOnValidate = 15,
    kScriptMethodOnSerializeNetworkView = 16,
    kScriptMethodOnNetworkInstantiate = 17,
    kScriptMethodOnDestroy = 18,
    kScriptMethodOnAudioFilterRead = 19,
    kScriptMethodOnDidApplyAnimationProperties = 20,
    kScriptMethodFirstModuleEntry = 21, ///< 21..27 belong to modules (RegisterScriptMethodName)
    kScriptMethodFixedCount = 28,       ///< message m is entry 28 + m
};

// ---- The cache ----------------------------------------------------------------------------
/// A number no other cache of this process has had.
uint64_t NewMonoScriptCacheSerial();

class MonoScriptCache
{
public:
    std::atomic<int32_t> refCount{1};
    const uint64_t serial = NewMonoScriptCacheSerial();
    ScriptingClassPtr klass = nullptr;
    /// 28 fixed entries, then one per engine message; empty for unusable script types.
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType = kScriptTypeNotInitialized;
    uint32_t nameHash = 0;
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    /// The message bits a behaviour of this class reports to its GameObject (collisions,
    /// OnWillRenderObject, animator callbacks, triggers), from the message entries.
    uint32_t supportedMessages = 0;
    /// Per-transfer-kind command lists, built lazily by script-field serialization.
    SerializationCommandCacheSlot serializationCommands{nullptr};

    void Retain();
    /// The last reference frees the cache with its method table and command lists.
    void Release();

    /// Null past the table or for a missing method.
    ScriptingMethodPtr GetMethod(int index) const
    {
        return size_t(index) < methods.size() ? methods[size_t(index)] : ScriptingMethodPtr();
    }
    ScriptingMethodPtr GetMessageMethod(int messageIndex) const
    {
        return GetMethod(kScriptMethodFixedCount + messageIndex);
    }
};

/// The instance method a call by name reaches: the first of that name in the most derived class
/// declaring one. Messages sent by name ask again and again, so each thread remembers recent
/// answers by the cache's serial and the name.
ScriptingMethodPtr FindScriptMethodByName(const MonoScriptCache& cache, const char* name);

/// The class of the declared return type is System.Collections.IEnumerator.
bool ScriptMethodReturnsEnumerator(ScriptingMethodPtr method);

/// "Asm:Ns:Outer+Inner"; "ClassNotFound" for null.
EngineString GetScriptClassKey(ScriptingClassPtr klass);
/// MurmurHash2 with seed 0xd00dd00d of the key.
uint32_t HashScriptClassKey(const EngineString& key);

/// The cache of the class's key from the table, else a newly built one (count 1, not yet
/// in the table). Takes no reference: the caller retains. Requester: the log context.
MonoScriptCache* FindOrCreateMonoScriptCache(ScriptingClassPtr klass, Object* requester);
/// Find-or-create and retain in one step under the table lock, so that a cache found in
/// the table cannot be freed by another thread before it is retained.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* requester);

// ---- The cache table ----------------------------------------------------------------------
// Reached from the loading thread (script assets awake there), so every operation locks.
/// The cache under the hash; null when none.
MonoScriptCache* FindMonoScriptCache(uint32_t nameHash);
/// Enters the cache when its hash has no entry; an existing entry stays.
void RegisterMonoScriptCache(MonoScriptCache* cache);
/// Drops the entry of the hash when only the table's reference is left.
void ReleaseMonoScriptCacheEntry(uint32_t nameHash);
size_t GetMonoScriptCacheCount();
/// Forgets every entry without releasing (the scripting manager's destruction).
void ClearMonoScriptCacheTable();

// ---- Method names and checks --------------------------------------------------------------
/// Receives (method, second word, script class, requester); returns the handle to store or null.
typedef ScriptingMethodPtr (*ScriptMethodCheck)(ScriptingMethodPtr method, intptr_t secondWord,
                                                ScriptingClassPtr klass, Object* requester);
/// Fills a fixed entry's name and check (modules use 21..27 before any cache is built).
void RegisterScriptMethodName(int index, ScriptMethodCheck check, const char* name);
const char* GetScriptMethodName(int index);

bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t secondWord, ScriptingClassPtr klass,
                                const ScriptingClassPtr* expected, int count, Object* requester);
bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t secondWord, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, Object* requester);
bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t secondWord, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c, Object* requester);
bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t secondWord, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d,
                                Object* requester);

/// The networking module's sink for methods carrying the RPC attribute.
typedef void (*RPCMethodCallback)(const char* name, intptr_t secondWord);
void SetRPCMethodCallback(RPCMethodCallback callback);

/// The scripting manager's class-to-ID map (pseudo IDs for Int32, Boolean, Single,
/// Collision, Collision2D); -1 for classes it does not list. Before the manager exists the
/// engine classes are matched by name in the engine API assembly.
int ScriptingClassToClassIDForScriptCache(ScriptingClassPtr klass);

/// A class of namespace OrvexEngine in the engine API assembly (the first of the assembly
/// list); null when there is none.
ScriptingClassPtr FindEngineScriptingClass(const char* name);
