// Wings, propellers and thrusters over real Bullet: the propeller's thrust from its rotor's
// turn and the steering, the thruster's working side, the control commands and the wing's
// first step after rigging.
#include <cmath>

#include "Managed/Game/Build/AeroSurface.h"
#include "Managed/Game/Build/Thruster.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace
{
namespace M = OrvexEngine;
namespace L = GameLiterals;
constexpr float kStep = 0.02f;

class Propulsion : public PartsWorldTest
{
protected:
    void TearDown() override
    {
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
        PartsWorldTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
    }
    static Rigidbody& BodyOf(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.FindComponentOfExactClass(ClassID(Rigidbody)));
    }
    /// The build root, free of gravity, of mass 1.
    GameObject& FreeRoot(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& root = MakeRoot(position);
        BodyOf(root).SetUseGravity(false);
        BodyOf(root).SetMass(1.0f);
        return root;
    }
    /// A wing or propeller at the root's centre facing by yaw, with a unit cube mesh and a flap.
    GameObject& Surface(GameObject& root, float yaw, bool propeller)
    {
        GameObject& part = MakePart("Wing", root.GetTransform(), nullptr, yaw, 0, {L::kNameFlap});
        if (m_Meshes.empty())
        {
            auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
            const Vector3f corners[] = {Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, -0.5f, 0.5f)};
            const uint32_t indices[] = {0, 1, 2};
            mesh->SetVertices(corners, 3);
            mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false);
            m_Meshes.push_back(mesh);
        }
        Add<MeshFilter>(part).SetMesh(PPtr<Mesh>(m_Meshes[0]));
        auto* surface = Script<Game::AeroSurface>(AddScript(part, "AeroSurface"));
        surface->propellerMode = propeller;
        surface->controlGain = 3.0f;
        surface->steeringFactor = 0.5f;
        return part;
    }
    Game::AeroSurface* Aero(GameObject& part) { return ScriptOf<Game::AeroSurface>(part, "AeroSurface"); }
    void OneStep() { FixedFrame(kStep); }

    std::vector<Mesh*> m_Meshes;
};

