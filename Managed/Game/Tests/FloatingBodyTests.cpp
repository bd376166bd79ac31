// Buoyancy over real Bullet: a floating part's sample points, lift and damping, its merge and
// splash; the simple floater's lift at its depth and its refused share.
#include <cmath>

#include "Managed/Game/Build/FloatingBody.h"
#include "Managed/Game/Build/SimpleFloater.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"

namespace
{
namespace M = OrvexEngine;
namespace L = GameLiterals;
constexpr float kStep = 0.02f;
constexpr float kGravity = 9.81f;

class FloatingBodies : public PartsWorldTest
{
protected:
    void SetUp() override
    {
        PartsWorldTest::SetUp();
        // Mesh colliders cook their meshes through the published physics module.
        SetIPhysics(&m_Module);
    }
    void TearDown() override
    {
        // The cooked meshes go while the kit that made them still runs, after their colliders.
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        SetIPhysics(nullptr);
        PartsWorldTest::TearDown();
    }
    /// The build root, kinematic unless a run makes it dynamic, with the mass.
    GameObject& Root(float mass, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& root = MakeRoot(position);
        BodyOf(root).SetMass(mass);
        return root;
    }
    static Rigidbody& BodyOf(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.FindComponentOfExactClass(ClassID(Rigidbody)));
    }
    /// A float part under the root: a box collider of the size and the splash child's emitter.
    GameObject& Float(GameObject& root, const Vector3f& local, const Vector3f& size = Vector3f(1, 1, 1))
    {
        GameObject& part = MakeGameObject("Float", Vector3f(0, 0, 0), &root.GetTransform());
        part.GetTransform().SetLocalPosition(local);
        Add<BoxCollider>(part).SetSize(size);
        GameObject& splash = MakeGameObject(L::kNameSplash, Vector3f(0, 0, 0), &part.GetTransform());
        splash.GetTransform().SetLocalPosition(Vector3f(0, 0, 0));
        Add<EllipsoidParticleEmitter>(splash);
        AddScript(part, "FloatingBody");
        return part;
    }
    static ParticleEmitter& Splash(GameObject& part)
    {
        return *static_cast<ParticleEmitter*>(
            Child(part, L::kNameSplash).GetGameObject().FindComponentOfExactClass(ClassID(EllipsoidParticleEmitter)));
    }
    Game::FloatingBody* Body(GameObject& part) { return ScriptOf<Game::FloatingBody>(part, "FloatingBody"); }
    static std::vector<Vector3f> Points(QuarnList* list)
    {
        std::vector<Vector3f> points;
        for (int32_t i = 0; i < quarn_list_count(list); ++i)
        {
            const M::Vector3 p = QuarnListGet<M::Vector3>(list, i);
            points.emplace_back(p.x, p.y, p.z);
        }
        return points;
    }
    static QuarnList* List(std::initializer_list<Vector3f> points)
    {
        QuarnList* list = quarn_list_new(quarn_list_class(QuarnClassOf<M::Vector3>), 0);
        for (const Vector3f& p : points)
            QuarnListAdd(list, M::Vector3{p.x, p.y, p.z});
        return list;
    }
    /// The pairs of the last fixed step: point and force.
    static std::vector<std::pair<Vector3f, Vector3f>> Applied(Game::FloatingBody* body)
    {
        std::vector<std::pair<Vector3f, Vector3f>> pairs;
        for (int32_t i = 0; i < quarn_list_count(body->appliedForces); ++i)
        {
            QuarnArray* pair = QuarnListGet<QuarnArray*>(body->appliedForces, i);
            auto* v = static_cast<M::Vector3*>(quarn_array_element_address(pair, sizeof(M::Vector3), 0));
            pairs.emplace_back(Vector3f(v[0].x, v[0].y, v[0].z), Vector3f(v[1].x, v[1].y, v[1].z));
        }
        return pairs;
    }
    /// Exactly one fixed step with the scripts' FixedUpdate.
    void OneStep() { FixedFrame(kStep); }

    PhysicsModule m_Module;
    std::vector<Mesh*> m_Meshes;
};

