// Cost of the physics kit layer over Bullet: 1,000 unit boxes in 200 stacks of five on a
// ground slab, 300 steps of 1/50 s with contact reports requested, against the same scene
// in raw Bullet (btRigidBody over btBoxShape, default filtering, the kit's sleep, friction,
// iteration and angular-velocity settings) reporting the same contacts the way a Bullet
// program does: a walk over the manifolds after each step and Bullet's ended callback. Each
// run prints a hash of the final heights and the number of pair reports.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "bench/BulletReference.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"

namespace
{
// The grid is 20 by 10 stacks of 5, which makes 1,000 boxes. Both the kit run and the Bullet run
// read these constants, so a change here alters the two scenes together and keeps them comparable.
constexpr int kGridX = 20, kGridZ = 10, kStack = 5, kSteps = 300;
constexpr float kDt = 1.0f / 50.0f, kSpacing = 3.0f, kGap = 0.01f;
// The boxes carry this value in word0 shifted left by 8, as 0x21C00, and ReportingShader shifts it
// back down.
constexpr uint32_t kReportFlags = 0x21C; // found, persists, lost, points

// Level 0 gives 0.5, so the lowest box starts with its underside on the ground's top at y = 0.
// Each further level adds 1.01, putting level 4 at 4.54, so the stacked boxes start 0.01 apart and
// settle onto each other.
float BoxHeight(int level) { return 0.5f + level * (1.0f + kGap); }

// Runs each task on the calling thread before submitTask returns, so the kit's tasks get no help
// from other threads. release comes after run, and the task is not touched again.
struct InlineDispatcher : pkit::CpuDispatcher
{
    void submitTask(pkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

// Builds the pair's flags from the shapes' own filter words. For a box on the ground, 0x21C00 >> 8
// gives 0x21C, and with 0x401 added the result is 0x61D. Because the two words are ORed, a request
// by one shape is enough, which covers the ground, whose shape is given no filter data here.
pkit::FilterFlags ReportingShader(pkit::FilterObjectAttributes, pkit::FilterData d0, pkit::FilterObjectAttributes,
                                  pkit::FilterData d1, pkit::PairFlags& flags, const void*, uint32_t)
{
    flags = pkit::PairFlags(((d0.word0 | d1.word0) >> 8) | 0x401);
    return pkit::FilterFlag::eKEEP;
}

// Counts every entry handed to onContact, so a pair reported in many steps counts once for each
// report. Extracting the points puts the cost of reading them into the timed run, as the
// conversion in BulletReports::Collect does on the other side. The buffer is overwritten by each
// pair and its contents are not kept.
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

/// The kit's contact reports made on raw Bullet: after each step every manifold of an awake
/// pair with points in reach reports the pair (found or persists) with its points, converted
/// as the kit converts them; a manifold that loses its last point reports the pair lost.
class BulletReports
{
public:
    // Bullet's ended callback is a global function pointer, so the previous one is saved here and
    // put back by the destructor. The constructor also zeroes the shared lost count, so two live
    // instances would disturb each other's numbers.
    BulletReports() : m_SavedEnded(gContactEndedCallback)
    {
        s_Lost = 0;
        gContactEndedCallback = &Ended;
    }
    ~BulletReports() { gContactEndedCallback = m_SavedEnded; }
    // A copy's destructor would also write the global callback, putting the saved one back while
    // the original still needs its own.
    BulletReports(const BulletReports&) = delete;
    BulletReports& operator=(const BulletReports&) = delete;

    // Out of line, so that a profile shows it beside Bullet's step.
    __attribute__((noinline)) void Collect(btDispatcher& dispatcher)
    {
        constexpr btScalar kReach = 0.04f; // both shapes' contact offsets
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
        {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            // Bullet marks a static body as sleeping when it is added to the world, so a box
            // resting on the ground drops out of the count once the box itself sleeps.
            if (m->getNumContacts() == 0 || (!m->getBody0()->isActive() && !m->getBody1()->isActive()))
                continue;
            uint32_t n = 0;
            // The bound on n keeps writes inside m_Buffer.
            for (int j = 0; j < m->getNumContacts() && n < 16; ++j)
            {
                const btManifoldPoint& pt = m->getContactPoint(j);
                // A manifold can keep points whose shapes have moved slightly apart. Those beyond
                // the reach are skipped before a buffer slot is taken, so n counts accepted points
                // and a manifold with none adds no pair.
                if (pt.getDistance() > kReach)
                    continue;
                pkit::ContactPairPoint& p = m_Buffer[n++];
                // Bullet stores one position on each body, so the midpoint serves as the single
                // contact position.
                const btVector3 at = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
                p.position = pkit::Vec3(at.x(), at.y(), at.z());
                p.separation = pt.getDistance();
                p.normal = pkit::Vec3(pt.m_normalWorldOnB.x(), pt.m_normalWorldOnB.y(), pt.m_normalWorldOnB.z());
                // The applied impulse is a scalar along the normal, so this vector leaves out
                // friction.
                const btVector3 impulse = pt.m_normalWorldOnB * pt.getAppliedImpulse();
                p.impulse = pkit::Vec3(impulse.x(), impulse.y(), impulse.z());
            }
            if (n > 0)
            {
                ++m_Pairs;
                m_Points += n;
            }
        }
        // Nothing reads the converted points, so without this the compiler could drop the
        // conversion that is meant to be timed.
        benchmark::DoNotOptimize(m_Buffer);
    }
    // Adds the lost reports to the found and persisting ones, since CountingEvents puts all kinds
    // into one count.
    uint64_t Pairs() const { return m_Pairs + s_Lost; }

private:
    static void Ended(btPersistentManifold* const&) { ++s_Lost; }
    // Static because the callback receives just the manifold and has no way to reach an instance.
    static inline uint64_t s_Lost = 0;
    ContactEndedCallback m_SavedEnded;
    uint64_t m_Pairs = 0, m_Points = 0;
    pkit::ContactPairPoint m_Buffer[16];
};

/// A started kit and one scene of the benchmarks' settings.
struct KitSetup
{
    // Creates the foundation, then the physics object, then the scene, each needing the one
    // before. events may be null, as in the joint benchmark. The scene is given the address of the
    // dispatcher member, so this object must stay in place until Release.
    explicit KitSetup(pkit::SimulationEventCallback* events)
    {
        foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(), GetPhysicsErrorStream());
        physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0);
        pkit::SceneDesc desc(physics->getTolerancesScale());
        desc.gravity = pkit::Vec3(0, -9.81f, 0);
        desc.filterShader = &ReportingShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = events;
        scene = physics->createScene(desc);
    }
    // Each simulate is paired with a fetchResults that waits for the step to finish, so the next
    // step starts from completed results.
    void Run()
    {
        for (int i = 0; i < kSteps; ++i)
        {
            scene->simulate(kDt);
            scene->fetchResults(true);
        }
    }
    // Releases in the reverse order of creation. There is no destructor to do it, so the caller
    // must call this once its own actors and joints are released.
    void Release()
    {
        scene->release();
        physics->release();
        foundation->release();
    }
    InlineDispatcher dispatcher;
    pkit::Foundation* foundation;
    pkit::Physics* physics;
    pkit::Material* material;
    pkit::Scene* scene;
};

// Builds a fresh scene in every iteration with the clock paused, so just the 300 steps are timed.
// hash and pairs are overwritten each time, and the counters therefore show the last iteration.
void BM_PhysicsKitStep(benchmark::State& state)
{
    double hash = 0;
    uint64_t pairs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CountingEvents events;
        KitSetup kit(&events);
        pkit::Physics* physics = kit.physics;
        pkit::Material* material = kit.material;
        pkit::Scene* scene = kit.scene;
        // Centred at -0.5 with a half height of 0.5, the slab has its top at y = 0, where
        // BoxHeight expects it.
        pkit::RigidStatic* ground = physics->createRigidStatic(pkit::Transform(pkit::Vec3(0, -0.5f, 0)));
        ground->createShape(pkit::BoxGeometry(50, 0.5f, 50), *material);
        scene->addActor(*ground);
        std::vector<pkit::RigidDynamic*> boxes;
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    // The stacks run from -30 to 27 in x and from -15 to 12 in z, well inside the
                    // slab's half extent of 50.
                    const pkit::Vec3 at((gx - kGridX / 2) * kSpacing, BoxHeight(level), (gz - kGridZ / 2) * kSpacing);
                    pkit::RigidDynamic* box = physics->createRigidDynamic(pkit::Transform(at));
                    pkit::Shape* shape = box->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), *material);
                    shape->setSimulationFilterData(pkit::FilterData(kReportFlags << 8, 0, 0, 0));
                    // Needs the shape in place, since the inertia is worked out from it. Mass 1
                    // matches the Bullet side's calculateLocalInertia(1, inertia).
                    pkit::RigidBodyExt::setMassAndUpdateInertia(*box, 1);
                    scene->addActor(*box);
                    boxes.push_back(box);
                }
        state.ResumeTiming();

        kit.Run();

        state.PauseTiming();
        hash = 0;
        for (pkit::RigidDynamic* box : boxes)
        {
            // The pose has to be read before the box is released.
            hash += box->getGlobalPose().p.y;
            box->release();
        }
        pairs = events.pairs;
        ground->release();
        kit.Release();
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
    state.counters["reported_pairs"] = double(pairs);
}
// target: <= 1.1x
BENCHMARK(BM_PhysicsKitStep)->Unit(benchmark::kMillisecond);

