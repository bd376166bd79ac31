// The parts' physics through Bullet: a motor's speed on its hinge, the slider's travel, and
// the part body's mass, damage, break-off and re-attachment.
#include <cmath>

#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/Build/PartBody.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace
{
namespace L = GameLiterals;

class PartPhysics : public PartsWorldTest
{
protected:
    static Rigidbody& BodyOf(OrvexEngine::Component* component)
    {
        return *static_cast<Rigidbody*>(component->m_CachedPtr.value);
    }
    static Rigidbody* BodyOn(GameObject& object)
    {
        return static_cast<Rigidbody*>(object.FindComponentOfExactClass(ClassID(Rigidbody)));
    }
    static void Damage(GameObject& object, int amount)
    {
        Scripting::SendMessage(object, "ApplyDamage", quarn_value_box(quarn_corlib().int32Class, &amount));
    }
};

constexpr float kDegrees = 180.0f / 3.14159265f;

// Command3 held drives the rotor at 50 °/s about its axis relative to the build within 1 s;
// released, it stops within 0.5 s; the force stays 20000 throughout.
TEST_F(PartPhysics, HingeMotorTurnsAtItsSpeedAndStopsOnRelease)
{
    GameObject& root = MakeRoot();
    GameObject& motor = MakePart("Motor", root.GetTransform(), "HingeMotorPart", 0, 0, {L::kNameStator, L::kNameRotor},
                                 Vector3f(0, 1, 0));
    auto* part = ScriptOf<Game::HingeMotorPart>(motor, "HingeMotorPart");
    part->axis = OrvexEngine::Vector3{0, 0, 1};
    Frame();
    StartRun(root, false);
    ASSERT_TRUE(part->rigged);
    Rigidbody& rotor = BodyOf(part->rotorBody);
    Rigidbody& mount = *BodyOn(root);
    auto relative = [&] {
        const Vector3f axis = rotor.GetGameObject().GetTransform().TransformDirection(Vector3f(0, 0, 1));
        return Dot(rotor.GetAngularVelocity() - mount.GetAngularVelocity(), axis) * kDegrees;
    };
    Broadcast(root, L::kCommand3, true);
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    EXPECT_NEAR(relative(), 50.0f, 5.0f);
    EXPECT_EQ(part->motor.force, 20000.0f);
    Broadcast(root, L::kCommand3, false);
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_NEAR(relative(), 0.0f, 1.0f);
    EXPECT_EQ(part->motor.force, 20000.0f);
}

// The slider hangs on its spring: it slides along its z only, settles within the 0.2 limit
// plus the spring's give under its weight (m g / k), drops no further than the limit plus the
// give that takes up the energy of its fall onto the spring (m g (0.2 + x) = k x² / 2, with
// Bullet's soft-limit slack), and the rod spans the gap less 0.2.
TEST_F(PartPhysics, SliderSpringStaysWithinItsLimitPlusTheSpringsGive)
{
    GameObject& root = MakeRoot();
    // Pitched so that the part's z points down: gravity pulls along the free axis.
    GameObject& spring = MakePart("Spring", root.GetTransform(), "SliderSpringPart", 0, 90, {L::kNameRod, L::kNameSlider});
    Transform& slider = Child(spring, L::kNameSlider);
    Transform& rod = Child(spring, L::kNameRod);
    Frame();
    StartRun(root, false);
    ASSERT_EQ(slider.GetParent(), nullptr);
    ASSERT_NE(slider.GetGameObject().FindComponentOfExactClass(ClassID(ConfigurableJoint)), nullptr);
    const Vector3f start = slider.GetPosition();
    const float weight = 9.81f * BodyOn(slider.GetGameObject())->GetMass();
    const float give = weight / 200.0f;
    const float fallGive = (weight + std::sqrt(weight * weight + 2 * 200.0f * weight * 0.2f)) / 200.0f;
    float furthest = 0;
    for (int frame = 0; frame < 180; ++frame)
    {
        Frame();
        const Vector3f offset = slider.GetPosition() - start;
        EXPECT_NEAR(offset.x, 0.0f, 1e-3f) << frame;
        EXPECT_NEAR(offset.z, 0.0f, 1e-3f) << frame;
        furthest = std::max(furthest, -offset.y);
    }
    const float settled = start.y - slider.GetPosition().y;
    EXPECT_GT(settled, 0.2f) << "the weight takes it past the limit onto the spring";
    EXPECT_LT(settled, 0.2f + give + 0.01f);
    EXPECT_LT(furthest, 0.2f + fallGive * 1.15f) << "no runaway past the limit";
    EXPECT_NEAR(rod.GetLocalScale().z, Magnitude(rod.GetPosition() - slider.GetPosition()) - 0.2f, 1e-3f);
}

// The build root takes no damage; a part logs each hit and breaks off its pieces 0.1 s apart
// however often it is hit meanwhile, every piece ends dynamic, and the part goes once it has
// none left.
TEST_F(PartPhysics, BreakOffDetachesEachPieceOnceAndLeavesNoneKinematic)
{
    GameObject& root = MakeRoot();
    AddScript(root, "PartBody");
    GameObject& block = MakePart("Block", root.GetTransform(), "PartBody", 0, 0,
                                 {L::kNameConnector, "PieceA", "PieceB", "PieceC"}, Vector3f(0, 5, 0));
    Frame();
    StartRun(root, false);
    Damage(root, 5);
    EXPECT_EQ(ScriptOf<Game::PartBody>(root, "PartBody")->hitPoints, 1) << "the root ignores damage";

    TakeLog();
    Transform& blockTransform = block.GetTransform();
    GameObject* pieces[] = {&Child(block, "PieceA").GetGameObject(), &Child(block, "PieceB").GetGameObject(),
                            &Child(block, "PieceC").GetGameObject()};
    const int blockID = block.GetInstanceID();
    for (int hit = 0; hit < 3; ++hit)
        Damage(block, 1);
    EXPECT_EQ(ScriptOf<Game::PartBody>(block, "PartBody")->hitPoints, -2);
    for (int frame = 0; frame < 30 && Object::IDToPointer(blockID); ++frame)
    {
        int detached = 0;
        for (GameObject* piece : pieces)
            detached += piece->GetTransform().GetParent() == nullptr;
        EXPECT_LE(detached, 1 + int(GetTimeManager().GetCurTime() / 0.1 + 1e-6)) << "0.1 s apart, frame " << frame;
        Frame(0.02);
    }
    EXPECT_EQ(Object::IDToPointer(blockID), nullptr) << "gone once no piece is left";
    int breakLines = 0, damageLines = 0;
    for (const GameLoggedMessage& entry : TakeLog())
    {
        breakLines += entry.message.rfind("PartBody: breaking off ", 0) == 0;
        damageLines += entry.message == "PartBody: damage 1 to Block";
    }
    EXPECT_EQ(breakLines, 3) << "one break-off, however many hits";
    EXPECT_EQ(damageLines, 3) << "the part logs each hit";
    for (GameObject* piece : pieces)
    {
        EXPECT_EQ(piece->GetTransform().GetParent(), nullptr) << piece->GetName();
        Rigidbody* body = BodyOn(*piece);
        ASSERT_NE(body, nullptr) << piece->GetName();
        EXPECT_FALSE(body->GetIsKinematic()) << piece->GetName() << " never stays kinematic";
    }
    (void)blockTransform;
}

// A loose piece ignores its former parent and whatever hangs on it, and joins the first other
// build object it touches: under that object, its own body gone, its solid collider solid again.
TEST_F(PartPhysics, LoosePieceJoinsTheBuildItTouchesButNeverItsFormerParent)
{
    GameObject& root = MakeRoot();
    GameObject& block = MakePart("Block", root.GetTransform(), "PartBody", 0, 0, {L::kNameConnector}, Vector3f(0, 0, 5));
    Add<BoxCollider>(block);
    GameObject& piece = MakePart("Piece", block.GetTransform(), "PartBody", 0, 0, {L::kNameSolid});
    Frame();
    StartRun(root, false);
    Damage(block, 1);
    ASSERT_EQ(piece.GetTransform().GetParent(), nullptr);
    Collider& solid = *static_cast<Collider*>(Child(piece, L::kNameSolid).GetGameObject().FindComponentOfExactClass(ClassID(BoxCollider)));
    EXPECT_TRUE(solid.GetIsTrigger());
    EXPECT_EQ(ScriptOf<Game::PartBody>(piece, "PartBody")->ignoredTransform, Wrap(&block.GetTransform()));
    // Overlapping the block and its connector for a while: nothing joins.
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.02);
    EXPECT_EQ(piece.GetTransform().GetParent(), nullptr) << "never its former parent";

    piece.GetTransform().SetPosition(Vector3f(0, 0, 0));
    BodyOn(piece)->SetIsKinematic(true);
    for (int frame = 0; frame < 3 && !piece.GetTransform().GetParent(); ++frame)
        Frame(0.02);
    ASSERT_EQ(piece.GetTransform().GetParent(), &root.GetTransform()) << "joined the build it touched";
    Frame(0.02);
    EXPECT_EQ(BodyOn(piece), nullptr) << "its own body gone";
    EXPECT_FALSE(solid.GetIsTrigger());
}

