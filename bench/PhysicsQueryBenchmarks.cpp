// Physics.Raycast as scripts call it (the engine API member, its internal call, the physics
// manager's closest-hit query through the cast filter, and the hit's collider as its wrapper)
// into a scene of 1,000 box colliders on a grid, 4,096 rays; against raw Bullet's rayTest with
// its closest-hit callback over the same boxes. Both sides print their hit count and the sum of
// hit distances.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <random>
#include <vector>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
// Times closest-hit rays through the scripting API against raw Bullet over an equal grid of boxes.
// BoxCentre and Rays feed both sides, so the hit counts and distance sums can be set side by side.
// The scripted side uses one ScriptedWorld, built on first use and kept, while the Bullet side
// builds its own world on each call. Set-up stays outside the timed loops.
constexpr int kBoxes = 1000;
constexpr int kRays = 4096;
constexpr float kRayLength = 60;

// Reads the digits of i as grid cells 3 units apart: 234 gives x from 4, y from 3 and z from 2, so
// (-3, -6, -9). For i below 1000 each coordinate runs from -15 to 12, and unit boxes have gaps of
// 2 between them.
Vector3f BoxCentre(int i)
{
    return Vector3f(float(i % 10) * 3 - 15, float(i / 10 % 10) * 3 - 15, float(i / 100) * 3 - 15);
}

struct TestRay
{
    Vector3f origin, direction;
};

// The fixed seed gives both benchmarks the same rays. Origins reach a little beyond the grid, so
// rays start both among the boxes and outside them.
std::vector<TestRay> Rays()
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> at(-20, 20);
    std::normal_distribution<float> normal;
    std::vector<TestRay> rays;
    for (int i = 0; i < kRays; ++i)
        rays.push_back({Vector3f(at(random), at(random), at(random)),
                        Normalize(Vector3f(normal(random), normal(random), normal(random)))});
    return rays;
}

/// The player's physics world with scripting: the engine API assembly, the internal-call list
/// and the wrapper hooks, and 1,000 unit boxes.
struct ScriptedWorld
{
    ScriptedWorld()
    {
        SetCurrentThreadAsMainThread();
        ExecuteInitCallbacks();
        managers = physicsworld::Start(0);
        InstallScriptingObjectHooks();
        RunInternalCallRegistrationList();
        // The runtime is started before the engine assembly is registered, and the assembly's
        // image is handed to the class lookup only after that.
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage()});
        // Both native collider classes map to the one managed Collider, so a hit on a BoxCollider
        // is wrapped as that type. Other class IDs get null.
        SetScriptingClassForClassIDFunction([](int32_t classID) -> ScriptingClassPtr {
            return classID == ClassID(BoxCollider) || classID == ClassID(Collider) ? QuarnClassOf<M::Collider> : nullptr;
        });
        for (int i = 0; i < kBoxes; ++i)
            physicsworld::AddComponent<BoxCollider>(physicsworld::MakeGameObject(gameObjects, "box", BoxCentre(i)));
    }
    physicsworld::Managers managers;
    std::vector<GameObject*> gameObjects;
};

ScriptedWorld& GetWorld()
{
    // Google Benchmark may call a benchmark function several times while it settles on an
    // iteration count; the static keeps the world from being set up again.
    static ScriptedWorld s_World;
    return s_World;
}

void BM_PhysicsRaycast(benchmark::State& state)
{
    // Physics_Raycast takes no world argument, so the call is made only to have the world built
    // before timing starts.
    GetWorld();
    const std::vector<TestRay> rays = Rays();
    int hits = 0;
    double sum = 0;
    for (auto _ : state)
    {
        hits = 0;
        sum = 0;
        for (const TestRay& r : rays)
        {
            M::RaycastHit hit;
            if (M::Physics_Raycast(M::Vector3{r.origin.x, r.origin.y, r.origin.z},
                                   M::Vector3{r.direction.x, r.direction.y, r.direction.z}, &hit, kRayLength))
            {
                ++hits;
                // The distance is read only after a reported hit, and each ray starts with a fresh
                // RaycastHit.
                sum += hit.m_Distance;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hits"] = hits;
    state.counters["distance_sum"] = sum;
}
BENCHMARK(BM_PhysicsRaycast)->Unit(benchmark::kMillisecond);

void BM_PhysicsRaycast_Reference(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    // Half extents of 0.5 give the same unit boxes as the scripted world. One shape serves all the
    // objects and outlives their use.
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    // Sized in full at the start because the world keeps the elements' addresses, which growth of
    // the vector would invalidate.
    std::vector<btCollisionObject> objects(kBoxes);
    for (int i = 0; i < kBoxes; ++i)
    {
        const Vector3f c = BoxCentre(i);
        objects[size_t(i)].setCollisionShape(&box);
        objects[size_t(i)].setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        world.addCollisionObject(&objects[size_t(i)]);
    }
    world.updateAabbs();
    const std::vector<TestRay> rays = Rays();
    int hits = 0;
    double sum = 0;
    for (auto _ : state)
    {
        hits = 0;
        sum = 0;
        for (const TestRay& r : rays)
        {
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * kRayLength;
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            if (hit.hasHit())
            {
                ++hits;
                // The ray direction has unit length, so a fraction of 0.5 stands for a distance of
                // 30.
                sum += hit.m_closestHitFraction * kRayLength;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hits"] = hits;
    state.counters["distance_sum"] = sum;
    // The vector is declared after the world and so destroyed before it; without this the world's
    // destructor would visit objects that are gone.
    for (btCollisionObject& object : objects)
        world.removeCollisionObject(&object);
}
// reference: raw Bullet rayTest over the same boxes
BENCHMARK(BM_PhysicsRaycast_Reference)->Unit(benchmark::kMillisecond);
} // namespace
