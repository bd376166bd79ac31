/*
 * Follows GraphicsSettings from its defaults through storing, reference remapping and shader
 * warm-up to the class callbacks that tie it to the player services. The fixture registers the
 * classes, makes one settings object and points the warm-up hook at a shared list, so a test can
 * see which collections were warmed and in what order. The stored format is pinned from several
 * sides: the type tree, the byte offsets, and a read of data that lacks the shader settings. The
 * hooks and the manager slot are global, so whatever a test changes there has to be undone before
 * the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

/// A stand-in under the variant collection class ID, which no area registers yet.
class FakeVariantCollection : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(FakeVariantCollection, GlobalGameManager,
                                       kClassIDShaderVariantCollection, false)
    FakeVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
    {
    }
};
ORVEX_IMPLEMENT_OBJECT_CLASS(FakeVariantCollection, GlobalGameManager)

namespace
{
// Static because the hook set by the fixture captures nothing. The fixture's constructor empties
// the list, so no pointer from an earlier test is left in it.
struct Recorded
{
    static inline std::vector<Object*> warmed;
};

/// Registers the classes once per registry; a member so that it runs before the fixture's
/// objects are produced.
struct RegisteredClasses
{
    RegisteredClasses()
    {
        InitializeObjectStatics();
        bool added = false;
        if (!Object::GetClassRTTI(ClassID(GraphicsSettings)))
        {
            RegisterClass_GraphicsSettings();
            added = true;
        }
        if (!Object::GetClassRTTI(kClassIDShaderVariantCollection))
        {
            RegisterClass_FakeVariantCollection();
            added = true;
        }
        // Rebuilt only when a class was added; a later test that finds both classes registered
        // skips this step.
        if (added)
            Object::BuildDerivationTable();
    }
};

class GraphicsSettingsTest : public ProducedObjectsTest
{
protected:
    // The body runs after the members are initialised, so the classes are registered and the
    // settings object exists before the hook is set.
    GraphicsSettingsTest()
    {
        Recorded::warmed.clear();
        GetGraphicsSettingsHooks().warmUpShaderVariantCollection = [](Object& c)
        { Recorded::warmed.push_back(&c); };
    }
    void TearDown() override
    {
        GetGraphicsSettingsHooks() = GraphicsSettingsHooks();
        // Emptied before the base tears down, so the global slot does not go on pointing at this
        // test's settings object.
        SetManagerByIndex(ManagerContext::kGraphicsSettings, nullptr);
        ProducedObjectsTest::TearDown();
    }

private:
    RegisteredClasses m_Classes;

protected:
    // Members are initialised in the order they are declared, so this has to stay below m_Classes;
    // above it, Make would run before the class is registered.
    GraphicsSettings& settings = Make<GraphicsSettings>();
};

/// One line per node: depth, name, type, and "align" where the node aligns after itself.
std::string Dump(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        // Indents by two spaces for each level, so a node at level 3 starts after six spaces. The
        // expected text in the tree test is built with the same step.
        out += std::string(it.GetNode().m_Level * 2u, ' ') + it.Name() + " " + it.TypeName();
        if (it.GetNode().m_MetaFlag & kMetaFlagAlignBytes)
            out += " align";
        out += "\n";
    }
    return out;
}

/// The stored layout before the platform shader settings existed.
struct StoredWithoutShaderSettings
{
    // The names and their order repeat the first five fields of the current tree; only
    // m_ShaderSettings is left out.
    BuiltinShaderSettings m_Deferred, m_DeferredReflections, m_LegacyDeferred;
    dynamic_array<ShaderReference> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Deferred, "m_Deferred");
        transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
        transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
        transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
        transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    }
};
} // namespace

TEST_F(GraphicsSettingsTest, ConstructionDefaultsAndResetFromContext)
{
    for (int kind = 0; kind < 3; kind++)
    {
        EXPECT_EQ(settings.GetBuiltinShaderSettings(kind).m_Mode, 1) << kind;
        EXPECT_EQ(settings.GetBuiltinShaderSettings(kind).m_Shader.instanceID, 0) << kind;
    }
    EXPECT_TRUE(settings.m_AlwaysIncludedShaders.empty());
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
    EXPECT_FALSE(settings.UseScreenSpaceShadows());

    // Each mode is moved off the default 1 and the flag is switched on, so a field that the reset
    // missed would show. The lists get one entry each because the reset must leave them as they
    // are.
    settings.m_Deferred = {ShaderReference{11}, 0};
    settings.m_DeferredReflections = {ShaderReference{12}, 2};
    settings.m_LegacyDeferred = {ShaderReference{13}, 3};
    settings.m_AlwaysIncludedShaders.push_back(ShaderReference{14});
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionReference{15});
    settings.m_ShaderSettings.useScreenSpaceShadows = true;
    settings.ResetFromContext();
    EXPECT_EQ(settings.m_Deferred.m_Mode, 1);
    EXPECT_EQ(settings.m_DeferredReflections.m_Mode, 1);
    EXPECT_EQ(settings.m_LegacyDeferred.m_Mode, 1);
    EXPECT_FALSE(settings.UseScreenSpaceShadows());
    EXPECT_EQ(settings.m_DeferredReflections.m_Shader.instanceID, 12) << "shaders stay";
    ASSERT_EQ(settings.m_AlwaysIncludedShaders.size(), 1u);
    ASSERT_EQ(settings.m_PreloadedShaders.size(), 1u);
}

TEST_F(GraphicsSettingsTest, BuiltinShaderSettingsByKind)
{
    struct Case
    {
        int kind;
        const BuiltinShaderSettings* expected;
    };
    const GraphicsSettings& constSettings = settings;
    // Kinds outside 0 to 2 fall back to the deferred record, on the negative side as well as
    // above. Addresses are compared because the three records hold equal defaults, so comparing
    // values would not tell which one came back. Both the const and the non-const overload are
    // checked.
    for (Case c : {Case{0, &settings.m_Deferred},
                   {1, &settings.m_DeferredReflections},
                   {2, &settings.m_LegacyDeferred},
                   {-1, &settings.m_Deferred},
                   {3, &settings.m_Deferred},
                   {1000, &settings.m_Deferred}})
    {
        EXPECT_EQ(&settings.GetBuiltinShaderSettings(c.kind), c.expected) << c.kind;
        EXPECT_EQ(&constSettings.GetBuiltinShaderSettings(c.kind), c.expected) << c.kind;
    }
}

TEST_F(GraphicsSettingsTest, TreeHoldsTheFieldsInStoredOrderWithModeBeforeShader)
{
    const TypeTree tree = TreeOf(settings, "GraphicsSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    const std::string reference = "m_FileID int\n"
                                  "m_PathID SInt64\n";
    // Puts two spaces per depth before each line. Each input line must end in a newline, because
    // stepping past it is what moves start forward to the next line.
    auto indent = [](const std::string& lines, int depth)
    {
        std::string out, pad(size_t(depth) * 2, ' ');
        for (size_t start = 0; start < lines.size();)
        {
            const size_t end = lines.find('\n', start);
            out += pad + lines.substr(start, end - start + 1);
            start = end + 1;
        }
        return out;
    };
    auto builtin = [&](const char* name)
    {
        // The field is at level 1 and its shader reference at level 2, so the reference's own
        // parts sit at level 3.
        return std::string("  ") + name + " BuiltinShaderSettings\n" + "    m_Mode int\n" +
               "    m_Shader PPtr<Shader>\n" + indent(reference, 3);
    };
    auto vector = [&](const char* name, const char* element)
    {
        // A list adds an Array level: size and data are at level 3, which puts the parts of the
        // element reference at level 4.
        return std::string("  ") + name + " vector\n" + "    Array Array\n" + "      size int\n" +
               "      data " + element + "\n" + indent(reference, 4);
    };
    const std::string expected = "Base GraphicsSettings\n" + builtin("m_Deferred") +
                                 builtin("m_DeferredReflections") + builtin("m_LegacyDeferred") +
                                 vector("m_AlwaysIncludedShaders", "PPtr<Shader>") +
                                 vector("m_PreloadedShaders", "PPtr<ShaderVariantCollection>") +
                                 "  m_ShaderSettings PlatformShaderSettings\n"
                                 "    useScreenSpaceShadows bool align\n";
    EXPECT_EQ(Dump(tree), expected);
}

TEST_F(GraphicsSettingsTest, EveryTransferKindReproducesTheStream)
{
    // The three modes differ from each other and from the default, and the lists differ in length,
    // so a swapped field or count changes the bytes checked below.
    settings.m_Deferred.m_Mode = 7;
    settings.m_DeferredReflections.m_Mode = 0;
    settings.m_LegacyDeferred.m_Mode = -2;
    settings.m_AlwaysIncludedShaders.resize_initialized(2, ShaderReference{});
    settings.m_PreloadedShaders.resize_initialized(3, ShaderVariantCollectionReference{});
    settings.m_ShaderSettings.useScreenSpaceShadows = true;

    const Bytes bytes = Write(settings);
    // Each record streams its mode, then the 12-byte reference; two counts with their
    // elements; the flag padded to 4.
    ASSERT_EQ(bytes.size(), 3 * 16u + 4 + 2 * 12 + 4 + 3 * 12 + 4);
    // The offsets follow from the sizes: three records of 16 bytes end at 48, where the first
    // count stands. Its two references take 24 bytes, so the second count is at 48 + 4 + 24 = 76.
    // Three references take 36 more, which puts the flag at 76 + 4 + 36 = 116 and the end at 120.
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[16], 0);
    // The lowest byte of -2 stored as a little-endian 32-bit integer.
    EXPECT_EQ(bytes[32], 0xFE);
    EXPECT_EQ(bytes[48], 2);
    EXPECT_EQ(bytes[76], 3);
    EXPECT_EQ(bytes[116], 1);

    GraphicsSettings& copy = Make<GraphicsSettings>();
    ExpectByteExactRoundTrips(settings, copy);
    EXPECT_EQ(copy.m_Deferred.m_Mode, 7);
    EXPECT_EQ(copy.m_LegacyDeferred.m_Mode, -2);
    EXPECT_EQ(copy.m_PreloadedShaders.size(), 3u);
    EXPECT_TRUE(copy.UseScreenSpaceShadows());
}

TEST_F(GraphicsSettingsTest, DataWithoutShaderSettingsKeepsScreenSpaceShadowsOff)
{
    StoredWithoutShaderSettings stored;
    // A mode of 0 and a list of two both differ from a fresh object's defaults, so the checks
    // below show that the stored values really arrived, while the missing flag keeps its default.
    stored.m_DeferredReflections.m_Mode = 0;
    stored.m_PreloadedShaders.resize_initialized(2, ShaderVariantCollectionReference{});
    ASSERT_TRUE(SafeReadFrom(stored, "GraphicsSettings", settings));
    EXPECT_EQ(settings.m_DeferredReflections.m_Mode, 0);
    EXPECT_EQ(settings.m_PreloadedShaders.size(), 2u);
    EXPECT_FALSE(settings.UseScreenSpaceShadows());
}

TEST_F(GraphicsSettingsTest, RemapperVisitsTheShadersThenBothLists)
{
    struct Collect : GenerateIDFunctor
    {
        std::vector<int> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            // Gives back a different ID, so the test can tell that the result is written into the
            // field and not just read: 3 becomes 103 and 6 becomes 106.
            return id + 100;
        }
    } collect;
    // The IDs are numbered in the expected visiting order, so the functor has to see 1 to 6 in
    // sequence.
    settings.m_Deferred.m_Shader.instanceID = 1;
    settings.m_DeferredReflections.m_Shader.instanceID = 2;
    settings.m_LegacyDeferred.m_Shader.instanceID = 3;
    settings.m_AlwaysIncludedShaders.push_back(ShaderReference{4});
    settings.m_AlwaysIncludedShaders.push_back(ShaderReference{5});
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionReference{6});
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&collect);
    settings.Transfer(remapper);
    EXPECT_EQ(collect.seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(settings.m_LegacyDeferred.m_Shader.instanceID, 103);
    EXPECT_EQ(settings.m_PreloadedShaders[0].instanceID, 106);
}

namespace
{
// The read hook in the test below answers kFileBackedID with an object and gives null for any
// other ID.
constexpr int kFileBackedID = 424242;
constexpr int kMissingFileID = 424244;
// Kept outside the test because the read hook captures nothing. It is looked up when the hook
// runs, so each run of the test can set its own object.
Object* s_FileBacked = nullptr;
} // namespace

TEST_F(GraphicsSettingsTest, WarmupSkipsWhatDoesNotResolveAndWarmsTheRestInOrder)
{
    Object& first = Make<FakeVariantCollection>();
    Object& last = Make<FakeVariantCollection>();
    s_FileBacked = &Make<FakeVariantCollection>();
    // Static, so that the address handed to SetPersistentObjectHooks stays valid for as long as it
    // is installed.
    static const PersistentObjectHooks s_Hooks = []
    {
        PersistentObjectHooks hooks;
        hooks.readObject = [](int id) { return id == kFileBackedID ? s_FileBacked : nullptr; };
        return hooks;
    }();
    SetPersistentObjectHooks(&s_Hooks);

    // Six references go in and three are warmed. 0 and kMissingFileID lead to no object, and the
    // settings object exists but has the wrong class. The valid ones stand first, in the middle
    // and last, so a loop that stopped at the first failure would be noticed.
    for (int id : {first.GetInstanceID(), 0, kMissingFileID, kFileBackedID,
                   settings.GetInstanceID() /* not a collection */, last.GetInstanceID()})
        settings.m_PreloadedShaders.push_back(ShaderVariantCollectionReference{id});
    settings.WarmupPreloadedShaders();
    // Taken out before the checks, so the read hook is gone whatever their outcome.
    SetPersistentObjectHooks(nullptr);
    EXPECT_EQ(Recorded::warmed, (std::vector<Object*>{&first, s_FileBacked, &last}));

    GetGraphicsSettingsHooks().warmUpShaderVariantCollection = nullptr;
    settings.WarmupPreloadedShaders(); // no shader code in the build: nothing to do
    EXPECT_EQ(Recorded::warmed.size(), 3u);
}

