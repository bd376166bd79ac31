// The physics module's start-up and shut-down under each kit failure, the settings of
// PhysicsManager through every read kind, the pair filter as a table and in real Bullet,
// and the scene's reset after a level unload.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace transfertest;

/// Messages with their log modes.
std::vector<std::pair<std::string, int>> g_Logged;
// Start installs this as the log hook before the kit starts, so start-up messages are caught too.
// It keeps the text and the mode of a message in order of arrival and drops the other arguments.
int RecordLog(const char* message, EngineString&, EngineString&, int, EngineString&, int&, int mode, int)
{
    g_Logged.emplace_back(message, mode);
    return 0;
}

// Compares whole strings, so a message with anything added to the text counts as 0. Each
// comparison adds 0 or 1 to the sum.
int CountLogged(const std::string& text)
{
    int n = 0;
    for (const auto& entry : g_Logged)
        n += entry.first == text;
    return n;
}

/// The module started as the class registry starts it, with the kit failing as asked, and a
/// time manager and physics manager in their slots.
class PhysicsTest : public ::testing::Test
{
protected:
    // Tests call this themselves instead of through SetUp, so that they can pick the kit fault and
    // one test can go through several starts. The order matters: jobs and classes first, then the
    // kit, then the two managers, which are made with the kit already up or already failed.
    void Start(pkit::KitFault fault = pkit::KitFault::None)
    {
        CreateJobSystem(2);
        // The object statics are torn down and made again before the two classes are registered,
        // so the registration goes into fresh state even when an earlier start in this process
        // left something behind.
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_TimeManager();
        RegisterClass_PhysicsManager();
        Object::BuildDerivationTable();
        // Emptied before the kit starts, so a hook that is set afterwards can only come from this
        // start and not from an earlier round.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        g_Logged.clear();
        SetLogPreprocessHook(&RecordLog);
        // The fault is in force only around InitializePhysics and goes back to None right after,
        // so neither the managers made below nor a later test run under it.
        pkit::SetKitFaultForTests(fault);
        InitializePhysics();
        pkit::SetKitFaultForTests(pkit::KitFault::None);
        m_Time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        // The time manager is in its slot before MakeManager runs, so the physics manager is reset
        // and awakened with both the kit and the time manager in place.
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        m_Manager = MakeManager();
        SetManagerByIndex(ManagerContext::kPhysicsManager, m_Manager);
    }
    // Undoes Start from the end backwards. It empties m_Others but leaves m_Manager, m_Time and
    // m_Stopped as they are, so a test that calls it by hand must set those three before gtest
    // calls it once more.
    void TearDown() override
    {
        for (Object* object : m_Others)
            DeleteObject(object);
        m_Others.clear();
        // Both slots are emptied before the objects are deleted, so a lookup made during the
        // deletion finds null and not a manager that is going away.
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        // Null when the test has already torn down by hand, or when it never reached the end of
        // Start.
        if (m_Manager)
            DeleteObject(m_Manager);
        if (m_Time)
            DeleteObject(m_Time);
        // The kit stops after the managers are gone. A test that called Stop has done this
        // already, and the flag keeps the clean-up from running twice.
        if (!m_Stopped)
            CleanupPhysics();
        // Removed only after CleanupPhysics, so messages from the shut-down still reach g_Logged.
        SetLogPreprocessHook(nullptr);
        GetPlayerLoopHooks() = PlayerLoopHooks();
        DestroyJobSystem();
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    // Takes a manager through produce, reset and awake, without putting it in a slot. The caller
    // has to see to its deletion: Start keeps it in m_Manager, Scratch in m_Others.
    PhysicsManager* MakeManager()
    {
        auto* manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->AwakeAfterLoad(0);
        return manager;
    }
    // A further manager outside the slot, with the values of a fresh one. Tests read stored data
    // into it without touching the manager the scene works with. TearDown deletes it, so the
    // reference holds until the end of the test.
    PhysicsManager& Scratch()
    {
        PhysicsManager* manager = MakeManager();
        m_Others.push_back(manager);
        return *manager;
    }
    // Stops the kit in the middle of a test while the managers stay alive, which the fixed step
    // test needs in order to read the simulated time afterwards.
    void Stop()
    {
        CleanupPhysics();
        m_Stopped = true;
    }

    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Manager = nullptr;
    // Owned here; deleted by TearDown before the managers in the slots.
    std::vector<Object*> m_Others;
    bool m_Stopped = false;
};

// ---- start-up and shut-down -------------------------------------------------------------

TEST_F(PhysicsTest, StartUpUnderEachKitFailureReportsAndStillInstallsTheHooks)
{
    // What one fault must leave behind: how often each of the two messages is logged, and whether
    // physics, scene and cooking exist.
    struct Case
    {
        pkit::KitFault fault;
        int loadErrors, extensionErrors;
        bool physics;
    };
    // Other modules linked into the program may hold hooks of their own: the count after the
    // first start is the one that must not grow.
    size_t unloadHooks = 0;
    // A failing foundation and a failing physics object look the same from outside: one load error
    // and no physics, scene or cooking. Failing extensions log their own message and leave the
    // rest running.
    for (Case c : {Case{pkit::KitFault::None, 0, 0, true}, {pkit::KitFault::Foundation, 1, 0, false},
                   {pkit::KitFault::Physics, 1, 0, false}, {pkit::KitFault::Extensions, 0, 1, true}})
    {
        SCOPED_TRACE(int(c.fault));
        Start(c.fault);
        EXPECT_EQ(CountLogged("Couldn't load physics"), c.loadErrors);
        EXPECT_EQ(CountLogged("PxInitExtensions failed!"), c.extensionErrors);
        // Checks the mode of whatever was logged, not only of the two counted texts. In the round
        // without a fault the list may be empty and the loop checks nothing.
        for (const auto& entry : g_Logged)
            EXPECT_EQ(entry.second, 0x8011) << entry.first;
        EXPECT_EQ(GetDynamicsPhysics() != nullptr, c.physics);
        EXPECT_EQ(GetDynamicsScene() != nullptr, c.physics);
        EXPECT_EQ(GetDynamicsCooking() != nullptr, c.physics);
        // The raycast object and the three loop hooks are expected under all four faults, so the
        // player loop and the callers of queries need not know whether the kit came up.
        EXPECT_NE(GetIRaycast(), nullptr);
        const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        EXPECT_NE(hooks.physicsSyncTransforms, nullptr);
        EXPECT_NE(hooks.physicsSimulate, nullptr);
        EXPECT_NE(hooks.physicsInterpolate, nullptr);
        // Zero means that no count has been taken yet. The first round therefore compares the
        // count with itself, and the check bites from the second on: with a first count of 1, a
        // start that registered again would give 2.
        if (!unloadHooks)
            unloadHooks = GetRuntimeHooks().previousLevelUnloaded.GetCount();
        EXPECT_EQ(GetRuntimeHooks().previousLevelUnloaded.GetCount(), unloadHooks) << "registered once for the process";
        // Without a physics object the getters below return null, so they are followed only in the
        // rounds that have one.
        if (c.physics)
        {
            // All bits set except 0x80 and 0x02, since 0xFF - 0x82 is 0x7D in the lowest byte.
            EXPECT_EQ(GetDynamicsFoundation()->getErrorLevel(), 0xFFFFFF7Du);
            const pkit::TolerancesScale& scale = GetDynamicsPhysics()->getTolerancesScale();
            EXPECT_EQ(scale.length, 1);
            EXPECT_EQ(scale.mass, 1000);
            EXPECT_EQ(scale.speed, 10);
            // Compares the whole flag word, so an additional flag fails the test as surely as a
            // missing one.
            EXPECT_EQ(GetDynamicsScene()->getFlags(), uint32_t(pkit::SceneFlag::eENABLE_CCD)) << "no adaptive force";
            EXPECT_EQ(GetDynamicsScene()->getSimulationEventCallback(),
                      static_cast<pkit::SimulationEventCallback*>(m_Manager));
        }

        // Shut-down; without a physics object only the raycast object goes.
        g_Logged.clear();
        // Called here and not left to TearDown, so that the getters can be checked after the
        // shut-down while the managers still exist.
        Stop();
        EXPECT_TRUE(g_Logged.empty());
        EXPECT_EQ(GetIRaycast(), nullptr);
        EXPECT_EQ(GetDynamicsPhysics(), nullptr);
        EXPECT_EQ(GetDynamicsScene(), nullptr);
        EXPECT_EQ(GetDynamicsCooking(), nullptr);
        // Ends the round by hand, because the next Start builds everything anew.
        TearDown();
        // TearDown has deleted both managers but keeps the pointers. Without these two lines the
        // TearDown that gtest runs at the end would delete them a second time.
        m_Manager = nullptr;
        m_Time = nullptr;
        m_Stopped = false;
    }
    m_Stopped = true; // the last round cleaned up
}

// Follows the IPhysics object through the engine's callbacks: absent after the graphics callback,
// there after moduleInitialize, gone after moduleCleanup.
TEST_F(PhysicsTest, ModuleObjectLivesFromEngineStartUpToCleanUp)
{
    Start();
    GlobalCallbacks callbacks; // a fresh record, so the process's lists stay as they are
    // From here the local record holds the process's lists and the global one is empty, so the
    // count of 1 below is the physics module's own registration and Invoke runs no other module.
    std::swap(callbacks, GetGlobalCallbacks());
    RegisterModule_Physics();
    GlobalCallbacks& mine = GetGlobalCallbacks();
    ASSERT_EQ(mine.moduleInitializeGraphics.GetCount(), 1u);
    mine.moduleInitializeGraphics.Invoke();
    EXPECT_EQ(GetIPhysics(), nullptr) << "the graphics hook does nothing";
    mine.moduleInitialize.Invoke();
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetGravity().y, -9.81f);
    // A description left at its defaults yields null instead of a height field, so callers have to
    // check the result.
    EXPECT_EQ(physics->CreateHeightField(pkit::HeightFieldDesc()), nullptr);
    mine.moduleCleanup.Invoke();
    EXPECT_EQ(GetIPhysics(), nullptr);
    // Puts the process's lists back for the tests that follow; the record used here ends with the
    // local variable.
    std::swap(callbacks, GetGlobalCallbacks());
}