// A propeller's thrust is its rotor's angular speed, less steeringFactor (0.5) of it while a
// steering command is held along the way the blade faces, and all of it again on release.
TEST_F(Propulsion, PropellerPushesByTheRotorsTurnLessTheSteering)
{
    const struct
    {
        float yaw; // 90: forward +x, -90: -x, 0: +z, 180: -z
        const char* command;
        float factor;
    } cases[] = {
        {90, L::kCommand6, 0.5f},  {90, L::kCommand5, 1.0f},  {-90, L::kCommand5, 0.5f}, {-90, L::kCommand6, 1.0f},
        {0, L::kCommand3, 0.5f},   {0, L::kCommand4, 1.0f},   {180, L::kCommand4, 0.5f}, {180, L::kCommand3, 1.0f},
    };
    for (const auto& c : cases)
    {
        GameObject& root = FreeRoot();
        Game::AeroSurface* propeller = Aero(Surface(root, c.yaw, true));
        Frame();
        StartRun(root);
        Rigidbody& body = BodyOf(root);
        body.SetAngularVelocity(Vector3f(0, 4, 0));
        Broadcast(root, c.command, true);
        const float turn = Magnitude(body.GetAngularVelocity());
        OneStep();
        EXPECT_NEAR(Magnitude(Vector3f(propeller->velocity.x, propeller->velocity.y, propeller->velocity.z)),
                    turn * c.factor, 1e-4f)
            << c.yaw << " " << c.command;
        EXPECT_NEAR(body.GetVelocity().y, turn * c.factor * kStep, 1e-4f) << "pushed along its up";
        Broadcast(root, c.command, false);
        const float after = Magnitude(body.GetAngularVelocity());
        OneStep();
        EXPECT_NEAR(Magnitude(Vector3f(propeller->velocity.x, propeller->velocity.y, propeller->velocity.z)), after,
                    1e-4f)
            << "released";
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

TEST_F(Propulsion, PropellerOnAStillRotorPushesNothing)
{
    GameObject& root = FreeRoot();
    Game::AeroSurface* propeller = Aero(Surface(root, 0, true));
    Frame();
    StartRun(root);
    for (int i = 0; i < 5; ++i)
        OneStep();
    EXPECT_EQ(M::Vector3_Magnitude(propeller->velocity), 0.0f);
    EXPECT_EQ(Magnitude(BodyOf(root).GetVelocity()), 0.0f);
}

// A water thruster pushes along its nozzle's right at or below the level, an air thruster
// along its nozzle's back at or above it; the jet emits only while it pushes.
TEST_F(Propulsion, ThrusterPushesOnlyOnItsSideOfTheLevel)
{
    const struct
    {
        bool waterMode;
        float height; // of the part above the level
        bool pushes;
    } cases[] = {
        {true, -0.1f, true}, {true, 0.0f, true},  {true, 0.1f, false},
        {false, 0.1f, true}, {false, 0.0f, true}, {false, -0.1f, false},
    };
    for (const auto& c : cases)
    {
        GameObject& root = FreeRoot(Vector3f(0, 3, 0));
        MakeWater(3.0f - c.height);
        GameObject& part = MakePart("Thruster", root.GetTransform(), nullptr, 0, 0, {L::kNameNozzle});
        Transform& nozzle = Child(part, L::kNameNozzle);
        GameObject& jet = MakeGameObject(L::kNameJet, Vector3f(0, 0, 0), &nozzle);
        jet.GetTransform().SetLocalPosition(Vector3f(0, 0, 0));
        auto& emitter = Add<EllipsoidParticleEmitter>(jet);
        auto* thruster = Script<Game::Thruster>(AddScript(part, "Thruster"));
        thruster->waterMode = c.waterMode;
        Frame();
        StartRun(root);
        EXPECT_EQ(nozzle.GetParent(), &root.GetTransform())
            << "the nozzle hangs on the hierarchy's root";
        Broadcast(root, L::kCommand1, true);
        Frame();
        const Vector3f before = BodyOf(root).GetVelocity();
        OneStep();
        const Vector3f gained = BodyOf(root).GetVelocity() - before;
        const Vector3f expected = !c.pushes ? Vector3f(0, 0, 0)
                                  : c.waterMode ? Vector3f(10 * kStep, 0, 0)
                                                : Vector3f(0, 0, -20 * kStep);
        physicstest::ExpectNear(gained, expected, 1e-4f);
        EXPECT_EQ(emitter.IsEmitting(), c.pushes) << c.waterMode << " " << c.height;
        Broadcast(root, L::kCommand3, false);
        OneStep();
        EXPECT_FALSE(emitter.IsEmitting()) << "released";
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

// Command1 and Command2 set the control factor and tilt the flap 12° opposite ways; the
// release of Command1 also clears the x steering, Command2's keeps it. A wing facing left is
// reversed: its factors change sign.
TEST_F(Propulsion, ControlCommandsTiltTheFlapAndOnlyCommandOneClearsTheSteering)
{
    GameObject& root = FreeRoot();
    GameObject& part = Surface(root, 0, false);
    GameObject& left = Surface(root, -90, false);
    Frame();
    TakeLog();
    StartRun(root, false);
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, "AeroSurface: normal");
    EXPECT_EQ(log[1].message, "AeroSurface: reversed");
    Game::AeroSurface* wing = Aero(part);
    Transform& flap = Child(part, L::kNameFlap);
    auto tilt = [&] { return Vector3f(0, 0, flap.GetLocalEulerAngles().z); };
    Broadcast(root, L::kCommand6, true);
    EXPECT_EQ(wing->steerInput.x, 1.0f);
    Broadcast(root, L::kCommand2, true);
    EXPECT_EQ(wing->controlFactor, -3.0f);
    EXPECT_EQ(Aero(left)->controlFactor, 3.0f);
    EXPECT_NEAR(tilt().z, 12.0f, 1e-3f);
    Broadcast(root, L::kCommand2, false);
    EXPECT_EQ(wing->controlFactor, 1.0f);
    EXPECT_NEAR(tilt().z, 0.0f, 1e-3f);
    EXPECT_EQ(wing->steerInput.x, 1.0f) << "Command2's release keeps the steering";
    Broadcast(root, L::kCommand1, true);
    EXPECT_EQ(wing->controlFactor, 3.0f);
    EXPECT_EQ(Aero(left)->controlFactor, -3.0f);
    EXPECT_NEAR(tilt().z, 348.0f, 1e-3f);
    Broadcast(root, L::kCommand1, false);
    EXPECT_EQ(wing->controlFactor, 1.0f);
    EXPECT_EQ(wing->steerInput.x, 0.0f) << "Command1's release clears the x steering";
    Broadcast(root, L::kCommand3, true);
    Broadcast(root, L::kCommand1, false);
    EXPECT_EQ(wing->steerInput.z, 1.0f) << "and only the x";
}

// A resting wing 100 m from the origin: its first step after rigging measures no speed and
// lifts nothing. Sinking at 1 m/s after that, its attack angle is 90° and its lift
// up × 90 × 5 × 1 × control 1 / 2.
TEST_F(Propulsion, WingStartsFromItsOwnPointAndLiftsByAngleAndSpeed)
{
    GameObject& root = FreeRoot(Vector3f(100, 0, 0));
    GameObject& part = Surface(root, 0, false);
    Frame();
    Frame();
    StartRun(root, false);
    Game::AeroSurface* wing = Aero(part);
    OneStep();
    EXPECT_EQ(M::Vector3_Magnitude(wing->velocity), 0.0f);
    EXPECT_EQ(M::Vector3_Magnitude(wing->lift), 0.0f);
    root.GetTransform().SetPosition(Vector3f(100, -kStep, 0));
    OneStep();
    EXPECT_NEAR(wing->velocity.y, -1.0f, 1e-3f);
    EXPECT_NEAR(wing->attackAngle, 90.0f, 1e-3f);
    EXPECT_NEAR(wing->lift.y, 225.0f, 0.5f);
    EXPECT_NEAR(wing->lift.x, 0.0f, 1e-3f);
}
} // namespace
