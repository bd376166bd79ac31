// A control press on a machine of many hinges: 500 active hinge joints, each a wheel body
// hinged to its own chassis body, get a new motor (SetMotor) and the motor switched on
// (SetUseMotor) per iteration, the target velocity alternating between two values. Against
// the same motor velocity, force and enable set directly on 500 raw Bullet six-degree spring
// constraints between two bodies each. Both count the constraints driven at the end.
//
// The step of many configurable joints: 100 unit boxes, each hung from the world by a
// ConfigurableJoint at the point 1 m above it, its linear axes locked and its angular ones
// free, turned by a slerp drive (spring 50, damper 5) towards 30 degrees about x and pulled
// by a Y drive, each iteration one PhysicsManager::FixedUpdate, 300 from the start. Against
// 100 raw Bullet six-degree spring constraints with the same settings stepped alike, the
// poses read out after each step. Both label a hash of the bodies' final heights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kHinges = 500;
constexpr float kSpacing = 4;

/// Takes the reference's constraints and bodies out of the world and frees them.
void RemoveAll(btDiscreteDynamicsWorld& world, std::vector<btGeneric6DofSpring2Constraint*>& constraints,
               std::vector<btRigidBody*>& bodies)
{
    for (btGeneric6DofSpring2Constraint* c : constraints)
    {
        world.removeConstraint(c);
        delete c;
    }
    for (btRigidBody* body : bodies)
    {
        world.removeRigidBody(body);
        delete body;
    }
}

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
    RemoveAll(bullet.world, constraints, bodies);
}
// reference: the same motors set on 500 raw Bullet six-degree spring constraints
BENCHMARK(BM_HingeMotorSet_Reference)->Unit(benchmark::kMicrosecond);

constexpr int kSixDegreeJoints = 100, kJointSteps = 300;
constexpr float kJointDt = 0.02f, kSlerpSpring = 50, kSlerpDamper = 5, kYSpring = 20, kYDamper = 2;

void RegisterConfigurableJoint()
{
    RegisterClass_ConfigurableJoint();
}

Quaternionf DriveTarget()
{
    const float h = 30.0f / 360.0f * 3.1415927f;
    return Quaternionf(std::sin(h), 0, 0, std::cos(h));
}

void LabelHeights(benchmark::State& state, double hash)
{
    char label[64];
    std::snprintf(label, sizeof label, "height hash %.3f", hash);
    state.SetLabel(label);
}

void BM_ConfigurableJointStep(benchmark::State& state)
{
    physicsworld::Managers managers = physicsworld::Start(0, &RegisterConfigurableJoint);
    std::vector<GameObject*> gameObjects;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < kSixDegreeJoints; ++i)
    {
        GameObject& hung = physicsworld::MakeGameObject(gameObjects, "hung", Vector3f(float(i) * kSpacing, 2, 0));
        bodies.push_back(&physicsworld::AddComponent<Rigidbody>(hung));
        physicsworld::AddComponent<BoxCollider>(hung);
        ConfigurableJoint& joint = physicsworld::AddComponent<ConfigurableJoint>(hung);
        joint.SetAnchor(Vector3f(0, 1, 0));
        joint.SetXMotion(0);
        joint.SetYMotion(0);
        joint.SetZMotion(0);
        joint.SetRotationDriveMode(1);
        joint.SetSlerpDrive(JointDrive{kSlerpSpring, kSlerpDamper, JointDrive::kUnlimitedForce});
        joint.SetYDrive(JointDrive{kYSpring, kYDamper, JointDrive::kUnlimitedForce});
        joint.SetTargetRotation(DriveTarget());
    }
    for (auto _ : state)
        managers.physics->FixedUpdate();
    double hash = 0;
    for (Rigidbody* body : bodies)
        hash += body->GetGameObject().GetTransform().GetPosition().y;
    LabelHeights(state, hash);
    physicsworld::DestroyGameObjects(gameObjects);
    physicsworld::Stop(managers);
}
// target: <= 1.10x
BENCHMARK(BM_ConfigurableJointStep)->Unit(benchmark::kMicrosecond)->Iterations(kJointSteps);

void BM_ConfigurableJointStep_Reference(benchmark::State& state)
{
    BulletWorld bullet(6); // the manager's solver iteration count
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    btRigidBody world(0, nullptr, nullptr);
    std::vector<btRigidBody*> bodies;
    std::vector<btGeneric6DofSpring2Constraint*> constraints;
    std::vector<btJointFeedback> feedback(kSixDegreeJoints);
    const Quaternionf q = DriveTarget();
    btVector3 angles;
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(btQuaternion(q.x, q.y, q.z, q.w)), angles);
    for (int i = 0; i < kSixDegreeJoints; ++i)
    {
        const float x = float(i) * kSpacing;
        btRigidBody* body = NewKitLikeBody(box, inertia, btVector3(x, 2, 0));
        bullet.world.addRigidBody(body);
        btTransform frameA, frameB;
        frameA.setIdentity();
        frameA.setOrigin(btVector3(0, 1, 0));
        frameB.setIdentity();
        frameB.setOrigin(btVector3(x, 3, 0));
        auto* c = new btGeneric6DofSpring2Constraint(*body, world, frameA, frameB, RO_XYZ);
        c->setJointFeedback(&feedback[size_t(i)]);
        c->enableFeedback(true);
        c->setOverrideNumSolverIterations(20);
        for (int axis = 0; axis < 6; ++axis)
        {
            c->setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, axis);
            c->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, axis);
            if (axis < 3)
                c->setLimit(axis, 0, 0);
            else
                c->setLimit(axis, 1, -1);
        }
        c->enableSpring(1, true);
        c->setStiffness(1, kYSpring);
        c->setDamping(1, kYDamper);
        c->setEquilibriumPoint(1, 0);
        for (int axis = 3; axis < 6; ++axis)
        {
            c->enableSpring(axis, true);
            c->setStiffness(axis, kSlerpSpring);
            c->setDamping(axis, kSlerpDamper);
            c->setEquilibriumPoint(axis, angles[axis - 3]);
        }
        bullet.world.addConstraint(c, true);
        bodies.push_back(body);
        constraints.push_back(c);
    }
    // As the engine writes the poses back, the reference reads them out after each step.
    std::vector<btTransform> poses(bodies.size());
    for (auto _ : state)
    {
        bullet.world.stepSimulation(kJointDt, 0, kJointDt);
        for (size_t i = 0; i < bodies.size(); ++i)
            poses[i] = bodies[i]->getWorldTransform();
        benchmark::DoNotOptimize(poses.data());
    }
    double hash = 0;
    for (btRigidBody* body : bodies)
        hash += body->getWorldTransform().getOrigin().y();
    LabelHeights(state, hash);
    RemoveAll(bullet.world, constraints, bodies);
}
// reference: the same joints as raw Bullet btGeneric6DofSpring2Constraints, stepped alike, poses read out
BENCHMARK(BM_ConfigurableJointStep_Reference)->Unit(benchmark::kMicrosecond)->Iterations(kJointSteps);
} // namespace
