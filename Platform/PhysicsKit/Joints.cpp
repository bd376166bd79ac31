// Revolute and six-degree joints over Bullet's six-degree spring constraint.
//
// The joint record is the truth: the Bullet constraint is made from it and re-made from it
// whenever its actors or its collision flag change, and every setting is written again into
// the constraint when one changes. Axes of the constraint: 0-2 linear X, Y, Z, 3 twist (X),
// 4 swing 1 (Y), 5 swing 2 (Z). Bullet's angles about them run opposite to the kit's, so twist
// limits and velocities cross over negated; drive targets go through Bullet's own angle reading.
#include "Platform/PhysicsKit/KitJoints.h"
#include "Platform/PhysicsKit/KitVectors.h"
#include "Platform/PhysicsKit/KitBlocks.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <new>

namespace pkit
{
namespace
{
// The shared ones join the overloads below rather than hide behind them.
using pkit::FromBt;
using pkit::ToBt;
inline btTransform ToBt(const Transform& t) { return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBt(t.p)); }

constexpr float kHuge = 1e30f; ///< Bullet's stand-in for an unbounded force
constexpr float kPi = 3.14159265f;

KitBlockStorage<btGeneric6DofSpring2Constraint> g_ConstraintStorage;
} // namespace

struct JointRegistry
{
    Scene* scene;
    std::vector<JointImpl*> joints;
    std::vector<JointImpl*> broken; ///< in this step, reported at the next results
    /// Moves on with every step and every change that may put a body to sleep or restart its
    /// sleep timer: between two moves, waking a woken body again changes nothing. Never 0.
    std::atomic<uint32_t> activity{1};
};

namespace
{
void MoveActivity(JointRegistry& registry)
{
    const uint32_t next = registry.activity.load(std::memory_order_relaxed) + 1;
    registry.activity.store(next != 0 ? next : 1, std::memory_order_relaxed);
}
} // namespace

class JointImpl : public JointHotState
{
public:
    JointImpl(Physics& physics, JointConcreteType type) : m_Type(type), m_Physics(&physics)
    {
        for (D6Motion::Enum& m : m_Motion)
            m = D6Motion::eLOCKED;
    }
    ~JointImpl() { detach(); }

    void error(const char* message) const
    {
        m_Physics->getFoundation().error(eINVALID_OPERATION, __FILE__, __LINE__, message);
    }

    /// Drops the constraint and leaves the scene's list.
    void detach()
    {
        dropConstraint();
        if (m_Registry != nullptr)
        {
            auto& list = m_Registry->joints;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            auto& broken = m_Registry->broken;
            broken.erase(std::remove(broken.begin(), broken.end(), this), broken.end());
            m_Registry = nullptr;
            m_Activity = nullptr;
        }
        m_WokenAt = 0;
    }

    /// Wakes the actors that can sleep (dynamic, not kinematic, in a scene).
    void wakeActorsNow()
    {
        for (RigidActor* a : m_Actors)
            if (a != nullptr && a->isDynamic() && !a->isKinematic() && a->getScene() != nullptr)
                static_cast<RigidDynamic*>(a)->wakeUp();
        m_WokenAt = m_Activity != nullptr ? m_Activity->load(std::memory_order_relaxed) : 0;
    }

    void dropConstraint()
    {
        if (m_Constraint == nullptr)
            return;
        if (m_InWorld)
            m_Registry->scene->getBulletWorld().removeConstraint(m_Constraint);
        m_InWorld = false;
        g_ConstraintStorage.release(m_Constraint);
        m_Constraint = nullptr;
    }

    /// The scene both actors are in, null when there is none or they are not in one scene.
    Scene* commonScene() const
    {
        Scene* scene = nullptr;
        for (RigidActor* a : m_Actors)
        {
            if (a == nullptr)
                continue;
            if (a->getScene() == nullptr || (scene != nullptr && a->getScene() != scene))
                return nullptr;
            scene = a->getScene();
        }
        return scene;
    }

    btRigidBody& bodyOf(int i) const
    {
        return m_Actors[i] != nullptr ? *m_Actors[i]->getBody() : m_WorldBody;
    }