// Declaration order matters here: locals are destroyed in reverse, so the shapes and the ground
// body go before the world, and the world goes before reports restores the ended callback.
void BM_PhysicsKitStep_Reference(benchmark::State& state)
{
    double hash = 0;
    uint64_t pairs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        BulletReports reports;
        BulletWorld bullet(4); // the kit's default position count
        btDiscreteDynamicsWorld& world = bullet.world;
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        // Mass 0 makes the body static in Bullet.
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        groundInfo.m_friction = KitLikeFriction();
        btRigidBody groundBody(groundInfo);
        world.addRigidBody(&groundBody);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        // One shape and one inertia serve all the boxes, as they are identical.
        boxShape.calculateLocalInertia(1, inertia);
        std::vector<btRigidBody*> boxes;
        for (int gx = 0; gx < kGridX; ++gx)
            for (int gz = 0; gz < kGridZ; ++gz)
                for (int level = 0; level < kStack; ++level)
                {
                    const btVector3 at((gx - kGridX / 2) * kSpacing, BoxHeight(level), (gz - kGridZ / 2) * kSpacing);
                    boxes.push_back(NewKitLikeBody(boxShape, inertia, at));
                    world.addRigidBody(boxes.back());
                }
        state.ResumeTiming();

        for (int i = 0; i < kSteps; ++i)
        {
            // With zero substeps allowed, Bullet advances by exactly the time passed in, once per
            // call, instead of accumulating time into fixed steps.
            world.stepSimulation(kDt, 0, kDt);
            // Runs inside the timed loop because the kit's reports are also made within its timed
            // steps.
            reports.Collect(bullet.dispatcher);
        }

        state.PauseTiming();
        pairs = reports.Pairs(); // before the removals end every pair
        hash = 0;
        for (btRigidBody* body : boxes)
        {
            hash += body->getWorldTransform().getOrigin().y();
            world.removeRigidBody(body);
            delete body;
        }
        // groundBody is destroyed before the world, so it must be taken out first.
        world.removeRigidBody(&groundBody);
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
    state.counters["reported_pairs"] = double(pairs);
}
// reference: the same 300 steps in raw Bullet
BENCHMARK(BM_PhysicsKitStep_Reference)->Unit(benchmark::kMillisecond);
// Joints: 100 chains of ten boxes hanging from the world on revolute joints whose drives turn
// each link against the last, 300 steps; against the same chains on Bullet's six-degree spring
// constraint with the kit's constraint settings (stops, iterations, feedback, motor) and its
// angular-velocity cap, which the curling links reach.
constexpr int kChains = 100, kLinks = 10;
constexpr float kLinkLength = 0.5f, kDriveVelocity = 1.0f, kDriveForce = 20.0f;