// ---- settings ----------------------------------------------------------------------------

/// A stored PhysicsManager as older or other data holds it.
struct StoredSettings
{
    // The version the current manager writes; setting it to 1 also changes the name under which
    // the trigger flag is stored.
    int version = 2;
    // A pointer, so that a test can store the value under the older spelling.
    const char* bounceName = "m_BounceThreshold";
    const char* queriesName = nullptr; ///< by the version when not given
    // False leaves out sleep threshold, contact offset and iteration count together. Only a
    // tree-driven read can cope with that.
    bool withAppliedFields = true;
    Vector3f gravity{0, -9.81f, 0};
    PPtr<PhysicMaterial> material;
    // These defaults equal the values of a fresh manager, so a test that wants proof that a field
    // was read must store something else.
    float bounce = 2, sleep = 0.005f, offset = 0.01f;
    int32_t iterations = 6;
    bool queries = true, adaptive = false;
    // One row per layer, where bit n of a row stands for layer n; all ones lets every layer
    // collide with every other.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    // Writes the fields in the manager's own order. The streamed readers go by position alone, so
    // order, sizes and padding must match PhysicsManager; names and version matter only to the
    // tree-driven reads.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(bounce, bounceName);
        if (withAppliedFields)
        {
            transfer.Transfer(sleep, "m_SleepThreshold");
            transfer.Transfer(offset, "m_DefaultContactOffset");
            transfer.Transfer(iterations, "m_SolverIterationCount");
        }
        // An explicit name wins over the version. That makes it possible to store a version 2
        // object with the version 1 name, a pairing that must not load.
        transfer.Transfer(queries, queriesName         ? queriesName
                                   : version == 1 ? "m_RaycastsHitTriggers"
                                                  : "m_QueriesHitTriggers");
        transfer.Transfer(adaptive, "m_EnableAdaptiveForce");
        // The two bools take two bytes, so the padding here brings the matrix to where the manager
        // expects it. It matches the align flag that the manager's tree has on
        // m_EnableAdaptiveForce.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// Two choices combined: reading by position or by the stored type tree, and data in native or in
// swapped byte order.
enum class ReadKind
{
    Streamed,
    Swapped,
    Tree,
    TreeSwapped,
};
const ReadKind kReadKinds[] = {ReadKind::Streamed, ReadKind::Swapped, ReadKind::Tree, ReadKind::TreeSwapped};

// Writes the settings in the form that belongs to the kind, then reads them into the manager.
// Returns whether the read succeeded, so tests assert on it before they look at values.
bool ReadInto(ReadKind kind, StoredSettings& stored, PhysicsManager& manager)
{
    switch (kind)
    {
    case ReadKind::Streamed:
        return Read<StreamedBinaryReader>(Write(stored), manager);
    case ReadKind::Swapped:
        return Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(stored), manager);
    case ReadKind::Tree:
        return SafeReadFrom(stored, "PhysicsManager", manager);
    case ReadKind::TreeSwapped:
    {
        // Tree and bytes come from the same object, so changed names and left-out fields appear in
        // both alike.
        const TypeTree tree = TreeOf(stored, "PhysicsManager");
        const Bytes bytes = Write<SwappedWriter>(stored);
        MemoryCacheReader source(bytes.data(), bytes.size());
        // The flag makes the reader turn back the byte order that SwappedWriter produced; the tree
        // itself is not swapped.
        SafeBinaryReader reader(kSwapEndianess);
        reader.Begin(tree, &source, 0, bytes.size());
        // The manager's Transfer handles its fields only, so the enclosing root is opened here and
        // closed before End.
        reader.BeginTransfer("Base", "PhysicsManager", nullptr, false);
        manager.Transfer(reader);
        reader.EndTransfer();
        // The end position must lie within the buffer and the underlying reader must not have
        // failed; either alone would let a read past the data go by.
        return reader.End() <= bytes.size() && !reader.GetCachedReader().HasFailed();
    }
    }
    // Reached by none of the four kinds; a value without a case shows up as a failed read.
    return false;
}

