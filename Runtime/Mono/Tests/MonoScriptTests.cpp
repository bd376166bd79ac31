/*
 * Checks how a MonoScript is stored, how it finds its class, and how a RuntimeScriptRegistry finds
 * scripts again. A script is described by Init, but has no class until an awake step or
 * RebuildCache takes a cache for it. The storage test sends one script through plain, byte-swapped
 * and tree-driven reads and compares the results field by field. Another test reads an older
 * layout, where the assembly is known by an identifier that has to be converted.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/RuntimeScriptRegistry.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

using namespace scripttest;

namespace
{
class CountingFunctor : public GenerateIDFunctor
{
public:
    // Gives the ID back unchanged, so counting is the sole effect of using it.
    int32_t MapInstanceID(int32_t instanceID, uint32_t) override
    {
        ++seen;
        return instanceID;
    }
    int seen = 0;
};

/// A MonoScript as layout 1 stored it: the assembly under its old name and identifier.
struct OldMonoScript
{
    // The defaults describe one script; the identifier stays empty for the test to fill in. The
    // namespace matters too, since a conversion may have to replace it.
    std::string name = "Mover";
    int32_t executionOrder = 7;
    std::string className = "Mover";
    std::string nameSpace = "Game";
    std::string assemblyIdentifier;
    bool isEditorScript = false;

    template <class T>
    void Transfer(T& transfer)
    {
        // The version goes into the type tree, where the reader can see that the assembly is
        // stored in the old way.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        // Pads to a multiple of four. "Mover" takes 4 bytes of length and 5 of text, so 3 more
        // bring the next field to offset 12.
        transfer.Align();
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(className, "m_ClassName");
        transfer.Align();
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Align();
        transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Align();
        transfer.Transfer(isEditorScript, "m_IsEditorScript");
    }
};

class MonoScriptTest : public ScriptAssetTest
{
protected:
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();

    // The script is described but not awoken, so it has no cache yet; a test decides when the
    // class lookup happens.
    MonoScript& MakeScript(const char* className, const char* nameSpace, const char* assembly)
    {
        MonoScript& script = Make<MonoScript>();
        script.Init("", className, nameSpace, assembly, false);
        script.SetName(className);
        return script;
    }
    static Hash128 TestHash()
    {
        Hash128 hash;
        // Lowest byte first, these two words lie in memory as the bytes 0 to 15, so a byte's value
        // is also its place in the hash.
        hash.u64[0] = 0x0706050403020100ull;
        hash.u64[1] = 0x0F0E0D0C0B0A0908ull;
        return hash;
    }
    // Compares the stored fields alone. The text is left out because it does not survive a round
    // trip, and the class because it comes from a lookup after loading.
    static void ExpectSame(const MonoScript& a, const MonoScript& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetExecutionOrder(), b.GetExecutionOrder());
        EXPECT_EQ(a.GetPropertiesHash(), b.GetPropertiesHash());
        EXPECT_EQ(a.GetScriptClassName(), b.GetScriptClassName());
        EXPECT_EQ(a.GetNameSpace(), b.GetNameSpace());
        EXPECT_EQ(a.GetAssemblyName(), b.GetAssemblyName());
        EXPECT_EQ(a.IsEditorScript(), b.IsEditorScript());
    }
};
} // namespace

TEST_F(MonoScriptTest, RoundTripsThroughEveryTransferKind)
{
    MonoScript& script = Make<MonoScript>();
    script.SetName("Thing");
    script.Init("ignored text", "Thing", "Game", "Assembly-Game.dll", true);
    script.SetExecutionOrder(-25);
    script.SetPropertiesHash(TestHash());

    // The text and path of TextAsset are not stored; the flag is the last byte, unpadded.
    const Bytes bytes = Write(script);
    // In stored order: name 12, execution order 4, hash 16, class name 12, namespace 8, assembly
    // name 24 and the flag 1, which makes 77. "Assembly-Game.dll" has 17 characters, padded to 20.
    const size_t expectedSize = (4 + 8) + 4 + 16 + (4 + 8) + (4 + 4) + (4 + 20) + 1;
    ASSERT_EQ(bytes.size(), expectedSize);
    EXPECT_EQ(bytes.back(), 1);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(bytes[16 + i], i) << "hash byte " << i;

    MonoScript& streamed = Make<MonoScript>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(streamed, bytes));
    ExpectSame(streamed, script);
    EXPECT_EQ(streamed.GetScript(), "");

    // The other byte order swaps the order and the lengths, never the hash bytes.
    Bytes swapped = bytes;
    // Adding up the field sizes gives the places to swap: 12 after the name, 32 after the order
    // and the hash, 44 after the class name and 52 after the namespace.
    for (size_t at : {0, 12, 32, 44, 52}) // name length, order, three string lengths
        std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    MonoScript& swappedRead = Make<MonoScript>();
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(swappedRead, swapped));
    ExpectSame(swappedRead, script);

    const TypeTree tree = TreeOf(script);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    struct Row
    {
        const char* path;
        const char* type;
        int byteSize;
        uint32_t metaFlags;
    };
    // A string has no fixed size, so its node says -1; the other sizes are the byte counts used
    // above.
    for (const Row& row : {Row{"m_ExecutionOrder", "int", 4, 0x10}, Row{"m_PropertiesHash", "Hash128", 16, 0x10},
                           Row{"m_ClassName", "string", -1, 0x4010}, Row{"m_Namespace", "string", -1, 0x4010},
                           Row{"m_AssemblyName", "string", -1, 0x4010}, Row{"m_IsEditorScript", "bool", 1, 0x1}})
    {
        const TypeTreeIterator it = FindChildByPath(tree.Root(), row.path);
        ASSERT_FALSE(it.IsNull()) << row.path;
        EXPECT_STREQ(it.TypeName(), row.type) << row.path;
        EXPECT_EQ(it.GetNode().m_ByteSize, row.byteSize) << row.path;
        EXPECT_EQ(it.GetNode().m_MetaFlag, row.metaFlags) << row.path;
    }
    EXPECT_EQ(FindField(tree, "m_Script"), nullptr);

    MonoScript& safe = Make<MonoScript>();
    ASSERT_TRUE(ReadWithTree(safe, tree, bytes));
    ExpectSame(safe, script);

    // No references: the remapper is never asked.
    CountingFunctor functor;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    script.SerializeWith(remapper);
    EXPECT_EQ(functor.seen, 0);
    EXPECT_TRUE(script.SkipReferenceScan());
}

TEST_F(MonoScriptTest, LayoutOneAssemblyIdentifiersAreConverted)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // The first two identifiers stand for engine assemblies and also replace the stored namespace
    // "Game". Another identifier becomes the assembly name with "Assembly - " before it and ".dll"
    // after it, and the namespace is kept.
    for (const Case& c : {Case{"Orvex Engine Special", "OrvexEngine.dll", "OrvexEngine"},
                          Case{"Orvex Editor Special", "OrvexEditor.dll", "OrvexEditor"},
                          Case{"Game", "Assembly - Game.dll", "Game"}})
    {
        OldMonoScript old;
        old.assemblyIdentifier = c.identifier;
        TypeTree tree;
        Bytes bytes;
        StoreStruct(old, "MonoScript", tree, bytes);
        MonoScript& script = Make<MonoScript>();
        // The read is guided by the tree, because the old bytes hold an identifier where the
        // current layout has an assembly name.
        ASSERT_TRUE(ReadWithTree(script, tree, bytes)) << c.identifier;
        EXPECT_EQ(script.GetAssemblyName(), c.assembly) << c.identifier;
        EXPECT_EQ(script.GetNameSpace(), c.nameSpace) << c.identifier;
        EXPECT_EQ(script.GetScriptClassName(), "Mover");
        EXPECT_EQ(script.GetExecutionOrder(), 7);
    }
}

TEST_F(MonoScriptTest, CacheFollowsTheClassLookup)
{
    MonoScript& found = MakeScript("Thing", "Game", "Assembly-Game.dll");
    MonoScript& missing = MakeScript("Nowhere", "Game", "Assembly-Game.dll");
    EXPECT_EQ(found.GetClass(), nullptr) << "no cache before the awake";
    EXPECT_EQ(found.GetScriptType(), -1);

    // The two scripts take different awake steps, and either one is enough to get a cache.
    found.AwakeAfterLoad(0);
    missing.AwakeAfterLoadThreaded();
    EXPECT_EQ(found.GetClass(), t.thing);
    EXPECT_EQ(found.GetScriptType(), kScriptTypeClassNotDerived) << "a plain class, no behaviour";
    EXPECT_EQ(missing.GetClass(), nullptr);
    EXPECT_EQ(missing.GetScriptType(), kScriptTypeClassMissing) << "a missing class still holds a cache";
    EXPECT_EQ(found.GetScriptFullClassName(), "Game.Thing");

    // Loaded from disk: the threaded step already took the cache, the awake keeps it.
    MonoScriptCache* cache = found.GetScriptCache();
    found.AwakeAfterLoad(3);
    EXPECT_EQ(found.GetScriptCache(), cache);
    // Taking the cache a second time without releasing the first would show up here as 3.
    EXPECT_EQ(cache->refCount.load(), 2) << "the table's and the script's, once";
}

TEST_F(MonoScriptTest, RegistryFindsByNameAndClassAndPurgesDeadScripts)
{
    RuntimeScriptRegistry registry;
    MonoScript& a = MakeScript("Thing", "Game", "Assembly-Game.dll");
    MonoScript& b = MakeScript("Thing", "Game", "Assembly-Game.dll");
    MonoScript& child = MakeScript("ThingChild", "Game", "Assembly-Game.dll");
    for (MonoScript* script : {&a, &b, &child})
    {
        // FindByClass needs the class a script has found, so the cache is built before the
        // searches.
        script->RebuildCache();
        registry.Register(script);
    }
    registry.Register(&a);
    EXPECT_EQ(registry.GetScriptIDs().size(), 3u) << "an ID is kept once";

    // Instance IDs need not follow the order of creation, so the lower one is worked out here.
    MonoScript& first = a.GetInstanceID() < b.GetInstanceID() ? a : b;
    MonoScript& second = &first == &a ? b : a;
    EXPECT_EQ(registry.FindByName("Thing"), &first) << "the lowest ID wins";
    // Read before the script is deleted, since the object cannot be asked for it afterwards.
    const int deadID = first.GetInstanceID();
    Forget(first);
    DeleteObject(&first);
    // The dead script has the lower ID, so the search meets it first. The removal happens during
    // this lookup, which is why the ID is checked after it.
    EXPECT_EQ(registry.FindByClass(t.thing), &second) << "the search goes past the dead entry";
    EXPECT_EQ(registry.GetScriptIDs().count(deadID), 0u) << "and drops it";

    EXPECT_EQ(registry.FindByName("ThingChild"), &child);
    EXPECT_EQ(registry.FindByName("Game.Thing"), nullptr) << "only the class name is compared";
    EXPECT_EQ(registry.FindByName("thing"), nullptr);
    EXPECT_EQ(registry.FindByClass(t.child), &child);
    // A class that none of the registered scripts has gives null, and so does a null class.
    EXPECT_EQ(registry.FindByClass(t.secondOnly), nullptr);
    EXPECT_EQ(registry.FindByClass(nullptr), nullptr);
}
