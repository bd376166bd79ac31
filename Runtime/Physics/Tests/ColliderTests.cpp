// The box, sphere and capsule colliders over real Bullet: static actors, poses that follow
// the Transform, bounds and rays, enabling, the scale rules, the filter words, the stored
// layouts, and the non-finite pose error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace transfertest;
using namespace physicstest;

// Checks colliders against a live physics scene by reading back the kit objects they produce, not
// only their own fields. A test places GameObjects, adds colliders, changes a Transform, a setter
// or a body, and then looks at the shape, its actor and its filter words through GetShape(). Add
// yields a collider that gets its shape at once when the kit and a Transform are there, while
// Unattached yields a disabled one whose geometry can be computed without a shape. The later tests
// put a Rigidbody on or above the collider and follow the shape between the body's actor and a
// static one. Many changes re-create the shape, so old shape pointers are kept just to compare
// addresses.
class ColliderTest : public PhysicsSceneTest
{
protected:
    // Builds the collider by hand instead of through Add, because it has to be disabled before it
    // joins its GameObject. Added while enabled it would make a shape at once. The scale is set
    // first, so ComputeGeometry() sees it from the start.
    template <class T>
    T& Unattached(const Vector3f& scale)
    {
        GameObject& gameObject = MakeGameObject("scaled");
        gameObject.GetTransform().SetLocalScale(scale);
        auto* collider = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        collider->Reset();
        collider->SetEnabled(false);
        gameObject.AddComponentInternal(collider);
        return *collider;
    }
    // Reads the pose of the actor, not of the shape, so it suits colliders on a static actor of
    // their own. The collider must have a shape, or the call chain dereferences null.
    static pkit::Vec3 Position(const Collider& collider) { return collider.GetShape()->getActor()->getGlobalPose().p; }
};

// ---- a box on its own static actor ------------------------------------------------------------

TEST_F(ColliderTest, StaticBoxSitsAtItsCentreFollowsItsTransformAndStopsAFallingBody)
{
    GameObject& floor = MakeGameObject("floor", Vector3f(0, -1, 0));
    BoxCollider& box = Add<BoxCollider>(floor);
    box.SetSize(Vector3f(20, 1, 20));
    // The centre is added to the Transform's position: -1 + 0.5 puts the box at y -0.5, and with a
    // height of 1 its top face lies at y 0.
    box.SetCenter(Vector3f(0, 0.5f, 0));
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), pkit::ActorType::eRIGID_STATIC);
    EXPECT_EQ(box.GetShape()->getActor()->getScene(), GetDynamicsScene());
    // The kit shape points back to its collider, which is how a kit result can be traced to the
    // component.
    EXPECT_EQ(box.GetShape()->userData, &box);
    ExpectNear(V(Position(box)), Vector3f(0, -0.5f, 0));
    EXPECT_EQ(box.GetShape()->getContactOffset(), m_Manager->GetDefaultContactOffset());

    // The ball is made directly in the kit, with no Rigidbody or collider component behind it, so
    // it needs its filter words set by hand. Word 2 gets 0x2, the value a collider's shape carries
    // on a dynamic actor.
    pkit::RigidDynamic* ball = GetDynamicsPhysics()->createRigidDynamic(pkit::Transform(pkit::Vec3(0, 2, 0)));
    ball->createShape(pkit::SphereGeometry(0.5f), *GetDefaultPhysicsMaterial())
        ->setSimulationFilterData(pkit::FilterData(0, 0, 0x2, 0));
    GetDynamicsScene()->addActor(*ball);
    // The ball starts at y 2 and has 1.5 units to fall before its radius of 0.5 meets the top
    // face, so the loop must run long enough for it to land and settle.
    for (int i = 0; i < 150; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.1f) << "resting on the top face at y 0";
    ball->release();

    // No FixedUpdate follows, so the static actor has to move as part of the Transform change
    // itself. The centre offset still applies: y 0 + 0.5.
    floor.GetTransform().SetPosition(Vector3f(3, 0, 0));
    ExpectNear(V(Position(box)), Vector3f(3, 0.5f, 0));

    // The extent is half the size: (20, 1, 20) gives (10, 0.5, 10).
    const AABB bounds = box.GetBounds();
    ExpectNear(bounds.m_Center, Vector3f(3, 0.5f, 0));
    ExpectNear(bounds.m_Extent, Vector3f(10, 0.5f, 10));
}