// Runs four iteration counts through all four kinds. The count is held to 1 to 100: 0 and -5
// become 1, 250 becomes 100, 12 stays.
TEST_F(PhysicsTest, EveryReadKindTakesTheStoredSettingsAndClampsIterations)
{
    Start();
    for (ReadKind kind : kReadKinds)
        for (std::pair<int, int> iterations : {std::pair{0, 1}, {-5, 1}, {250, 100}, {12, 12}})
        {
            SCOPED_TRACE(::testing::Message() << int(kind) << " iterations " << iterations.first);
            StoredSettings stored;
            // The values stored from here on differ from a fresh manager's, so a field that was
            // skipped shows up as a wrong value.
            stored.gravity = Vector3f(1, -3, 2);
            stored.bounce = 4;
            stored.sleep = 0.25f;
            stored.offset = 0.05f;
            stored.iterations = iterations.first;
            stored.queries = false;
            stored.adaptive = true;
            // In 0xFFF7 bit 3 is clear and bit 2 set, so layer 3 ignores itself but meets layer 2.
            // A missed byte swap would give 0xF7FF0000, where bit 2 is clear, and the second check
            // would fail.
            stored.matrix[3] = 0x0000FFF7u;
            PhysicsManager& manager = Scratch();
            ASSERT_TRUE(ReadInto(kind, stored, manager));
            EXPECT_EQ(manager.GetGravity().z, 2);
            EXPECT_EQ(manager.GetBounceThreshold(), 4);
            EXPECT_EQ(manager.GetSleepThreshold(), 0.25f);
            EXPECT_EQ(manager.GetDefaultContactOffset(), 0.05f);
            EXPECT_EQ(manager.GetSolverIterationCount(), iterations.second);
            EXPECT_FALSE(manager.GetQueriesHitTriggers());
            EXPECT_TRUE(manager.GetEnableAdaptiveForce());
            EXPECT_TRUE(manager.GetIgnoreLayerCollision(3, 3));
            EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 2));
        }
    // Clamping the iteration count is silent.
    EXPECT_TRUE(g_Logged.empty());
}

