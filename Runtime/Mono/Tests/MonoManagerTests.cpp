/*
 * Takes a MonoManager through writing, reading, awaking and remapping, then checks what it offers
 * afterwards: assembly images by index, tables between class IDs and managed classes, and a
 * registry of scripts. The managed classes are declared once per process, while managers and
 * scripts are made anew for a test through the ScriptAssetTest base. Order matters throughout: a
 * manager needs its assembly names before it awakes, and a script can find its class only once the
 * images are open. StoredManager mirrors the stored form, so that a test can write or read raw
 * lists that the manager itself would not keep.
 */
#include <gtest/gtest.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

using namespace scripttest;

namespace
{
// Instance layout given to the scripting runtime, which learns of both fields through the member
// pointers passed in GetClassTableAssembly. The structs derived from it add no fields, so they
// share this layout while giving QuarnDeclareClass a separate C++ type for a separate managed
// class.
struct AudioTextAsset : QuarnObject
{
    int32_t instanceID;
    void* cachedPtr;
};
struct ManagedMonoScript : AudioTextAsset
{
};
struct UnrelatedNamedObject : QuarnObject
{
};
struct ManagedCollision : QuarnObject
{
};
struct CatcherHolder : QuarnObject
{
};
struct ScriptTextAsset : AudioTextAsset
{
};

// Kept at namespace scope because RegisterUECatcher is passed as a plain function pointer and has
// no object to count in. The awake test sets it to 0 before it loads a manager.
int g_CatcherCalls = 0;
void RegisterUECatcher()
{
    // Counted before the raise, so the call is recorded although the function ends in an
    // exception.
    ++g_CatcherCalls;
    quarn_raise_exception(quarn_not_supported_exception("catcher refused"));
}

/// Managed counterparts of some native classes, added to the test engine assembly; a script
/// assembly of its own names one too.
struct ClassTableAssembly
{
    QuarnImage* image;
    QuarnClass* audioTextAsset;
    QuarnClass* monoScript;
    QuarnClass* unrelatedNamedObject;
    QuarnClass* collision;
    QuarnClass* scriptTextAsset; ///< "OrvexEngine"."TextAsset" outside the engine assembly
};

// The classes are declared on the first call and kept in a function-local static, so later
// fixtures get the same pointers instead of declaring the same names again. The engine test
// assembly has to exist first, because several of these classes are added to it.
const ClassTableAssembly& GetClassTableAssembly()
{
    static const ClassTableAssembly s_Assembly = [] {
        const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
        ClassTableAssembly a{};
        a.image = quarn_assembly_image(quarn_register_assembly("Assembly-ClassTable.dll"));
        // Only in the audio namespace; its own name in "OrvexEngine" is not there.
        a.audioTextAsset = QuarnDeclareClass<AudioTextAsset>(t.engine, "OrvexEngine.Audio", "TextAsset")
                               .Parent(t.engineObject)
                               .Field("m_InstanceID", &AudioTextAsset::instanceID, kQuarnFieldPrivate)
                               .Field("m_CachedPtr", &AudioTextAsset::cachedPtr, kQuarnFieldPrivate);
        // Declared after the audio class because that is its parent; the chain runs MonoScript,
        // TextAsset, engine object.
        a.monoScript = QuarnDeclareClass<ManagedMonoScript>(t.engine, "OrvexEngine", "MonoScript").Parent(a.audioTextAsset);
        // Named like a native class but no engine object: ignored.
        a.unrelatedNamedObject = QuarnDeclareClass<UnrelatedNamedObject>(t.engine, "OrvexEngine", "NamedObject");
        // No parent is set here either, yet the awake test expects ID 100004 for this class and -1
        // for NamedObject. An ID can therefore belong to a managed class that does not derive from
        // the engine object.
        a.collision = QuarnDeclareClass<ManagedCollision>(t.engine, "OrvexEngine", "Collision");
        QuarnDeclareClass<CatcherHolder>(t.engine, "OrvexEngine", "UnhandledExceptionHandler")
            .StaticMethod("RegisterUECatcher", &RegisterUECatcher);
        // It shares its name with a native class and derives from the engine object, but lives in
        // another image. The reverse lookup has to answer -1 for it, which shows that name and
        // parent alone do not earn a class ID.
        a.scriptTextAsset =
            QuarnDeclareClass<ScriptTextAsset>(a.image, "OrvexEngine", "TextAsset").Parent(t.engineObject);
        return a;
    }();
    return s_Assembly;
}

class MonoManagerTest : public ScriptAssetTest
{
protected:
    // Binding these as members builds the managed classes while the fixture is constructed, before
    // the test body can ask for them.
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
    const ClassTableAssembly& a = GetClassTableAssembly();