TEST_F(ColliderTest, RayFromInsideMissesAndFromOutsideHitsTheFace)
{
    // A new box has size 1, so at z 5 its faces along the ray lie at 4.5 and 5.5.
    BoxCollider& box = Add<BoxCollider>(MakeGameObject("box", Vector3f(0, 0, 5)));
    RaycastHit hit;
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), hit, 100));
    // An infinite length must be accepted as no limit. The hit lies on the near face, 5 - 0.5 =
    // 4.5 from the origin, with the normal facing back along the ray.
    ASSERT_TRUE(box.Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), hit, std::numeric_limits<float>::infinity()));
    ExpectNear(hit.point, Vector3f(0, 0, 4.5f));
    ExpectNear(hit.normal, Vector3f(0, 0, -1));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    // A box has no triangles to number, so the index comes back with all bits set.
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
    EXPECT_EQ(hit.collider, &box);
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), hit, 4)) << "short of the face";
}

TEST_F(ColliderTest, EnablingMakesANewShapeAndTheSameValueTwiceDoesNothing)
{
    BoxCollider& box = Add<BoxCollider>(MakeGameObject("box"));
    // Kept only to compare addresses; the shape it points to is gone after the first
    // SetEnabled(false).
    const pkit::Shape* first = box.GetShape();
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShape(), first);
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    box.SetEnabled(false);
    // The actor count shows that a disabled collider leaves no empty static actor behind in the
    // scene.
    EXPECT_EQ(GetDynamicsScene()->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC), 0u) << "its actor went with it";
    box.SetEnabled(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC), 1u);

    const AABB none = Unattached<BoxCollider>(Vector3f(1, 1, 1)).GetBounds();
    EXPECT_EQ(none.m_Extent, Vector3f(0, 0, 0)) << "no shape: zero extent at the Transform";
}

TEST_F(ColliderTest, ReparentingUnderAMovedParentMovesTheStaticActor)
{
    GameObject& parent = MakeGameObject("parent", Vector3f(10, 0, 0));
    GameObject& child = MakeGameObject("child", Vector3f(1, 0, 0));
    BoxCollider& box = Add<BoxCollider>(child);
    // Keeping the local pose puts the child at 10 + 1 = 11. The position is checked before the
    // parent is scaled, since the scale would also stretch the child's local offset.
    child.GetTransform().SetParent(&parent.GetTransform(), 0); // the local pose stays
    ExpectNear(V(Position(box)), Vector3f(11, 0, 0));
    // The child's own scale stays 1, so the change can only reach the box through the hierarchy:
    // half extent 0.5 * 2 = 1.
    parent.GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    pkit::BoxGeometry geometry;
    ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1) << "refit in place by the scale";
}

TEST_F(ColliderTest, LoadingPushesFieldsIntoTheShapeInPlaceAndForceRecreateMakesANewOne)
{
    GameObject& gameObject = MakeGameObject("capsule");
    CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
    const pkit::Shape* shape = capsule.GetShape();
    ASSERT_NE(shape, nullptr);
    // Fields changed behind the shape's back, as a re-read does, then the awake.
    BoxCollider& box = Add<BoxCollider>(gameObject);
    // The shape now disagrees with the collider, whose size is still 1. The awake has to write the
    // geometry from the fields again, which brings the half extent back to 0.5.
    box.GetShape()->setGeometry(pkit::BoxGeometry(9, 9, 9));
    box.AwakeAfterLoad(kDidLoadFromDisk);
    pkit::BoxGeometry geometry;
    ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 0.5f);

    PhysicsModule module;
    // Half height leaves out the round caps: 5 / 2 - 0.5 = 2 for the default radius of 0.5.
    static_cast<IPhysics&>(module).SetCapsuleHeight(capsule, 5);
    EXPECT_EQ(capsule.GetShape(), shape) << "refit in place";
    EXPECT_FLOAT_EQ(capsule.GetShape()->getGeometry().capsule().halfHeight, 2);

    MessageData data;
    // The message goes to the components of the GameObject, so the capsule and the box both
    // rebuild. Two static actors afterwards mean that the old ones were removed.
    gameObject.SendMessageToComponents(kForceRecreateCollider, data);
    EXPECT_NE(capsule.GetShape(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC), 2u) << "one actor each, none left over";
}