// Uses tree-driven kinds only, since reading by position does not look at names and would pass
// with any spelling.
TEST_F(PhysicsTest, OlderNamesLoadThroughTheTreeDrivenRead)
{
    Start();
    StoredSettings misspelled;
    misspelled.bounceName = "m_BounceTreshold";
    misspelled.bounce = 7;
    StoredSettings version1;
    version1.version = 1;
    version1.queries = false;
    PhysicsManager& a = Scratch();
    PhysicsManager& b = Scratch();
    ASSERT_TRUE(ReadInto(ReadKind::Tree, misspelled, a));
    ASSERT_TRUE(ReadInto(ReadKind::TreeSwapped, version1, b));
    // A fresh manager has 2 and true here, so 7 and false prove that the older names were matched.
    EXPECT_EQ(a.GetBounceThreshold(), 7);
    EXPECT_FALSE(b.GetQueriesHitTriggers());

    // The version 1 name is only taken from version 1 data.
    StoredSettings version2 = version1;
    // Still stores false, but under the older name in data that calls itself version 2. The field
    // finds no match and the manager keeps its true.
    version2.version = 2;
    version2.queriesName = "m_RaycastsHitTriggers";
    PhysicsManager& c = Scratch();
    ASSERT_TRUE(ReadInto(ReadKind::Tree, version2, c));
    EXPECT_TRUE(c.GetQueriesHitTriggers());
}