// A part of the build on a body of its own whose trigger touches its own build leaves the
// tree and its body as they are.
TEST_F(PartPhysics, AttachedPartTouchingItsOwnBuildStaysPut)
{
    GameObject& root = MakeRoot();
    GameObject& sensor = MakePart("Sensor", root.GetTransform(), "PartBody", 0, 0, {}, Vector3f(0, 0.5f, 0));
    Add<Rigidbody>(sensor).SetIsKinematic(true);
    Add<BoxCollider>(sensor).SetIsTrigger(true);
    Frame();
    StartRun(root, false);
    TakeLog();
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.02);
    EXPECT_EQ(root.GetTransform().GetParent(), nullptr);
    EXPECT_EQ(sensor.GetTransform().GetParent(), &root.GetTransform());
    EXPECT_NE(BodyOn(sensor), nullptr);
    for (const GameLoggedMessage& entry : TakeLog())
        EXPECT_NE(entry.type, int(kLogTypeError)) << entry.message;
}

// A part adds its mass once, at Start, to the body on its hierarchy's root, and moves that
// body's centre of mass by its mesh's closest point to the body × 0.01.
TEST_F(PartPhysics, PartShiftsTheCentreOfMassByItsClosestMeshPoint)
{
    GameObject& root = MakeRoot();
    Rigidbody& body = *BodyOn(root);
    body.SetMass(2.0f);
    body.SetCenterOfMass(Vector3f(0, 0, 0));
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f corners[] = {Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)};
    mesh.SetVertices(corners, 2);
    GameObject& part = MakePart("Block", root.GetTransform(), nullptr, 0, 0, {}, Vector3f(2, 0, 0));
    Add<MeshFilter>(part).SetMesh(PPtr<Mesh>(&mesh));
    AddScript(part, "PartBody");
    Frame();
    Frame();
    EXPECT_NEAR(body.GetMass(), 2.01f, 1e-5f);
    physicstest::ExpectNear(body.GetCenterOfMass(), Vector3f(-0.005f, 0, 0));
    StartRun(root);
    Frame();
    EXPECT_NEAR(body.GetMass(), 2.01f, 1e-5f) << "not again at run start";
    DestroyObjectImmediate(&mesh);
}
} // namespace