// ---- scale rules and frames ----------------------------------------------------------------------

TEST_F(ColliderTest, SizesFollowTheLossyScaleWithTheirMinimums)
{
    // Half extents are half the size times the absolute scale: y gives 4 / 2 * |-1| = 2 and z
    // gives 6 / 2 * 0.5 = 1.5. A mirrored axis must not give a negative extent.
    BoxCollider& box = Unattached<BoxCollider>(Vector3f(1, -1, 0.5f));
    box.SetSize(Vector3f(2, 4, 6));
    const pkit::Vec3 h = box.ComputeGeometry().halfExtents;
    ExpectNear(V(h), Vector3f(1, 2, 1.5f));
    // A scale of 0 would flatten the box to nothing, so the axis keeps a tiny positive half extent
    // instead.
    BoxCollider& flat = Unattached<BoxCollider>(Vector3f(1, 0, 1));
    EXPECT_EQ(flat.ComputeGeometry().halfExtents.y, 1.1920929e-7f);

    struct SphereCase
    {
        Vector3f scale;
        float radius;
    };
    // A sphere can't be stretched, so the default radius of 0.5 takes the largest absolute scale
    // of the three axes: 0.5 * 3 = 1.5 and 0.5 * |-4| = 2. A zero scale stops at the minimum of
    // 1e-5.
    for (SphereCase c : {SphereCase{Vector3f(1, 3, 2), 1.5f}, {Vector3f(0, 0, 0), 1e-5f}, {Vector3f(-4, 1, 1), 2}})
        EXPECT_FLOAT_EQ(Unattached<SphereCollider>(c.scale).ComputeGeometry().radius, c.radius);

    struct CapsuleCase
    {
        Vector3f scale;
        int direction;
        float height, radius, halfHeight;
    };
    // The radius takes the larger scale of the two axes across the capsule, and the height takes
    // the scale along it. In the first case the radius is 0.5 * 2 = 1 and 1 / 2 - 1 is negative,
    // so the half height stops at its minimum. In the third it is 4 * 3 / 2 - 0.5 = 5.5. Direction
    // 7 names no axis and is not handled as Y: the radius is 0.5 * 2 = 1 and the half height 4 / 2
    // - 1 = 1.
    for (CapsuleCase c : {CapsuleCase{Vector3f(2, 1, 2), 1, 1, 1, 0.5e-5f}, {Vector3f(1, 1, 1), 1, 3, 0.5f, 1},
                          {Vector3f(1, 1, 3), 2, 4, 0.5f, 5.5f}, {Vector3f(1, 2, 1), 7, 4, 1, 1}})
    {
        SCOPED_TRACE(c.direction);
        CapsuleCollider& capsule = Unattached<CapsuleCollider>(c.scale);
        capsule.SetDirection(c.direction);
        capsule.SetHeight(c.height);
        const pkit::CapsuleGeometry g = capsule.ComputeGeometry();
        EXPECT_FLOAT_EQ(g.radius, c.radius);
        EXPECT_FLOAT_EQ(g.halfHeight, c.halfHeight);
    }
}