TEST_F(PhysicsTest, AppliedFieldsNeedTheKitAndTheStoredField)
{
    // A contact offset of 0 is refused with the error and the old value stays.
    Start();
    for (ReadKind kind : kReadKinds)
    {
        // Cleared in each round, so that the count of 1 below stands for one read and not for the
        // sum of the kinds.
        g_Logged.clear();
        StoredSettings stored;
        stored.offset = 0;
        PhysicsManager& manager = Scratch();
        ASSERT_TRUE(ReadInto(kind, stored, manager));
        EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f) << int(kind);
        EXPECT_EQ(CountLogged("The default contact offset must be greater than zero"), 1) << int(kind);
    }

    // A tree-driven read of data without the three fields applies none and logs nothing.
    g_Logged.clear();
    // Read by tree only: by position, the manager would take the bytes of the following fields for
    // the three missing ones.
    StoredSettings without;
    without.withAppliedFields = false;
    without.bounce = 5;
    PhysicsManager& manager = Scratch();
    ASSERT_TRUE(ReadInto(ReadKind::Tree, without, manager));
    // Proves that the read took place, so the three unchanged values below do not come from a read
    // that did nothing.
    EXPECT_EQ(manager.GetBounceThreshold(), 5);
    EXPECT_EQ(manager.GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    EXPECT_TRUE(g_Logged.empty());
}

// The three values go through the kit when they are applied, so without it the manager keeps its
// own. Even 250 is not clamped to 100 but ignored, and the count stays 6.
TEST_F(PhysicsTest, WithoutTheKitStoredSleepOffsetAndIterationsAreIgnored)
{
    Start(pkit::KitFault::Physics);
    for (ReadKind kind : kReadKinds)
    {
        StoredSettings stored;
        stored.sleep = 0.5f;
        stored.offset = 0.2f;
        stored.iterations = 250;
        stored.bounce = 3;
        PhysicsManager& manager = Scratch();
        ASSERT_TRUE(ReadInto(kind, stored, manager));
        EXPECT_EQ(manager.GetBounceThreshold(), 3) << "settings are still read";
        EXPECT_EQ(manager.GetSleepThreshold(), 0.005f);
        EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
        EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    }
}

// With 20 stored rows, layers 0 to 19 ignore layer 7 and layers 20 to 31 meet it. With 0 rows all
// layers meet it; with 40 the matrix is cut to 32 rows and all ignore it.
TEST_F(PhysicsTest, ShortMatricesCollideWithAllInTheirMissingRowsLongOnesKeep32)
{
    Start();
    for (ReadKind kind : kReadKinds)
        for (size_t count : {size_t(20), size_t(0), size_t(40)})
        {
            SCOPED_TRACE(::testing::Message() << int(kind) << " entries " << count);
            StoredSettings stored;
            // Zero rows ignore every layer, the opposite of the fill for missing rows, so the two
            // can be told apart.
            stored.matrix.assign(count, 0);
            PhysicsManager& manager = Scratch();
            ASSERT_TRUE(ReadInto(kind, stored, manager));
            ASSERT_EQ(manager.GetLayerCollisionMatrix().size(), 32u);
            for (int layer = 0; layer < 32; ++layer)
            {
                const bool stored0 = size_t(layer) < count;
                EXPECT_EQ(manager.GetIgnoreLayerCollision(layer, 7), stored0) << layer;
            }
        }
}

// Pins the stored layout: a field that is renamed, moved or given another type or flag would
// change how existing data loads, and fails here.
TEST_F(PhysicsTest, TreeCarriesTheFieldsInOrderWithTheirFlags)
{
    Start();
    const TypeTree tree = TreeOf(*m_Manager, "PhysicsManager");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t flags;
    };
    const Field expected[] = {{"m_Gravity", "Vector3f", 0x800 | 0x200000},
                              {"m_DefaultMaterial", "PPtr<PhysicMaterial>", 0x800},
                              {"m_BounceThreshold", "float", 0x800},
                              {"m_SleepThreshold", "float", 0},
                              {"m_DefaultContactOffset", "float", 0},
                              {"m_SolverIterationCount", "int", 0},
                              {"m_QueriesHitTriggers", "bool", 0},
                              {"m_EnableAdaptiveForce", "bool", kMetaFlagAlignBytes},
                              {"m_LayerCollisionMatrix", "vector", 0x1}};
    TypeTreeIterator child = root.FirstChild();
    for (const Field& field : expected)
    {
        ASSERT_TRUE(child) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.TypeName(), field.type);
        // The flag that speaks of a field's children is masked out, so the table lists only what
        // the field itself carries.
        EXPECT_EQ(child.GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAnyChildAlignsBytes), field.flags) << field.name;
        child = child.NextSibling();
    }
    // After the nine expected fields the iterator must be at its end, which catches an added
    // field.
    EXPECT_FALSE(child);
    // A vector's node holds an Array node, whose last child describes one element: here one
    // unsigned int per matrix row.
    const TypeTreeIterator array = root.LastChild().FirstChild();
    ASSERT_TRUE(array);
    EXPECT_STREQ(array.Name(), "Array");
    const TypeTreeIterator data = array.LastChild();
    EXPECT_STREQ(data.Name(), "data");
    EXPECT_STREQ(data.TypeName(), "unsigned int");

    PhysicsManager& scratch = Scratch();
    ExpectByteExactRoundTrips(*m_Manager, scratch);
}

