// Character controllers: collide-and-slide over the scene's capsule sweep.
//
// Every sweep uses the capsule grown by the contact offset, and a pass stops a small gap
// short of what it meets, so that the grown capsule never starts the next sweep inside a
// surface. When it still does (a teleport, a body that moved into it), the sweep is made
// again with the bare capsule; a shape even that one overlaps is passed through, so that a
// controller can always walk out of what it was put into.
#include "Platform/PhysicsKit/Controllers.h"

#include <algorithm>
#include <cmath>

namespace pkit
{
namespace
{
/// How far short of a surface a pass stops; larger than the sweep's own error.
constexpr float kGap = 1e-3f;
/// Planes the side pass slides along before it gives up.
constexpr int kSideIterations = 4;

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 Scale(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

ExtendedVec3 Offset(const ExtendedVec3& p, const Vec3& d)
{
    return ExtendedVec3(p.x + d.x, p.y + d.y, p.z + d.z);
}

/// The rotation that turns +X onto the unit vector up.
Quat ArcFromX(const Vec3& up)
{
    const float c = up.x; // cos of the angle between X and up
    if (c < -0.99999f)
        return Quat(0, 0, 1, 0); // half a turn about Z
    // axis X × up = (0, -up.z, up.y), scaled as the half-angle formula wants
    const float s = std::sqrt((1 + c) * 2);
    return Quat(0, -up.z / s, up.y / s, s * 0.5f);
}

void Error(const char* message)
{
    if (Foundation* f = PxGetFoundation())
        f->error(eINVALID_PARAMETER, __FILE__, __LINE__, message);
}
} // namespace

bool CapsuleControllerDesc::isValid() const
{
    // Written so that a value that is not a number fails every test it meets.
    return mType == ControllerShapeType::eCAPSULE && scaleCoeff >= 0 && density >= 0 && slopeLimit >= 0 &&
           stepOffset >= 0 && volumeGrowth >= 1 && contactOffset > 0 && material != nullptr && radius > 0 &&
           height > 0 && stepOffset <= height + 2 * radius;
}

// ---- the move's filter -------------------------------------------------------------------
/// The caller's filter behind the controller's own rules: its own shape is never met, other
/// controllers pass the controller filter, shapes the bare capsule overlaps are passed
/// through, and every surviving candidate blocks.
class Controller::MoveFilter : public QueryFilterCallback
{
public:
    MoveFilter(const Controller& self, const ControllerFilters& filters) : m_Self(self), m_Filters(filters) {}

    QueryHitType::Enum preFilter(const FilterData& data, const Shape* shape, const RigidActor* actor,
                                 uint16_t& hitFlags) override
    {
        if (actor == m_Self.m_Actor)
            return QueryHitType::eNONE;
        if (std::find(m_Ignored.begin(), m_Ignored.end(), shape) != m_Ignored.end())
            return QueryHitType::eNONE;
        if (const Controller* other = m_Self.m_Manager->controllerOf(actor))
            if (m_Filters.mCCTFilterCallback != nullptr && !m_Filters.mCCTFilterCallback->filter(m_Self, *other))
                return QueryHitType::eNONE;
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & QueryFlag::ePREFILTER) != 0)
            return Block(m_Filters.mFilterCallback->preFilter(data, shape, actor, hitFlags));
        return QueryHitType::eBLOCK;
    }

    QueryHitType::Enum postFilter(const FilterData& data, const QueryHit& hit) override
    {
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & QueryFlag::ePOSTFILTER) != 0)
            return Block(m_Filters.mFilterCallback->postFilter(data, hit));
        return QueryHitType::eBLOCK;
    }

    void ignore(const Shape* shape) { m_Ignored.push_back(shape); }

    QueryFilterData queryData() const
    {
        const uint16_t kinds = m_Filters.mFilterFlags & (QueryFlag::eSTATIC | QueryFlag::eDYNAMIC);
        return QueryFilterData(m_Filters.mFilterData != nullptr ? *m_Filters.mFilterData : FilterData(),
                               uint16_t(kinds | QueryFlag::ePREFILTER | QueryFlag::ePOSTFILTER));
    }

