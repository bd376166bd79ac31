#pragma once
// The raw Bullet side of the physics benchmarks: a world with the kit's gravity and
// penetration recovery, and bodies with the kit's friction, angular damping and sleep
// settings, so that a reference scene differs from the kit's only by the layer over it.
#include <btBulletDynamicsCommon.h>

#include <cmath>

/// The kit's 7 rad/s cap on every awake body's angular velocity, before and after each step
/// as the kit applies it: without it a fast spinner would move, and touch, otherwise.
inline void ClampToKitAngularVelocity(btDynamicsWorld* world, btScalar)
{
    constexpr btScalar kMax = 7;
    btAlignedObjectArray<btRigidBody*>& bodies = static_cast<btDiscreteDynamicsWorld*>(world)->getNonStaticRigidBodies();
    for (int i = 0; i < bodies.size(); ++i)
    {
        btRigidBody* body = bodies[i];
        if (!body->isActive())
            continue;
        const btVector3& w = body->getAngularVelocity();
        const btScalar w2 = w.length2();
        if (w2 > kMax * kMax)
            body->setAngularVelocity(w * (kMax / std::sqrt(w2)));
    }
}

/// A world of the kit's gravity and the given position iterations; while it lives, bodies
/// fall asleep after the kit's 0.4 s at rest, and spin no faster than the kit lets them.
struct BulletWorld
{
    explicit BulletWorld(int positionIterations)
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), savedDeactivation(gDeactivationTime)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = positionIterations;
        world.getSolverInfo().m_splitImpulsePenetrationThreshold = -0.005f; // the kit's
        world.setInternalTickCallback(&ClampToKitAngularVelocity, nullptr, true);
        world.setInternalTickCallback(&ClampToKitAngularVelocity, nullptr, false);
        gDeactivationTime = 0.4f;
    }
    ~BulletWorld() { gDeactivationTime = savedDeactivation; }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btScalar savedDeactivation;
};

/// Friction 0.6 on both sides of a contact, as the kit's default material gives it.
inline btScalar KitLikeFriction()
{
    return std::sqrt(0.6f); // Bullet multiplies the two
}

/// A unit-mass body of the shape at the point with the kit's settings; sleeping at the kit's
/// threshold (its energy per unit mass as Bullet's speed) unless told not to.
inline btRigidBody* NewKitLikeBody(btCollisionShape& shape, const btVector3& inertia, const btVector3& at,
                                   bool sleeps = true)
{
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = KitLikeFriction();
    info.m_angularDamping = 0.05f;
    if (sleeps)
    {
        const btScalar sleep = std::sqrt(2 * 0.005f);
        info.m_linearSleepingThreshold = sleep;
        info.m_angularSleepingThreshold = sleep;
    }
    return new btRigidBody(info);
}

/// The benchmarks' ground, a static 100 x 1 x 100 box whose top is at y 0, in the world while
/// this lives; and the unit box with its inertia at mass 1, for the bodies above it.
struct BulletGroundAndBox
{
    explicit BulletGroundAndBox(btDiscreteDynamicsWorld& in) : world(in), ground(GroundInfo(groundShape))
    {
        world.addRigidBody(&ground);
        boxShape.calculateLocalInertia(1, inertia);
    }
    ~BulletGroundAndBox() { world.removeRigidBody(&ground); }
    BulletGroundAndBox(const BulletGroundAndBox&) = delete;
    BulletGroundAndBox& operator=(const BulletGroundAndBox&) = delete;

    static btRigidBody::btRigidBodyConstructionInfo GroundInfo(btBoxShape& shape)
    {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &shape);
        info.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        info.m_friction = KitLikeFriction();
        return info;
    }

    btDiscreteDynamicsWorld& world;
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    btRigidBody ground;
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btVector3 inertia;
};
