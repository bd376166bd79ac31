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

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"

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

/// The object model, messages and the kit started as the player starts them, with the stacks.
struct StackWorld
{
    StackWorld()
    {
        CreateJobSystem(0);
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_TimeManager();
        RegisterClass_Rigidbody();
        RegisterClass_PhysicsManager();
        RegisterClass_BoxCollider();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        InitializeClass_Collider();
        InitializeClass_Rigidbody();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
        InitializePhysics();
        time = Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault);
        time->Reset();
        time->AwakeAfterLoad(0);
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->AwakeAfterLoad(0);
        SetManagerByIndex(ManagerContext::kPhysicsManager, manager);

        GameObject& ground = Make(Vector3f(0, -0.5f, 0));
        Add<BoxCollider>(ground).SetSize(Vector3f(100, 1, 100));
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    GameObject& box = Make(BoxCentre(gx, gz, level));
                    bodies.push_back(&Add<Rigidbody>(box));
                    Add<BoxCollider>(box);
                }
    }
    ~StackWorld()
    {
        for (Rigidbody* body : bodies)
            body->ReleaseActor(false);
        for (GameObject* gameObject : gameObjects)
        {
            auto& components = gameObject->GetComponentContainerInternal();
            while (!components.empty())
            {
                Component* component = components.back().component;
                components.pop_back();
                if (auto* collider = dynamic_cast<Collider*>(component))
                    collider->Cleanup();
                DeleteObject(component);
            }
            DeleteObject(gameObject);
        }
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        DeleteObject(manager);
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(time);
        CleanupPhysics();
        CleanupClass_GameObject();
        DestroyJobSystem();
        CleanupObjectStatics();
    }
    GameObject& Make(const Vector3f& position)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        transform->SetPosition(position);
        gameObjects.push_back(gameObject);
        return *gameObject;
    }
    template <class T>
    T& Add(GameObject& gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }

    Object* time;
    PhysicsManager* manager;
    std::vector<GameObject*> gameObjects;
    std::vector<Rigidbody*> bodies;
};

void BM_PhysicsFixedStep1000(benchmark::State& state)
{
    StackWorld world;
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = EngineLiveAllocations();
        world.manager->FixedUpdate();
        allocations += EngineLiveAllocations() - before;
    }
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
BENCHMARK(BM_PhysicsFixedStep1000)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

void BM_PhysicsFixedStep1000_Reference(benchmark::State& state)
{
    const btScalar savedDeactivation = gDeactivationTime;
    gDeactivationTime = 0.4f; // the kit's
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 6; // the manager's solver iteration count
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape);
    groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
    groundInfo.m_friction = std::sqrt(0.6f); // Bullet multiplies the two
    btRigidBody ground(groundInfo);
    world.addRigidBody(&ground);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    const btScalar sleep = std::sqrt(2 * 0.005f);
    std::vector<btRigidBody*> bodies;
    for (int gx = 0; gx < kGridX; ++gx)
        for (int gz = 0; gz < kGridZ; ++gz)
            for (int level = 0; level < kStack; ++level)
            {
                btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
                const Vector3f at = BoxCentre(gx, gz, level);
                info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
                info.m_friction = std::sqrt(0.6f);
                info.m_angularDamping = 0.05f;
                info.m_linearSleepingThreshold = sleep;
                info.m_angularSleepingThreshold = sleep;
                bodies.push_back(new btRigidBody(info));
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
    world.removeRigidBody(&ground);
    gDeactivationTime = savedDeactivation;
    state.counters["height_hash"] = hash;
    state.counters["awake_at_end"] = awake;
}
BENCHMARK(BM_PhysicsFixedStep1000_Reference)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);
} // namespace

BENCHMARK_MAIN();