private:
    /// A controller is stopped by what it touches: touches count as blocks.
    static QueryHitType::Enum Block(QueryHitType::Enum type)
    {
        return type == QueryHitType::eNONE ? QueryHitType::eNONE : QueryHitType::eBLOCK;
    }

    const Controller& m_Self;
    const ControllerFilters& m_Filters;
    std::vector<const Shape*> m_Ignored;
};

struct Controller::Sweep
{
    float distance = 0; ///< how far the capsule may go, the gap taken off
    SweepHit hit;
};

/// One try at a move: where it ends, its flags, what it met and on what it landed.
struct Controller::Attempt
{
    ExtendedVec3 position;
    ControllerCollisionFlags flags = 0;
    float stepUsed = 0;
    bool landedSteep = false;
    struct Met
    {
        SweepHit hit;
        Vec3 dir;
        float length = 0;
    };
    // At most one surface for the up pass, one per side iteration and one for the down pass.
    Met met[kSideIterations + 2];
    int metCount = 0;
};

// ---- controller -------------------------------------------------------------------------------
Controller::Controller(ControllerManager& manager, const CapsuleControllerDesc& desc, RigidDynamic& actor,
                       Shape& shape)
    : m_Manager(&manager), m_Actor(&actor), m_Shape(&shape), m_Position(desc.position), m_Up(desc.upDirection),
      m_UpRotation(ArcFromX(desc.upDirection)), m_SlopeLimit(desc.slopeLimit), m_ContactOffset(desc.contactOffset),
      m_StepOffset(desc.stepOffset), m_Radius(desc.radius), m_Height(desc.height), m_Density(desc.density),
      m_ScaleCoeff(desc.scaleCoeff), m_VolumeGrowth(desc.volumeGrowth), m_ClimbingMode(desc.climbingMode),
      m_Report(desc.reportCallback), m_UserData(desc.userData)
{
}

Scene* Controller::getScene() const
{
    return &m_Manager->getScene();
}

Transform Controller::pose(const ExtendedVec3& at) const
{
    return Transform(Vec3(float(at.x), float(at.y), float(at.z)), m_UpRotation);
}

bool Controller::setPosition(const ExtendedVec3& position)
{
    m_Position = position;
    m_Actor->setGlobalPose(pose(position));
    return true;
}

void Controller::setContactOffset(float offset)
{
    if (offset > 0)
        m_ContactOffset = offset;
}

void Controller::refitShape()
{
    // The actor's shape is the controller's capsule scaled down, so that bodies pushed by the
    // actor do not keep the controller from its own moves.
    m_Shape->setGeometry(CapsuleGeometry(m_Radius * m_ScaleCoeff, m_Height * 0.5f * m_ScaleCoeff));
}

bool Controller::setRadius(float radius)
{
    if (!(radius > 0))
        return false;
    m_Radius = radius;
    refitShape();
    return true;
}

bool Controller::setHeight(float height)
{
    if (!(height > 0))
        return false;
    m_Height = height;
    refitShape();
    return true;
}

bool Controller::sweep(const ExtendedVec3& from, const Vec3& dir, float distance, MoveFilter& filter,
                       Sweep& out) const
{
    const Scene& scene = m_Manager->getScene();
    const CapsuleGeometry capsule(m_Radius, m_Height * 0.5f);
    const Transform at = pose(from);
    const QueryFilterData data = filter.queryData();
    const uint16_t flags = HitFlag::ePOSITION | HitFlag::eNORMAL | HitFlag::eDISTANCE;
    for (;;)
    {
        SweepBuffer grown;
        scene.sweep(capsule, at, dir, distance, grown, flags, data, &filter, m_ContactOffset);
        if (!grown.hasBlock)
            return false;
        if (grown.block.distance > 0)
        {
            out.hit = grown.block;
            out.distance = std::max(0.0f, grown.block.distance - kGap);
            return true;
        }
        // Inside the skin: the bare capsule tells how far there is to go, less the skin.
        SweepBuffer bare;
        scene.sweep(capsule, at, dir, distance + m_ContactOffset, bare, flags, data, &filter, 0);
        if (bare.hasBlock && bare.block.distance > 0)
        {
            out.hit = bare.block;
            out.distance = std::max(0.0f, bare.block.distance - m_ContactOffset - kGap);
            return true;
        }
        if (!bare.hasBlock)
            return false;
        filter.ignore(bare.block.shape);
    }
}

