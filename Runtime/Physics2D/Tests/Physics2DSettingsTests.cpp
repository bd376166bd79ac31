// Physics2DSettings through every read kind with its legacy names, the range check, the
// tuning values it writes, the layer query and its push of gravity into the world.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace transfertest;

/// A stored Physics2DSettings as our writer lays out older or other data.
struct StoredSettings2D
{
    // Selects the names of the two query flags in Transfer, where version 1 uses the older ones.
    int version = 2;
    const char* changeStopsName = "m_ChangeStopsCallbacks";
    Vector2f gravity{0, -9.81f};
    PPtr<PhysicsMaterial2D> material;
    int32_t velocityIterations = 8, positionIterations = 3;
    // In the order of kFloatNames below, so an index used in a test refers to the name at the same
    // place there.
    float floats[11] = {1, 0.2f, 8, 100, 360, 0.01f, 0.2f, 0.75f, 0.5f, 0.01f, 2};
    bool hitTriggers = true, startInColliders = true, changeStops = false;
    // One row of 32 bits for each layer, with all bits set so that every pair collides.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    // The order of these calls is the order in which the data is laid out, so it has to follow
    // that of the settings' own fields.
    template <class T>
    void Transfer(T& transfer)
    {
        static const char* const kFloatNames[11] = {
            "m_VelocityThreshold", "m_MaxLinearCorrection",   "m_MaxAngularCorrection",       "m_MaxTranslationSpeed",
            "m_MaxRotationSpeed",  "m_MinPenetrationForPenalty", "m_BaumgarteScale", "m_BaumgarteTimeOfImpactScale",
            "m_TimeToSleep",       "m_LinearSleepTolerance",  "m_AngularSleepTolerance"};
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        for (int i = 0; i < 11; ++i)
            transfer.Transfer(floats[i], kFloatNames[i]);
        transfer.Transfer(hitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(startInColliders, version == 1 ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(changeStops, changeStopsName);
        // Pads after the three bools so that the matrix starts aligned, as the tree test requires
        // of the real settings.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// The ways stored data can reach the settings: as a plain stream or matched through a type tree,
// each in the native and in the swapped byte order.
enum class ReadKind
{
    Streamed,
    Swapped,
    Tree,
    TreeSwapped,
};

// Writes the stored data in the form that the kind needs and reads it back into the settings; the
// result says whether the read succeeded.
bool ReadInto(ReadKind kind, StoredSettings2D& stored, Physics2DSettings& settings)
{
    switch (kind)
    {
    case ReadKind::Streamed: return Read<StreamedBinaryReader>(Write(stored), settings);
    case ReadKind::Swapped: return Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(stored), settings);
    case ReadKind::Tree: return SafeReadFrom(stored, "Physics2DSettings", settings);
    case ReadKind::TreeSwapped: return SafeReadSwappedFrom(stored, "Physics2DSettings", settings);
    }
    // Each case above returns, so only a value outside the enum gets here.
    return false;
}

/// Version 2 data under the version 1 name.
struct Version2WithOldName
{
    // The opposite of the default, so that a reader taking the old name by mistake would be
    // noticed.
    bool hitTriggers = false;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(hitTriggers, "m_RaycastsHitTriggers");
    }
};

class Physics2DSettingsTest : public ::testing::Test
{
protected:
    // The body of a destructor runs before the members are destroyed, so the scratch objects are
    // deleted while the world still exists.
    ~Physics2DSettingsTest() override
    {
        for (Object* object : m_Scratch)
            DeleteObject(object);
    }
    // Gives a settings object with default values that is separate from the world's own. The
    // fixture deletes it. Reset also writes the defaults into the shared tuning record, so a call
    // here overwrites what an earlier ApplyTuning put there.
    Physics2DSettings& Scratch()
    {
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(ClassID(Physics2DSettings), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        m_Scratch.push_back(settings);
        return *settings;
    }

    physics2dtest::World world;
    std::vector<Object*> m_Scratch;
};

TEST_F(Physics2DSettingsTest, StoredValuesAreReadAndClampedByTheConsistencyCheck)
{
    for (ReadKind kind : {ReadKind::Streamed, ReadKind::Swapped, ReadKind::Tree, ReadKind::TreeSwapped})
    {
        SCOPED_TRACE(int(kind));
        StoredSettings2D stored;
        stored.gravity = Vector2f(1, -2);
        stored.velocityIterations = 0;
        stored.positionIterations = -3;
        // Only one kind gets the huge count, so the loop covers both ends of the range: 0 is
        // raised to 1 and 2000000000 is cut to 1000.
        if (kind == ReadKind::Swapped)
            stored.velocityIterations = 2000000000; // damaged: capped, so that no step stalls
        stored.floats[0] = 0;       // velocity threshold below the minimum
        stored.floats[3] = 5000000; // maximum translation speed above 1000000
        stored.floats[5] = 5;       // the slop's maximum is 1
        stored.floats[8] = 0.25f;
        // Clears bit 3 of row 3, so that layer 3 ignores itself and still collides with layer 2.
        stored.matrix[3] = 0xFFFFFFF7u;
        Physics2DSettings& settings = Scratch();
        ASSERT_TRUE(ReadInto(kind, stored, settings));
        // The test calls the range check itself after the read and before it looks at the values.
        settings.CheckConsistency();
        EXPECT_EQ(settings.GetGravity().y, -2);
        EXPECT_EQ(settings.GetVelocityIterations(), kind == ReadKind::Swapped ? 1000 : 1);
        EXPECT_EQ(settings.GetPositionIterations(), 1);
        EXPECT_EQ(settings.GetVelocityThreshold(), 0.0001f);
        EXPECT_EQ(settings.GetMaxTranslationSpeed(), 1000000.0f);
        EXPECT_EQ(settings.GetMinPenetrationForPenalty(), 1.0f);
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 3));
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 2));