TEST_F(PhysicsTest, LayerQueriesAccessorsResetAndTheDefaultMaterial)
{
    Start();
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(0, 31));
    // One value below the range, one just above it, and both above it. Each call answers false,
    // meaning not ignored, and logs a single error.
    for (std::pair<int, int> bad : {std::pair{-1, 0}, {0, 32}, {32, 32}})
    {
        g_Logged.clear();
        EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(bad.first, bad.second));
        EXPECT_EQ(CountLogged("layer numbers must be between 0 and 31"), 1);
    }
    EXPECT_FALSE(m_Manager->GetJointVisualization());
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(pkit::FilterData(), pkit::FilterData())) << "shapes of no collider";

    pkit::Material* material = GetDefaultPhysicsMaterial();
    ASSERT_NE(material, nullptr);
    // Moves two values away from their defaults, so that UpdateDefaultMaterial has something to
    // put back: 0.1 to 0.6 and 0.9 to 0.
    material->setStaticFriction(0.1f);
    material->setRestitution(0.9f);
    m_Manager->UpdateDefaultMaterial();
    EXPECT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_EQ(material->getStaticFriction(), 0.6f);
    EXPECT_EQ(material->getRestitution(), 0);

    // AwakeAfterLoad gives the scene the manager's gravity and bounce threshold.
    StoredSettings stored;
    stored.gravity = Vector3f(0, -1, 0);
    stored.bounce = 3;
    ASSERT_TRUE(ReadInto(ReadKind::Streamed, stored, *m_Manager));
    m_Manager->AwakeAfterLoad(0);
    EXPECT_EQ(GetDynamicsScene()->getGravity().y, -1);
    EXPECT_EQ(GetDynamicsScene()->getBounceThresholdVelocity(), 3);

    // Reset keeps sleep threshold, contact offset and the two flags.
    stored.matrix.assign(32, 0);
    // The values stored here differ from the defaults, so each check after Reset tells a field
    // that was kept from one that was put back, such as iterations going from 9 to 6.
    stored.sleep = 0.5f;
    stored.offset = 0.3f;
    stored.iterations = 9;
    stored.queries = false;
    stored.adaptive = true;
    ASSERT_TRUE(ReadInto(ReadKind::Streamed, stored, *m_Manager));
    m_Manager->Reset();
    EXPECT_EQ(m_Manager->GetGravity().y, -9.81f);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 2);
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), 6);
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(5, 6));
    EXPECT_EQ(m_Manager->GetSleepThreshold(), 0.5f);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.3f);
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    EXPECT_TRUE(m_Manager->GetEnableAdaptiveForce());
}

// ---- the pair filter ----------------------------------------------------------------------

constexpr uint32_t kTrigger = pkit::FilterObjectFlag::eTRIGGER;