// A unit cube with the defaults: 8 points, ix outermost and iz innermost, in the part's own
// axes although it stands turned and away; 1000 |g| (mass / 500) / 8 each; the pose restored.
TEST_F(FloatingBodies, CubeGetsEightPointsAndTheirShareOfTheLift)
{
    GameObject& root = Root(2.0f);
    MakeWater(-100);
    GameObject& part = Float(root, Vector3f(3, 4, 5));
    part.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 0.7f, 0.3f)));
    const Quaternionf turned = part.GetTransform().GetRotation();
    Frame();
    StartRun(root, false);
    Game::FloatingBody* body = Body(part);
    const std::vector<Vector3f> points = Points(body->samplePoints);
    ASSERT_EQ(points.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        physicstest::ExpectNear(points[i], Vector3f(i & 4 ? 0.25f : -0.25f, i & 2 ? 0.25f : -0.25f,
                                                     i & 1 ? 0.25f : -0.25f));
    EXPECT_FLOAT_EQ(body->sampleHalfHeight, 0.25f);
    EXPECT_FLOAT_EQ(body->pointLift.y, 1000.0f * kGravity * (2.0f / 500.0f) / 8.0f);
    EXPECT_EQ(body->pointLift.x, 0.0f);
    physicstest::ExpectNear(part.GetTransform().GetPosition(), Vector3f(3, 4, 5));
    EXPECT_NEAR(Dot(part.GetTransform().GetRotation(), turned), 1.0f, 1e-5f);
}

// The lower four points at 9.75, the upper at 10.25, sampleHalfHeight 0.25; the root kinematic,
// so that no point moves and the damping is zero.
TEST_F(FloatingBodies, PointLiftGrowsWithDepthAndStopsAHalfCellAbove)
{
    const struct
    {
        float level;
        size_t wet;
        float share;
    } cases[] = {
        {9.75f, 4, std::sqrt(0.5f)}, // the lower points at the level
        {10.0f, 4, 1.0f},            // one half height below: full lift, the upper ones at the edge stay dry
        {10.5f, 8, 1.0f},            // all deep
        {9.5f, 0, 0.0f},             // exactly one half height above: dry
    };
    for (const auto& c : cases)
    {
        GameObject& root = Root(1.0f);
        GameObject& water = MakeWater(c.level);
        GameObject& part = Float(root, Vector3f(0, 10, 0));
        Frame();
        StartRun(root, false);
        OneStep();
        Game::FloatingBody* body = Body(part);
        const auto applied = Applied(body);
        ASSERT_EQ(applied.size(), c.wet) << c.level;
        for (const auto& [point, force] : applied)
        {
            EXPECT_LT(point.y - 0.25f, c.level);
            physicstest::ExpectNear(force, Vector3f(0, body->pointLift.y * c.share, 0), 1e-4f);
        }
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
        (void)water;
    }
}

// A falling body: each wet point's damping is minus its point velocity × 0.1 × mass.
TEST_F(FloatingBodies, WetPointsDampThePointVelocity)
{
    GameObject& root = Root(3.0f);
    MakeWater(20);
    GameObject& part = Float(root, Vector3f(0, 0, 0));
    Frame();
    StartRun(root, true);
    BodyOf(root).SetVelocity(Vector3f(0, -2, 0));
    BodyOf(root).SetAngularVelocity(Vector3f(0, 0, 0));
    OneStep();
    Game::FloatingBody* body = Body(part);
    const auto applied = Applied(body);
    ASSERT_EQ(applied.size(), 8u);
    for (const auto& [point, force] : applied)
        physicstest::ExpectNear(force, Vector3f(0, body->pointLift.y + 2.0f * 0.1f * 3.0f, 0), 1e-3f);
}