        // Copies the checked values into the one tuning record that GetBox2DTuning returns,
        // including those derived from them: the squared translation is 1000000 times itself,
        // 1e12, and the angles go from degrees to radians.
        settings.ApplyTuning();
        const Box2DTuning& tuning = GetBox2DTuning();
        EXPECT_EQ(tuning.linearSlop, 1.0f);
        EXPECT_EQ(tuning.maxTranslation, 1000000.0f);
        EXPECT_EQ(tuning.maxTranslationSquared, 1e12f);
        EXPECT_EQ(tuning.timeToSleep, 0.25f);
        EXPECT_FLOAT_EQ(tuning.maxRotation, 360 * 0.017453292f);
        EXPECT_FLOAT_EQ(tuning.angularSleepTolerance, 2 * 0.017453292f);
    }
    // Reset puts the defaults back and writes them into the tuning record.
    world.settings->Reset();
    EXPECT_EQ(GetBox2DTuning().linearSlop, 0.01f);
    EXPECT_EQ(GetBox2DTuning().maxTranslation, 100.0f);
}

TEST_F(Physics2DSettingsTest, LegacyNamesReadFromOurWriterInBothByteOrders)
{
    // Only the tree kinds are run, since it is the names stored with the data that are under test.
    for (ReadKind kind : {ReadKind::Tree, ReadKind::TreeSwapped})
    {
        StoredSettings2D version1;
        version1.version = 1;
        // The three flags are stored opposite to their defaults, so a name that was not recognised
        // would leave the default and fail the check.
        version1.hitTriggers = false;
        version1.startInColliders = false;
        version1.changeStopsName = "m_DeleteStopsCallbacks";
        version1.changeStops = true;
        Physics2DSettings& settings = Scratch();
        ASSERT_TRUE(ReadInto(kind, version1, settings)) << int(kind);
        EXPECT_FALSE(settings.GetQueriesHitTriggers()) << int(kind);
        EXPECT_FALSE(settings.GetQueriesStartInColliders()) << int(kind);
        EXPECT_TRUE(settings.GetChangeStopsCallbacks()) << int(kind);
    }
    // The version 1 names are only taken from version 1 data.
    Version2WithOldName misnamed;
    Physics2DSettings& settings = Scratch();
    ASSERT_TRUE(SafeReadFrom(misnamed, "Physics2DSettings", settings));
    // The field keeps its default of true, which shows that the stored false was not taken.
    EXPECT_TRUE(settings.GetQueriesHitTriggers());
}