    /// The frame in Bullet's body space: the body sits at the centre of mass.
    btTransform frameOf(int i) const
    {
        if (m_Actors[i] == nullptr)
            return ToBt(m_Local[i]);
        Transform cm;
        if (m_Actors[i]->isDynamic())
            cm = static_cast<RigidBody*>(m_Actors[i])->getCMassLocalPose();
        return ToBt(cm.getInverse() * m_Local[i]);
    }

    /// Joins the actors' scene and makes the constraint anew from the record.
    void rebuild()
    {
        dropConstraint();
        m_WokenAt = 0;
        Scene* scene = m_Lost ? nullptr : commonScene();
        if (m_Registry != nullptr && (scene == nullptr || &scene->getJoints() != m_Registry))
            detach();
        if (scene == nullptr)
            return;
        if (m_Registry == nullptr)
        {
            m_Registry = &scene->getJoints();
            m_Activity = &m_Registry->activity;
            m_Registry->joints.push_back(this);
        }
        m_Constraint = new (g_ConstraintStorage.take())
            btGeneric6DofSpring2Constraint(bodyOf(0), bodyOf(1), frameOf(0), frameOf(1), RO_XYZ);
        m_Constraint->setJointFeedback(&m_Feedback);
        m_Constraint->enableFeedback(true);
        m_Constraint->setOverrideNumSolverIterations(20);
        apply();
        if ((m_Flags & ConstraintFlag::eBROKEN) == 0)
        {
            scene->getBulletWorld().addConstraint(m_Constraint, (m_Flags & ConstraintFlag::eCOLLISION_ENABLED) == 0);
            m_InWorld = true;
        }
    }

    static void SetAxis(btGeneric6DofSpring2Constraint& c, int axis, D6Motion::Enum motion, float lo, float hi)
    {
        if (motion == D6Motion::eLOCKED)
            c.setLimit(axis, 0, 0);
        else if (motion == D6Motion::eFREE)
            c.setLimit(axis, 1, -1);
        else
            c.setLimit(axis, std::min(lo, hi), std::max(lo, hi));
    }