// Places the chains on a 10 by 10 grid, each lying level along z at height 10. Chain 23, link 4 is
// at x = 9 and z = 16 + 2 = 18. A chain is 5 long and the rows are 8 apart, so 3 units separate
// the end of one from the start of the next.
pkit::Vec3 LinkCentre(int chain, int link)
{
    return pkit::Vec3(float(chain % 10) * 3.0f, 10.0f, float(chain / 10) * 8.0f + link * kLinkLength);
}

// Times the joints without contact events or a ground; the scene holds nothing but the links.
void BM_PhysicsKitJointStep(benchmark::State& state)
{
    double hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        KitSetup kit(nullptr);
        pkit::Physics* physics = kit.physics;
        pkit::Material* material = kit.material;
        pkit::Scene* scene = kit.scene;
        std::vector<pkit::RigidDynamic*> links;
        std::vector<pkit::RevoluteJoint*> joints;
        // back and front are the joint frames at a link's two ends, half a link from its centre.
        // The front of one link and the back of the next start at the same point, so the joints
        // begin without error.
        const pkit::Transform back(pkit::Vec3(0, 0, -kLinkLength / 2));
        const pkit::Transform front(pkit::Vec3(0, 0, kLinkLength / 2));
        for (int c = 0; c < kChains; ++c)
            for (int l = 0; l < kLinks; ++l)
            {
                pkit::RigidDynamic* link = physics->createRigidDynamic(pkit::Transform(LinkCentre(c, l)));
                // The half length is 0.25 - 0.02 = 0.23, which leaves a gap of 0.04 between the
                // boxes of neighbouring links.
                link->createShape(pkit::BoxGeometry(0.1f, 0.1f, kLinkLength / 2 - 0.02f), *material);
                pkit::RigidBodyExt::setMassAndUpdateInertia(*link, 1);
                scene->addActor(*link);
                // The first link of a chain has no predecessor. Without this test it would be
                // joined to the last link of the chain before.
                pkit::RigidActor* previous = l == 0 ? nullptr : links.back();
                const pkit::Vec3 pivot = LinkCentre(c, l);
                // With no first actor, the frame is given in world coordinates. For chain 0 that
                // is z = -0.25, exactly where the first link's back frame lies.
                pkit::RevoluteJoint* joint = pkit::PxRevoluteJointCreate(
                    *physics, previous, l == 0 ? pkit::Transform(pkit::Vec3(pivot.x, pivot.y, pivot.z - kLinkLength / 2)) : front,
                    link, back);
                joint->setDriveVelocity(kDriveVelocity);
                joint->setDriveForceLimit(kDriveForce);
                joint->setRevoluteJointFlag(pkit::RevoluteJointFlag::eDRIVE_ENABLED, true);
                links.push_back(link);
                joints.push_back(joint);
            }
        state.ResumeTiming();

        kit.Run();

        state.PauseTiming();
        hash = 0;
        // The joints go first, while the links they connect still exist.
        for (pkit::RevoluteJoint* joint : joints)
            joint->release();
        for (pkit::RigidDynamic* link : links)
        {
            hash += link->getGlobalPose().p.y;
            link->release();
        }
        kit.Release();
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
}
// target: <= 1.1x
BENCHMARK(BM_PhysicsKitJointStep)->Unit(benchmark::kMillisecond);