// Calls the filter function directly, without a scene. The layer matrix it goes by is that of
// m_Manager, the manager in the slot.
TEST_F(PhysicsTest, FilterShaderTable)
{
    Start();
    StoredSettings stored;
    // Row 2 becomes 0xFFFFFFEF while row 4 keeps bit 2, so the order of the two shapes decides the
    // outcome.
    stored.matrix[2] &= ~(1u << 4); // layer 2 ignores layer 4, one way only
    ASSERT_TRUE(ReadInto(ReadKind::Streamed, stored, *m_Manager));
    // In the filter data below, word 0 has the layer in its low byte and notify bits from bit 8
    // up, and word 2 has the shape's bits: 0x10 disabled, 0x1 static, 0x2 dynamic, 0x4 and 0xC the
    // continuous kinds.
    struct Case
    {
        const char* what;
        uint32_t attributes0;
        pkit::FilterData a;
        uint32_t attributes1;
        pkit::FilterData b;
        pkit::FilterFlags result;
        uint32_t flags;
    };
    using FD = pkit::FilterData;
    const uint16_t keep = pkit::FilterFlag::eKEEP, suppress = pkit::FilterFlag::eSUPPRESS;
    // A solid pair gets 0x401 and a trigger pair 0x14. Continuous detection adds 0x801: 0x401
    // becomes 0xC01 and 0x14 becomes 0x815. Notify bits are shifted down by 8 and merged, so 0x400
    // vanishes in 0x401 while 0x8 shows.
    const Case cases[] = {
        {"first disabled", 0, FD(0, 0, 0x10, 0), 0, FD(0, 0, 0, 0), suppress, 0},
        {"second disabled", 0, FD(0, 0, 0, 0), 0, FD(0, 0, 0x10, 0), suppress, 0},
        {"layer row of the first", 0, FD(2, 0, 0, 0), 0, FD(4, 0, 0, 0), suppress, 0},
        {"the other row is not looked at", 0, FD(4, 0, 0, 0), 0, FD(2, 0, 0, 0), keep, 0x401},
        {"solid", 0, FD(0, 0, 0x2, 0), 0, FD(0, 0, 0x1, 0), keep, 0x401},
        {"trigger first", kTrigger, FD(0, 0, 0, 0), 0, FD(0, 0, 0, 0), keep, 0x14},
        {"trigger second", 0, FD(0, 0, 0, 0), kTrigger, FD(0, 0, 0, 0), keep, 0x14},
        {"notify bits of both", 0, FD(0x400u << 8, 0, 0, 0), 0, FD(0x8u << 8, 0, 0, 0), keep, 0x401 | 0x8},
        {"continuous against static", 0, FD(0, 0, 0x4 | 0x2, 0), 0, FD(0, 0, 0x1, 0), keep, 0xC01},
        {"static against continuous", 0, FD(0, 0, 0x1, 0), 0, FD(0, 0, 0x4 | 0x2, 0), keep, 0xC01},
        {"continuous dynamic both ways", 0, FD(0, 0, 0x2, 0), 0, FD(0, 0, 0xC | 0x2, 0), keep, 0xC01},
        {"continuous against dynamic only", 0, FD(0, 0, 0x4 | 0x2, 0), 0, FD(0, 0, 0x2, 0), keep, 0x401},
        {"trigger with continuous", kTrigger, FD(0, 0, 0x4, 0), 0, FD(0, 0, 0x1, 0), keep, 0x815},
    };
    for (const Case& c : cases)
    {
        pkit::PairFlags flags = 0;
        EXPECT_EQ(PhysicsFilterShader(c.attributes0, c.a, c.attributes1, c.b, flags, nullptr, 0), c.result) << c.what;
        // The flags of a suppressed pair are not compared; the table's 0 there is only a filler.
        if (c.result == keep)
        {
            EXPECT_EQ(flags, c.flags) << c.what;
        }
    }
}

/// Two unit boxes overlapping at rest, layers 3 and 5, made in the order given.
bool BoxesOfLayersMeet(int firstLayer, int secondLayer)
{
    // The boxes have side 1 and centres 0.8 apart, so they overlap by 0.2. If they collide, the
    // solver drives the gap towards 1; if they are filtered out, it stays at 0.8. The limit of
    // 0.85 lies between the two.
    pkit::Physics& physics = *GetDynamicsPhysics();
    pkit::Scene& scene = *GetDynamicsScene();
    pkit::Material& material = *GetDefaultPhysicsMaterial();
    // Without gravity only a contact between the boxes can change the gap.
    scene.setGravity(pkit::Vec3(0, 0, 0));
    pkit::RigidDynamic* first = physics.createRigidDynamic(pkit::Transform(pkit::Vec3(0, 0, 0)));
    first->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), material)
        ->setSimulationFilterData(pkit::FilterData(uint32_t(firstLayer), 0, 0x2, 0));
    scene.addActor(*first);
    pkit::RigidDynamic* second = physics.createRigidDynamic(pkit::Transform(pkit::Vec3(0.8f, 0, 0)));
    second->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), material)
        ->setSimulationFilterData(pkit::FilterData(uint32_t(secondLayer), 0, 0x2, 0));
    scene.addActor(*second);
    // Steps the manager in the slot, which is the one whose matrix the filter reads.
    for (int i = 0; i < 10; ++i)
        GetPhysicsManager().FixedUpdate();
    const float gap = second->getGlobalPose().p.x - first->getGlobalPose().p.x;
    const bool pushedApart = gap > 0.85f;
    // Both boxes leave the scene, so a second call in the same test starts without them.
    first->release();
    second->release();
    return pushedApart;
}