    /// Writes every setting of the record into the constraint.
    void apply()
    {
        if (m_Constraint == nullptr)
            return;
        btGeneric6DofSpring2Constraint& c = *m_Constraint;
        for (int i = 0; i < 6; ++i)
        {
            // Bullet's default stops are soft: a held limit would sag by degrees.
            c.setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, i);
            c.setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, i);
            c.enableMotor(i, false);
            c.enableSpring(i, false);
        }
        if (m_Type == JointConcreteType::eREVOLUTE)
        {
            for (int i : {0, 1, 2, 4, 5})
                c.setLimit(i, 0, 0);
            applyRevoluteLimit();
            applyRevoluteDrive();
            return;
        }
        // A limit with a spring is soft: Bullet's stop stays open and a spring pulls the axis
        // back from the step it is past the limit (see applySoftLimits).
        m_SoftAxes = 0;
        m_SoftOutside = 0;
        for (int i = 0; i < 6; ++i)
        {
            float lo = 0, hi = 0, stiffness = 0;
            bounds(i, lo, hi, stiffness);
            const bool soft = m_Motion[i] == D6Motion::eLIMITED && stiffness > 0;
            if (soft)
                m_SoftAxes |= uint8_t(1u << i);
            SetAxis(c, i, soft ? D6Motion::eFREE : m_Motion[i], lo, hi);
        }
        for (int i = 0; i < 6; ++i)
            applyDrive(i);
    }

    /// Axis i's limit in Bullet's measure (twist crosses over negated), and its spring.
    void bounds(int i, float& lo, float& hi, float& stiffness) const
    {
        if (i < 3)
        {
            lo = -m_LinearLimit.value;
            hi = m_LinearLimit.value;
            stiffness = m_LinearLimit.stiffness;
        }
        else if (i == 3)
        {
            lo = -m_Twist.upper;
            hi = -m_Twist.lower;
            stiffness = m_Twist.stiffness;
        }
        else
        {
            hi = i == 4 ? m_Swing.yAngle : m_Swing.zAngle;
            lo = -hi;
            stiffness = m_Swing.stiffness;
        }
    }

    float softDamping(int i) const
    {
        return i < 3 ? m_LinearLimit.damping : i == 3 ? m_Twist.damping : m_Swing.damping;
    }

    /// The drive of axis i as the record has it: a spring with stiffness, else a motor with
    /// damping, else nothing.
    void applyDrive(int i)
    {
        btGeneric6DofSpring2Constraint& c = *m_Constraint;
        c.enableMotor(i, false);
        c.enableSpring(i, false);
        btVector3 angles(0, 0, 0);
        if (i >= 3)
            btGeneric6DofSpring2Constraint::matrixToEulerXYZ(
                btMatrix3x3(btQuaternion(m_DrivePose.q.x, m_DrivePose.q.y, m_DrivePose.q.z, m_DrivePose.q.w)), angles);
        const float target[6] = {m_DrivePose.p.x, m_DrivePose.p.y, m_DrivePose.p.z,
                                 float(angles.x()), float(angles.y()), float(angles.z())};
        const float velocity[6] = {m_DriveLinear.x, m_DriveLinear.y, m_DriveLinear.z,
                                   m_DriveAngular.x, m_DriveAngular.y, m_DriveAngular.z};
        const D6JointDrive& slerp = m_Drives[D6Drive::eSLERP];
        const bool useSlerp = slerp.stiffness > 0 || slerp.damping > 0;
        const D6JointDrive* drive[6] = {&m_Drives[D6Drive::eX], &m_Drives[D6Drive::eY], &m_Drives[D6Drive::eZ],
                                        useSlerp ? &slerp : &m_Drives[D6Drive::eTWIST],
                                        useSlerp ? &slerp : &m_Drives[D6Drive::eSWING],
                                        useSlerp ? &slerp : &m_Drives[D6Drive::eSWING]};
        const D6JointDrive& d = *drive[i];
        if (d.stiffness > 0)
        {
            c.enableSpring(i, true);
            c.setStiffness(i, d.stiffness);
            c.setDamping(i, d.damping);
            c.setEquilibriumPoint(i, target[i]);
        }
        else if (d.damping > 0)
        {
            c.enableMotor(i, true);
            c.setTargetVelocity(i, -velocity[i]);
            c.setMaxMotorForce(i, std::min(d.forceLimit, kHuge));
        }
    }

    /// Before each step: a soft axis past its limit is sprung back towards it; inside it
    /// the axis has its drive again.
    void applySoftLimits()
    {
        if (m_SoftAxes == 0)
            return;
        m_Constraint->calculateTransforms();
        for (int i = 0; i < 6; ++i)
        {
            if ((m_SoftAxes & (1u << i)) == 0)
                continue;
            float lo = 0, hi = 0, stiffness = 0;
            bounds(i, lo, hi, stiffness);
            const float x = float(i < 3 ? m_Constraint->getRelativePivotPosition(i) : m_Constraint->getAngle(i - 3));
            const uint8_t bit = uint8_t(1u << i);
            if (x < lo || x > hi)
            {
                m_Constraint->enableMotor(i, false);
                m_Constraint->enableSpring(i, true);
                m_Constraint->setStiffness(i, stiffness);
                m_Constraint->setDamping(i, softDamping(i));
                m_Constraint->setEquilibriumPoint(i, x < lo ? lo : hi);
                m_SoftOutside |= bit;
            }
            else if (m_SoftOutside & bit)
            {
                applyDrive(i);
                m_SoftOutside &= uint8_t(~bit);
            }
        }
    }

    // The revolute joint's settings change while machines run (a control press sets a motor),
    // so each setter writes only its own part of the constraint.
    void applyRevoluteLimit()
    {
        if (m_Constraint == nullptr)
            return;
        const bool limited = (m_RevoluteFlags & RevoluteJointFlag::eLIMIT_ENABLED) != 0;
        SetAxis(*m_Constraint, 3, limited ? D6Motion::eLIMITED : D6Motion::eFREE, -m_Limit.upper, -m_Limit.lower);
    }

    bool driveActive() const { return (m_RevoluteFlags & RevoluteJointFlag::eDRIVE_ENABLED) != 0 && !m_Coasting; }

    /// New flags, or the same ones again to end coasting.
    void setRevoluteFlags(uint16_t flags)
    {
        const uint16_t before = m_RevoluteFlags;
        const bool driving = driveActive();
        m_RevoluteFlags = flags;
        m_Coasting = false;
        afterStepChanged();
        if (((before ^ flags) & RevoluteJointFlag::eLIMIT_ENABLED) != 0)
            applyRevoluteLimit();
        if (driveActive() != driving)
            applyRevoluteDrive();
    }

    void applyRevoluteDrive()
    {
        if (m_Constraint == nullptr)
            return;
        const bool on = driveActive();
        m_Constraint->enableMotor(3, on);
        if (on)
        {
            m_Constraint->setTargetVelocity(3, -m_DriveVelocity);
            m_Constraint->setMaxMotorForce(3, std::min(m_DriveForceLimit, kHuge));
        }
    }

    /// Actor 1's angular velocity relative to actor 0's about the joint axis.
    float twistVelocity() const
    {
        const btRigidBody& a = bodyOf(0);
        const btVector3 axis = (a.getWorldTransform().getBasis() * m_Constraint->getFrameOffsetA().getBasis()).getColumn(0);
        return float((bodyOf(1).getAngularVelocity() - a.getAngularVelocity()).dot(axis));
    }

    /// The twist limit in use, or null.
    const JointAngularLimitPair* twistLimit() const
    {
        if (m_Type == JointConcreteType::eREVOLUTE)
            return (m_RevoluteFlags & RevoluteJointFlag::eLIMIT_ENABLED) != 0 ? &m_Limit : nullptr;
        return m_Motion[D6Axis::eTWIST] == D6Motion::eLIMITED ? &m_Twist : nullptr;
    }

    float twistAngle() const
    {
        m_Constraint->calculateTransforms();
        return -float(m_Constraint->getAngle(0)); // its angles count from the twist
    }

    /// Bullet's stops bounce only while already past them: the twist limit's restitution is
    /// the kit's, from the velocity the joint met the limit with.
    void bounce()
    {
        const JointAngularLimitPair* limit = twistLimit();
        if (limit == nullptr || limit->restitution <= 0)
            return;
        const float slack = std::min(limit->contactDistance, 0.02f);
        const float angle = twistAngle();
        const float in = m_VelocityBefore;
        const bool hitLower = angle <= limit->lower + slack && in < -limit->bounceThreshold && in < 0;
        const bool hitUpper = angle >= limit->upper - slack && in > limit->bounceThreshold && in > 0;
        if (!hitLower && !hitUpper)
            return;
        const float change = -limit->restitution * in - twistVelocity();
        const int moved = Moves(m_Actors[1]) ? 1 : Moves(m_Actors[0]) ? 0 : -1;
        if (moved < 0)
            return;
        btRigidBody& body = bodyOf(moved);
        const btVector3 axis =
            (bodyOf(0).getWorldTransform().getBasis() * m_Constraint->getFrameOffsetA().getBasis()).getColumn(0);
        body.setAngularVelocity(body.getAngularVelocity() + axis * (moved == 1 ? change : -change));
    }

    static bool Moves(const RigidActor* a) { return a != nullptr && a->isDynamic() && !a->isKinematic(); }

    void beforeStep()
    {
        if (!m_InWorld)
            return;
        applySoftLimits();
        const JointAngularLimitPair* limit = twistLimit();
        if (limit != nullptr && limit->restitution > 0)
            m_VelocityBefore = twistVelocity();
        if (m_Type != JointConcreteType::eREVOLUTE)
            return;
        const uint16_t freeSpin = RevoluteJointFlag::eDRIVE_ENABLED | RevoluteJointFlag::eDRIVE_FREESPIN;
        bool coast = false;
        if ((m_RevoluteFlags & freeSpin) == freeSpin)
        {
            const float w = twistVelocity();
            coast = (m_DriveVelocity >= 0 && w > m_DriveVelocity) || (m_DriveVelocity < 0 && w < m_DriveVelocity);
        }
        if (coast != m_Coasting)
        {
            m_Coasting = coast;
            applyRevoluteDrive();
        }
    }

    /// The force and torque of the step, breaking, then projection.
    /// From the feedback of the last step, which Bullet keeps until the next one.
    void readForce(Vec3& linear, Vec3& angular) const
    {
        const btRigidBody& a = bodyOf(0);
        const btVector3 force = m_Feedback.m_appliedForceBodyA;
        const btVector3 anchor = a.getWorldTransform() * m_Constraint->getFrameOffsetA().getOrigin();
        linear = FromBt(force);
        angular = FromBt(m_Feedback.m_appliedTorqueBodyA - (anchor - a.getCenterOfMassPosition()).cross(force));
    }

    static float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

    /// After a change of what afterStep reads: the break limits, the force that broke the joint,
    /// the twist limit and its restitution, the projection flag. Most joints have none of them,
    /// and the step then reads no more of them than this line.
    void afterStepChanged()
    {
        const JointAngularLimitPair* limit = twistLimit();
        m_AfterStep = m_BreakForce < FLT_MAX || m_BreakTorque < FLT_MAX || Length(m_Force) > m_BreakForce ||
                      Length(m_Torque) > m_BreakTorque || (limit != nullptr && limit->restitution > 0) ||
                      (m_Type == JointConcreteType::eD6 && (m_Flags & ConstraintFlag::ePROJECTION) != 0);
    }

    void afterStep(JointRegistry& registry)
    {
        if (!m_InWorld || !m_AfterStep)
            return;
        if (m_BreakForce < FLT_MAX || m_BreakTorque < FLT_MAX)
            readForce(m_Force, m_Torque);
        if (Length(m_Force) > m_BreakForce || Length(m_Torque) > m_BreakTorque)
        {
            m_Flags |= ConstraintFlag::eBROKEN;
            registry.scene->getBulletWorld().removeConstraint(m_Constraint);
            m_InWorld = false;
            registry.broken.push_back(this);
            return;
        }
        bounce();
        if (m_Type == JointConcreteType::eD6 && (m_Flags & ConstraintFlag::ePROJECTION) != 0)
            project();
    }

    /// Moves actor 1 back onto the locked axes when its error passes a tolerance.
    void project()
    {
        if (m_Actors[1] == nullptr || !m_Actors[1]->isDynamic() || m_Actors[1]->isKinematic())
            return;
        btRigidBody& b = bodyOf(1);
        const btTransform frameA = bodyOf(0).getWorldTransform() * frameOf(0);
        const btTransform frameB1 = frameOf(1);
        btTransform frameB = b.getWorldTransform() * frameB1;
        bool moved = false;
        btVector3 offset = frameA.invXform(frameB.getOrigin());
        for (int i = 0; i < 3; ++i)
            if (m_Motion[i] != D6Motion::eLOCKED)
                offset[i] = 0;
        if (offset.length() > m_ProjectionLinear)
        {
            frameB.setOrigin(frameB.getOrigin() - frameA.getBasis() * offset);
            moved = true;
        }
        if (m_Motion[3] == D6Motion::eLOCKED && m_Motion[4] == D6Motion::eLOCKED && m_Motion[5] == D6Motion::eLOCKED)
        {
            const btQuaternion error = frameA.getRotation().inverse() * frameB.getRotation();
            if (error.getAngleShortestPath() > m_ProjectionAngular)
            {
                frameB.setRotation(frameA.getRotation());
                moved = true;
            }
        }
        if (moved)
        {
            b.setWorldTransform(frameB * frameB1.inverse());
            // The step refreshes only awake objects' broadphase boxes.
            if (!b.isActive())
                m_Actors[1]->getScene()->getBulletWorld().updateSingleAabb(&b);
        }
    }

    ConstraintInfo breakInfo()
    {
        ConstraintInfo info;
        info.constraint = m_Owner;
        info.externalReference = m_Owner;
        info.type = kJointConstraintType;
        return info;
    }

    // After the hot state, what a changed motor reads: together they share the cache line of
    // the joint's block with the joint itself.
    btGeneric6DofSpring2Constraint* m_Constraint = nullptr;
    RigidActor* m_Actors[2] = {nullptr, nullptr};
    JointRegistry* m_Registry = nullptr;
    bool m_InWorld = false;
    JointConcreteType m_Type;
    bool m_Lost = false; ///< an actor was deleted: no constraint until new actors are set
    bool m_AfterStep = false; ///< afterStep has something to do: kept by afterStepChanged
    float m_VelocityBefore = 0;
    Physics* m_Physics;
    Joint* m_Owner = nullptr;

    Transform m_Local[2];
    float m_BreakForce = FLT_MAX, m_BreakTorque = FLT_MAX;
    uint16_t m_Flags = 0;
    float m_MinResponse = 0;
    Vec3 m_Force, m_Torque; ///< read in the step only when a break limit is finite

    JointAngularLimitPair m_Limit{-kPi / 2, kPi / 2};

    D6Motion::Enum m_Motion[D6Axis::eCOUNT];
    JointLinearLimit m_LinearLimit;
    JointAngularLimitPair m_Twist{-kPi / 2, kPi / 2};
    JointLimitCone m_Swing{kPi / 2, kPi / 2};
    D6JointDrive m_Drives[D6Drive::eCOUNT];
    Transform m_DrivePose;
    Vec3 m_DriveLinear, m_DriveAngular;
    float m_ProjectionLinear = 1e10f, m_ProjectionAngular = kPi;
    uint8_t m_SoftAxes = 0;    ///< limited axes whose limit has a spring
    uint8_t m_SoftOutside = 0; ///< of those, the ones sprung back at the last step

    // Last, so that what a motor change reads shares cache lines.
    btJointFeedback m_Feedback;
    // The world side: a fixed body of the joint's own, as Bullet's shared one gathers
    // constraint references from every scene and thread.
    mutable btRigidBody m_WorldBody{0, nullptr, nullptr};
};

