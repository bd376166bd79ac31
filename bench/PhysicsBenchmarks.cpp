// The engine's pair filter on a scene's first step: 1,000 unit boxes in a dense 10 × 10 × 10
// grid, each touching its neighbours, so that every pair is new and goes through the filter
// (layers spread over all 32, every layer colliding with every other), against the same
// scene in raw Bullet with its default filtering. Only the first step is timed. Each run
// prints a hash of the heights after the step.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kSide = 10;
constexpr float kDt = 1.0f / 50.0f, kSpacing = 1.0f;

float GridCoordinate(int i) { return (i - kSide / 2) * kSpacing; }

struct InlineDispatcher : pkit::CpuDispatcher
{
    void submitTask(pkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

/// A PhysicsManager with the default matrix in its slot, which the filter reads.
struct ManagerInSlot
{
    ManagerInSlot()
    {
        InitializeObjectStatics();
        RegisterClass_PhysicsManager();
        Object::BuildDerivationTable();
        manager = Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerByIndex(ManagerContext::kPhysicsManager, manager);
    }
    ~ManagerInSlot()
    {
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        DeleteObject(manager);
    }
    Object* manager;
};

void BM_PhysicsFilterShader(benchmark::State& state)
{
    ManagerInSlot slot;
    double hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        pkit::Foundation* foundation =
            pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(), GetPhysicsErrorStream());
        pkit::Physics* physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        pkit::Material* material = physics->createMaterial(0.6f, 0.6f, 0);
        InlineDispatcher dispatcher;
        pkit::SceneDesc desc(physics->getTolerancesScale());
        desc.gravity = pkit::Vec3(0, -9.81f, 0);
        desc.filterShader = &PhysicsFilterShader;
        desc.cpuDispatcher = &dispatcher;
        pkit::Scene* scene = physics->createScene(desc);
        std::vector<pkit::RigidDynamic*> boxes;
        uint32_t layer = 0;
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y)
                for (int z = 0; z < kSide; ++z)
                {
                    pkit::RigidDynamic* box = physics->createRigidDynamic(
                        pkit::Transform(pkit::Vec3(GridCoordinate(x), GridCoordinate(y), GridCoordinate(z))));
                    pkit::Shape* shape = box->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), *material);
                    shape->setSimulationFilterData(pkit::FilterData(layer++ % 32, 0, 0x2, 0));
                    pkit::RigidBodyExt::setMassAndUpdateInertia(*box, 1);
                    scene->addActor(*box);
                    boxes.push_back(box);
                }
        state.ResumeTiming();

        scene->simulate(kDt);
        scene->fetchResults(true);

        state.PauseTiming();
        hash = 0;
        for (pkit::RigidDynamic* box : boxes)
        {
            hash += box->getGlobalPose().p.y;
            box->release();
        }
        scene->release();
        physics->release();
        foundation->release();
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
}
// target: <= 1.1x
BENCHMARK(BM_PhysicsFilterShader)->Unit(benchmark::kMillisecond);

void BM_PhysicsFilterShader_Reference(benchmark::State& state)
{
    double hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        BulletWorld bullet(4); // the kit's default position count
        btDiscreteDynamicsWorld& world = bullet.world;
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        std::vector<btRigidBody*> boxes;
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y)
                for (int z = 0; z < kSide; ++z)
                {
                    const btVector3 at(GridCoordinate(x), GridCoordinate(y), GridCoordinate(z));
                    boxes.push_back(NewKitLikeBody(boxShape, inertia, at));
                    world.addRigidBody(boxes.back());
                }
        state.ResumeTiming();

        world.stepSimulation(kDt, 0, kDt);

        state.PauseTiming();
        hash = 0;
        for (btRigidBody* body : boxes)
        {
            hash += body->getWorldTransform().getOrigin().y();
            world.removeRigidBody(body);
            delete body;
        }
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
}
// reference: the same first step in raw Bullet with its default filtering
BENCHMARK(BM_PhysicsFilterShader_Reference)->Unit(benchmark::kMillisecond);
} // namespace