TEST_F(ColliderTest, CapsuleFrameTurnsTheKitAxisOntoItsDirection)
{
    // The kit's capsule lies along X. The first turn is -90 degrees about Z and the second 90
    // degrees about Y, which bring X onto the Y and Z lines. A capsule is the same at both ends,
    // so the sign of the axis doesn't matter. An index outside the three axes gets no turn.
    const Quaternionf y = CapsuleCollider::AxisRotation(1), z = CapsuleCollider::AxisRotation(2);
    EXPECT_EQ(y, Quaternionf(0, 0, -0.70710677f, 0.70710677f));
    EXPECT_EQ(z, Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    EXPECT_EQ(CapsuleCollider::AxisRotation(5), Quaternionf(0, 0, 0, 1));

    GameObject& gameObject = MakeGameObject("capsule", Vector3f(0, 1, 0));
    auto& capsule = Unattached<CapsuleCollider>(Vector3f(1, 1, 1));
    capsule.GetGameObject().GetTransform().SetPosition(Vector3f(0, 1, 0));
    (void)gameObject;
    capsule.SetDirection(2);
    capsule.SetHeight(4);
    // The shape is first made here, after direction and height are set, so it is created with both
    // already in place.
    capsule.SetEnabled(true);
    ASSERT_NE(capsule.GetShape(), nullptr);
    const AABB bounds = capsule.GetBounds();
    EXPECT_FLOAT_EQ(bounds.m_Extent.z, 1.5f + 0.5f) << "half height + radius";
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 0.5f);
    // An inflation factor of 1 keeps the kit from padding the bounds. They are computed from the
    // actor's pose alone, so the axis turn must be part of that pose.
    const pkit::Bounds3 kit = pkit::GeometryQuery::getWorldBounds(capsule.GetShape()->getGeometry().any(),
                                                                  capsule.GetShape()->getActor()->getGlobalPose(), 1.0f);
    EXPECT_NEAR(kit.maximum.z, 2.0f, 1e-5f) << "the kit's capsule lies along Z too";
}

// ---- filter words and flags ------------------------------------------------------------------------

TEST_F(ColliderTest, FilterWordsCarryLayerReportRequestAddressAndActorKind)
{
    // Maps the messages a GameObject handles to the report bits of word 0. Message bit 0x1 asks
    // for 0x800 on top of what 0x2 asks for, so both together equal 0x1 alone. 0x200 is no message
    // that needs contact reports and adds nothing.
    EXPECT_EQ(ColliderReportRequest(0), 0u);
    EXPECT_EQ(ColliderReportRequest(0x1), 0x21C00u);
    EXPECT_EQ(ColliderReportRequest(0x2), 0x21400u);
    EXPECT_EQ(ColliderReportRequest(0x3), 0x21C00u);
    EXPECT_EQ(ColliderReportRequest(0x200), 0u);

    GameObject& gameObject = MakeGameObject("box");
    gameObject.SetLayer(5);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    const pkit::FilterData sim = box.GetShape()->getSimulationFilterData();
    const uint64_t address = reinterpret_cast<uintptr_t>(&box);
    // Word 0 holds the layer, words 1 and 3 the low and high halves of the collider's address, and
    // word 2 the kind of actor, 0x1 being static. The query words are the same except that word 2
    // stays 0.
    EXPECT_EQ(sim, pkit::FilterData(5, uint32_t(address), 0x1, uint32_t(address >> 32)));
    EXPECT_EQ(box.GetShape()->getQueryFilterData(), pkit::FilterData(5, uint32_t(address), 0, uint32_t(address >> 32)));
    // 11 is 1 + 2 + 8; the missing 4 is the trigger flag.
    EXPECT_EQ(box.GetShape()->getFlags(), 11) << "simulation, query and visualization";

    // The report bits are combined with the layer in the same word: 0x21400 | 5 = 0x21405.
    box.SupportedMessagesDidChange(0x2);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, 0x21405u);
    gameObject.SetLayer(9);
    // A layer change must replace the low bits and keep the report bits, in the simulation and the
    // query words alike: 0x21400 | 9.
    box.UpdateLayerFilterData();
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, 0x21409u);
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word0, 0x21409u);
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word2, 0u);
    // Disabling collisions sets bit 0x10 beside the actor kind, so enabling them again leaves 0x1
    // untouched.
    box.SetCollisionsDisabled(true);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x11u);
    box.SetCollisionsDisabled(false);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x1u);

    // The kit does not let a shape be simulated and be a trigger at once. The flags therefore swap
    // between 6, trigger with query, and 3, simulation with query.
    box.SetIsTrigger(true);
    EXPECT_EQ(box.GetShape()->getFlags() & 0x7, 6);
    box.SetIsTrigger(false);
    EXPECT_EQ(box.GetShape()->getFlags() & 0x7, 3);
}

