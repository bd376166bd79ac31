// The fixed step of 3D physics with its pose write-back: 1,000 unit boxes with Rigidbodies
// in 200 stacks of five on a ground box, each iteration one PhysicsManager::FixedUpdate (the
// kit step through the job queue, the write-back into the Transforms parents first, the
// report dispatch without receivers), 300 iterations from the drop. Against the same scene in
// raw Bullet (the kit's sleep, friction, damping and iteration settings), stepped and each
// body's transform copied into an array. Both print a hash of the final heights; the engine
// side also counts allocations per step and in one write-back of every body awake. Every
// allocation of the program, global new included, goes through the engine's allocators, whose
// counts of live allocations are compared before and after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kGridX = 20, kGridZ = 10, kStack = 5, kSteps = 300;
constexpr float kDt = 0.02f, kSpacing = 3.0f, kGap = 0.01f;

Vector3f BoxCentre(int gx, int gz, int level)
{
    return Vector3f(float(gx - kGridX / 2) * kSpacing, 0.5f + float(level) * (1.0f + kGap),
                    float(gz - kGridZ / 2) * kSpacing);
}

int64_t EngineLiveAllocations()
{
    MemoryManager& memory = GetMemoryManager();
    int64_t total = 0;
    for (int i = 0; i < memory.GetRegisteredAllocatorCount(); ++i)
        total += memory.GetRegisteredAllocator(i)->GetAllocationCount();
    return total;
}

/// The object model, messages and the kit started as the player starts them, with the stacks
/// on their ground.
struct StackWorld
{
    StackWorld() : managers(physicsworld::Start(0)), manager(managers.physics)
    {
        GameObject& ground = physicsworld::MakeGameObject(gameObjects, "ground", Vector3f(0, -0.5f, 0));
        physicsworld::AddComponent<BoxCollider>(ground).SetSize(Vector3f(100, 1, 100));
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    GameObject& box = physicsworld::MakeGameObject(gameObjects, "box", BoxCentre(gx, gz, level));
                    bodies.push_back(&physicsworld::AddComponent<Rigidbody>(box));
                    physicsworld::AddComponent<BoxCollider>(box);
                }
    }
    ~StackWorld()
    {
        physicsworld::DestroyGameObjects(gameObjects);
        physicsworld::Stop(managers);
    }
    physicsworld::Managers managers;
    PhysicsManager* manager;
    std::vector<GameObject*> gameObjects;
    std::vector<Rigidbody*> bodies;
};

void BM_PhysicsFixedStep1000(benchmark::State& state)
{
    StackWorld world;
    // Live allocations telescope over the steps: counted once around them, the census stays
    // out of the timed loop.
    const int64_t beforeSteps = EngineLiveAllocations();
    for (auto _ : state)
        world.manager->FixedUpdate();
    const int64_t allocations = EngineLiveAllocations() - beforeSteps;
    double hash = 0;
    int awake = 0;
    for (Rigidbody* body : world.bodies)
    {
        hash += body->GetGameObject().GetTransform().GetPosition().y;
        awake += !body->IsSleeping();
    }
    // One write-back with every body awake and away from its actor's pose.
    for (Rigidbody* body : world.bodies)
    {
        body->WakeUp();
        body->GetGameObject().GetTransform().SetPositionSilently(Vector3f(0, -100, 0));
    }
    const int64_t before = EngineLiveAllocations();
    const auto started = std::chrono::steady_clock::now();
    world.manager->WriteBackPoses();
    const std::chrono::duration<double, std::micro> writeBackTime = std::chrono::steady_clock::now() - started;
    const double writeBackAllocations = double(EngineLiveAllocations() - before);
    int written = 0;
    for (Rigidbody* body : world.bodies)
        written += body->GetGameObject().GetTransform().GetPosition().y > -50;

    const double steps = double(state.iterations());
    state.counters["height_hash"] = hash;
    state.counters["awake_at_end"] = awake;
    state.counters["live_allocs_per_step"] = double(allocations) / steps;
    state.counters["writeback_live_allocs"] = writeBackAllocations;
    state.counters["writeback_bodies"] = written;
    state.counters["writeback_us"] = writeBackTime.count();
}
// target: <= 1.15x
BENCHMARK(BM_PhysicsFixedStep1000)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

void BM_PhysicsFixedStep1000_Reference(benchmark::State& state)
{
    BulletWorld bullet(6); // the manager's solver iteration count
    btDiscreteDynamicsWorld& world = bullet.world;
    BulletGroundAndBox scene(world);
    std::vector<btRigidBody*> bodies;
    for (int gx = 0; gx < kGridX; ++gx)
        for (int gz = 0; gz < kGridZ; ++gz)
            for (int level = 0; level < kStack; ++level)
            {
                const Vector3f at = BoxCentre(gx, gz, level);
                bodies.push_back(NewKitLikeBody(scene.boxShape, scene.inertia, btVector3(at.x, at.y, at.z)));
                world.addRigidBody(bodies.back());
            }
    struct Pose
    {
        btVector3 position;
        btQuaternion rotation;
    };
    std::vector<Pose> poses(bodies.size());
    for (auto _ : state)
    {
        world.stepSimulation(kDt, 0, kDt);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const btTransform& t = bodies[i]->getWorldTransform();
            poses[i] = Pose{t.getOrigin(), t.getRotation()};
        }
        benchmark::DoNotOptimize(poses.data());
    }
    double hash = 0;
    int awake = 0;
    for (btRigidBody* body : bodies)
    {
        hash += body->getWorldTransform().getOrigin().y();
        awake += body->isActive();
        world.removeRigidBody(body);
        delete body;
    }
    state.counters["height_hash"] = hash;
    state.counters["awake_at_end"] = awake;
}
// reference: the same scene in raw Bullet, poses copied into an array
BENCHMARK(BM_PhysicsFixedStep1000_Reference)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);
} // namespace