// ---- the scene's side ---------------------------------------------------------------------
JointRegistry* CreateJointRegistry(Scene& scene) { return new JointRegistry{&scene, {}, {}}; }

void JointsActivityChanged(JointRegistry& registry) { MoveActivity(registry); }

void DestroyJointRegistry(JointRegistry* registry)
{
    while (!registry->joints.empty())
        registry->joints.back()->detach();
    delete registry;
}

void JointsBeforeStep(JointRegistry& registry)
{
    MoveActivity(registry);
    for (JointImpl* j : registry.joints)
        j->beforeStep();
}

void JointsAfterStep(JointRegistry& registry, float)
{
    for (JointImpl* j : registry.joints)
        j->afterStep(registry);
}

void JointsDeliver(JointRegistry& registry, SimulationEventCallback* callback)
{
    if (registry.broken.empty())
        return;
    std::vector<ConstraintInfo> infos;
    for (JointImpl* j : registry.broken)
        infos.push_back(j->breakInfo());
    registry.broken.clear();
    if (callback != nullptr)
        callback->onConstraintBreak(infos.data(), uint32_t(infos.size()));
}

void JointsActorRemoved(JointRegistry& registry, RigidActor& actor, bool deleted)
{
    std::vector<JointImpl*> touched;
    for (JointImpl* j : registry.joints)
        if (j->m_Actors[0] == &actor || j->m_Actors[1] == &actor)
            touched.push_back(j);
    for (JointImpl* j : touched)
    {
        j->detach();
        if (deleted)
        {
            j->m_Lost = true;
            for (RigidActor*& a : j->m_Actors)
                if (a == &actor)
                    a = nullptr;
        }
    }
}

