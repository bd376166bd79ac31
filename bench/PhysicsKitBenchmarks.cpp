// Cost of the physics kit layer over Bullet: 1,000 unit boxes in 200 stacks of five on a
// ground slab, 300 steps of 1/50 s with contact reports requested, against the same scene
// in raw Bullet (btRigidBody over btBoxShape, default filtering, the kit's sleep, friction
// and iteration settings). Each run prints a hash of the final heights.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"

namespace
{
constexpr int kGridX = 20, kGridZ = 10, kStack = 5, kSteps = 300;
constexpr float kDt = 1.0f / 50.0f, kSpacing = 3.0f, kGap = 0.01f;
constexpr uint32_t kReportFlags = 0x21C; // found, persists, lost, points

float BoxHeight(int level) { return 0.5f + level * (1.0f + kGap); }

struct InlineDispatcher : pkit::CpuDispatcher
{
    void submitTask(pkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

pkit::FilterFlags ReportingShader(pkit::FilterObjectAttributes, pkit::FilterData d0, pkit::FilterObjectAttributes,
                                  pkit::FilterData d1, pkit::PairFlags& flags, const void*, uint32_t)
{
    flags = pkit::PairFlags(((d0.word0 | d1.word0) >> 8) | 0x401);
    return pkit::FilterFlag::eKEEP;
}

struct CountingEvents : pkit::SimulationEventCallback
{
    uint64_t pairs = 0, points = 0;
    pkit::ContactPairPoint buffer[16];
    void onContact(const pkit::ContactPairHeader&, const pkit::ContactPair* p, uint32_t n) override
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            ++pairs;
            points += p[i].extractContacts(buffer, 16);
        }
    }
};

void BM_PhysicsKitStep(benchmark::State& state)
{
    double hash = 0;
    uint64_t pairs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        pkit::Foundation* foundation =
            pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(), GetPhysicsErrorStream());
        pkit::Physics* physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        pkit::Material* material = physics->createMaterial(0.6f, 0.6f, 0);
        InlineDispatcher dispatcher;
        CountingEvents events;
        pkit::SceneDesc desc(physics->getTolerancesScale());
        desc.gravity = pkit::Vec3(0, -9.81f, 0);
        desc.filterShader = &ReportingShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        pkit::Scene* scene = physics->createScene(desc);
        pkit::RigidStatic* ground = physics->createRigidStatic(pkit::Transform(pkit::Vec3(0, -0.5f, 0)));
        ground->createShape(pkit::BoxGeometry(50, 0.5f, 50), *material);
        scene->addActor(*ground);
        std::vector<pkit::RigidDynamic*> boxes;
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    const pkit::Vec3 at((gx - kGridX / 2) * kSpacing, BoxHeight(level), (gz - kGridZ / 2) * kSpacing);
                    pkit::RigidDynamic* box = physics->createRigidDynamic(pkit::Transform(at));
                    pkit::Shape* shape = box->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), *material);
                    shape->setSimulationFilterData(pkit::FilterData(kReportFlags << 8, 0, 0, 0));
                    pkit::RigidBodyExt::setMassAndUpdateInertia(*box, 1);
                    scene->addActor(*box);
                    boxes.push_back(box);
                }
        state.ResumeTiming();

        for (int i = 0; i < kSteps; ++i)
        {
            scene->simulate(kDt);
            scene->fetchResults(true);
        }

        state.PauseTiming();
        hash = 0;
        for (pkit::RigidDynamic* box : boxes)
        {
            hash += box->getGlobalPose().p.y;
            box->release();
        }
        pairs = events.pairs;
        ground->release();
        scene->release();
        physics->release();
        foundation->release();
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
    state.counters["reported_pairs"] = double(pairs);
}
BENCHMARK(BM_PhysicsKitStep)->Unit(benchmark::kMillisecond);

void BM_PhysicsKitStep_Reference(benchmark::State& state)
{
    double hash = 0;
    const btScalar savedDeactivation = gDeactivationTime;
    gDeactivationTime = 0.4f; // the kit's
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 4; // the kit's default position count
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        groundInfo.m_friction = std::sqrt(0.6f); // Bullet multiplies the two
        btRigidBody groundBody(groundInfo);
        world.addRigidBody(&groundBody);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        std::vector<btRigidBody*> boxes;
        const btScalar sleep = std::sqrt(2 * 0.005f);
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
                    info.m_startWorldTransform.setOrigin(
                        btVector3((gx - kGridX / 2) * kSpacing, BoxHeight(level), (gz - kGridZ / 2) * kSpacing));
                    info.m_friction = std::sqrt(0.6f);
                    info.m_angularDamping = 0.05f;
                    info.m_linearSleepingThreshold = sleep;
                    info.m_angularSleepingThreshold = sleep;
                    btRigidBody* body = new btRigidBody(info);
                    world.addRigidBody(body);
                    boxes.push_back(body);
                }
        state.ResumeTiming();

        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kDt, 0, kDt);

        state.PauseTiming();
        hash = 0;
        for (btRigidBody* body : boxes)
        {
            hash += body->getWorldTransform().getOrigin().y();
            world.removeRigidBody(body);
            delete body;
        }
        world.removeRigidBody(&groundBody);
        state.ResumeTiming();
    }
    gDeactivationTime = savedDeactivation;
    state.counters["height_hash"] = hash;
}
BENCHMARK(BM_PhysicsKitStep_Reference)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
