// The 2D module over Box2D against Box2D alone. The step: 200 test circles kept awake in a
// box of test colliders, one fixed step through Physics2DManager::Simulate (world step with
// our filter and listener, pose write-back into the Transforms, the message dispatch with no
// script handlers), against b2World::Step on the same world with a listener that does
// nothing and a loop copying the body positions out. The rays: 1,000 rays over 100 test
// circles through RaycastAll (start-inside pass, filters, sort), against b2World::RayCast with
// a callback that collects every fixture. Both sides report a sum of what they found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
constexpr int kBalls = 200, kColumns = 20;
constexpr float kRadius = 0.25f, kDt = 0.02f;
constexpr int kSettleSteps = 30;
constexpr int kRays = 1000, kRayTargets = 100;

Vector2f BallCentre(int i)
{
    return Vector2f(float(i % kColumns) * 0.6f - 6.0f, 1.0f + float(i / kColumns) * 0.6f);
}

struct Wall
{
    Vector2f center, halfSize;
};
const Wall kWalls[3] = {{Vector2f(0, 0), Vector2f(8, 0.5f)}, {Vector2f(-8, 6), Vector2f(0.5f, 6)},
                        {Vector2f(8, 6), Vector2f(0.5f, 6)}};

struct Ray2
{
    Vector2f origin, direction;
};
std::vector<Ray2> MakeRays()
{
    std::vector<Ray2> rays;
    for (int i = 0; i < kRays; ++i)
    {
        const float angle = float(i) * 2.39996323f; // the golden angle spreads the directions
        rays.push_back({Vector2f(float(i % 25) - 12.0f, float(i % 7) - 3.0f), Vector2f(std::cos(angle), std::sin(angle))});
    }
    return rays;
}
Vector2f TargetCentre(int i)
{
    return Vector2f(float(i % 10) * 2.0f - 9.0f, float(i / 10) * 2.0f - 9.0f);
}

void BM_Physics2DStep(benchmark::State& state)
{
    physics2dtest::World world;
    world.time->SetFixedDeltaTime(kDt);
    for (const Wall& wall : kWalls)
        world.MakeStaticBox("wall", wall.center, wall.halfSize);
    std::vector<TestShapeCollider2D*> balls;
    for (int i = 0; i < kBalls; ++i)
    {
        balls.push_back(&world.MakeBall("ball", BallCentre(i), kRadius));
        balls.back()->GetAttachedRigidbody(false)->GetBody()->SetSleepingAllowed(false);
    }
    world.Step(kSettleSteps);
    for (auto _ : state)
        world.manager->Simulate();
    double heights = 0;
    for (TestShapeCollider2D* ball : balls)
        heights += ball->GetGameObject().GetTransform().GetPosition().y;
    state.counters["mean_height"] = heights / kBalls;
}
// target: <= 1.25x
BENCHMARK(BM_Physics2DStep)->Unit(benchmark::kMicrosecond);

class SilentListener : public b2ContactListener
{
};

void BM_Physics2DStep_Reference(benchmark::State& state)
{
    b2World world(b2Vec2(0, -9.81f));
    SilentListener listener;
    world.SetContactListener(&listener);
    b2BodyDef groundDefinition;
    b2Body* ground = world.CreateBody(&groundDefinition);
    for (const Wall& wall : kWalls)
    {
        b2PolygonShape shape;
        shape.SetAsBox(wall.halfSize.x, wall.halfSize.y, b2Vec2(wall.center.x, wall.center.y), 0);
        ground->CreateFixture(&shape, 1);
    }
    std::vector<b2Body*> bodies;
    for (int i = 0; i < kBalls; ++i)
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(BallCentre(i).x, BallCentre(i).y);
        definition.allowSleep = false;
        bodies.push_back(world.CreateBody(&definition));
        b2CircleShape shape;
        shape.m_radius = kRadius;
        bodies.back()->CreateFixture(&shape, 1);
    }
    for (int i = 0; i < kSettleSteps; ++i)
        world.Step(kDt, 8, 3);
    std::vector<Vector3f> positions(bodies.size());
    for (auto _ : state)
    {
        world.Step(kDt, 8, 3);
        for (size_t i = 0; i < bodies.size(); ++i)
            positions[i] = Vector3f(bodies[i]->GetPosition().x, bodies[i]->GetPosition().y, 0);
        benchmark::DoNotOptimize(positions.data());
    }
    double heights = 0;
    for (const Vector3f& p : positions)
        heights += p.y;
    state.counters["mean_height"] = heights / kBalls;
}
// reference: b2World::Step on the same world with a listener that does nothing, then the positions copied out
BENCHMARK(BM_Physics2DStep_Reference)->Unit(benchmark::kMicrosecond);

void BM_Physics2DRaycastAll(benchmark::State& state)
{
    physics2dtest::World world;
    for (int i = 0; i < kRayTargets; ++i)
    {
        Orvex::GameObject& gameObject = world.MakeGameObject("target", Vector3f(TargetCentre(i).x, TargetCentre(i).y, 0));
        world.AddCollider(gameObject, {{Vector2f(0, 0), 0.5f}});
    }
    const std::vector<Ray2> rays = MakeRays();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int64_t found = 0;
    for (auto _ : state)
        for (const Ray2& ray : rays)
            found += Physics2DQueries::RaycastAll(ray.origin, ray.direction, 20, -1, hits, -INFINITY, INFINITY);
    state.counters["hits_per_iteration"] = double(found) / double(state.iterations());
}
// target: <= 1.3x
BENCHMARK(BM_Physics2DRaycastAll)->Unit(benchmark::kMicrosecond);

class CollectingCallback : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, point, fraction});
        return 1;
    }
    struct Hit
    {
        b2Fixture* fixture;
        b2Vec2 point;
        float fraction;
    };
    std::vector<Hit> hits;
};

void BM_Physics2DRaycastAll_Reference(benchmark::State& state)
{
    b2World world(b2Vec2(0, -9.81f));
    b2BodyDef definition;
    b2Body* ground = world.CreateBody(&definition);
    for (int i = 0; i < kRayTargets; ++i)
    {
        b2CircleShape shape;
        shape.m_p.Set(TargetCentre(i).x, TargetCentre(i).y);
        shape.m_radius = 0.5f;
        ground->CreateFixture(&shape, 0);
    }
    const std::vector<Ray2> rays = MakeRays();
    CollectingCallback callback;
    int64_t found = 0;
    for (auto _ : state)
        for (const Ray2& ray : rays)
        {
            callback.hits.clear();
            world.RayCast(&callback, b2Vec2(ray.origin.x, ray.origin.y),
                          b2Vec2(ray.origin.x + ray.direction.x * 20, ray.origin.y + ray.direction.y * 20));
            found += int64_t(callback.hits.size());
        }
    state.counters["hits_per_iteration"] = double(found) / double(state.iterations());
}
// reference: b2World::RayCast over the same circles with a callback that collects every fixture
BENCHMARK(BM_Physics2DRaycastAll_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