TEST_F(Physics2DSettingsTest, TreeHoldsTheFieldsInOrderAndEveryKindRoundTrips)
{
    const TypeTree tree = TreeOf(*world.settings, "Physics2DSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // Pairs of field name and type name in the order stored. Adding, renaming or moving a field of
    // the settings means changing this table too.
    const char* const expected[][2] = {
        {"m_Gravity", "Vector2f"}, {"m_DefaultMaterial", "PPtr<PhysicsMaterial2D>"},
        {"m_VelocityIterations", "int"}, {"m_PositionIterations", "int"}, {"m_VelocityThreshold", "float"},
        {"m_MaxLinearCorrection", "float"}, {"m_MaxAngularCorrection", "float"}, {"m_MaxTranslationSpeed", "float"},
        {"m_MaxRotationSpeed", "float"}, {"m_MinPenetrationForPenalty", "float"}, {"m_BaumgarteScale", "float"},
        {"m_BaumgarteTimeOfImpactScale", "float"}, {"m_TimeToSleep", "float"}, {"m_LinearSleepTolerance", "float"},
        {"m_AngularSleepTolerance", "float"}, {"m_QueriesHitTriggers", "bool"}, {"m_QueriesStartInColliders", "bool"},
        {"m_ChangeStopsCallbacks", "bool"}, {"m_LayerCollisionMatrix", "vector"}};
    TypeTreeIterator child = tree.Root().FirstChild();
    for (const auto& field : expected)
    {
        // Stops the test if the tree has fewer fields than the table, before the missing child is
        // read.
        ASSERT_TRUE(child) << field[0];
        EXPECT_STREQ(child.Name(), field[0]);
        EXPECT_STREQ(child.TypeName(), field[1]);
        if (std::string(field[0]) == "m_ChangeStopsCallbacks")
            EXPECT_NE(child.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u) << "the matrix starts aligned";
        child = child.NextSibling();
    }
    // No field may follow the last one in the table.
    EXPECT_FALSE(child);
    EXPECT_EQ(tree.Root().FirstChild().GetNode().m_MetaFlag & 0x200000u, 0x200000u);

    // Values unlike the defaults, so that the round trips cannot succeed on a scratch object that
    // was merely reset.
    world.settings->SetChangeStopsCallbacks(true);
    world.settings->GetLayerCollisionMatrix()[5] = 0x1234u;
    Physics2DSettings& scratch = Scratch();
    ExpectByteExactRoundTrips(*world.settings, scratch);
}

TEST_F(Physics2DSettingsTest, ShortMatricesCollideWithAllInTheirMissingRows)
{
    for (ReadKind kind : {ReadKind::Streamed, ReadKind::Tree})
    {
        StoredSettings2D stored;
        // Twenty rows of zeros: layers 0 to 19 collide with nothing, and rows 20 to 31 are absent
        // from the data.
        stored.matrix.assign(20, 0);
        Physics2DSettings& settings = Scratch();
        ASSERT_TRUE(ReadInto(kind, stored, settings));
        ASSERT_EQ(settings.GetLayerCollisionMatrix().size(), 32u);
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(19, 7));
        // Row 7 was stored as zeros, so its bit 20 is clear, yet the answer is to collide. The
        // query reads the row of its first argument, and row 20 was filled in with all bits set.
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(20, 7));
        EXPECT_FALSE(settings.GetIgnoreLayerCollision(31, 0));
    }
}

TEST_F(Physics2DSettingsTest, LayersOutsideTheRangeLogTheErrorAndCollide)
{
    // A second layer that is too high, a first layer below zero, and both at 32, the first number
    // past the range.
    for (std::pair<int, int> layers : {std::pair{3, 40}, {-1, 0}, {32, 32}})
    {
        // Made anew in each pass, so that the count of one applies to that pair of layers alone.
        LogCapture log;
        EXPECT_FALSE(world.settings->GetIgnoreLayerCollision(layers.first, layers.second));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0], "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
    }
}

TEST_F(Physics2DSettingsTest, LoadingPushesGravityAndWakesSleepersOnlyUnderGravity)
{
    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 5), 0.5f);
    b2Body* body = ball.GetAttachedRigidbody(false)->GetBody();
    ASSERT_NE(body, nullptr);

    // Put to sleep by hand, so that the test need not step until the body comes to rest.
    body->SetAwake(false);
    world.settings->SetGravity(Vector2f(0, 0));
    // Pushes the stored gravity into the live world, which the setter alone does not do.
    world.settings->AwakeAfterLoad(0);
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity().y, 0.0f);
    EXPECT_FALSE(body->IsAwake()) << "zero gravity leaves sleeping bodies asleep";

    world.settings->SetGravity(Vector2f(0, -3));
    // The body is still asleep from the first half. Box2D does not simulate a sleeping body, so
    // without being woken it would hang in place under the new gravity.
    world.settings->AwakeAfterLoad(0);
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity().y, -3.0f);
    EXPECT_TRUE(body->IsAwake());
}
} // namespace