// ---- joints -----------------------------------------------------------------------------------
namespace
{
// A joint and its record are one block: the record right behind the joint, in its cache line.
constexpr std::align_val_t kJointBlockAlignment{64};
constexpr size_t kJointImplOffset = Joint::kImplOffset;
static_assert(kJointImplOffset >= sizeof(Joint) && kJointImplOffset % alignof(JointImpl) == 0,
              "the record follows the joint, aligned");
static_assert(sizeof(RevoluteJoint) == sizeof(Joint) && sizeof(D6Joint) == sizeof(Joint),
              "the joint kinds add no fields to the block");

/// The record in a fresh block, or null with an error when the actors are the same.
JointImpl* MakeJoint(Physics& physics, JointConcreteType type, RigidActor* a0, const Transform& f0, RigidActor* a1,
                     const Transform& f1)
{
    if (a0 == a1)
    {
        physics.getFoundation().error(eINVALID_PARAMETER, __FILE__, __LINE__,
                                      "joint create: the two actors must differ and one must not be the world.");
        return nullptr;
    }
    void* block = ::operator new(kJointImplOffset + sizeof(JointImpl), kJointBlockAlignment);
    JointImpl* impl = new (static_cast<char*>(block) + kJointImplOffset) JointImpl(physics, type);
    assert(static_cast<JointHotState*>(impl) == reinterpret_cast<JointHotState*>(impl) && "Joint::hot() reads it there");
    impl->m_Actors[0] = a0;
    impl->m_Actors[1] = a1;
    impl->m_Local[0] = f0;
    impl->m_Local[1] = f1;
    return impl;
}

void* BlockOf(JointImpl* impl) { return reinterpret_cast<char*>(impl) - kJointImplOffset; }

template <class J> J* Attach(JointImpl* impl, J* joint)
{
    impl->m_Owner = joint;
    impl->rebuild();
    return joint;
}
} // namespace