    void RegisterClasses() override
    {
        RegisterClass_MonoScript();
        RegisterClass_MonoManager();
    }
    void TearDown() override
    {
        // The base teardown goes first; the check after it is about the state once the test's
        // manager is gone.
        ScriptAssetTest::TearDown();
        EXPECT_EQ(GetMonoManager(), nullptr) << "the destroyed manager left its slot";
    }

    /// A manager read from the bytes another one wrote, then awoken.
    MonoManager& LoadManager(const std::vector<EngineString>& names)
    {
        MonoManager& source = Make<MonoManager>();
        source.SetAssemblyNames(names);
        const Bytes bytes = Write(source);
        // The source is dropped from the fixture's list and deleted before the second manager is
        // made, so the two do not compete for the one slot that GetMonoManager reads.
        Forget(source);
        DeleteObject(&source);
        MonoManager& manager = Make<MonoManager>();
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(Read<StreamedBinaryReader>(manager, bytes));
        manager.AwakeAfterLoad(3);
        return manager;
    }
};

/// A reference in memory form: the instance ID, then a zero path ID.
struct StoredReference
{
    // The default values let a test write {12} and get file ID 12 with path ID 0.
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    // Needed by EXPECT_EQ when it compares whole vectors of references.
    bool operator==(const StoredReference& o) const { return fileID == o.fileID && pathID == o.pathID; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

/// The stored form of a MonoManager with any list of IDs, duplicates included.
struct StoredManager
{
    std::vector<StoredReference> scripts;
    std::vector<std::string> assemblyNames;

    template <class T>
    void Transfer(T& transfer)
    {
        // The list stays a plain vector up to this call, so repeats and unsorted IDs reach the
        // bytes. The two calls must keep the manager's own order, because the streamed reader is
        // given no type tree to find fields by name.
        transfer.Transfer(scripts, "m_Scripts");
        transfer.Transfer(assemblyNames, "m_AssemblyNames");
    }
};
} // namespace

TEST_F(MonoManagerTest, AwakeOpensTheAssembliesAndBuildsTheClassTables)
{
    g_CatcherCalls = 0;
    ScriptingLogCapture log;
    // The position in this list is the index used below. The empty name at 1 and the unknown one
    // at 4 keep their places, so Assembly-ClassTable.dll stays at index 3 and does not move up.
    MonoManager& manager =
        LoadManager({"OrvexEngine.dll", "", "Assembly-Game.dll", "Assembly-ClassTable.dll", "Missing.dll"});
    EXPECT_EQ(GetMonoManager(), &manager);
    EXPECT_EQ(GetScriptingManager(), &manager);

    // An empty name and an unknown assembly leave null images; the others open.
    EXPECT_EQ(manager.GetAssemblyImage(0), t.engine);
    EXPECT_EQ(manager.GetAssemblyImage(1), nullptr);
    EXPECT_EQ(manager.GetAssemblyImage(2), t.game);
    EXPECT_EQ(manager.GetAssemblyImage(3), a.image);
    EXPECT_EQ(manager.GetAssemblyImage(4), nullptr);
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(a.image), 3);
    // The engine assembly has its TextAsset in the audio namespace alone, so this search has to go
    // on to the image at index 3.
    EXPECT_EQ(manager.FindClass("", "OrvexEngine", "TextAsset"), a.scriptTextAsset) << "a script assembly's class";
    // This image is registered with the runtime but is not in the manager's list, so it has no
    // index.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(t.second), -1);
    // The first argument names an assembly that is not in the list, and the class is found all the
    // same: the search does not depend on it.
    EXPECT_EQ(manager.FindClass("ignored.dll", "Game", "Thing"), t.thing);