TEST_F(ColliderTest, IgnoreListsAreSearchedAndEmptiedBothWaysOnDeactivation)
{
    BoxCollider& a = Add<BoxCollider>(MakeGameObject("a"));
    BoxCollider& b = Add<BoxCollider>(MakeGameObject("b"));
    BoxCollider& c = Add<BoxCollider>(MakeGameObject("c"));
    std::vector<Collider*> sorted = {&b, &c};
    // The list is kept in address order, which need not be the order in which the colliders were
    // made. Whoever fills it directly has to sort it.
    std::sort(sorted.begin(), sorted.end());
    a.GetIgnoredColliders() = sorted;
    b.GetIgnoredColliders() = {&a};
    EXPECT_TRUE(a.IsIgnoring(&b));
    EXPECT_TRUE(a.IsIgnoring(&c));
    EXPECT_FALSE(b.IsIgnoring(&c));
    // The manager receives only filter words here; words 1 and 3 carry the addresses that lead to
    // the colliders and their lists.
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(a.GetShape()->getSimulationFilterData(), b.GetShape()->getSimulationFilterData()));
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(b.GetShape()->getSimulationFilterData(), c.GetShape()->getSimulationFilterData()));
    // Deactivation empties b's own list and also takes b out of a's, so no list keeps a pointer to
    // a collider that may be destroyed next. The unrelated entry for c stays.
    b.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(b.GetIgnoredColliders().empty());
    EXPECT_FALSE(a.IsIgnoring(&b));
    EXPECT_TRUE(a.IsIgnoring(&c));
    EXPECT_EQ(b.GetShape(), nullptr);
}

// ---- stored layouts and errors ------------------------------------------------------------------

/// A box stored with layout version 1: half extents under "m_Extents".
struct StoredBoxVersion1
{
    PPtr<GameObject> gameObject;
    PPtr<PhysicMaterial> material;
    bool trigger = false, enabled = true;
    // Extents are half sizes, so 1 per axis must read back as a size of 2.
    Vector3f extents{1, 1, 1}, center{0, 0, 0};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version marks the data as the old layout; it is what makes the reader take the
        // extents and double them.
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        // The two bools take a byte each, so the stream is padded here before the floats. The
        // reader relies on the same padding.
        transfer.Align();
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
};

TEST_F(ColliderTest, AVersion1BoxReadsItsExtentsDoubledInBothByteOrders)
{
    StoredBoxVersion1 stored;
    BoxCollider& box = Unattached<BoxCollider>(Vector3f(1, 1, 1));
    ASSERT_TRUE(SafeReadFrom(stored, "BoxCollider", box));
    EXPECT_EQ(box.GetSize(), Vector3f(2, 2, 2));
    // Puts the size back to 1, so the swapped read can't pass on the value left by the first one.
    box.SetSize(Vector3f(1, 1, 1));
    ASSERT_TRUE(SafeReadSwappedFrom(stored, "BoxCollider", box));
    EXPECT_EQ(box.GetSize(), Vector3f(2, 2, 2)) << "swapped";
    // The current layout reads back as written.
    BoxCollider& written = Unattached<BoxCollider>(Vector3f(1, 1, 1));
    written.SetSize(Vector3f(3, 4, 5));
    BoxCollider& scratch = Unattached<BoxCollider>(Vector3f(1, 1, 1));
    ASSERT_TRUE(SafeRead(TreeOf(written, "BoxCollider"), Write(written), scratch));
    EXPECT_EQ(scratch.GetSize(), Vector3f(3, 4, 5));
}

TEST_F(ColliderTest, ANonFiniteRelativeMatrixLogsThePathAndAnswersFalse)
{
    GameObject& parent = MakeGameObject("Parent");
    GameObject& child = MakeGameObject("Child");
    child.GetTransform().SetParent(&parent.GetTransform(), 0);
    BoxCollider& box = Unattached<BoxCollider>(Vector3f(1, 1, 1));
    box.GetGameObject().GetTransform().SetParent(&child.GetTransform(), 0);
    box.GetGameObject().SetName("Box");
    Matrix4x4f out;
    // With finite matrices the call succeeds and logs nothing, which ties the later error to the
    // NaN alone.
    EXPECT_TRUE(box.ComputeShapeLocalPose(parent.GetTransform(), out));
    EXPECT_TRUE(Errors().empty());
    // The box inherits the NaN through Child, so its relative matrix is broken although its own
    // local pose is finite.
    parent.GetTransform().SetPosition(Vector3f(std::nanf(""), 0, 0));
    EXPECT_FALSE(box.ComputeShapeLocalPose(child.GetTransform(), out));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                           "Collider. Scene hierarchy path \"Parent/Child/Box\"");
    // A null Transform has no path and gives an empty text instead of an error.
    EXPECT_EQ(GetHierarchyPathDescription(nullptr), "");
}