TEST_F(GraphicsSettingsTest, ClassCallbacksManageTheRenderManagerAndTheWarmupService)
{
    Object& collection = Make<FakeVariantCollection>();
    // The reference is in place before the service is first called, so the empty result of that
    // call comes from the missing manager and not from an empty list.
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionReference{collection.GetInstanceID()});

    InitializeClass_GraphicsSettings();
    EXPECT_NE(GetRenderManagerPtr(), nullptr);
    const auto service = GetPlayerServices().warmupPreloadedShaders;
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(GetGraphicsSettingsPtr(), nullptr);
    service(); // the manager is not loaded
    EXPECT_TRUE(Recorded::warmed.empty());
    // The same service pointer is called before and after this line. It has to look up the manager
    // on each call, since the second call finds the settings without a new registration. TearDown
    // empties the slot again.
    SetManagerByIndex(ManagerContext::kGraphicsSettings, &settings);
    EXPECT_EQ(&GetGraphicsSettings(), &settings);
    service();
    EXPECT_EQ(Recorded::warmed, (std::vector<Object*>{&collection}));

    CleanupClass_GraphicsSettings();
    EXPECT_EQ(GetRenderManagerPtr(), nullptr);
    EXPECT_EQ(GetPlayerServices().warmupPreloadedShaders, nullptr);
}