RevoluteJoint* PxRevoluteJointCreate(Physics& physics, RigidActor* actor0, const Transform& localFrame0,
                                     RigidActor* actor1, const Transform& localFrame1)
{
    JointImpl* impl = MakeJoint(physics, JointConcreteType::eREVOLUTE, actor0, localFrame0, actor1, localFrame1);
    return impl != nullptr ? Attach(impl, new (BlockOf(impl)) RevoluteJoint()) : nullptr;
}

D6Joint* PxD6JointCreate(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1,
                         const Transform& localFrame1)
{
    JointImpl* impl = MakeJoint(physics, JointConcreteType::eD6, actor0, localFrame0, actor1, localFrame1);
    return impl != nullptr ? Attach(impl, new (BlockOf(impl)) D6Joint()) : nullptr;
}

Joint::~Joint() = default;

void Joint::release()
{
    JointImpl* impl = &this->impl();
    this->~Joint();
    impl->~JointImpl();
    ::operator delete(BlockOf(impl), kJointBlockAlignment);
}

void Joint::wakeActorsNow() { impl().wakeActorsNow(); }

void Joint::setActors(RigidActor* actor0, RigidActor* actor1)
{
    if (actor0 == actor1)
    {
        impl().error("setActors: the two actors must differ and one must not be the world.");
        return;
    }
    impl().m_Actors[0] = actor0;
    impl().m_Actors[1] = actor1;
    impl().m_Lost = false;
    impl().rebuild();
}

