/*
 * Exercises the cache that holds a class's script type and its table of callable methods, from the
 * key and hash that identify a class to the release of the last holder. A caller acquires a cache
 * and releases it once; a shared table holds one more reference, which goes when the last holder
 * lets go. Tests therefore balance their releases, since a leaked reference would leave an entry
 * that a later test finds in place of a fresh build. The module test also installs process-wide
 * hooks, which must be in place before a cache is built and are removed at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Objects/MessageHandler.h"

namespace
{
class MonoScriptCacheTest : public BehaviourTest
{
protected:
    /// A cache held the way a behaviour holds it; released by the test.
    MonoScriptCache* Acquire(QuarnClass* klass) { return AcquireMonoScriptCache(klass, nullptr); }

    // Reduces the captured entries to their text, so that they can be sorted and compared as plain
    // strings.
    static std::vector<std::string> Messages(const ScriptingLogCapture& log)
    {
        std::vector<std::string> out;
        for (const CapturedLogEntry& entry : log.Get())
            out.push_back(entry.message);
        return out;
    }
    // Message methods are fetched by index. Looking the index up by name keeps the tests
    // independent of the order in which messages were registered.
    static int MessageIndex(const char* name) { return GetMessageHandler().MessageNameToIndex(name); }
};

TEST_F(MonoScriptCacheTest, ClassKeysNameAssemblyNamespaceAndNesting)
{
    // The key has the form assembly:namespace:class. A nested class is written Outer+Inner, and a
    // class in the global namespace leaves the middle part empty, which gives two colons in a row.
    // Null has a fixed text of its own, so it can be hashed like a class.
    EXPECT_EQ(std::string(GetScriptClassKey(c.recorder).c_str()), "Assembly-Behaviour:Tests:Recorder");
    EXPECT_EQ(std::string(GetScriptClassKey(c.inner).c_str()), "Assembly-Behaviour:Tests:Outer+Inner");
    EXPECT_EQ(std::string(GetScriptClassKey(c.globalScript).c_str()), "Assembly-Behaviour::GlobalScript");
    EXPECT_EQ(std::string(GetScriptClassKey(nullptr).c_str()), "ClassNotFound");

    const EngineString key = GetScriptClassKey(c.recorder);
    // The seed and the hashed length are both part of the result, so changing either gives classes
    // other hashes in the cache table.
    EXPECT_EQ(HashScriptClassKey(key), MurmurHash2(key.c_str(), key.size(), 0xd00dd00d));
}

TEST_F(MonoScriptCacheTest, ScriptTypesAndTheirMessages)
{
    struct Case
    {
        QuarnClass* klass;
        int type;
        const char* message;
    };
    // Two usable types with an empty message come first, then the ways a class can be refused. The
    // null class is a case of its own: it too gets a cache, with the type that says the class is
    // missing.
    const Case cases[] = {
        {c.recorder, kScriptTypeMonoBehaviourDerived, ""},
        {c.scriptable, kScriptTypeScriptableObjectDerived, ""},
        {c.notDerived, kScriptTypeClassNotDerived,
         "The class named 'NotDerived' is not derived from MonoBehaviour or ScriptableObject!"},
        {c.abstractScript, kScriptTypeClassIsAbstract,
         "The class named 'AbstractScript' is abstract. The script class can't be abstract!"},
        {c.genericScript, kScriptTypeClassIsGeneric,
         "The class named 'GenericScript`1' is generic. Generic MonoBehaviours are not supported!"},
        {nullptr, kScriptTypeClassMissing, "The referenced script on this Behaviour is missing!"},
    };
    for (const Case& test : cases)
    {
        MonoScriptCache* cache = Acquire(test.klass);
        EXPECT_EQ(cache->scriptType, test.type) << test.message;
        // Comparing the two conditions checks both directions: a negative type must have an empty
        // table, and any other type must have a filled one.
        EXPECT_EQ(cache->methods.empty(), test.type < 0) << "unusable types have no method table";
        const char* name = test.klass ? GetScriptingClassName(test.klass) : "";
        EXPECT_EQ(std::string(GetScriptTypeErrorMessage(test.type, name).c_str()), test.message);
        cache->Release();
    }
    // With no class name to show, the message puts Unknown in its place.
    EXPECT_EQ(std::string(GetScriptTypeErrorMessage(kScriptTypeClassNotDerived, "").c_str()),
              "The class named 'Unknown' is not derived from MonoBehaviour or ScriptableObject!");
    EXPECT_TRUE(IsValidScriptType(2));
    EXPECT_FALSE(IsValidScriptType(-1));
}

TEST_F(MonoScriptCacheTest, FixedEntriesComeFromTheMostDerivedInstanceMethod)
{
    MonoScriptCache* cache = Acquire(c.derivedScript);
    // The table has room for the fixed entries plus one for each message the handler knows,
    // however few of them the class implements. This is an ASSERT because the lines below read
    // entries from it.
    ASSERT_EQ(cache->methods.size(), size_t(kScriptMethodFixedCount + GetMessageHandler().GetMessageCount()));
    // The lookup starts at the derived class, so its own Update must win over one further up.
    EXPECT_EQ(cache->GetMethod(kScriptMethodUpdate), FindScriptingMethodByName(c.derivedScript, "Update", 0));
    EXPECT_EQ(cache->GetMethod(kScriptMethodFixedUpdate), FindScriptingMethodByName(c.baseScript, "FixedUpdate", 0))
        << "inherited from the base";
    EXPECT_FALSE(cache->GetMethod(kScriptMethodLateUpdate)) << "a static LateUpdate is ignored";
    cache->Release();
}

TEST_F(MonoScriptCacheTest, RefusedSignaturesAreLoggedAndLeftOut)
{
    // Called before the capture starts, so anything logged while these classes are made stays out
    // of the exact list compared below.
    GetCommonScriptingClasses(); // made when the assemblies load, before any script cache
    ScriptingLogCapture log;
    MonoScriptCache* cache = Acquire(c.badSignatures);
    EXPECT_FALSE(cache->GetMethod(kScriptMethodUpdate));
    EXPECT_FALSE(cache->GetMethod(kScriptMethodLateUpdate));
    EXPECT_FALSE(cache->GetMethod(kScriptMethodOnSerializeNetworkView));
    EXPECT_FALSE(cache->GetMethod(kScriptMethodOnRenderImage));
    EXPECT_FALSE(cache->GetMethod(kScriptMethodOnAudioFilterRead));
    // A message parameter may be the expected type or a base of it, as System.Object is for
    // Collider. A refused method leaves its entry empty, so a caller needs no further check of the
    // signature.
    EXPECT_TRUE(cache->GetMessageMethod(MessageIndex("OnTriggerEnter"))) << "Collider parameter";
    EXPECT_TRUE(cache->GetMessageMethod(MessageIndex("OnTriggerExit"))) << "System.Object parameter";
    EXPECT_FALSE(cache->GetMessageMethod(MessageIndex("OnTriggerStay")));
    EXPECT_FALSE(cache->GetMessageMethod(MessageIndex("OnApplicationQuit")));
    EXPECT_FALSE(cache->GetMessageMethod(MessageIndex("OnApplicationPause")));

    // One message for each of the eight methods found empty above. The comparison is exact, down
    // to the space before the bracket that some of the texts have, and an additional message fails
    // it as well.
    const std::vector<std::string> expected = {
        "Script error (BadSignatures): Update() can not take parameters.",
        "Script error (BadSignatures): LateUpdate() can not be a coroutine.",
        "Script error(BadSignatures): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and "
        "RenderTexture.\nThe function will be ignored.",
        "Script error (BadSignatures): OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\n"
        "The function will be ignored.",
        "Script error(BadSignatures): OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and "
        "Int32.\nThe function will be ignored.",
        "Script error: OnTriggerStay\nThis message parameter has to be of type: Collider\nThe message will be ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
    };
    std::vector<std::string> got = Messages(log);
    std::vector<std::string> sortedExpected = expected;
    // Both lists are sorted because the order in which the methods are examined is not what is
    // tested.
    std::sort(got.begin(), got.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(got, sortedExpected);
    for (const CapturedLogEntry& entry : log.Get())
        EXPECT_EQ(entry.type, kLogTypeError) << entry.message;
    cache->Release();
}

TEST_F(MonoScriptCacheTest, CoroutineStartFillsOnlyTheCoroutineEntry)
{
    ScriptingLogCapture log;
    MonoScriptCache* cache = Acquire(c.coroutineStart);
    // A Start that is a coroutine is legal, unlike LateUpdate in the test above, so nothing is
    // logged. The empty second entry is what tells a caller that this Start cannot be run as a
    // plain method.
    EXPECT_TRUE(cache->GetMethod(kScriptMethodStart));
    EXPECT_FALSE(cache->GetMethod(kScriptMethodStartNoCoroutine));
    EXPECT_TRUE(cache->GetMethod(kScriptMethodMain));
    EXPECT_TRUE(cache->GetMethod(kScriptMethodMainNoCoroutine)) << "a plain Main fills both";
    EXPECT_TRUE(log.Get().empty());
    cache->Release();
}

TEST_F(MonoScriptCacheTest, OneCachePerClassSharedAndFreedWithItsLastHolder)
{
    // The count goes to 2 with the first acquire, for the table and one holder, and to 3 with the
    // second. The first release brings it back to 2; the second leaves just the table's own
    // reference, which is then given up too.
    MonoScriptCache* first = Acquire(c.recorder);
    MonoScriptCache* second = Acquire(c.recorder);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refCount.load(), 3) << "the table's reference and two holders";
    // This call adds no reference, so there is no release to match it.
    EXPECT_EQ(FindOrCreateMonoScriptCache(c.recorder, nullptr), first) << "found without a reference";
    EXPECT_EQ(GetMonoScriptCacheCount(), 1u);
    first->Release();
    EXPECT_EQ(GetMonoScriptCacheCount(), 1u);
    second->Release();
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u) << "the last holder takes the table's reference with it";

    // The documented two-step form: create, then retain.
    MonoScriptCache* made = FindOrCreateMonoScriptCache(c.recorder, nullptr);
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u) << "enters the table at the first retain";
    // The first Retain enters the cache in the table and counts for the table as well as for the
    // holder, so a single Release is enough to empty the table again.
    made->Retain();
    EXPECT_EQ(FindMonoScriptCache(made->nameHash), made);
    made->Release();
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u);
}

TEST_F(MonoScriptCacheTest, AClassNeverGetsTheCacheOfAnotherClassSharingItsHash)
{
    MonoScriptCache* other = FindOrCreateMonoScriptCache(c.baseScript, nullptr);
    // Forges a collision: the cache of one class is given the hash of another. This has to happen
    // between creation and Retain, because Retain is what enters the cache in the table under its
    // hash.
    other->nameHash = HashScriptClassKey(GetScriptClassKey(c.recorder));
    other->Retain();
    ASSERT_EQ(FindMonoScriptCache(other->nameHash), other);

    // The lookup meets an entry with the right hash and the wrong class, so it has to compare the
    // class too and build a separate cache.
    MonoScriptCache* own = Acquire(c.recorder);
    EXPECT_NE(own, other);
    EXPECT_EQ(own->klass, c.recorder);
    EXPECT_EQ(FindMonoScriptCache(other->nameHash), other) << "the entry stays";
    own->Release();
    other->Release();
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u);
}

TEST_F(MonoScriptCacheTest, BuildsFromSeveralThreadsAgreeOnOneCache)
{
    // Script assets awake on the loading thread while the main thread binds behaviours.
    constexpr int kThreads = 4;
    // Sized before the threads start, so that each writes to its own element and no lock is
    // needed.
    std::vector<MonoScriptCache*> caches(kThreads, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop goes on changing it while the threads run.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // A thread has to be attached to the scripting domain before it works with managed
            // classes, and is detached again before it ends.
            ScriptingThreadPtr thread = AttachScriptingThread(GetScriptingDomain());
            caches[size_t(i)] = AcquireMonoScriptCache(c.derivedScript, nullptr);
            DetachScriptingThread(thread);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (MonoScriptCache* cache : caches)
        EXPECT_EQ(cache, caches[0]);
    // Four holders and the table make 5. A thread that built a cache of its own and lost the race
    // must end up holding the shared one, with one reference like the others.
    EXPECT_EQ(caches[0]->refCount.load(), kThreads + 1);
    for (MonoScriptCache* cache : caches)
        cache->Release();
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u);
}

TEST_F(MonoScriptCacheTest, StateMachineFlagsComeFromTheClass)
{
    // The two flags are independent of each other: the first class is a state machine behaviour
    // without being shared, the second is both.
    MonoScriptCache* plain = Acquire(c.stateMachine);
    MonoScriptCache* shared = Acquire(c.sharedStateMachine);
    EXPECT_TRUE(plain->isStateMachineBehaviour);
    EXPECT_FALSE(plain->sharedBetweenAnimators);
    EXPECT_TRUE(shared->isStateMachineBehaviour);
    EXPECT_TRUE(shared->sharedBetweenAnimators);
    plain->Release();
    shared->Release();
}
} // namespace

namespace
{
struct ModuleCheckCalls
{
    int calls = 0;
    bool accept = false;
};
// The check is registered as a plain function pointer, so its answer and its call count live here.
// The test assigns a new value before each build.
ModuleCheckCalls s_ModuleCheck;

// Returning the method accepts it for the entry; returning an empty pointer refuses it and leaves
// the entry empty.
ScriptingMethodPtr ModuleCheck(ScriptingMethodPtr method, intptr_t, ScriptingClassPtr, Object*)
{
    ++s_ModuleCheck.calls;
    return s_ModuleCheck.accept ? method : ScriptingMethodPtr();
}

std::vector<std::string> s_RPCNames;
void CollectRPC(const char* name, intptr_t)
{
    // Stored as a std::string, so the list does not depend on how long the caller's text lives.
    s_RPCNames.push_back(name);
}

// The bodies are empty because these methods are looked up and not run. What counts is the
// signature: three integers after the instance, which matches the lookup with 3 parameters below.
void Module_OnStateEnter(TestWrapper*, int32_t, int32_t, int32_t) {}
void Module_Shout(TestWrapper*) {}
void Module_Whisper(TestWrapper*) {}

TEST_F(MonoScriptCacheTest, ModuleEntriesUseTheirChecksAndRPCMethodsAreReported)
{
    static QuarnClass* s_RPC = QuarnDeclareClassRaw(GetScriptingTestAssemblies().engine, "OrvexEngine", "RPC",
                                                    nullptr, kQuarnShapeReference, sizeof(QuarnObject));
    // MemberAttribute applies to the method declared just before it. Shout therefore carries the
    // RPC attribute and Whisper does not, which is why a single name is reported.
    static QuarnClass* s_Module = QuarnDeclareClassRaw(c.scripts, "Tests", "ModuleScript", nullptr,
                                                       kQuarnShapeReference, sizeof(TestWrapper))
                                      .Parent(c.monoBehaviour)
                                      .Method("OnStateEnter", &Module_OnStateEnter)
                                      .Method("Shout", &Module_Shout)
                                      .MemberAttribute(s_RPC)
                                      .Method("Whisper", &Module_Whisper);
    // Both hooks have to be set before the first acquire, since the method table is filled and the
    // RPC methods are reported while the cache is built.
    RegisterScriptMethodName(kScriptMethodFirstModuleEntry, &ModuleCheck, "OnStateEnter");
    SetRPCMethodCallback(&CollectRPC);
    s_RPCNames.clear();
    s_ModuleCheck = ModuleCheckCalls{0, true};
    ScriptingLogCapture log;

    MonoScriptCache* cache = Acquire(s_Module);
    EXPECT_EQ(s_ModuleCheck.calls, 1);
    EXPECT_EQ(cache->GetMethod(kScriptMethodFirstModuleEntry), FindScriptingMethodByName(s_Module, "OnStateEnter", 3))
        << "the module's check decides, not the parameter rule";
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(s_RPCNames, std::vector<std::string>{"Shout"});
    cache->Release();

    // The release above emptied the table, so this acquire builds a new cache and asks the check
    // again. With a holder still alive, the old cache would come back with its entry filled.
    s_ModuleCheck = ModuleCheckCalls{0, false};
    cache = Acquire(s_Module);
    EXPECT_FALSE(cache->GetMethod(kScriptMethodFirstModuleEntry));
    cache->Release();

    // The hooks outlive the test, so they are cleared to keep later cache builds from calling into
    // it.
    SetRPCMethodCallback(nullptr);
    RegisterScriptMethodName(kScriptMethodFirstModuleEntry, nullptr, nullptr);
}
} // namespace
