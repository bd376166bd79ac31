// A control press on a machine of many hinges: 500 active hinge joints, each a wheel body
// hinged to its own chassis body, get a new motor (SetMotor) and the motor switched on
// (SetUseMotor) per iteration, the target velocity alternating between two values. Against
// the same motor velocity, force and enable set directly on 500 raw Bullet six-degree spring
// constraints between two bodies each. Both count the constraints driven at the end.
#include <benchmark/benchmark.h>

#include <vector>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kHinges = 500;
constexpr float kSpacing = 4;

float TargetVelocity(int64_t iteration)
{
    return iteration % 2 ? 200.0f : 120.0f;
}

void RegisterHingeJoint()
{
    RegisterClass_HingeJoint();
}

void BM_HingeMotorSet(benchmark::State& state)
{
    physicsworld::Managers managers = physicsworld::Start(0, &RegisterHingeJoint);
    std::vector<GameObject*> gameObjects;
    std::vector<HingeJoint*> hinges;
    for (int i = 0; i < kHinges; ++i)
    {
        const float x = float(i) * kSpacing;
        GameObject& chassis = physicsworld::MakeGameObject(gameObjects, "chassis", Vector3f(x, 0, 0));
        Rigidbody& chassisBody = physicsworld::AddComponent<Rigidbody>(chassis);
        physicsworld::AddComponent<BoxCollider>(chassis);
        GameObject& wheel = physicsworld::MakeGameObject(gameObjects, "wheel", Vector3f(x, 0, 1.5f));
        physicsworld::AddComponent<Rigidbody>(wheel);
        physicsworld::AddComponent<BoxCollider>(wheel);
        HingeJoint& hinge = physicsworld::AddComponent<HingeJoint>(wheel);
        hinge.SetConnectedBody(&chassisBody);
        hinges.push_back(&hinge);
    }
    int64_t iteration = 0;
    for (auto _ : state)
    {
        const JointMotor motor{TargetVelocity(iteration++), 50, 0};
        for (HingeJoint* hinge : hinges)
        {
            hinge->SetMotor(motor);
            hinge->SetUseMotor(true);
        }
    }
    int driven = 0;
    for (HingeJoint* hinge : hinges)
        driven += (static_cast<pkit::RevoluteJoint*>(hinge->GetKitJoint())->getRevoluteJointFlags() &
                   pkit::RevoluteJointFlag::eDRIVE_ENABLED) != 0;
    state.counters["driven"] = driven;
    physicsworld::DestroyGameObjects(gameObjects);
    physicsworld::Stop(managers);
}
BENCHMARK(BM_HingeMotorSet)->Unit(benchmark::kMicrosecond);

void BM_HingeMotorSet_Reference(benchmark::State& state)
{
    BulletWorld bullet(4);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    std::vector<btRigidBody*> bodies;
    std::vector<btGeneric6DofSpring2Constraint*> constraints;
    for (int i = 0; i < kHinges; ++i)
    {
        const float x = float(i) * kSpacing;
        btRigidBody* chassis = NewKitLikeBody(box, inertia, btVector3(x, 0, 0));
        btRigidBody* wheel = NewKitLikeBody(box, inertia, btVector3(x, 0, 1.5f));
        bullet.world.addRigidBody(chassis);
        bullet.world.addRigidBody(wheel);
        btTransform frameA, frameB;
        frameA.setIdentity();
        frameB.setIdentity();
        frameB.setOrigin(btVector3(0, 0, 1.5f));
        auto* c = new btGeneric6DofSpring2Constraint(*wheel, *chassis, frameA, frameB, RO_XYZ);
        for (int axis : {0, 1, 2, 4, 5})
            c->setLimit(axis, 0, 0);
        c->setLimit(3, 1, -1);
        bullet.world.addConstraint(c, true);
        bodies.push_back(chassis);
        bodies.push_back(wheel);
        constraints.push_back(c);
    }
    int64_t iteration = 0;
    for (auto _ : state)
    {
        const float velocity = -TargetVelocity(iteration++) / 360.0f * 2.0f * 3.1415927f;
        for (btGeneric6DofSpring2Constraint* c : constraints)
        {
            c->setTargetVelocity(3, -velocity);
            c->setMaxMotorForce(3, 50);
            c->enableMotor(3, true);
        }
    }
    int driven = 0;
    for (btGeneric6DofSpring2Constraint* c : constraints)
        driven += c->getRotationalLimitMotor(0)->m_enableMotor;
    state.counters["driven"] = driven;
    for (btGeneric6DofSpring2Constraint* c : constraints)
    {
        bullet.world.removeConstraint(c);
        delete c;
    }
    for (btRigidBody* body : bodies)
    {
        bullet.world.removeRigidBody(body);
        delete body;
    }
}
// reference: the same motors set on 500 raw Bullet six-degree spring constraints
BENCHMARK(BM_HingeMotorSet_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