TEST_F(ColliderTest, WithoutTheKitNoShapeIsMadeAndTheActorErrorIsLogged)
{
    // The kit is shut down before the collider exists, so the failure happens while its shape is
    // being made. The component is still added and stays usable without a shape.
    CleanupPhysics();
    GameObject& gameObject = MakeGameObject("box");
    BoxCollider& box = Add<BoxCollider>(gameObject);
    EXPECT_EQ(box.GetShape(), nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
    // Brings the kit back, so the test ends in the state it started from.
    InitializePhysics();
}
} // namespace

namespace
{
// ---- shapes on rigid bodies ------------------------------------------------------------------------

TEST_F(ColliderTest, AShapeBelowABodyIsPlacedRelativeToItWithoutScaleAndGoesStaticAtTheRoot)
{
    GameObject& bodyObject = MakeGameObject("Body", Vector3f(1, 2, 3));
    Transform& bodyTransform = bodyObject.GetTransform();
    bodyTransform.SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f)); // 90 degrees about y
    bodyTransform.SetLocalScale(Vector3f(2, 2, 2));
    Rigidbody& body = Add<Rigidbody>(bodyObject);
    // The child sits at world (1, 2, 5), two units from the body along world z.
    GameObject& child = MakeGameObject("Child", Vector3f(1, 2, 5), &bodyTransform);
    BoxCollider& box = Add<BoxCollider>(child);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor(), body.GetActor());
    EXPECT_EQ(box.GetRigidbody(), &body);
    // Two units along world z are two units along the body's -x, whatever its scale.
    ExpectNear(V(box.GetShape()->getLocalPose().p), Vector3f(-2, 0, 0), 1e-5f);
    ExpectNear(body.GetCenterOfMass(), Vector3f(-2, 0, 0), 1e-5f); // the mass frame follows its one shape
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x2u) << "on a dynamic actor";
    EXPECT_EQ(GetDynamicsScene()->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC), 0u);

    // A centre in the child's scaled, turned frame: two units along world x.
    box.SetCenter(Vector3f(0, 0, 1));
    // The centre offset is scaled by 2 and turned, which gives two units along world x. With the
    // two units along world z already there, the offset from the body is (2, 0, 2), and undoing
    // the body's turn makes it (-2, 0, 2).
    ExpectNear(V(box.GetShape()->getLocalPose().p), Vector3f(-2, 0, 2), 1e-5f);
    ExpectNear(body.GetCenterOfMass(), Vector3f(-2, 0, 2), 1e-5f);

    child.GetTransform().SetParent(nullptr); // the world pose stays
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), pkit::ActorType::eRIGID_STATIC);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    EXPECT_EQ(body.GetActor()->getNbShapes(), 0u);
    // The static actor stands at the box's world centre: the child's (1, 2, 5) plus the centre
    // offset (2, 0, 0).
    ExpectNear(V(Position(box)), Vector3f(3, 2, 5), 1e-5f);
}

TEST_F(ColliderTest, ABodysDetectionSettingsReachItsShapesFilterWords)
{
    GameObject& gameObject = MakeGameObject("Body");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    const pkit::Shape* first = box.GetShape();
    // Word 2 collects one bit per setting on top of 0x2 for a dynamic actor: mode 1 adds 0x4, mode
    // 2 adds 0x8 as well, and switching detection off adds 0x10. Undoing them must lead back to
    // plain 0x2.
    body.SetCollisionDetectionMode(1);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x6u) << "continuous | dynamic";
    EXPECT_TRUE(body.GetActor()->getRigidBodyFlags() & pkit::RigidBodyFlag::eENABLE_CCD);
    body.SetCollisionDetectionMode(2);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0xEu);
    body.SetDetectCollisions(false);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x1Eu);
    body.SetCollisionDetectionMode(0);
    body.SetDetectCollisions(true);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x2u);
    EXPECT_FALSE(body.GetActor()->getRigidBodyFlags() & pkit::RigidBodyFlag::eENABLE_CCD);
    EXPECT_NE(box.GetShape(), first) << "re-created for each change";
    const pkit::Shape* beforeKinematic = box.GetShape();
    // A kinematic change alters the kind of body the shape was made for, so the shape is made anew
    // but stays on the same body's actor.
    body.SetIsKinematic(true);
    EXPECT_NE(box.GetShape(), beforeKinematic) << "\"ForceRecreateCollider\" for the new kind of body";
    EXPECT_EQ(box.GetShape()->getActor(), body.GetActor());
}