TEST_F(PhysicsTest, OnlyTheFirstShapesRowDecidesInRealBullet)
{
    Start();
    StoredSettings stored;
    stored.matrix[3] &= ~(1u << 5);
    // The bit is already set in the default matrix; the line spells out that the two rows disagree
    // about the same pair.
    stored.matrix[5] |= 1u << 3;
    ASSERT_TRUE(ReadInto(ReadKind::Streamed, stored, *m_Manager));
    EXPECT_FALSE(BoxesOfLayersMeet(3, 5)) << "layer 3 made first never meets layer 5";
    EXPECT_TRUE(BoxesOfLayersMeet(5, 3)) << "made second, the row of layer 5 lets them collide";
}

// ---- the fixed step and the scene's reset -------------------------------------------------------

TEST_F(PhysicsTest, FixedStepHookStepsTheKitAndCountsSimulatedTime)
{
    Start();
    pkit::RigidDynamic* box = GetDynamicsPhysics()->createRigidDynamic(pkit::Transform(pkit::Vec3(0, 10, 0)));
    box->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), *GetDefaultPhysicsMaterial());
    GetDynamicsScene()->addActor(*box);
    for (int i = 0; i < 3; ++i)
        GetPlayerLoopHooks().physicsSimulate();
    // The step is the float 0.02 widened to double, which is not the double 0.02, so the expected
    // sum has to be built from the same widened value.
    EXPECT_DOUBLE_EQ(m_Manager->GetSimulatedTime(), 3 * double(0.02f));
    EXPECT_LT(box->getGlobalPose().p.y, 10.0f) << "the box fell";
    box->release();
    // Without the kit the step does nothing.
    Stop();
    // The hook is still installed after the kit has stopped and may be called; the simulated time
    // then stays where it was.
    GetPlayerLoopHooks().physicsSimulate();
    EXPECT_DOUBLE_EQ(m_Manager->GetSimulatedTime(), 3 * double(0.02f));
}

TEST_F(PhysicsTest, LevelUnloadReplacesOnlyAnEmptySceneAndThenAppliesAdaptiveForce)
{
    Start();
    // Setting the flag leaves the running scene alone; it takes effect when a scene is created, as
    // the flag checks before and after the replacement show.
    m_Manager->SetEnableAdaptiveForce(true);
    pkit::Scene* original = GetDynamicsScene();
    pkit::RigidStatic* ground = GetDynamicsPhysics()->createRigidStatic(pkit::Transform());
    ground->createShape(pkit::BoxGeometry(5, 0.5f, 5), *GetDefaultPhysicsMaterial());
    original->addActor(*ground);
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    EXPECT_EQ(GetDynamicsScene(), original) << "one static actor keeps the scene";
    EXPECT_EQ(original->getFlags(), uint32_t(pkit::SceneFlag::eENABLE_CCD));

    // Takes the last actor out, so the next unload finds the scene empty and replaces it.
    ground->release();
    StoredSettings stored;
    stored.gravity = Vector3f(0, -2, 0);
    // Stored as true again because the read below overwrites the value set at the start of the
    // test.
    stored.adaptive = true;
    // Only the manager's values change here, as the test does not awaken it. The gravity of -2
    // found on the new scene must therefore come from the reset.
    ASSERT_TRUE(ReadInto(ReadKind::Streamed, stored, *m_Manager));
    GetRuntimeHooks().previousLevelUnloaded.Invoke();
    // Fetched again because the old pointer is stale by now. The test goes by the flags and not by
    // comparing addresses, since a new scene could lie where the old one was.
    pkit::Scene* replaced = GetDynamicsScene();
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getFlags(), uint32_t(pkit::SceneFlag::eENABLE_CCD | pkit::SceneFlag::eADAPTIVE_FORCE));
    EXPECT_EQ(replaced->getSimulationEventCallback(), static_cast<pkit::SimulationEventCallback*>(m_Manager));
    EXPECT_EQ(replaced->getGravity().y, -2) << "the manager awoke over the new scene";
    // One scene and not two: the old one was released when the new one took its place.
    EXPECT_EQ(GetDynamicsPhysics()->getNbScenes(), 1u);
}
} // namespace