// 4 divisions give 64 cells, merged to exactly the target; a target below 2 merges nothing.
TEST_F(FloatingBodies, MergeStopsAtTheTargetAndRefusesTargetsBelowTwo)
{
    for (const auto& [target, kept] : {std::pair{16, 16u}, {1, 64u}, {0, 64u}, {63, 63u}})
    {
        GameObject& root = Root(1.0f);
        MakeWater(-100);
        GameObject& part = Float(root, Vector3f(0, 0, 0));
        Game::FloatingBody* body = Body(part);
        body->gridDivisions = 4;
        body->maxSamplePoints = target;
        Frame();
        StartRun(root, false);
        EXPECT_EQ(Points(body->samplePoints).size(), kept) << target;
        EXPECT_FLOAT_EQ(body->pointLift.y, 1000.0f * kGravity / 500.0f / float(kept));
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

// Two pairs one unit apart: the first in (i, j) order merges, its midpoint goes last.
TEST_F(FloatingBodies, EqualPairsMergeTheLowestIndices)
{
    GameObject& root = Root(1.0f);
    GameObject& part = Float(root, Vector3f(0, 0, 0));
    Game::FloatingBody* body = Body(part);
    QuarnList* points = List({Vector3f(5, 0, 0), Vector3f(0, 0, 0), Vector3f(6, 0, 0), Vector3f(1, 0, 0)});
    int32_t first = -1, second = -1;
    Game::FloatingBody_FindNearestPair(body, points, &first, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    Game::FloatingBody_MergeSamplePoints(body, points, 3);
    const std::vector<Vector3f> merged = Points(points);
    ASSERT_EQ(merged.size(), 3u);
    physicstest::ExpectNear(merged[0], Vector3f(0, 0, 0));
    physicstest::ExpectNear(merged[1], Vector3f(1, 0, 0));
    physicstest::ExpectNear(merged[2], Vector3f(5.5f, 0, 0));
    Game::FloatingBody_FindNearestPair(body, List({Vector3f(1, 2, 3)}), &first, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// The inside test: every grid centre of a closed cube tests inside; a flat square holds none
// (the rays along it miss), so its one point is the bounds' centre. The mesh collider's convex
// flag is back as it was after the test ran on the triangles.
TEST_F(FloatingBodies, InsideTestKeepsEnclosedCentresOrTheBoundsCentre)
{
    std::vector<Vector3f> cube;
    for (int i = 0; i < 8; ++i)
        cube.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 1.0f : 0.0f, i & 4 ? 0.5f : -0.5f));
    const struct
    {
        std::vector<Vector3f> corners;
        std::vector<uint32_t> indices;
        size_t points;
    } shapes[] = {
        {cube, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5}, 8},
        {{Vector3f(-1, 0.5f, -1), Vector3f(-1, 0.5f, 1), Vector3f(1, 0.5f, 1), Vector3f(1, 0.5f, -1)}, {0, 1, 2, 0, 2, 3}, 1},
    };
    for (const auto& shape : shapes)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        mesh->SetVertices(shape.corners.data(), uint32_t(shape.corners.size()));
        mesh->SetIndices(shape.indices.data(), uint32_t(shape.indices.size()), 0, kMeshTopologyTriangles, false);
        GameObject& root = Root(1.0f);
        MakeWater(-100);
        GameObject& part = MakeGameObject("Float", Vector3f(0, 0, 0), &root.GetTransform());
        part.GetTransform().SetLocalPosition(Vector3f(2, 3, 0));
        MeshCollider& collider = Add<MeshCollider>(part);
        collider.SetSharedMesh(PPtr<Mesh>(mesh));
        collider.SetConvex(true);
        MakeGameObject(L::kNameSplash, Vector3f(0, 0, 0), &part.GetTransform());
        AddScript(part, "FloatingBody");
        Game::FloatingBody* body = Body(part);
        body->concaveTest = true;
        Frame();
        StartRun(root, false);
        ASSERT_TRUE(body->hasMeshCollider);
        const std::vector<Vector3f> points = Points(body->samplePoints);
        ASSERT_EQ(points.size(), shape.points);
        if (shape.points == 1)
            physicstest::ExpectNear(points[0], Vector3f(0, 0.5f, 0), 1e-3f);
        else
            physicstest::ExpectNear(points[0], Vector3f(-0.25f, 0.25f, -0.25f), 1e-3f);
        EXPECT_TRUE(collider.GetConvex()) << "tested as triangles, then convex again";
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

// A part four units tall (the sample half height 0.25, the lower points 1 below its
// position): the splash runs only strictly inside the band and strictly above speed 4.
TEST_F(FloatingBodies, SplashRunsStrictlyInsideTheBandAndAboveTheSpeed)
{
    const struct
    {
        float height; // of the part above the level
        float speed;
        bool emits;
    } cases[] = {
        {0.5f, 4.5f, true}, {0.5f, 4.0f, false}, {0.5f, 3.5f, false}, {1.0f, 6.0f, false},
        {0.999f, 6.0f, true}, {-1.0f, 6.0f, false}, {-0.999f, 6.0f, true},
    };
    for (const auto& c : cases)
    {
        GameObject& root = Root(1.0f);
        MakeWater(0);
        GameObject& part = Float(root, Vector3f(0, c.height, 0), Vector3f(1, 4, 1));
        Frame();
        StartRun(root, false);
        Game::FloatingBody* body = Body(part);
        ParticleEmitter& splash = Splash(part);
        splash.SetEmit(!c.emits);
        body->previousPosition = M::Vector3{-c.speed * kStep, c.height, 0};
        OneStep();
        ASSERT_FALSE(Applied(body).empty()) << c.height;
        EXPECT_EQ(M::Vector3_Magnitude(body->measuredVelocity), c.speed) << c.height;
        EXPECT_EQ(splash.IsEmitting(), c.emits) << c.height << " " << c.speed;
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

// No water object: the set-up stops with a null-reference error, and no lift follows.
TEST_F(FloatingBodies, MissingWaterLogsOnceAndLiftsNothing)
{
    GameObject& root = Root(1.0f);
    GameObject& part = Float(root, Vector3f(0, 0, 0));
    Frame();
    TakeLog();
    StartRun(root, true);
    int errors = 0;
    for (const GameLoggedMessage& line : TakeLog())
        errors += line.message.find("Object reference not set") != std::string::npos;
    EXPECT_EQ(errors, 1);
    for (int i = 0; i < 5; ++i)
        OneStep();
    EXPECT_EQ(Body(part)->appliedForces, nullptr);
    EXPECT_NEAR(BodyOf(root).GetVelocity().y, -kGravity * 5 * kStep, 1e-3f);
}

// A part without a collider gets a box to measure; under a root without a body it gets a body
// of its own, which then carries its forces.
TEST_F(FloatingBodies, MissingColliderAndBodyAreAdded)
{
    GameObject& root = MakeGameObject("Root");
    MakeWater(10);
    GameObject& part = MakeGameObject("Float", Vector3f(0, 0, 0), &root.GetTransform());
    MakeGameObject(L::kNameSplash, Vector3f(0, 0, 0), &part.GetTransform());
    AddScript(part, "FloatingBody");
    Frame();
    Scripting::BroadcastMessage(root, "OnRunStart", nullptr);
    ASSERT_NE(part.FindComponentOfExactClass(ClassID(BoxCollider)), nullptr);
    Rigidbody* own = static_cast<Rigidbody*>(part.FindComponentOfExactClass(ClassID(Rigidbody)));
    ASSERT_NE(own, nullptr);
    Game::FloatingBody* body = Body(part);
    EXPECT_EQ(Points(body->samplePoints).size(), 8u);
    EXPECT_EQ(body->rootBody->m_CachedPtr.value, own);
    OneStep();
    EXPECT_EQ(Applied(body).size(), 8u);
    EXPECT_GT(own->GetVelocity().y, 0.0f) << "lifted: the full lift is twice its weight";
}

// A stored grid setting out of range is refused before it reaches the loops.
TEST_F(FloatingBodies, DamagedGridSettingIsRefused)
{
    for (int32_t divisions : {0, -3, 1000000})
    {
        GameObject& root = Root(1.0f);
        MakeWater(0);
        GameObject& part = Float(root, Vector3f(0, -5, 0));
        Body(part)->gridDivisions = divisions;
        Frame();
        TakeLog();
        StartRun(root, false);
        const auto log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].message, "FloatingBody: gridDivisions must be 1 to 8, no lift");
        OneStep();
        EXPECT_EQ(Body(part)->samplePoints, nullptr);
        physicsworld::DestroyGameObjects(m_Made);
        m_Made.clear();
    }
}

class SimpleFloaters : public FloatingBodies
{
protected:
    GameObject& Floater(GameObject& root, float height, int32_t share)
    {
        GameObject& part = MakeGameObject("Floater", Vector3f(0, 0, 0), &root.GetTransform());
        part.GetTransform().SetLocalPosition(Vector3f(0, height, 0));
        AddScript(part, "SimpleFloater");
        ScriptOf<Game::SimpleFloater>(part, "SimpleFloater")->liftShare = share;
        return part;
    }
};

// At the level + depth nothing lifts; at the level the submersion is 1 and the lift is
// -g (1 - v.y × 0.2) / share, v measured from the reference point twice the up vector above.
TEST_F(SimpleFloaters, LiftGrowsFromTheDepthToTheLevel)
{
    GameObject& root = Root(1.0f);
    MakeWater(2.0f);
    GameObject& dry = Floater(root, 2.5f, 2);
    GameObject& wet = Floater(root, 2.0f, 2);
    Frame();
    StartRun(root, false);
    OneStep();
    OneStep();
    auto* d = ScriptOf<Game::SimpleFloater>(dry, "SimpleFloater");
    auto* w = ScriptOf<Game::SimpleFloater>(wet, "SimpleFloater");
    EXPECT_FLOAT_EQ(d->submersion, 0.0f);
    EXPECT_EQ(d->liftForce.y, 0.0f);
    EXPECT_FLOAT_EQ(w->submersion, 1.0f);
    EXPECT_NEAR(w->measuredVelocity.y, -2.0f / kStep, 1e-2f);
    EXPECT_NEAR(w->liftForce.y, kGravity * (1.0f - w->measuredVelocity.y * 0.2f) / 2.0f, 1e-3f);
}

// A share of 0 lifts nothing over ten steps, said once.
TEST_F(SimpleFloaters, ZeroShareLiftsNothingAndSaysSoOnce)
{
    GameObject& root = Root(1.0f);
    MakeWater(10.0f);
    GameObject& part = Floater(root, 0.0f, 0);
    Frame();
    TakeLog();
    StartRun(root, true);
    for (int i = 0; i < 10; ++i)
        OneStep();
    auto* floater = ScriptOf<Game::SimpleFloater>(part, "SimpleFloater");
    EXPECT_GT(floater->submersion, 0.0f);
    EXPECT_EQ(floater->liftForce.y, 0.0f);
    EXPECT_NEAR(BodyOf(root).GetVelocity().y, -kGravity * 10 * kStep, 1e-3f);
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "SimpleFloater: liftShare must be positive, no lift");
}
} // namespace