    // The catcher was asked once; its exception is logged and the awake went on.
    EXPECT_EQ(g_CatcherCalls, 1);
    // The text is looked for in the whole log, since loading may report other things too, such as
    // the assembly it cannot find.
    bool logged = false;
    for (const CapturedLogEntry& entry : log.Get())
        logged |= entry.message.find("catcher refused") != std::string::npos;
    EXPECT_TRUE(logged);

    EXPECT_EQ(manager.GetClassIDTableSize(), size_t(ClassID(NamedObject)) + 1) << "the highest registered ID + 1";
    struct Row
    {
        ClassIDType classID;
        QuarnClass* klass;
    };
    // A native class without a usable managed counterpart falls back to a base: NamedObject gives
    // the engine object, because the managed class of that name does not derive from it. Transform
    // shows the other outcome, a null entry with no fallback.
    for (const Row& row : {Row{ClassID(Object), t.engineObject}, Row{ClassID(EditorExtension), t.engineObject},
                           Row{ClassID(NamedObject), t.engineObject}, Row{ClassID(TextAsset), a.audioTextAsset},
                           Row{ClassID(MonoScript), a.monoScript}, Row{ClassID(MonoManager), t.engineObject},
                           Row{ClassID(Transform), nullptr}})
        EXPECT_EQ(manager.ClassIDToScriptingClass(row.classID), row.klass) << row.classID;
    EXPECT_EQ(GetScriptingClassForClassID(ClassID(TextAsset)), a.audioTextAsset);

    const QuarnCorlib& core = quarn_corlib();
    struct Reverse
    {
        QuarnClass* klass;
        int32_t classID;
    };
    // Several IDs share the engine object in the forward table, but backwards it gives the single
    // ID 0. Three core value types and Collision have IDs from 100000 up, far outside the forward
    // table. A class without an ID gives -1, and so does null.
    for (const Reverse& row : {Reverse{t.engineObject, 0}, Reverse{a.audioTextAsset, ClassID(TextAsset)},
                               Reverse{a.monoScript, ClassID(MonoScript)}, Reverse{core.int32Class, 100000},
                               Reverse{core.booleanClass, 100001}, Reverse{core.singleClass, 100002},
                               Reverse{a.collision, 100004}, Reverse{a.unrelatedNamedObject, -1},
                               Reverse{a.scriptTextAsset, -1},
                               Reverse{t.thing, -1}, Reverse{nullptr, -1}})
        EXPECT_EQ(manager.ScriptingClassToClassID(row.klass), row.classID) << row.classID;
}

TEST_F(MonoManagerTest, ScriptSetTransfersInOrderAndCollapsesRepeats)
{
    // Five references go in and three come out: the second 12 collapses into the first, the 0 is
    // dropped as no script, and the rest are sorted to 4, 8, 12.
    StoredManager stored{{{12}, {4}, {12}, {0}, {8}}, {"OrvexEngine.dll", "Assembly-Game.dll"}};
    TypeTree storedTree;
    Bytes bytes;
    StoreStruct(stored, "MonoManager", storedTree, bytes);

    MonoManager& manager = Make<MonoManager>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(manager, bytes));
    const RuntimeScriptRegistry::ScriptIDs expected{4, 8, 12};
    EXPECT_EQ(manager.GetScriptRegistry().GetScriptIDs(), expected);
    EXPECT_EQ(manager.GetAssemblyNames(), (std::vector<EngineString>{"OrvexEngine.dll", "Assembly-Game.dll"}));