TEST_F(ColliderTest, AGameObjectLeftWithoutItsTransformGetsNoShapeAndNoActor)
{
    // A damaged file can refuse a GameObject's Transform and still wake its other components.
    auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    // The object is produced directly because it must have no Transform; the fixture's list takes
    // it in like its other objects.
    m_Made.push_back(gameObject);
    gameObject->AwakeAfterLoad(kDidLoadFromDisk);
    gameObject->Activate();
    Rigidbody& body = Add<Rigidbody>(*gameObject);
    BoxCollider& box = Add<BoxCollider>(*gameObject);
    // Without a Transform there is no pose to place anything at, so the collider and the body must
    // both give up quietly instead of reading one.
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(body.GetActor(), nullptr);
}

TEST_F(ColliderTest, ABodyLeavingTheSceneHandsItsCollidersToABodyFurtherUpOrToStaticActors)
{
    GameObject& top = MakeGameObject("Top", Vector3f(0, 0, 0));
    Rigidbody& outer = Add<Rigidbody>(top);
    GameObject& middle = MakeGameObject("Middle", Vector3f(0, 1, 0), &top.GetTransform());
    Rigidbody& inner = Add<Rigidbody>(middle);
    BoxCollider& box = Add<BoxCollider>(MakeGameObject("Leaf", Vector3f(0, 2, 0), &middle.GetTransform()));
    // The nearest body up the hierarchy wins, even though Top has one too.
    EXPECT_EQ(box.GetRigidbody(), &inner);
    inner.CreateActor(false); // a new actor outside the scene
    EXPECT_FALSE(inner.IsInScene());
    EXPECT_EQ(box.GetRigidbody(), &outer);
    // The offset is now measured from Top at the origin, giving y 2; from Middle it would have
    // been 1.
    ExpectNear(V(box.GetShape()->getLocalPose().p), Vector3f(0, 2, 0), 1e-5f);

    Rigidbody& lone = Add<Rigidbody>(MakeGameObject("Lone", Vector3f(10, 0, 0)));
    BoxCollider& below = Add<BoxCollider>(MakeGameObject("Below", Vector3f(10, 1, 0), &lone.GetGameObject().GetTransform()));
    EXPECT_EQ(below.GetRigidbody(), &lone);
    // There is no other body above Below, so the collider falls back to a static actor at its
    // unchanged world position.
    lone.CreateActor(false);
    ASSERT_NE(below.GetShape(), nullptr);
    EXPECT_EQ(below.GetRigidbody(), nullptr) << "on a static actor of its own";
    ExpectNear(V(Position(below)), Vector3f(10, 1, 0), 1e-5f);

    // Destroying a body's component deactivates it first: the same hand-over.
    Rigidbody& doomed = Add<Rigidbody>(MakeGameObject("Doomed", Vector3f(20, 0, 0)));
    BoxCollider& kept = Add<BoxCollider>(MakeGameObject("Kept", Vector3f(20, 1, 0), &doomed.GetGameObject().GetTransform()));
    EXPECT_EQ(kept.GetRigidbody(), &doomed);
    // Only the component is destroyed. Its GameObject and the child stay, so Kept must not be left
    // holding a shape on the destroyed actor.
    DestroyObjectImmediate(&doomed, true);
    ASSERT_NE(kept.GetShape(), nullptr);
    EXPECT_EQ(kept.GetShape()->getActor()->getType(), pkit::ActorType::eRIGID_STATIC);
    ExpectNear(V(Position(kept)), Vector3f(20, 1, 0), 1e-5f);
}
} // namespace