void BM_PhysicsKitJointStep_Reference(benchmark::State& state)
{
    double hash = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        BulletWorld bullet(4); // the kit's default position count
        btDiscreteDynamicsWorld& world = bullet.world;
        btBoxShape linkShape(btVector3(0.1f, 0.1f, kLinkLength / 2 - 0.02f));
        btVector3 inertia;
        linkShape.calculateLocalInertia(1, inertia);
        // Stands in for the world as the first body of each chain's first joint. It has no mass or
        // shape and is not added to the world; its transform is the identity, so an anchor given
        // in its frame is a world position.
        btRigidBody fixedBody(0, nullptr, nullptr);
        std::vector<btRigidBody*> links;
        std::vector<btGeneric6DofSpring2Constraint*> joints;
        // Sized in full beforehand because the joints keep pointers to its elements, which growth
        // of the vector would invalidate.
        std::vector<btJointFeedback> feedback(kChains * kLinks);
        btTransform back, front;
        back.setIdentity();
        back.setOrigin(btVector3(0, 0, -kLinkLength / 2));
        front.setIdentity();
        front.setOrigin(btVector3(0, 0, kLinkLength / 2));
        for (int c = 0; c < kChains; ++c)
            for (int l = 0; l < kLinks; ++l)
            {
                const pkit::Vec3 at = LinkCentre(c, l);
                btRigidBody* link = NewKitLikeBody(linkShape, inertia, btVector3(at.x, at.y, at.z));
                world.addRigidBody(link);
                btTransform anchor = front;
                // The first link's anchor is in fixedBody's frame, so it takes the world position
                // of the link's back end; the other links use the previous link's front.
                if (l == 0)
                    anchor.setOrigin(btVector3(at.x, at.y, at.z - kLinkLength / 2));
                auto* joint = new btGeneric6DofSpring2Constraint(l == 0 ? fixedBody : *links.back(), *link, anchor,
                                                                 back, RO_XYZ);
                for (int i = 0; i < 6; ++i)
                {
                    // A correction factor of 1 with no softness asks the solver to remove the
                    // whole limit error in each step.
                    joint->setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, i);
                    joint->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, i);
                    // Equal limits lock an axis. Indices 0 to 2 are the linear axes and 3 to 5 the
                    // angular ones, so the loop first locks all six.
                    joint->setLimit(i, 0, 0);
                }
                // A lower limit above the upper one means free in Bullet, so this reopens rotation
                // about x for the motor. It must follow the loop, which would lock the axis again.
                joint->setLimit(3, 1, -1);
                joint->enableMotor(3, true);
                // Negated, unlike the positive velocity given to the kit's joint.
                joint->setTargetVelocity(3, -kDriveVelocity);
                joint->setMaxMotorForce(3, kDriveForce);
                // joint is not yet in the vector, so joints.size() is its own index, starting at
                // 0.
                joint->setJointFeedback(&feedback[joints.size()]);
                joint->enableFeedback(true);
                // Overrides the world's iteration count for this constraint alone.
                joint->setOverrideNumSolverIterations(20);
                // The true argument turns off collisions between the two linked bodies, which
                // could otherwise touch as the chain bends.
                world.addConstraint(joint, true);
                links.push_back(link);
                joints.push_back(joint);
            }
        state.ResumeTiming();

        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kDt, 0, kDt);

        state.PauseTiming();
        hash = 0;
        // Constraints refer to their bodies, so they are removed and deleted before any link is.
        for (btGeneric6DofSpring2Constraint* joint : joints)
        {
            world.removeConstraint(joint);
            delete joint;
        }
        for (btRigidBody* link : links)
        {
            hash += link->getWorldTransform().getOrigin().y();
            world.removeRigidBody(link);
            delete link;
        }
        state.ResumeTiming();
    }
    state.counters["height_hash"] = hash;
}
// reference: the same chains on raw Bullet six-degree spring constraints
BENCHMARK(BM_PhysicsKitJointStep_Reference)->Unit(benchmark::kMillisecond);
} // namespace
