/*
 * Builds and shares the record of what the engine can call on a managed class: its methods by
 * slot, its script type and a few flags. AcquireMonoScriptCache searches a table keyed by a hash
 * of the class key and, on a miss, builds a cache outside the lock and enters it. Building gathers
 * the methods up to the engine's Object into a name map, then fills the fixed slots and one slot
 * for each message. A cache starts with a creation reference, which stands for the table, and
 * gains one for each holder. Release gives the creation reference back when the last holder
 * leaves. The table is used only under TableMutex.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"

namespace
{
constexpr const char* kLogSource = "Runtime/Mono/MonoScriptCache";
constexpr int kValidationLogMode = 2052;
// Part of each name hash, so hashes are comparable only as long as the seed stays the same.
constexpr uint32_t kClassKeySeed = 0xd00dd00d;

// ---- shared state ---------------------------------------------------------------------------
std::atomic<RPCMethodCallback> s_RPCCallback{nullptr};

// One fixed slot's name and rule. Without a check, FillFixedEntries applies the default: no
// parameters, and a coroutine only for Start and Main.
struct MethodNameEntry
{
    // Only the pointer is held, so the text must outlive the table. A null name leaves the slot
    // unfilled.
    const char* name;
    // Returns the method to store, or a null method to leave the slot empty.
    ScriptMethodCheck check;
};

// Declared ahead because the name table below takes their addresses.
ScriptingMethodPtr CheckRenderImage(ScriptingMethodPtr, intptr_t, ScriptingClassPtr, Object*);
ScriptingMethodPtr CheckSerializeNetworkView(ScriptingMethodPtr, intptr_t, ScriptingClassPtr, Object*);
ScriptingMethodPtr CheckNetworkInstantiate(ScriptingMethodPtr, intptr_t, ScriptingClassPtr, Object*);
ScriptingMethodPtr CheckAudioFilterRead(ScriptingMethodPtr, intptr_t, ScriptingClassPtr, Object*);

// Entry 28 exists in the name table only; it is never filled.
MethodNameEntry s_MethodNames[kScriptMethodFixedCount + 1] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &CheckRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &CheckSerializeNetworkView},
    {"OnNetworkInstantiate", &CheckNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &CheckAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// ---- the table ----------------------------------------------------------------------------
typedef std::map<uint32_t, MonoScriptCache*, std::less<uint32_t>,
                 stl_allocator<std::pair<const uint32_t, MonoScriptCache*>, kMemScriptManager>>
    CacheTable;

// Mutex and table are function-local statics, created on first use, so they work even when called
// during static initialization.
Mutex& TableMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
CacheTable& Table()
{
    static CacheTable s_Table;
    return s_Table;
}

// The caller holds TableMutex. The result carries no reference of its own.
MonoScriptCache* FindEntryLocked(uint32_t hash)
{
    auto it = Table().find(hash);
    return it == Table().end() ? nullptr : it->second;
}

/// The entry of the hash when it describes this class: two keys may share a hash, and a
/// class must never be handed another class's methods.
MonoScriptCache* FindEntryOfClassLocked(uint32_t hash, ScriptingClassPtr klass)
{
    MonoScriptCache* entry = FindEntryLocked(hash);
    return entry && entry->klass == klass ? entry : nullptr;
}

// The first cache to take a hash keeps it; a later one is silently not entered. The reference
// count does not change, as the creation reference already stands for the table. The caller holds
// TableMutex.
void RegisterLocked(MonoScriptCache* cache)
{
    auto it = Table().find(cache->nameHash);
    if (it == Table().end())
        Table().emplace(cache->nameHash, cache);
    else if (!it->second)
        it->second = cache;
}

// ---- logs -----------------------------------------------------------------------------------
void LogValidationError(const EngineString& text, Object* requester)
{
    // The message carries the manager's ID and the ID of the requesting object; either becomes 0
    // when there is none.
    ScriptingManager* manager = GetScriptingManager();
    const int identifier = manager ? manager->GetInstanceID() : 0;
    LogMessage(text.c_str(), identifier, kLogSource, 0, kValidationLogMode, requester ? requester->GetInstanceID() : 0);
}

const char* ClassNameOf(ScriptingClassPtr klass)
{
    return klass ? GetScriptingClassName(klass) : "";
}

// Null while the core library has no image, which callers treat as a class that matches nothing.
ScriptingClassPtr CoreClass(const char* ns, const char* name)
{
    ScriptingImagePtr core = GetScriptingCoreLibraryImage();
    return core ? GetScriptingClassFromImage(core, ns, name) : nullptr;
}

ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    ScriptingTypePtr type = GetScriptingMethodParameterType(method, index);
    return type ? GetScriptingClassFromType(type) : nullptr;
}

// ---- built-in checks --------------------------------------------------------------------------
ScriptingMethodPtr Checked(bool ok, ScriptingMethodPtr method)
{
    return ok ? method : ScriptingMethodPtr();
}

ScriptingMethodPtr CheckRenderImage(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                    Object* requester)
{
    ScriptingClassPtr renderTexture = GetCommonScriptingClasses().renderTexture;
    return Checked(CheckScriptMethodSignature(method, second, klass, renderTexture, renderTexture, requester), method);
}

ScriptingMethodPtr CheckSerializeNetworkView(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                             Object* requester)
{
    ScriptingClassPtr bitStream = FindEngineScriptingClass("BitStream");
    // One parameter means the short form with the stream alone. Any other count is checked against
    // the long form, so a method with none or three is reported as needing exactly 2.
    if (GetScriptingMethodParameterCount(method) == 1)
        return Checked(CheckScriptMethodSignature(method, second, klass, &bitStream, 1, requester), method);
    ScriptingClassPtr info = FindEngineScriptingClass("NetworkMessageInfo");
    return Checked(CheckScriptMethodSignature(method, second, klass, bitStream, info, requester), method);
}

ScriptingMethodPtr CheckNetworkInstantiate(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                           Object* requester)
{
    ScriptingClassPtr info = FindEngineScriptingClass("NetworkMessageInfo");
    return Checked(CheckScriptMethodSignature(method, second, klass, &info, 1, requester), method);
}

ScriptingMethodPtr CheckAudioFilterRead(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                        Object* requester)
{
    ScriptingClassPtr single = CoreClass("System", "Single");
    // The expected parameters are a one-dimensional array of Single and an Int32. If a class is
    // not found, its entry is null and only a System.Object parameter passes there.
    ScriptingClassPtr floatArray = single ? GetScriptingArrayClass(single, 1) : nullptr;
    ScriptingClassPtr int32 = CoreClass("System", "Int32");
    return Checked(CheckScriptMethodSignature(method, second, klass, floatArray, int32, requester), method);
}

// ---- building -----------------------------------------------------------------------------------
int DecideScriptType(ScriptingClassPtr klass)
{
    if (!klass)
        return kScriptTypeClassMissing;
    if (IsScriptingClassAbstract(klass) || IsScriptingClassInterface(klass))
        return kScriptTypeClassIsAbstract;
    if (IsScriptingClassGenericDefinition(klass) || IsScriptingClassInflated(klass))
        return kScriptTypeClassIsGeneric;
    ScriptingClassPtr monoBehaviour = FindEngineScriptingClass("MonoBehaviour");
    if (monoBehaviour && ScriptingClassHasParent(klass, monoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    ScriptingClassPtr scriptableObject = FindEngineScriptingClass("ScriptableObject");
    if (scriptableObject && ScriptingClassHasParent(klass, scriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerived;
}

/// The methods of the class, then of each base up to and including OrvexEngine.Object.
void CollectMethodsUpToEngineObject(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& out)
{
    // If the engine's Object is not found this is null, and the walk runs on to the root class.
    ScriptingClassPtr engineObject = FindEngineScriptingClass("Object");
    // The output runs from the most derived class to the base; CreateMonoScriptCache relies on
    // that order.
    for (ScriptingClassPtr level = klass; level; level = GetScriptingClassParent(level))
    {
        GetScriptingClassMethods(level, out);
        if (level == engineObject)
            break;
    }
}

// Compares the text; the default order for char pointers would compare addresses and miss equal
// names.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
// Keys are the method names' own pointers, not copies. The map lives only while one cache is
// built.
typedef std::map<const char*, ScriptingMethodPtr, NameLess,
                 stl_allocator<std::pair<const char* const, ScriptingMethodPtr>, kMemTempAlloc>>
    MethodNameMap;

// A slot stays null when the class has no such method or the method is refused, so callers need
// only test the slot.
void FillFixedEntries(MonoScriptCache& cache, const MethodNameMap& map, Object* requester)
{
    const char* className = ClassNameOf(cache.klass);
    for (int j = 0; j < kScriptMethodFixedCount; ++j)
    {
        const MethodNameEntry& entry = s_MethodNames[j];
        if (!entry.name)
            continue;
        auto found = map.find(entry.name);
        if (found == map.end())
            continue;
        ScriptingMethodPtr method = found->second;
        // An entry's own check replaces both default rules, the one on parameters and the one on
        // coroutines.
        if (entry.check)
        {
            cache.methods[size_t(j)] = entry.check(method, method.extra, cache.klass, requester);
        }
        else if (GetScriptingMethodParameterCount(method) > 0)
        {
            LogValidationError(FormatString("Script error (%s): %s() can not take parameters.", className, entry.name),
                               requester);
        }
        else if (ScriptMethodReturnsEnumerator(method))
        {
            // Start and Main each have two slots. A coroutine fills only the first, without an
            // error, while a plain method fills both, so an empty second slot beside a filled
            // first one marks a coroutine.
            if (j == kScriptMethodStart || j == kScriptMethodMain)
                cache.methods[size_t(j)] = method;
            else if (j != kScriptMethodStartNoCoroutine && j != kScriptMethodMainNoCoroutine)
                LogValidationError(
                    FormatString("Script error (%s): %s() can not be a coroutine.", className, entry.name), requester);
        }
        else
        {
            cache.methods[size_t(j)] = method;
        }
    }
}

/// Empty when the parameter fits the message, else the reason text.
EngineString CheckMessageParameter(const MessageIdentifier& message, ScriptingMethodPtr method)
{
    const int count = GetScriptingMethodParameterCount(method);
    if (count >= 2)
        return "The message must have 0 or 1 parameters.\n";
    // A method may leave the parameter out even when the message carries one.
    if (count == 0)
        return EngineString();
    if (message.parameterType == 0)
        return "The message may not have any parameters.\n";

    ScriptingClassPtr parameter = ParameterClass(method, 0);
    // The class named by the message is compared exactly, before any class ID is needed.
    if (message.scriptParameterName && parameter &&
        parameter == FindEngineScriptingClass(message.scriptParameterName))
        return EngineString();
    // A System.Object parameter can receive whatever the message carries.
    if (parameter && parameter == CoreClass("System", "Object"))
        return EngineString();
    const int type = message.parameterType;
    if (type == kMessageParamScriptingObject)
        return EngineString();
    // Stays -1 for a class without an ID, which fails both tests below and ends in the reason
    // text.
    const int mapped = parameter ? ScriptingClassToClassIDForScriptCache(parameter) : -1;
    // IDs from 100000 up lie outside the engine's class hierarchy, so they must be equal; below
    // that, the derivation test applies.
    if (type >= 100000)
    {
        if (mapped == type)
            return EngineString();
    }
    else if (mapped >= 0 && mapped < 100000 && Object::IsDerivedFromClassID(mapped, type))
    {
        return EngineString();
    }
    const char* expected = type < 100000 ? Object::ClassIDToString(type)
                                         : (message.scriptParameterName ? message.scriptParameterName : "");
    return EngineString("This message parameter has to be of type: ") + (expected ? expected : "") + "\n";
}

void FillMessageEntries(MonoScriptCache& cache, const MethodNameMap& map, Object* requester)
{
    MessageHandler* handler = GetMessageHandlerPtr();
    if (!handler)
        return;
    // Limited to the slots that exist: the methods were sized from an earlier count, and the
    // handler might report more by now.
    const int count = std::min<int>(handler->GetMessageCount(), int(cache.methods.size()) - kScriptMethodFixedCount);
    for (int m = 0; m < count; ++m)
    {
        const MessageIdentifier message = handler->GetMessageRecord(m);
        // Messages not meant for scripts keep an empty slot, so the slot numbers still follow the
        // message indices.
        if (!(message.options & MessageIdentifier::kSendToScripts))
            continue;
        auto found = map.find(message.messageName);
        if (found == map.end())
            continue;
        const EngineString reason = CheckMessageParameter(message, found->second);
        // Message slots follow the fixed ones: with 28 fixed slots, message 5 is stored in slot
        // 33.
        if (reason.empty())
            cache.methods[size_t(kScriptMethodFixedCount + m)] = found->second;
        else
            LogValidationError(EngineString("Script error: ") + message.messageName + "\n" + reason +
                                   "The message will be ignored.",
                               requester);
    }
}

// Reads the finished message slots, so it must run after FillMessageEntries; a refused method sets
// no bit. Messages may share a bit: a class with OnCollisionExit and OnTriggerStay gives 2 | 512 =
// 514.
uint32_t SupportedMessageBits(const MonoScriptCache& cache)
{
    struct Bit
    {
        uint32_t bit;
        const char* message;
    };
    static const Bit kBits[] = {
        {1, "OnCollisionStay"},      {2, "OnCollisionEnter"},     {2, "OnCollisionExit"},
        {16, "OnWillRenderObject"},  {64, "OnAnimatorMove"},      {128, "OnAnimatorIK"},
        {256, "OnCollisionEnter2D"}, {256, "OnCollisionExit2D"}, {256, "OnCollisionStay2D"},
        {512, "OnTriggerStay"},
    };
    MessageHandler* handler = GetMessageHandlerPtr();
    uint32_t mask = 0;
    for (const Bit& entry : kBits)
    {
        // Without a handler each index is -1 and the mask stays 0.
        const int index = handler ? handler->MessageNameToIndex(entry.message) : -1;
        if (index >= 0 && cache.GetMessageMethod(index))
            mask |= entry.bit;
    }
    return mask;
}

void ReportRPCMethods(ScriptingClassPtr klass)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // callback meanwhile.
    RPCMethodCallback callback = s_RPCCallback.load();
    ScriptingClassPtr rpc = callback ? FindEngineScriptingClass("RPC") : nullptr;
    if (!rpc)
        return;
    std::vector<ScriptingMethodPtr> methods;
    // Goes through the full list and not the name map, so a base method is reported as well as a
    // derived one of the same name.
    CollectMethodsUpToEngineObject(klass, methods);
    for (const ScriptingMethodPtr& method : methods)
        if (IsScriptingMethodInstance(method) && ScriptingMethodHasAttribute(method, rpc))
            callback(GetScriptingMethodName(method), method.extra);
}

} // namespace

// The first serial is 1, because 0 marks an empty slot in the per-thread table. Relaxed order is
// enough, since only uniqueness matters.
uint64_t NewMonoScriptCacheSerial()
{
    static std::atomic<uint64_t> s_Serial{0};
    return s_Serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace
{
// One remembered lookup. A null method is remembered too, so asking again for a name the class
// lacks does not search the hierarchy again.
struct NamedMethod
{
    uint64_t serial = 0; ///< 0: empty
    // Room for 39 characters and the terminator; longer names are not remembered.
    char name[40];
    ScriptingMethodPtr method;
};
constexpr size_t kNamedMethodSlots = 64;
// Each thread has its own slots, so reading and replacing them needs no lock.
thread_local NamedMethod t_NamedMethods[kNamedMethodSlots];
} // namespace

// Finds an instance method with any parameter count, first in the calling thread's slots and then
// in the class hierarchy. A new result overwrites whatever its slot held, so a collision costs
// only another search.
ScriptingMethodPtr FindScriptMethodByName(const MonoScriptCache& cache, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    // A name of 40 characters or more would not fit in a slot and goes straight to the hierarchy
    // search.
    if (!name || !cache.klass || length >= sizeof(NamedMethod::name))
        return cache.klass ? FindScriptingMethodInHierarchy(cache.klass, name, -1, kScriptingMethodInstanceOnly)
                           : ScriptingMethodPtr();
    // The serial is mixed in so that the same name asked of different classes tends to land in
    // different slots.
    uint64_t hash = 1469598103934665603ull ^ cache.serial;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ uint8_t(name[i])) * 1099511628211ull;
    NamedMethod& slot = t_NamedMethods[(hash ^ (hash >> 29)) % kNamedMethodSlots];
    // The serial is compared and not the cache's address, which a later cache could reuse.
    // Comparing length + 1 bytes includes the terminator, so "Start" does not match a stored
    // "Started".
    if (slot.serial == cache.serial && std::memcmp(slot.name, name, length + 1) == 0)
        return slot.method;
    const ScriptingMethodPtr method =
        FindScriptingMethodInHierarchy(cache.klass, name, -1, kScriptingMethodInstanceOnly);
    slot.serial = cache.serial;
    std::memcpy(slot.name, name, length + 1);
    slot.method = method;
    return method;
}

namespace
{

// Builds a cache without entering it in the table; the caller decides whether it is registered or
// freed. Problems in single methods are logged against the requester and leave their slots empty,
// while the cache is still returned.
MonoScriptCache* CreateMonoScriptCache(const EngineString& key, ScriptingClassPtr klass, Object* requester)
{
    MonoScriptCache* cache = ORVEX_NEW(MonoScriptCache, kMemScriptManager)();
    cache->klass = klass;
    cache->nameHash = HashScriptClassKey(key);
    const int type = DecideScriptType(klass);
    // A negative type means the class cannot be used as a script. The cache then has no method
    // slots and only reports the type.
    if (type < 0)
    {
        cache->scriptType = type;
        return cache;
    }

    const int messageCount = GetMessageHandlerPtr() ? GetMessageHandlerPtr()->GetMessageCount() : 0;
    // All slots start null: the fixed ones first, then one for each message.
    cache->methods.resize_initialized(size_t(kScriptMethodFixedCount + messageCount), ScriptingMethodPtr());

    // Walking from the root's methods to the class's own, the last write of a name is the
    // first method of that name in the most derived class declaring one.
    std::vector<ScriptingMethodPtr> collected;
    CollectMethodsUpToEngineObject(klass, collected);
    MethodNameMap map;
    // With Derived.Update collected before Base.Update, the reversed walk writes Base first and
    // Derived over it. Static methods never enter the map.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
        if (IsScriptingMethodInstance(*it))
            map[GetScriptingMethodName(*it)] = *it;

    FillFixedEntries(*cache, map, requester);
    FillMessageEntries(*cache, map, requester);
    cache->supportedMessages = SupportedMessageBits(*cache);
    ReportRPCMethods(klass);

    // A class that is not found simply leaves its flag false.
    ScriptingClassPtr stateMachine = FindEngineScriptingClass("StateMachineBehaviour");
    cache->isStateMachineBehaviour = stateMachine && ScriptingClassHasParent(klass, stateMachine);
    ScriptingClassPtr shared = FindEngineScriptingClass("SharedBetweenAnimatorsAttribute");
    cache->sharedBetweenAnimators = shared && ScriptingClassHasAttribute(klass, shared);
    cache->scriptType = type;
    return cache;
}

void FreeMonoScriptCache(MonoScriptCache* cache)
{
    cache->methods.clear();
    // The exchange takes the pointer out of the cache as it is handed over for release.
    ReleaseSerializationCommandCache(cache->serializationCommands.exchange(nullptr));
    ORVEX_DELETE(cache, kMemScriptManager);
}

// Works out the ID from names alone, for when there is no ScriptingManager to ask. The class must
// not be null.
int ClassIDByName(ScriptingClassPtr klass)
{
    struct Pseudo
    {
        const char* ns;
        const char* name;
        int id;
    };
    static const Pseudo kCore[] = {
        {"System", "Int32", kMessageParamInt},
        {"System", "Boolean", kMessageParamBool},
        {"System", "Single", kMessageParamFloat},
    };
    for (const Pseudo& p : kCore)
        if (klass == CoreClass(p.ns, p.name))
            return p.id;
    // Only classes in the first assembly and the engine namespace go on, so a game's own class
    // named "Collision" gets -1 and not the engine's ID.
    if (GetScriptingAssemblyImages().empty() || GetScriptingClassImage(klass) != GetScriptingAssemblyImages()[0] ||
        std::strcmp(GetScriptingClassNamespace(klass), "OrvexEngine") != 0)
        return -1;
    const char* name = GetScriptingClassName(klass);
    // The two collision classes have message parameter IDs of their own and are handled before the
    // lookup among object classes.
    if (std::strcmp(name, "Collision") == 0)
        return kMessageParamCollision;
    if (std::strcmp(name, "Collision2D") == 0)
        return kMessageParamCollision2D;
    const ClassIDType id = Object::StringToClassID(name);
    // A name may have an ID without a registered class; only a registered one counts.
    return id >= 0 && Object::GetClassRTTI(id) ? int(id) : -1;
}

const char* Text(const char* s)
{
    return s ? s : "";
}
} // namespace

bool ScriptMethodReturnsEnumerator(ScriptingMethodPtr method)
{
    // The core library is registered once per process, so its class stays valid.
    static ScriptingClassPtr s_Enumerator = CoreClass("System.Collections", "IEnumerator");
    ScriptingTypePtr type = method ? GetScriptingMethodReturnType(method) : nullptr;
    // Only the exact return type IEnumerator counts; a method declared to return a class
    // implementing it is not taken for a coroutine.
    return type && s_Enumerator && GetScriptingClassFromType(type) == s_Enumerator;
}

// ---- script types and keys ---------------------------------------------------------------------
EngineString GetScriptTypeErrorMessage(int type, const char* className)
{
    // A null or empty name is shown as "Unknown".
    const char* name = className && *className ? className : "Unknown";
    switch (type)
    {
    case kScriptTypeClassNotDerived:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeClassIsAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassIsGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeClassMissing:
        return "The referenced script on this Behaviour is missing!";
    // Usable types have no message, so an empty result means there is nothing to report.
    default:
        return EngineString();
    }
}

// Builds "assembly:namespace:class", with nested classes joined by "+": Inner within Outer in
// namespace Game of assembly Main gives "Main:Game:Outer+Inner".
EngineString GetScriptClassKey(ScriptingClassPtr klass)
{
    // All missing classes share this key and, having the same null class, can share one cache.
    if (!klass)
        return "ClassNotFound";
    EngineString nested = GetScriptingClassName(klass);
    ScriptingClassPtr outermost = klass;
    for (ScriptingClassPtr outer = GetScriptingClassDeclaringClass(klass); outer;
         outer = GetScriptingClassDeclaringClass(outer))
    {
        nested = EngineString(GetScriptingClassName(outer)) + "+" + nested;
        outermost = outer;
    }
    // The namespace comes from the outermost class, since a nested class does not carry one
    // itself.
    return FormatString("%s:%s:%s", Text(GetScriptingClassAssemblyName(klass)),
                        Text(GetScriptingClassNamespace(outermost)), nested.c_str());
}

uint32_t HashScriptClassKey(const EngineString& key)
{
    return MurmurHash2(key.c_str(), key.size(), kClassKeySeed);
}

// ---- reference counting --------------------------------------------------------------------------
void MonoScriptCache::Retain()
{
    // Counted before the table is touched, so a Release that checks the count under the lock
    // already sees this holder.
    refCount.fetch_add(1, std::memory_order_acq_rel);
    AutoLock lock(TableMutex());
    // Enters the cache again if its hash is free, for example after the table was cleared.
    RegisterLocked(this);
}

// Gives back one reference. With a single holder the count goes from 2 to 1, the entry is erased,
// and the nested call takes it from 1 to 0 and frees the cache.
void MonoScriptCache::Release()
{
    const int32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0)
    {
        MonoScriptCache* dropTableReference = nullptr;
        {
            AutoLock lock(TableMutex());
            auto it = Table().find(nameHash);
            if (it != Table().end() && it->second == this)
            {
                // The count is read again under the lock, because AcquireMonoScriptCache may have
                // added a holder since the decrement above.
                if (refCount.load(std::memory_order_acquire) <= 1)
                {
                    Table().erase(it);
                    dropTableReference = this;
                }
            }
            else if (left == 1)
            {
                // Not the table's entry (its builder lost the race to enter it, its key
                // shares a hash with another class's, or the table was cleared): nothing
                // else owns the creation reference, so it goes with the last holder.
                dropTableReference = this;
            }
        }
        // Done after the lock is left, since Release can take the mutex itself and freeing should
        // not hold up other threads.
        if (dropTableReference)
            dropTableReference->Release();
        return;
    }
    if (left == 0)
        FreeMonoScriptCache(this);
}

// Adds no reference. A cache found belongs to its existing holders, while a new one comes back
// unregistered with just its creation reference.
MonoScriptCache* FindOrCreateMonoScriptCache(ScriptingClassPtr klass, Object* requester)
{
    const EngineString key = GetScriptClassKey(klass);
    {
        AutoLock lock(TableMutex());
        if (MonoScriptCache* existing = FindEntryOfClassLocked(HashScriptClassKey(key), klass))
            return existing;
    }
    return CreateMonoScriptCache(key, klass, requester);
}

// Returns a cache with one reference added for the caller, who gives it back with Release. A newly
// built cache therefore leaves here with a count of 2: creation and caller.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* requester)
{
    const EngineString key = GetScriptClassKey(klass);
    const uint32_t hash = HashScriptClassKey(key);
    {
        AutoLock lock(TableMutex());
        if (MonoScriptCache* existing = FindEntryOfClassLocked(hash, klass))
        {
            // Counted while the lock is held, so that Release, which checks under the same lock,
            // sees the new holder before it decides to erase the entry.
            existing->refCount.fetch_add(1, std::memory_order_acq_rel);
            return existing;
        }
    }
    // Built outside the lock: building calls the runtime and logs.
    MonoScriptCache* built = CreateMonoScriptCache(key, klass, requester);
    MonoScriptCache* result = built;
    {
        AutoLock lock(TableMutex());
        // Looks again, as another thread may have entered the same class during the build. If two
        // threads both miss, the second to get here takes the first one's cache and discards its
        // own.
        if (MonoScriptCache* existing = FindEntryOfClassLocked(hash, klass))
            result = existing;
        else
            RegisterLocked(built); // keeps an entry of another class whose key shares the hash
        result->refCount.fetch_add(1, std::memory_order_acq_rel);
    }
    // The losing build was never in the table or handed out, so it is freed directly without
    // counting down.
    if (result != built)
        FreeMonoScriptCache(built);
    return result;
}

// ---- the table ----------------------------------------------------------------------------------
MonoScriptCache* FindMonoScriptCache(uint32_t nameHash)
{
    AutoLock lock(TableMutex());
    return FindEntryLocked(nameHash);
}

void RegisterMonoScriptCache(MonoScriptCache* cache)
{
    AutoLock lock(TableMutex());
    RegisterLocked(cache);
}

// Drops an entry that only the table still holds. A count above 1 means a holder is left, and then
// nothing changes.
void ReleaseMonoScriptCacheEntry(uint32_t nameHash)
{
    MonoScriptCache* drop = nullptr;
    {
        AutoLock lock(TableMutex());
        auto it = Table().find(nameHash);
        if (it == Table().end() || !it->second || it->second->refCount.load(std::memory_order_acquire) > 1)
            return;
        drop = it->second;
        Table().erase(it);
    }
    // The entry is already out of the table, so this gives back the creation reference outside the
    // lock.
    drop->Release();
}

size_t GetMonoScriptCacheCount()
{
    AutoLock lock(TableMutex());
    return Table().size();
}

// Only forgets the entries and releases nothing. Caches still held stay valid, and Release frees
// each with its last holder because the table no longer has it.
void ClearMonoScriptCacheTable()
{
    AutoLock lock(TableMutex());
    Table().clear();
}

// ---- names and checks ---------------------------------------------------------------------------
void RegisterScriptMethodName(int index, ScriptMethodCheck check, const char* name)
{
    if (index < 0 || index >= kScriptMethodFixedCount)
        return;
    s_MethodNames[index] = {name, check};
}

const char* GetScriptMethodName(int index)
{
    // The upper bound is inclusive because the name table has one entry more than there are fixed
    // slots.
    return index >= 0 && index <= kScriptMethodFixedCount ? s_MethodNames[index].name : nullptr;
}

// Tests the parameter count first and then each type, and logs only the first problem found. The
// other overloads pack their classes into an array and end here.
bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t, ScriptingClassPtr klass,
                                const ScriptingClassPtr* expected, int count, Object* requester)
{
    const char* className = ClassNameOf(klass);
    const char* methodName = GetScriptingMethodName(method);
    if (GetScriptingMethodParameterCount(method) != count)
    {
        const EngineString prefix = FormatString("Script error (%s): %s.\n", className, methodName);
        LogValidationError(FormatString("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), count,
                                        "The function will be ignored."),
                           requester);
        return false;
    }
    ScriptingClassPtr systemObject = CoreClass("System", "Object");
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        // A parameter fits when it is System.Object or when the expected class derives from it, so
        // a method may declare a base class of what it is sent. A null expected class accepts only
        // System.Object.
        if (parameter && (parameter == systemObject || (expected[i] && ScriptingClassHasParent(expected[i], parameter))))
            continue;
        EngineString text = FormatString("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        // The message lists all expected classes, not just the one that failed, as in "BitStream
        // and NetworkMessageInfo".
        for (int k = 0; k < count; ++k)
        {
            if (k)
                text += " and ";
            text += ClassNameOf(expected[k]);
        }
        text += ".\nThe function will be ignored.";
        LogValidationError(text, requester);
        return false;
    }
    return true;
}

bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, Object* requester)
{
    const ScriptingClassPtr expected[] = {a, b};
    return CheckScriptMethodSignature(method, second, klass, expected, 2, requester);
}

bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c, Object* requester)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return CheckScriptMethodSignature(method, second, klass, expected, 3, requester);
}

bool CheckScriptMethodSignature(ScriptingMethodPtr method, intptr_t second, ScriptingClassPtr klass,
                                ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d,
                                Object* requester)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return CheckScriptMethodSignature(method, second, klass, expected, 4, requester);
}

// Takes effect for caches built afterwards; methods of existing caches are not reported again.
// Null turns the reporting off.
void SetRPCMethodCallback(RPCMethodCallback callback)
{
    s_RPCCallback.store(callback);
}

// ---- class IDs and engine classes -------------------------------------------------------------------
int ScriptingClassToClassIDForScriptCache(ScriptingClassPtr klass)
{
    if (!klass)
        return -1;
    // The manager's answer is used when there is a manager; the search by name serves only without
    // one.
    if (ScriptingManager* manager = GetScriptingManager())
        return manager->ScriptingClassToClassID(klass);
    return ClassIDByName(klass);
}

// Searches the first assembly, which must be the engine API, and only its "OrvexEngine" namespace.
// Gives null until that assembly is open, so callers test the result.
ScriptingClassPtr FindEngineScriptingClass(const char* name)
{
    const std::vector<ScriptingImagePtr>& images = GetScriptingAssemblyImages();
    if (images.empty() || !images[0])
        return nullptr;
    return GetScriptingClassFromImage(images[0], "OrvexEngine", name);
}
