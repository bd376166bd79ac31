/*
 * Exercises Transform hierarchies: change messages and versions, cached world matrices, the
 * shortcut for levels without rotation or scale, reparenting, sibling order and path search.
 * RecordingComponent captures what a GameObject is told after a write, while PlainWorldMatrix
 * recomputes a world matrix from local values alone, as the reference for cached results. Deferred
 * writes hold their change back until it is sent, so tests flush pending bits and reset the
 * recorder before they count. Several case tables run against one Transform in sequence, so their
 * rows depend on order. Where signed zeros or NaNs matter, results are compared by memcmp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

// Compares axis by axis, so that a failure names the component that is off.
static void ExpectNear(const Vector3f& a, const Vector3f& b, float epsilon = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, epsilon);
    EXPECT_NEAR(a.y, b.y, epsilon);
    EXPECT_NEAR(a.z, b.z, epsilon);
}

// A Transform whose GameObject listens for OnTransformChanged.
class TransformTest : public HierarchyTest
{
protected:
    // Hands the recorder back through the reference, so that the caller can reset and read its
    // counters. UpdateMessageMask has to follow the change to m_Supported, so that the
    // GameObject's mask takes in what the recorder now listens for.
    Transform& MakeListened(const char* name, RecordingComponent*& recorder)
    {
        GameObject& gameObject = MakeGameObject(name);
        recorder = &AddRecorder(gameObject);
        recorder->m_Supported = 8;
        gameObject.UpdateMessageMask();
        return gameObject.GetTransform();
    }
};

TEST_F(TransformTest, EqualValuesSendNothingAndChangesReportTheirBits)
{
    RecordingComponent* recorder = nullptr;
    Transform& t = MakeListened("T", recorder);
    ASSERT_TRUE(t.ReceivesTransformChanged());
    t.SendTransformChanged(0); // flush the bits pending since construction
    // The flush can itself reach the recorder, so the count is cleared after it and not before.
    recorder->m_TransformChanged = 0;

    struct Case
    {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*apply)(Transform&);
        int expectedMask;
    };
    // The rows build on one another: a "same" row repeats what an earlier row has just stored, so
    // it must stay silent. A new scale reports 0x0B, which contains the 0x01 of position and the
    // 0x02 of rotation. The last row writes back the world pose it has just read and still reports
    // 0x03, because SetPositionAndRotation does not skip equal values.
    const Case cases[] = {
        {"position", [](Transform& x) { x.SetLocalPosition(Vector3f(1, 2, 3)); }, 0x01},
        {"same position", [](Transform& x) { x.SetLocalPosition(Vector3f(1, 2, 3)); }, 0},
        {"rotation", [](Transform& x) { x.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f)); }, 0x02},
        {"same rotation", [](Transform& x) { x.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f)); }, 0},
        {"scale", [](Transform& x) { x.SetLocalScale(Vector3f(2, 2, 2)); }, 0x0B},
        {"same scale", [](Transform& x) { x.SetLocalScale(Vector3f(2, 2, 2)); }, 0},
        {"same pose", [](Transform& x) { x.SetLocalPose(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2)); }, 0},
        {"world pose always", [](Transform& x) { x.SetPositionAndRotation(x.GetPosition(), x.GetRotation()); }, 0x03},
    };
    for (const Case& c : cases)
    {
        // Both fields are cleared per row; otherwise a silent row would show the mask of the row
        // before it.
        recorder->m_TransformChanged = 0;
        recorder->m_LastChangeMask = 0;
        c.apply(t);
        EXPECT_EQ(recorder->m_TransformChanged, c.expectedMask ? 1 : 0) << c.what;
        EXPECT_EQ(recorder->m_LastChangeMask, c.expectedMask) << c.what;
    }
}

TEST_F(TransformTest, ChildrenGetInheritedBitsAndPendingChangesFlush)
{
    RecordingComponent* parentRecorder = nullptr;
    RecordingComponent* childRecorder = nullptr;
    Transform& parent = MakeListened("P", parentRecorder);
    Transform& child = MakeListened("C", childRecorder);
    child.SetParent(&parent);
    // Flushing the parent clears the child's bits as well, which the check for zero pending
    // changes below relies on.
    parent.SendTransformChanged(0);
    child.SetLocalPositionDeferred(Vector3f(1e-6f, 0, 0)); // below the threshold
    EXPECT_EQ(child.GetPendingChanges(), 0u);

    parent.SetLocalPosition(Vector3f(0, 1, 0));
    // 0x101 is the position bit 0x01 together with 0x100, which the child gets when the change was
    // made on its parent.
    EXPECT_EQ(childRecorder->m_LastChangeMask, 0x101);

    child.SetLocalPositionDeferred(Vector3f(0, 0, 1));
    EXPECT_EQ(child.GetPendingChanges(), 0x01u);
    childRecorder->m_TransformChanged = 0;
    // The child's own change is delivered by a call on the parent. It arrives as 0x01 without
    // 0x100, because the parent did not move this time.
    parent.SendPendingChanges();
    EXPECT_EQ(childRecorder->m_TransformChanged, 1);
    EXPECT_EQ(childRecorder->m_LastChangeMask, 0x01);
    // The parent's (0, 1, 0) and the child's deferred (0, 0, 1) add up, as neither level has a
    // rotation or scale.
    ExpectNear(child.GetPosition(), Vector3f(0, 1, 1));
}

// A reader keeps what it worked out from a chain while the version stands: every write that
// changes the child's place must move it, or show as pending while it is deferred.
TEST_F(TransformTest, TheChangeVersionMovesWithEveryWriteOnTheChainAndDeferredOnesShowAsPending)
{
    // The chain starts as grandparent, parent, child. The fourth Transform is a separate root that
    // the parent is moved under halfway through the cases.
    Transform& grandparent = MakeGameObject("G").GetTransform();
    Transform& parent = MakeGameObject("P").GetTransform();
    Transform& child = MakeGameObject("C").GetTransform();
    Transform& elsewhere = MakeGameObject("E").GetTransform();
    parent.SetParent(&grandparent);
    child.SetParent(&parent);
    // Both roots are flushed, so that bits left from construction and from the two SetParent calls
    // cannot pass for deferred writes later.
    grandparent.SendTransformChanged(0);
    elsewhere.SendTransformChanged(0);
    ASSERT_FALSE(child.HasPendingChangesInChain());

    struct Case
    {
        const char* what;
        void (*apply)(Transform& grandparent, Transform& parent, Transform& child, Transform& elsewhere);
        bool moves;
    };
    // The order matters: the second row repeats the position of the first, and the last move
    // counts for the child because the reparenting row has just hung the parent under that root.
    // Silent writes and the reparenting without message must move the version too, since a reader
    // gets no message to go by. Filling the matrix cache changes no place, so it must leave the
    // version alone.
    const Case cases[] = {
        {"own position", [](Transform&, Transform&, Transform& c, Transform&) { c.SetLocalPosition(Vector3f(1, 0, 0)); }, true},
        {"the same position", [](Transform&, Transform&, Transform& c, Transform&) { c.SetLocalPosition(Vector3f(1, 0, 0)); }, false},
        {"a grandparent's rotation",
         [](Transform& g, Transform&, Transform&, Transform&) { g.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f)); }, true},
        {"a parent's silent move",
         [](Transform&, Transform& p, Transform&, Transform&) { p.SetPositionSilently(Vector3f(0, 5, 0)); }, true},
        {"a root's silent pose",
         [](Transform& g, Transform&, Transform&, Transform&) {
             g.SetPositionAndRotationSilently(Vector3f(0, 2, 0), Quaternionf(0, 0.8f, 0, 0.6f));
         },
         true},
        {"a reparenting without message",
         [](Transform&, Transform& p, Transform&, Transform& e) { p.SetParent(&e, kDisableTransformMessage); }, true},
        {"the new grandparent's move",
         [](Transform&, Transform&, Transform&, Transform& e) { e.SetLocalPosition(Vector3f(0, 0, 3)); }, true},
        {"a read of the world matrix", [](Transform&, Transform&, Transform& c, Transform&) { c.GetCachedLocalToWorldMatrix(); }, false},
    };
    for (const Case& c : cases)
    {
        // Taken anew for each row, so that a row is judged by its own write and not by the ones
        // before it.
        const uint32_t before = child.GetChangeVersion();
        c.apply(grandparent, parent, child, elsewhere);
        EXPECT_EQ(child.GetChangeVersion() != before, c.moves) << c.what;
    }

    // A deferred write above moves nothing until it is sent, and says so meanwhile.
    Transform& top = *parent.GetParent();
    // After the reparenting row the parent's parent is the former separate root, so that is the
    // Transform written below.
    const uint32_t before = child.GetChangeVersion();
    top.SetLocalPositionDeferred(Vector3f(0, 0, 7));
    // The version alone would call a cached result current here. A reader therefore has to ask for
    // pending changes in the chain as well.
    EXPECT_EQ(child.GetChangeVersion(), before);
    EXPECT_TRUE(child.HasPendingChangesInChain());
    top.SendPendingChanges();
    EXPECT_NE(child.GetChangeVersion(), before);
    EXPECT_FALSE(child.HasPendingChangesInChain());
}

// Kind 0 is no scale, 1 uniform and 2 non-uniform, and 4 is added when an odd number of axes is
// negative. So (-1, -1, -1) gives 2 + 4 = 6, while (-1, -1, 1) has two negative axes and stays at
// 2. A scale of 1.00005 is close enough to 1 to count as none, and NaN falls into the non-uniform
// kind.
TEST_F(TransformTest, ScaleKinds)
{
    Transform& t = TransformOf(MakeGameObject("S"));
    const struct
    {
        Vector3f scale;
        int kind;
    } cases[] = {
        {Vector3f(1, 1, 1), 0},   {Vector3f(1.00005f, 1, 1), 0}, {Vector3f(2, 2, 2), 1},
        {Vector3f(-1, -1, -1), 6}, {Vector3f(-1, 1, 1), 6},      {Vector3f(-1, -1, 1), 2},
        {Vector3f(1, 2, 3), 2},    {Vector3f(NAN, 1, 1), 2},
    };
    for (const auto& c : cases)
    {
        t.SetLocalScale(c.scale);
        EXPECT_EQ(int(t.GetLocalScaleKind()), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(TransformTest, TheWorldScaleMatrixIsTheWorldMatrixWithoutRotationAndTranslation)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform& child = TransformOf(MakeGameObject("C"));
    child.SetParent(&parent);
    parent.SetLocalPosition(Vector3f(4, 5, 6));
    parent.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 0.5f)));
    child.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0, 0)));
    child.SetLocalPosition(Vector3f(1, 2, 3));

    Matrix4x4f scale;
    // Starting from a translated matrix shows that the call writes the whole result: with no scale
    // in the chain it must come out as the identity, without the nines.
    scale.SetTranslation(Vector3f(9, 9, 9));
    EXPECT_EQ(int(child.GetWorldScaleMatrix(scale)), 0) << "no scale in the chain";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(scale[i], Matrix4x4f()[i]) << i;

    parent.SetLocalScale(Vector3f(2, 2, 2));
    // Parent and child are both rotated, yet the uniform 2 appears unchanged on the diagonal,
    // because the rotation is taken out of the result.
    EXPECT_EQ(int(child.GetWorldScaleMatrix(scale)), int(kUniformScaleTransform));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(scale.Get(i, i), 2.0f, 1e-5f) << i;

    // Non-uniform scale under a rotated child shears; the rigid world matrix times the scale
    // matrix gives back the world matrix, with no translation in the scale part.
    parent.SetLocalScale(Vector3f(1, -3, 0.5f));
    const TransformType type = child.GetWorldScaleMatrix(scale);
    // Of (1, -3, 0.5) one axis is negative, an odd count, so the mirror flag joins the non-uniform
    // one.
    EXPECT_EQ(int(type), int(kNonUniformScaleTransform | kOddNegativeScaleTransform));
    EXPECT_EQ(scale.GetPosition(), Vector3f(0, 0, 0));
    // The order of the product matters: the scale part is applied to a point first and the rigid
    // matrix after it.
    const Matrix4x4f rebuilt = child.GetLocalToWorldMatrixNoScale() * scale;
    const Matrix4x4f world = child.GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(rebuilt[i], world[i], 1e-4f) << i;
}

TEST_F(TransformTest, MoveLocalPointToPutsTheLocalPointOnTheWorldPoint)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform& child = TransformOf(MakeGameObject("C"));
    child.SetParent(&parent);
    parent.SetLocalPosition(Vector3f(-2, 1, 0));
    parent.SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.0f, 0)));
    parent.SetLocalScale(Vector3f(2, 1, 3));
    child.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 0.4f)));
    // Read before the move, to compare with the rotation afterwards.
    const Quaternionf rotation = child.GetRotation();
    child.MoveLocalPointTo(Vector3f(1, -1, 2), Vector3f(10, 20, 30));
    ExpectNear(child.TransformPoint(Vector3f(1, -1, 2)), Vector3f(10, 20, 30), 1e-3f);
    // A quaternion and its negation stand for the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(Dot(child.GetRotation(), rotation)), 1.0f, 1e-6f) << "only the position moves";
}

TEST_F(TransformTest, PointsCrossPlainAndTurnedLevelsAsTheWorldMatrixTakesThem)
{
    // Plain levels (no rotation, unit scale) between turned and scaled ones.
    Transform& top = TransformOf(MakeGameObject("Top"));
    Transform& plain = TransformOf(MakeGameObject("Plain"));
    Transform& turned = TransformOf(MakeGameObject("Turned"));
    Transform& leaf = TransformOf(MakeGameObject("Leaf"));
    plain.SetParent(&top);
    turned.SetParent(&plain);
    leaf.SetParent(&turned);
    // With no rotation or scale yet, the point (1, 1, 1) just collects the positions: x is 1 + 1 -
    // 4 + 2 + 0.25 = 0.25, y is 1 + 2 + 0.5 - 1 + 7 = 9.5 and z is 1 + 3 + 8 + 0 - 3 = 9. These
    // values are exact in binary, so the checks can ask for equality.
    top.SetLocalPosition(Vector3f(1, 2, 3));
    plain.SetLocalPosition(Vector3f(-4, 0.5f, 8));
    turned.SetLocalPosition(Vector3f(2, -1, 0));
    leaf.SetLocalPosition(Vector3f(0.25f, 7, -3));
    EXPECT_EQ(leaf.TransformPoint(Vector3f(1, 1, 1)), Vector3f(0.25f, 9.5f, 9)) << "plain levels only move the point";
    EXPECT_EQ(leaf.GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(0.25f, 9.5f, 9)), Vector3f(1, 1, 1));

    // Top and Turned now rotate, while Plain and Leaf keep the identity rotation and unit scale. A
    // point thus crosses both kinds of level in turn, on the way up and on the way back.
    top.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0, 0)));
    turned.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 1.1f)));
    turned.SetLocalScale(Vector3f(2, 0.5f, 1));
    const Vector3f point(3, -2, 5);
    ExpectNear(leaf.TransformPoint(point), leaf.GetLocalToWorldMatrix().MultiplyPoint3(point), 1e-4f);
    ExpectNear(leaf.GetPosition(), leaf.GetLocalToWorldMatrix().GetPosition(), 1e-4f);
    ExpectNear(leaf.InverseTransformPoint(leaf.TransformPoint(point)), point, 1e-4f);
    ExpectNear(leaf.GetWorldToLocalMatrix().MultiplyPoint3(leaf.TransformPoint(point)), point, 1e-4f);
}

TEST_F(TransformTest, OnlyAnExactlyPlainLevelMovesAPointByItsPositionAlone)
{
    // A point at infinity tells the two paths apart: the full rotation leaves no finite y or z.
    const float inf = INFINITY;
    // The test is for exact values, not for an equivalent transform. (0, 0, 0, -1) is the same
    // rotation as the identity and yet not plain, a component of 1e-30 is enough to rule a level
    // out, and 1.0000001f is the next float above 1.
    struct Case
    {
        Quaternionf rotation;
        Vector3f scale;
        bool plain;
    } cases[] = {
        {Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), true},
        {Quaternionf(-0.0f, -0.0f, -0.0f, 1), Vector3f(1, 1, 1), true}, // zeros of either sign
        {Quaternionf(1e-30f, 0, 0, 1), Vector3f(1, 1, 1), false},
        {Quaternionf(0, 0, 1e-30f, 1), Vector3f(1, 1, 1), false},
        {Quaternionf(0, 0, 0, -1), Vector3f(1, 1, 1), false},
        {Quaternionf(0, 0, 0, 1), Vector3f(1, 1, -1), false},
        {Quaternionf(0, 0, 0, 1), Vector3f(1, 1.0000001f, 1), false},
    };
    Transform& level = TransformOf(MakeGameObject("Level"));
    level.SetLocalPosition(Vector3f(1, 2, 3));
    for (const Case& c : cases)
    {
        level.SetLocalRotation(c.rotation);
        level.SetLocalScale(c.scale);
        // On the short path y and z are 0 + 2 and 0 + 3. On the full path infinity times zero
        // gives NaN, and a comparison with NaN is false, so the condition below fails as it
        // should.
        const Vector3f p = level.TransformPoint(Vector3f(inf, 0, 0));
        EXPECT_EQ(p.y == 2.0f && p.z == 3.0f, c.plain) << c.rotation.x << " " << c.rotation.z << " "
                                                        << c.rotation.w << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(TransformTest, NearlyUnitScaleIsIgnoredByMatricesButNotByPositions)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform& child = TransformOf(MakeGameObject("C"));
    child.SetParent(&parent);
    // The matrix treats 1.00005 as no scale and leaves the child at 10000. GetPosition multiplies
    // by the real value: 10000 * 1.00005 = 10000.5. The large offset makes the difference visible
    // in a float.
    parent.SetLocalScale(Vector3f(1.00005f, 1, 1));
    child.SetLocalPosition(Vector3f(10000, 0, 0));
    EXPECT_FLOAT_EQ(child.GetLocalToWorldMatrix().GetPosition().x, 10000.0f);
    EXPECT_FLOAT_EQ(child.GetPosition().x, 10000.5f);
}

// World matrix of the plain recursion: parent x local, scale as the matrices use it.
static Matrix4x4f PlainWorldMatrix(const Transform& t)
{
    Matrix4x4f local;
    // A nearly unit scale is dropped here as well; without this branch the reference would differ
    // from the cached matrices for a scale such as 1.00005.
    if (t.GetLocalScaleKind() == kNoScaleTransform)
        local.SetTranslationRotation(t.GetLocalPosition(), t.GetLocalRotation());
    else
        local.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    // Reads local values up to the root and no cached matrix, so a stale cache cannot spoil the
    // reference. The parent stands on the left because the local matrix is applied to a point
    // first.
    return t.GetParent() ? PlainWorldMatrix(*t.GetParent()) * local : local;
}

TEST_F(TransformTest, DeepChainsMatchThePlainComputationAndCacheAtMost32)
{
    // More levels than the 32 whose caches one query fills, so that the walk also has to cope with
    // ancestors it leaves uncached.
    const int kDepth = 40;
    std::vector<Transform*> chain;
    for (int i = 0; i < kDepth; ++i)
    {
        Transform& t = TransformOf(MakeGameObject("N"));
        if (!chain.empty())
            t.SetParent(chain.back(), 0);
        // Rotation about y grows with the index, so that levels differ and a wrong order of
        // products would show. Indices with i % 7 == 3 are mirrored along z.
        t.SetLocalPose(Vector3f(1, 0.5f, 0), EulerToQuaternion(Vector3f(0.1f, 0.05f * i, 0)), Vector3f(1, 1, i % 7 == 3 ? -1.f : 1.f));
        chain.push_back(&t);
    }
    Matrix4x4f cached;
    const TransformType type = chain.back()->GetLocalToWorldMatrix(cached);
    EXPECT_TRUE(MatricesNearlyEqual(cached, PlainWorldMatrix(*chain.back()), 1e-3f));
    // Indices 3, 10, 17, 24, 31 and 38 mirror: six of them, an even count.
    EXPECT_EQ(type & kOddNegativeScaleTransform, 0);
    // A mirrored level has the scale (1, 1, -1), which is non-uniform. That flag stays even though
    // the mirrorings cancel out in pairs.
    EXPECT_TRUE(type & kNonUniformScaleTransform);
    // One query on the last level caches indices 8 to 39, as 40 - 32 = 8, and leaves 0 to 7
    // without a valid cache.
    for (int i = 0; i < kDepth; ++i)
        EXPECT_EQ(chain[i]->IsMatrixCacheValid(), i >= kDepth - 32) << i;

    // A move of the root has to invalidate the caches of the whole chain, including those below
    // the uncached levels 0 to 7.
    chain[0]->SetLocalPosition(Vector3f(5, 5, 5));
    for (Transform* t : chain)
        EXPECT_FALSE(t->IsMatrixCacheValid());
    EXPECT_TRUE(MatricesNearlyEqual(chain.back()->GetLocalToWorldMatrix(), PlainWorldMatrix(*chain.back()), 1e-3f));
}

TEST_F(TransformTest, WorldMatricesThroughPlainLevelsAreTheFullProductsBitForBit)
{
    // One chain, the top's pose changed case by case: a stale answer about the top's cache
    // would carry one case's shortcut into the next. The full product turns a negative zero of
    // a column into +0 and any infinity into NaNs; the plain levels must give the same.
    const float inf = INFINITY, nan = NAN;
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    } cases[] = {
        {"plain", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {"plain with a negative zero in its matrix", Vector3f(1, 2, 3), Quaternionf(-0.0f, 0, 0, 1), Vector3f(1, 1, 1)},
        {"negative zeros moved", Vector3f(-0.0f, -0.0f, 5), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {"at infinity", Vector3f(inf, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {"at NaN", Vector3f(0, nan, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {"turned", Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(1, 1, 1)},
        {"scaled", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 0.5f, 3)},
        {"plain again", Vector3f(0.1f, 0.2f, 0.3f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
    };
    Transform& top = TransformOf(MakeGameObject("Top"));
    Transform& middle = TransformOf(MakeGameObject("Middle"));
    Transform& leaf = TransformOf(MakeGameObject("Leaf"));
    middle.SetParent(&top, 0);
    leaf.SetParent(&middle, 0);
    middle.SetLocalPosition(Vector3f(-0.0f, 0.7f, -0.0f));
    leaf.SetLocalPose(Vector3f(1e-30f, -0.0f, 2), Quaternionf(-0.0f, -0.0f, 0, 1), Vector3f(1, 1, 1));
    // Negative zeros in the rotation still count as plain. If either level were not plain, the
    // cases below would not go through the shortcut at all.
    ASSERT_TRUE(middle.IsPlain() && leaf.IsPlain());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        top.SetLocalPose(c.position, c.rotation, c.scale);
        // Taken from the top down, so that a level finds its parent's matrix already up to date
        // and adds one step to it.
        for (const Transform* t : {&top, &middle, &leaf})
        {
            const Matrix4x4f expected = PlainWorldMatrix(*t);
            // Compared as bytes, because == would let a negative zero pass for +0 and would reject
            // a NaN that matches its counterpart.
            EXPECT_EQ(std::memcmp(t->GetLocalToWorldMatrix().GetPtr(), expected.GetPtr(), sizeof(expected)), 0)
                << t->GetName();
        }
        // The leaf brought up to date alone, through the chain walk, and then its cache.
        top.SetLocalPosition(c.position + Vector3f(0, 0, 1));
        const Matrix4x4f expected = PlainWorldMatrix(leaf);
        // Nothing has asked for the top or the middle since the move, so this one call has to
        // bring the whole chain up to date from the leaf.
        EXPECT_EQ(std::memcmp(leaf.GetCachedLocalToWorldMatrix().GetPtr(), expected.GetPtr(), sizeof(expected)), 0);
    }
}

// The silent write stores what the notifying one stores, bit for bit: the rotation
// normalised the same safe way, at a root as below a turned and scaled parent.
TEST_F(TransformTest, TheSilentPoseWriteStoresWhatTheNotifyingOneStores)
{
    Transform& parent = TransformOf(MakeGameObject("Parent"));
    parent.SetLocalPose(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.4f, 1.2f, 0)), Vector3f(2, 1, 3));
    const float nan = std::nanf("");
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.3f, -1.1f, 0.5f));
    // The rows cover a rotation that needs no correction, one too long, one almost of length zero
    // and one that cannot be normalised. Both writes have to treat them alike, whatever the stored
    // result is.
    const struct
    {
        const char* name;
        Quaternionf rotation;
    } cases[] = {
        {"unit", turned},
        {"longer than a unit", turned * 1.7f},
        {"shorter than the epsilon", turned * 1e-7f},
        {"NaN", Quaternionf(nan, 0, 0, 1)},
    };
    // The null pointer stands for a root. It is cast so that both entries of the list have the
    // type Transform*.
    for (Transform* above : {static_cast<Transform*>(nullptr), &parent})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh pair per case, so that no state from an earlier row can hide a difference
            // between the two writes.
            Transform& silent = TransformOf(MakeGameObject("Silent"));
            Transform& notified = TransformOf(MakeGameObject("Notified"));
            silent.SetParent(above, 0);
            notified.SetParent(above, 0);
            silent.SetPositionAndRotationSilently(Vector3f(-4, 5, 0.25f), c.rotation);
            notified.SetPositionAndRotation(Vector3f(-4, 5, 0.25f), c.rotation);
            const Quaternionf& rotation = silent.GetLocalRotation();
            const Vector3f& position = silent.GetLocalPosition();
            // Compared as bytes, since the NaN row could never pass a comparison by value.
            EXPECT_EQ(std::memcmp(&rotation, &notified.GetLocalRotation(), sizeof rotation), 0);
            EXPECT_EQ(std::memcmp(&position, &notified.GetLocalPosition(), sizeof position), 0);
            // The mark has to agree as well, or the two Transforms would map points along
            // different paths from equal values.
            EXPECT_EQ(silent.IsPlain(), notified.IsPlain());
        }
}

TEST_F(TransformTest, APlainLevelMovedUnderAnUnchangedParentForgetsWhatItsOldCacheKept)
{
    // The middle level moves alone, so its new cache is made the short way from the top's; its
    // column 3 now overflows, and the leaf must then take the full product (NaNs from inf x 0)
    // rather than the answer about the middle's previous cache.
    Transform& top = TransformOf(MakeGameObject("Top"));
    Transform& middle = TransformOf(MakeGameObject("Middle"));
    Transform& leaf = TransformOf(MakeGameObject("Leaf"));
    middle.SetParent(&top, 0);
    leaf.SetParent(&middle, 0);
    // The numbers are chosen around the float limit of about 3.4e38. With the middle at y = 0 its
    // world y is 3e38 and finite; at 0.7 it is 0.7 * 1e38 + 3e38 = 3.7e38, which overflows to
    // infinity.
    top.SetLocalPose(Vector3f(0, 3e38f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1e38f, 1));
    leaf.SetLocalPosition(Vector3f(1, 2, 3));
    // Finite, overflowing and finite again, so that a leftover answer would show in both
    // directions.
    for (const float y : {0.0f, 0.7f, 0.0f})
    {
        SCOPED_TRACE(y);
        middle.SetLocalPosition(Vector3f(0, y, 0));
        ASSERT_TRUE(middle.IsPlain() && leaf.IsPlain());
        // The middle comes first: its cache is renewed from the unchanged top, and the leaf then
        // has to judge that new matrix and not the one it replaced.
        for (const Transform* t : {&middle, &leaf})
        {
            const Matrix4x4f expected = PlainWorldMatrix(*t);
            EXPECT_EQ(std::memcmp(t->GetCachedLocalToWorldMatrix().GetPtr(), expected.GetPtr(), sizeof(expected)), 0)
                << t->GetName();
        }
    }
}

TEST_F(TransformTest, ThePlainMarkFollowsEveryWayTheLocalRotationOrScaleIsWritten)
{
    // Each step leaves the level turned, scaled or plain; a stale mark would map the point by
    // the position alone (or the long way, which the mark's own value tells).
    Transform& parent = TransformOf(MakeGameObject("Parent"));
    // Turned as well as scaled, so that a world rotation written below this parent gives a
    // different local one.
    parent.SetLocalPose(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.4f, 1.2f, 0)), Vector3f(2, 2, 2));
    Transform& turned = TransformOf(MakeGameObject("Turned"));
    turned.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0.7f, 0)));
    // Left at its initial pose, as the plain source for CopyLocalPose; the Transform above is the
    // rotated source.
    Transform& bare = TransformOf(MakeGameObject("Bare"));
    Transform& t = TransformOf(MakeGameObject("T"));
    t.SetLocalPosition(Vector3f(4, -1, 2));
    const Quaternionf q = EulerToQuaternion(Vector3f(0.3f, 0, 0.5f));
    const Quaternionf identity(0, 0, 0, 1);
    // Writes local values, so it makes the level plain below the parent as well as at the root.
    const auto plainAgain = [&] { t.SetLocalPose(Vector3f(4, -1, 2), identity, Vector3f(1, 1, 1)); };
    struct Step
    {
        const char* name;
        // These lambdas capture local variables, so a plain function pointer would not do here.
        std::function<void()> write;
        // The steps run in order on one Transform, and most of them flip the mark, so a write that
        // forgot to update it would show at once. Where two rows in a row expect false, a parent
        // change lies between them: moving back to the root with flag 0 keeps the local rotation,
        // which the row before had left turned.
        bool plain;
    } steps[] = {
        {"local rotation", [&] { t.SetLocalRotation(q); }, false},
        {"rotation back", [&] { t.SetLocalRotation(identity); }, true},
        {"local scale", [&] { t.SetLocalScale(Vector3f(1, 2, 1)); }, false},
        {"unit scale", [&] { t.SetLocalScale(Vector3f(1, 1, 1)); }, true},
        {"pose", [&] { t.SetLocalPose(Vector3f(4, -1, 2), q, Vector3f(1, 1, 1)); }, false},
        {"plain pose", [&] { t.SetLocalPose(Vector3f(4, -1, 2), identity, Vector3f(1, 1, 1)); }, true},
        {"euler angles", [&] { t.SetLocalEulerAngles(Vector3f(0, 90, 0)); }, false},
        {"world rotation", [&] { t.SetRotation(identity); }, true},
        {"deferred rotation", [&] { t.SetLocalRotationDeferred(q); }, false},
        {"stored rotation", [&] { t.StoreLocalRotationDeferred(identity); }, true},
        {"deferred scale", [&] { t.SetLocalScaleDeferred(Vector3f(3, 3, 3)); }, false},
        {"stored scale", [&] { t.StoreLocalScaleDeferred(Vector3f(1, 1, 1)); }, true},
        {"silent rotation", [&] { t.SetRotationWithoutNotification(q); }, false},
        {"silent plain pose", [&] { t.SetPositionAndRotationSilently(Vector3f(4, -1, 2), identity); }, true},
        {"silent pose", [&] { t.SetPositionAndRotationSilently(Vector3f(4, -1, 2), q); }, false},
        {"world pose", [&] { t.SetPositionAndRotation(Vector3f(4, -1, 2), identity); }, true},
        {"reparented, world pose kept", [&] { t.SetParent(&parent, kWorldPositionStays); }, false},
        // Under a parent the world rotation is turned into a local one first.
        {"plain below the parent", plainAgain, true},
        {"silent rotation below the parent", [&] { t.SetRotationWithoutNotification(q); }, false},
        {"plain below the parent again", plainAgain, true},
        {"silent pose below it", [&] { t.SetPositionAndRotationSilently(t.GetPosition(), q); }, false},
        {"plain below the parent once more", plainAgain, true},
        {"world pose below the parent", [&] { t.SetPositionAndRotation(Vector3f(4, -1, 2), q); }, false},
        {"back to the root", [&] { t.SetParent(nullptr, 0); }, false},
        {"reset", [&] { t.Reset(); }, true},
        {"copied pose", [&] { t.CopyLocalPose(turned); }, false},
        {"copied plain pose", [&] { t.CopyLocalPose(bare); }, true},
    };
    const Vector3f point(3, -2, 5);
    // The mark is checked first and the mapped point second: a wrong mark could still give a right
    // point by the long way, and the point shows that the path taken fits the local values.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.write();
        EXPECT_EQ(t.IsPlain(), step.plain) << step.name; // deferred writes too, before they are sent
        // Sent before the next step, so that a deferred write does not leak into the row after it.
        t.SendPendingChanges();
        // From the local values, not the cache: a copied pose leaves the cache to the clone.
        ExpectNear(t.TransformPoint(point), PlainWorldMatrix(t).MultiplyPoint3(point), 1e-4f);
        ExpectNear(t.GetPosition(), PlainWorldMatrix(t).GetPosition(), 1e-4f);
    }
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseOrTheLocalValues)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    // The parent is moved, turned and scaled unevenly, so keeping the world pose requires new
    // local values.
    parent.SetLocalPose(Vector3f(3, -2, 1), EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.4f)), Vector3f(2, 3, 0.5f));
    Transform& t = TransformOf(MakeGameObject("T"));
    t.SetLocalPose(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0, 0.7f)), Vector3f(1, 1, 1));
    // Recorded while the Transform is still a root, as the pose to find again below the parent.
    const Vector3f position = t.GetPosition();
    const Quaternionf rotation = t.GetRotation();

    // With kWorldPositionStays the local position and rotation are recomputed against the new
    // parent. The comparison is approximate because the values go through the parent's transform
    // and back.
    ASSERT_TRUE(t.SetParent(&parent, kWorldPositionStays));
    ExpectNear(t.GetPosition(), position);
    EXPECT_NEAR(std::fabs(Dot(t.GetRotation(), rotation)), 1.0f, 1e-5f);
    EXPECT_EQ(t.GetParent(), &parent);
    EXPECT_EQ(parent.GetChildrenCount(), 1);

    // With flag 0 the local values stay as they are, so the object may jump in the world. As a
    // root its world position is then its local one.
    ASSERT_TRUE(t.SetParent(nullptr, 0));
    ExpectNear(t.GetPosition(), t.GetLocalPosition());
    // The former parent must have dropped its link too, and not just the child its pointer.
    EXPECT_EQ(parent.GetChildrenCount(), 0);
}

TEST_F(TransformTest, RefusedReparenting)
{
    RecordingComponent* recorder = nullptr;
    Transform& parent = MakeListened("P", recorder);
    Transform& child = TransformOf(MakeGameObject("C"));
    ASSERT_TRUE(child.SetParent(&parent));
    parent.SendTransformChanged(0);
    // Cleared after the setup, because the zeros checked below are about the refused calls alone.
    recorder->m_TransformChanged = recorder->m_ParentChanged = 0;

    // True means that the child now has the wanted parent, not that something changed, while a
    // refused request returns false.
    EXPECT_TRUE(child.SetParent(&parent)); // the current parent: nothing happens
    EXPECT_FALSE(parent.SetParent(&child)); // a cycle
    EXPECT_EQ(recorder->m_TransformChanged, 0);
    EXPECT_EQ(recorder->m_ParentChanged, 0);
    EXPECT_EQ(parent.GetParent(), nullptr);

    // From inside a deactivation of the parent.
    static Transform* s_Child;
    // The lambda captures nothing and reaches the child through a static. It is set on each run,
    // so that a repeated test does not use the child of an earlier one.
    s_Child = &child;
    // SetParent is called while the parent is in the middle of its deactivation, when the list of
    // children must not change.
    recorder->m_OnDeactivate = [](RecordingComponent&) { EXPECT_FALSE(s_Child->SetParent(nullptr)); };
    LogRecorder log;
    parent.GetGameObject().SetActive(false);
    // One message for one attempt, and the whole log is compared, so an additional message would
    // fail the test too.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Cannot change GameObject hierarchy while activating or deactivating the parent."}));
    EXPECT_EQ(child.GetParent(), &parent);
}

TEST_F(TransformTest, SiblingIndex)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform* c[3];
    for (Transform*& t : c)
    {
        t = &TransformOf(MakeGameObject("C"));
        t->SetParent(&parent);
    }
    // -1 stands for the last place: c0, c1, c2 becomes c1, c2, c0. Index 0 brings c0 back to the
    // front, and 7, being past the end, is taken as the last place again.
    c[0]->SetSiblingIndex(-1);
    EXPECT_EQ(&parent.GetChild(2), c[0]);
    c[0]->SetSiblingIndex(0);
    c[0]->SetSiblingIndex(7);
    EXPECT_EQ(&parent.GetChild(2), c[0]);
    // The order is c1, c2, c0 at this point, so this call must leave it untouched.
    c[1]->SetSiblingIndex(0); // already there
    EXPECT_EQ(&parent.GetChild(0), c[1]);
    EXPECT_EQ(&parent.GetChild(1), c[2]);
}

TEST_F(TransformTest, ConsistencyRepairsChildLists)
{
    Transform& parent = TransformOf(MakeGameObject("P"));
    Transform& child = TransformOf(MakeGameObject("C"));
    Transform& stranger = TransformOf(MakeGameObject("S"));
    child.SetParent(&parent);
    // An infinite coordinate, which the check is expected to replace by 0.
    parent.SetLocalPosition(Vector3f(INFINITY, 1, 2));
    // Pushing into the internal list goes round SetParent, which is how the links in the two
    // directions come to disagree.
    auto& children = parent.GetChildrenInternal();
    // The list ends up as child, null, child, child, stranger. The stranger is listed here, but
    // its own parent pointer does not name this parent.
    children.push_back(nullptr);
    children.push_back(&child);
    children.push_back(&child);
    children.push_back(&stranger);

    LogRecorder log;
    parent.CheckConsistency();
    // The child is listed three times and still gives one message. The null entry and the stranger
    // give one each.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "CheckConsistency: Transform child is linked multiple times to parent; removed "
                             "extraneous links from parent",
                             "CheckConsistency: Transform child can't be loaded",
                             "CheckConsistency: Transform child has another parent"}));
    // Of the five entries one link to the child remains, the one that its own parent pointer
    // confirms.
    ASSERT_EQ(parent.GetChildrenCount(), 1);
    EXPECT_EQ(parent.GetLocalPosition().x, 0.0f);
}

TEST_F(TransformTest, EulerAnglesWrapOnce)
{
    Transform& t = TransformOf(MakeGameObject("E"));
    // -0.5 radians is about -28.65 degrees, which is reported as 360 - 28.65 = 331.35.
    // EulerToQuaternion takes radians, while the Transform's Euler angles are in degrees.
    t.SetLocalRotation(EulerToQuaternion(Vector3f(-0.5f, 0, 0)));
    EXPECT_NEAR(t.GetLocalEulerAngles().x, 331.35f, 0.01f);
    t.SetLocalEulerAngles(Vector3f(0, 90, 0));
    EXPECT_NEAR(t.GetLocalEulerAngles().y, 90.0f, 1e-3f);
}

// The names are picked so that a careless search goes wrong: A is a prefix of AB, and two objects
// share the name B below different roots. A path part therefore has to match a whole name, and a
// leading slash starts at the roots.
TEST_F(TransformTest, PathSearches)
{
    GameObject& a = MakeGameObject("A");
    GameObject& ab = MakeGameObject("AB");
    GameObject& b = MakeGameObject("B");
    GameObject& b2 = MakeGameObject("B");
    TransformOf(b).SetParent(&TransformOf(a));
    TransformOf(b2).SetParent(&TransformOf(ab));
    EXPECT_EQ(FindActiveTransformByPath("/A/B"), &TransformOf(b));
    EXPECT_EQ(FindActiveTransformByPath("/AB/B"), &TransformOf(b2));
    EXPECT_EQ(FindActiveTransformByPath("/B"), nullptr); // not a root
    // The first .. leads to A and the second one above the root, where the search ends with null
    // instead of going on among the other roots.
    EXPECT_EQ(TransformOf(b).FindDescendantByPath("../../AB", false), nullptr);
    EXPECT_EQ(TransformOf(b).FindDescendantByPath("..", false), &TransformOf(a));
    // A null ancestor gives the path from the root with the root's own name included; the
    // Transform itself as ancestor leaves an empty path.
    EXPECT_EQ(TransformOf(b).GetPathFromAncestor(nullptr), "A/B");
    EXPECT_EQ(TransformOf(b).GetPathFromAncestor(&TransformOf(b)), "");
    // The flag decides whether inactive objects are skipped: with true the inactive B is not
    // found, with false it still is.
    b.SetActive(false);
    EXPECT_EQ(TransformOf(a).FindDescendantByPath("B", true), nullptr);
    EXPECT_EQ(TransformOf(a).FindDescendantByPath("B", false), &TransformOf(b));
}