bool Controller::walkableEdge(const SweepHit& hit, MoveFilter& filter) const
{
    // The sweep answers an edge with a normal between its two faces. A short ray down just
    // beyond the contact, into the surface, finds the face the capsule would stand on.
    Vec3 flat = Sub(hit.normal, Scale(m_Up, Dot(hit.normal, m_Up)));
    const float length = Length(flat);
    if (length < 1e-6f)
        return true;
    flat = Scale(flat, -0.02f / length);
    const Vec3 origin = Add(Add(hit.position, flat), Scale(m_Up, 0.05f));
    RaycastBuffer below;
    m_Manager->getScene().raycast(origin, Scale(m_Up, -1), 0.1f, below,
                                  HitFlag::ePOSITION | HitFlag::eNORMAL | HitFlag::eDISTANCE, filter.queryData(),
                                  &filter);
    return below.hasBlock && Dot(below.block.normal, m_Up) >= m_SlopeLimit;
}

void Controller::run(Attempt& a, const Vec3& disp, float minDist, float stepUp, MoveFilter& filter) const
{
    const float rise = Dot(disp, m_Up);
    const Vec3 side = Sub(disp, Scale(m_Up, rise));
    auto meet = [&a](const Sweep& s, const Vec3& dir, float length) { a.met[a.metCount++] = {s.hit, dir, length}; };
    auto walkable = [this](const Vec3& normal) { return Dot(normal, m_Up) >= m_SlopeLimit; };

    // Up: the step offset and any upward motion; a ceiling shortens the step.
    const float upDistance = std::max(rise, 0.0f) + stepUp;
    if (upDistance >= minDist && upDistance > 0)
    {
        Sweep s;
        const bool hit = sweep(a.position, m_Up, upDistance, filter, s);
        const float moved = hit ? s.distance : upDistance;
        a.position = Offset(a.position, Scale(m_Up, moved));
        a.stepUsed = std::min(stepUp, moved);
        if (hit && rise > 0)
        {
            a.flags |= ControllerCollisionFlag::eCOLLISION_UP;
            meet(s, m_Up, upDistance);
        }
    }

    // Side: slide along each surface met; a steep one is a wall, its normal laid flat.
    Vec3 remaining = side;
    for (int i = 0; i < kSideIterations; ++i)
    {
        const float length = Length(remaining);
        if (!(length >= minDist) || length <= 0)
            break;
        const Vec3 dir = Scale(remaining, 1.0f / length);
        Sweep s;
        if (!sweep(a.position, dir, length, filter, s))
        {
            a.position = Offset(a.position, remaining);
            break;
        }
        a.position = Offset(a.position, Scale(dir, s.distance));
        meet(s, dir, length);
        Vec3 normal = s.hit.normal;
        if (!walkable(normal))
        {
            a.flags |= ControllerCollisionFlag::eCOLLISION_SIDES;
            normal = Sub(normal, Scale(m_Up, Dot(normal, m_Up)));
            const float flat = Length(normal);
            if (flat < 1e-6f)
                break;
            normal = Scale(normal, 1.0f / flat);
        }
        const Vec3 left = Scale(dir, length - s.distance);
        remaining = Sub(left, Scale(normal, Dot(left, normal)));
        // Never slide back against the motion asked for.
        if (Dot(remaining, side) <= 0 && Dot(remaining, m_Up) <= 0)
            break;
    }

    // Down: back by the step taken and on by any downward motion.
    const float downDistance = a.stepUsed + std::max(-rise, 0.0f);
    if (downDistance >= minDist && downDistance > 0)
    {
        const Vec3 down = Scale(m_Up, -1);
        Sweep s;
        if (sweep(a.position, down, downDistance, filter, s))
        {
            a.position = Offset(a.position, Scale(down, s.distance));
            a.flags |= ControllerCollisionFlag::eCOLLISION_DOWN;
            a.landedSteep = !walkable(s.hit.normal) && !walkableEdge(s.hit, filter);
            meet(s, down, downDistance);
        }
        else
            a.position = Offset(a.position, Scale(down, downDistance));
    }
}