void Joint::getActors(RigidActor*& actor0, RigidActor*& actor1) const
{
    actor0 = impl().m_Actors[0];
    actor1 = impl().m_Actors[1];
}

void Joint::setLocalPose(JointActorIndex::Enum actor, const Transform& pose)
{
    impl().m_Local[actor] = pose;
    if (impl().m_Constraint != nullptr)
        impl().m_Constraint->setFrames(impl().frameOf(0), impl().frameOf(1));
}

Transform Joint::getLocalPose(JointActorIndex::Enum actor) const { return impl().m_Local[actor]; }

bool Joint::hasAfterStepWork() const { return impl().m_AfterStep; }

void Joint::setBreakForce(float force, float torque)
{
    impl().m_BreakForce = force;
    impl().m_BreakTorque = torque;
    impl().afterStepChanged();
}

void Joint::getBreakForce(float& force, float& torque) const
{
    force = impl().m_BreakForce;
    torque = impl().m_BreakTorque;
}

void Joint::setConstraintFlag(ConstraintFlag::Enum flag, bool value)
{
    const uint16_t before = impl().m_Flags;
    const uint16_t settable = ~uint16_t(ConstraintFlag::eBROKEN);
    impl().m_Flags = uint16_t(value ? before | (flag & settable) : before & ~(flag & settable));
    impl().afterStepChanged();
    if (((before ^ impl().m_Flags) & ConstraintFlag::eCOLLISION_ENABLED) != 0)
        impl().rebuild(); // Bullet takes the collision choice only when the constraint joins the world
}

uint16_t Joint::getConstraintFlags() const { return impl().m_Flags; }
void Joint::setMinResponseThreshold(float threshold) { impl().m_MinResponse = threshold; }
float Joint::getMinResponseThreshold() const { return impl().m_MinResponse; }

void Joint::getForce(Vec3& linear, Vec3& angular) const
{
    if (impl().m_InWorld)
        impl().readForce(linear, angular);
    else
    {
        linear = impl().m_Force; // what broke it, or nothing
        angular = impl().m_Torque;
    }
}