    // Written back in ascending order, once each.
    StoredManager written;
    const Bytes out = Write(manager);
    {
        // The output is read into a StoredManager and not into another manager, whose set would
        // hide a wrong order or a repeated ID.
        MemoryCacheReader source(out.data(), out.size());
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, out.size());
        written.Transfer(reader);
        // Ends the reader's use of the memory source before both go out of scope.
        reader.GetCachedReader().Detach();
    }
    EXPECT_EQ(written.scripts, (std::vector<StoredReference>{{4}, {8}, {12}}));

    // The tree names a set of script references; the tree-driven read takes it back.
    const TypeTree tree = TreeOf(manager);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const TypeTreeIterator scripts = FindChildByPath(tree.Root(), "m_Scripts");
    ASSERT_FALSE(scripts.IsNull());
    EXPECT_STREQ(scripts.TypeName(), "set");
    const TypeTreeIterator element = FindChildByPath(tree.Root(), "m_Scripts.Array.data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.TypeName(), "PPtr<MonoScript>");
    MonoManager& safe = Make<MonoManager>();
    ASSERT_TRUE(ReadWithTree(safe, tree, out));
    EXPECT_EQ(safe.GetScriptRegistry().GetScriptIDs(), expected);
    EXPECT_EQ(safe.GetAssemblyNames(), manager.GetAssemblyNames());

    // Remapping writes the new IDs back into the set.
    struct Shift : GenerateIDFunctor
    {
        // Turning 8 into 2 also changes its place in the order: {4, 8, 12} becomes {2, 4, 12}. An
        // ID edited in place would leave the set unsorted, so the remapped IDs have to be inserted
        // again.
        int32_t MapInstanceID(int32_t id, uint32_t) override { return id == 8 ? 2 : id; }
    } shift;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&shift);
    manager.SerializeWith(remapper);
    EXPECT_EQ(manager.GetScriptRegistry().GetScriptIDs(), (RuntimeScriptRegistry::ScriptIDs{2, 4, 12}));
}

TEST_F(MonoManagerTest, ScriptsMadeAtRunTimeJoinTheRegistry)
{
    // The manager has to be there first, because its registry is where the new script is looked up
    // below.
    MonoManager& manager = LoadManager({"OrvexEngine.dll", "Assembly-Game.dll"});
    MonoScript* script = CreateMonoScriptForClass(t.child);
    ASSERT_NE(script, nullptr);
    // This script was not made through Make, so it is added by hand to the objects the fixture
    // keeps.
    m_Objects.push_back(script);
    EXPECT_EQ(script->GetExecutionOrder(), 0);
    EXPECT_EQ(script->GetPropertiesHash(), Hash128());
    EXPECT_EQ(script->GetScriptClassName(), "ThingChild");
    EXPECT_EQ(script->GetNameSpace(), "Game");
    EXPECT_EQ(script->GetAssemblyName(), "Assembly-Game.dll");
    EXPECT_EQ(script->GetClass(), t.child);
    EXPECT_EQ(manager.GetScriptRegistry().FindByClass(t.child), script);
    EXPECT_EQ(manager.GetScriptRegistry().FindByName("ThingChild"), script);
    EXPECT_EQ(CreateMonoScriptForClass(nullptr), nullptr);
}

TEST_F(MonoManagerTest, ScriptsReadBeforeTheAssembliesOpenFindTheirClassesLater)
{
    // The loader reads scripts named by the global managers before MonoManager awakes.
    SetScriptingAssemblyImages({});
    auto makeScript = [this]() -> MonoScript& {
        MonoScript& script = Make<MonoScript>();
        script.Init("", "Thing", "Game", "Assembly-Game.dll", false);
        script.AwakeAfterLoadThreaded();
        EXPECT_EQ(script.GetScriptType(), kScriptTypeClassMissing);
        return script;
    };
    MonoScript& unregistered = makeScript(); // no manager yet: not in any registry
    MonoManager& manager = Make<MonoManager>();
    // Naming the assemblies does not open them; that waits for the manager's awake. The script
    // made next therefore still finds no class, although a manager now exists.
    manager.SetAssemblyNames({"OrvexEngine.dll", "Assembly-Game.dll"});
    MonoScript& registered = makeScript();
    registered.AwakeAfterLoad(3);
    EXPECT_EQ(registered.GetClass(), nullptr) << "still no assembly open";

    // The manager's awake gives its registered scripts their class...
    manager.AwakeAfterLoad(3);
    EXPECT_EQ(registered.GetClass(), t.thing);
    // The manager's awake reaches scripts through its registry, so one made before there was a
    // manager is passed over and keeps its null class.
    EXPECT_EQ(unregistered.GetClass(), nullptr);
    // ...and a script's own awake after it looks again.
    unregistered.AwakeAfterLoad(3);
    EXPECT_EQ(unregistered.GetClass(), t.thing);
    EXPECT_EQ(unregistered.GetScriptCache(), registered.GetScriptCache()) << "one cache per class";
}