ControllerCollisionFlags Controller::move(const Vec3& disp, float minDist, float, const ControllerFilters& filters,
                                          const ObstacleContext*)
{
    if (!(std::isfinite(disp.x) && std::isfinite(disp.y) && std::isfinite(disp.z)))
    {
        Error("Controller::move: the displacement is not finite.");
        return 0;
    }
    MoveFilter filter(*this, filters);
    const Vec3 side = Sub(disp, Scale(m_Up, Dot(disp, m_Up)));
    // The sweep meets an edge a little early: half the skin more lets a step of exactly the
    // step offset pass under the grown capsule.
    const float stepUp = Length(side) > 0 ? m_StepOffset + m_ContactOffset * 0.5f : 0.0f;
    Attempt attempt;
    attempt.position = m_Position;
    run(attempt, disp, minDist, stepUp, filter);
    if (attempt.landedSteep && attempt.stepUsed > 0)
    {
        // The step lifted it onto a slope it may not climb: the move again, without the step.
        attempt = Attempt();
        attempt.position = m_Position;
        run(attempt, disp, minDist, 0, filter);
    }
    m_Position = attempt.position;
    m_Actor->setGlobalPose(pose(m_Position));

    if (m_Report != nullptr)
        for (int i = 0; i < attempt.metCount; ++i)
        {
            const Attempt::Met& m = attempt.met[i];
            const ExtendedVec3 at(m.hit.position.x, m.hit.position.y, m.hit.position.z);
            if (Controller* other = m_Manager->controllerOf(m.hit.actor))
            {
                ControllersHit hit;
                hit.controller = this;
                hit.worldPos = at;
                hit.worldNormal = m.hit.normal;
                hit.dir = m.dir;
                hit.length = m.length;
                hit.other = other;
                m_Report->onControllerHit(hit);
            }
            else
            {
                ControllerShapeHit hit;
                hit.controller = this;
                hit.worldPos = at;
                hit.worldNormal = m.hit.normal;
                hit.dir = m.dir;
                hit.length = m.length;
                hit.shape = m.hit.shape;
                hit.actor = m.hit.actor;
                hit.triangleIndex = m.hit.faceIndex;
                m_Report->onShapeHit(hit);
            }
        }
    return attempt.flags;
}

void Controller::release()
{
    ControllerManager& manager = *m_Manager;
    manager.controllerReleased(*this);
    m_Actor->release();
    delete this;
}

// ---- manager ---------------------------------------------------------------------------------
ControllerManager* PxCreateControllerManager(Scene& scene)
{
    return new ControllerManager(scene);
}

Controller* ControllerManager::createController(const CapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        Error("ControllerManager::createController: the description is invalid.");
        return nullptr;
    }
    Physics& physics = m_Scene->getPhysics();
    const ExtendedVec3& p = desc.position;
    const Transform at(Vec3(float(p.x), float(p.y), float(p.z)), ArcFromX(desc.upDirection));
    RigidDynamic* actor = physics.createRigidDynamic(at);
    actor->setRigidBodyFlag(RigidBodyFlag::eKINEMATIC, true);
    Shape* shape = actor->createShape(CapsuleGeometry(desc.radius * desc.scaleCoeff, desc.height * 0.5f * desc.scaleCoeff),
                                      *desc.material, ShapeFlag::eSIMULATION_SHAPE | ShapeFlag::eSCENE_QUERY_SHAPE);
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    m_Scene->addActor(*actor);
    Controller* controller = new Controller(*this, desc, *actor, *shape);
    m_Controllers.push_back(controller);
    m_ByActor[actor] = controller;
    return controller;
}

Controller* ControllerManager::controllerOf(const RigidActor* actor) const
{
    if (m_ByActor.empty())
        return nullptr;
    const auto it = m_ByActor.find(actor);
    return it != m_ByActor.end() ? it->second : nullptr;
}

void ControllerManager::controllerReleased(Controller& controller)
{
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
    m_ByActor.erase(controller.getActor());
}

void ControllerManager::purgeControllers()
{
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
}

void ControllerManager::release()
{
    purgeControllers();
    delete this;
}
} // namespace pkit