JointConcreteType Joint::getConcreteType() const { return impl().m_Type; }
Scene* Joint::getScene() const { return impl().m_Registry != nullptr ? impl().m_Registry->scene : nullptr; }

// ---- revolute ---------------------------------------------------------------------------------
void RevoluteJoint::setLimit(const JointAngularLimitPair& limit)
{
    impl().m_Limit = limit;
    impl().afterStepChanged();
    impl().applyRevoluteLimit();
}

JointAngularLimitPair RevoluteJoint::getLimit() const { return impl().m_Limit; }

void RevoluteJoint::changeDriveVelocity(float velocity)
{
    impl().m_DriveVelocity = velocity;
    if (impl().m_Constraint != nullptr && impl().driveActive())
        impl().m_Constraint->setTargetVelocity(3, -velocity);
}

void RevoluteJoint::changeDriveForceLimit(float limit)
{
    impl().m_DriveForceLimit = limit;
    if (impl().m_Constraint != nullptr && impl().driveActive())
        impl().m_Constraint->setMaxMotorForce(3, std::min(limit, kHuge));
}

void RevoluteJoint::changeRevoluteJointFlags(uint16_t flags) { impl().setRevoluteFlags(flags); }

float RevoluteJoint::getAngle() const
{
    return impl().m_Constraint != nullptr ? impl().twistAngle() : 0;
}

float RevoluteJoint::getVelocity() const { return impl().m_Constraint != nullptr ? impl().twistVelocity() : 0; }

// ---- six-degree -------------------------------------------------------------------------------
void D6Joint::setMotion(D6Axis::Enum axis, D6Motion::Enum motion)
{
    if (axis >= D6Axis::eCOUNT)
        return;
    impl().m_Motion[axis] = motion;
    impl().afterStepChanged();
    impl().apply();
}

D6Motion::Enum D6Joint::getMotion(D6Axis::Enum axis) const
{
    return axis < D6Axis::eCOUNT ? impl().m_Motion[axis] : D6Motion::eLOCKED;
}

void D6Joint::setLinearLimit(const JointLinearLimit& limit)
{
    impl().m_LinearLimit = limit;
    impl().apply();
}

JointLinearLimit D6Joint::getLinearLimit() const { return impl().m_LinearLimit; }

void D6Joint::setTwistLimit(const JointAngularLimitPair& limit)
{
    impl().m_Twist = limit;
    impl().afterStepChanged();
    impl().apply();
}

JointAngularLimitPair D6Joint::getTwistLimit() const { return impl().m_Twist; }

void D6Joint::setSwingLimit(const JointLimitCone& limit)
{
    impl().m_Swing = limit;
    impl().apply();
}

JointLimitCone D6Joint::getSwingLimit() const { return impl().m_Swing; }

void D6Joint::setDrive(D6Drive::Enum drive, const D6JointDrive& value)
{
    if (drive >= D6Drive::eCOUNT)
        return;
    impl().m_Drives[drive] = value;
    impl().apply();
}

D6JointDrive D6Joint::getDrive(D6Drive::Enum drive) const
{
    return drive < D6Drive::eCOUNT ? impl().m_Drives[drive] : D6JointDrive();
}

void D6Joint::setDrivePosition(const Transform& pose)
{
    impl().m_DrivePose = pose;
    impl().apply();
}

Transform D6Joint::getDrivePosition() const { return impl().m_DrivePose; }

void D6Joint::setDriveVelocity(const Vec3& linear, const Vec3& angular)
{
    impl().m_DriveLinear = linear;
    impl().m_DriveAngular = angular;
    impl().apply();
}

void D6Joint::getDriveVelocity(Vec3& linear, Vec3& angular) const
{
    linear = impl().m_DriveLinear;
    angular = impl().m_DriveAngular;
}

void D6Joint::setProjectionLinearTolerance(float tolerance) { impl().m_ProjectionLinear = tolerance; }
float D6Joint::getProjectionLinearTolerance() const { return impl().m_ProjectionLinear; }
void D6Joint::setProjectionAngularTolerance(float tolerance) { impl().m_ProjectionAngular = tolerance; }
float D6Joint::getProjectionAngularTolerance() const { return impl().m_ProjectionAngular; }
} // namespace pkit
