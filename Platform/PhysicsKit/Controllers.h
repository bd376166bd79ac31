#pragma once
// Character controllers: upright capsules moved by explicit displacement through a scene,
// one manager per scene. Each controller owns a kinematic actor with one capsule shape, so
// queries and contacts see it like any other shape. A move is collide-and-slide over the
// scene's capsule sweep: an up pass by the step offset (and any upward motion), a side pass
// sliding along what it meets (at most four planes), then a down pass by the step offset and
// any downward motion. The contact offset is kept as a skin around the capsule; a surface
// steeper than the slope limit is a wall and is never climbed.
//
// Index: records · callbacks · filters · descriptions · controller · manager.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace pkit
{
class Controller;
class ControllerManager;

// ---- records -------------------------------------------------------------------------------
/// A position in double precision, for worlds larger than floats hold well.
struct ExtendedVec3
{
    double x = 0, y = 0, z = 0;
    ExtendedVec3() = default;
    ExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct ControllerCollisionFlag
{
    enum Enum : uint8_t
    {
        eCOLLISION_SIDES = 0x1,
        eCOLLISION_UP = 0x2,
        eCOLLISION_DOWN = 0x4,
    };
};
typedef uint8_t ControllerCollisionFlags;

enum class ControllerShapeType : int32_t
{
    eBOX = 0,
    eCAPSULE = 1,
};

struct CapsuleClimbingMode
{
    enum Enum : int32_t
    {
        eEASY = 0,
        eCONSTRAINED = 1, ///< the step offset bounds what the capsule climbs
    };
};

// ---- callbacks -----------------------------------------------------------------------------
struct ControllerHit
{
    Controller* controller = nullptr; ///< the one that moved
    ExtendedVec3 worldPos;            ///< the contact point
    Vec3 worldNormal;
    Vec3 dir;          ///< unit direction of the motion that met it
    float length = 0;  ///< length of that motion
};

struct ControllerShapeHit : ControllerHit
{
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    uint32_t triangleIndex = 0xFFFFFFFFu;
};

struct ControllersHit : ControllerHit
{
    Controller* other = nullptr;
};

struct ControllerObstacleHit : ControllerHit
{
    const void* userData = nullptr;
};

/// Called after a move, once per surface the move met, in the order met.
class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() = default;
    virtual void onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const ControllersHit& hit) = 0;
    virtual void onObstacleHit(const ControllerObstacleHit& hit) = 0;
};

/// Whether the moving controller a meets controller b; without one every pair meets.
class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() = default;
    virtual bool filter(const Controller& a, const Controller& b) = 0;
};

/// Obstacles that are no scene shapes; nothing in this kit makes them, so a move takes none.
class ObstacleContext;

// ---- filters ---------------------------------------------------------------------------------
struct ControllerFilters
{
    explicit ControllerFilters(const FilterData* filterData = nullptr, QueryFilterCallback* callback = nullptr,
                               ControllerFilterCallback* cctFilterCallback = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mCCTFilterCallback(cctFilterCallback)
    {
    }
    const FilterData* mFilterData;        ///< handed to the query filter; null gives zero words
    QueryFilterCallback* mFilterCallback; ///< the shapes' pre- and post-filter
    uint16_t mFilterFlags = QueryFlag::eSTATIC | QueryFlag::eDYNAMIC | QueryFlag::ePREFILTER;
    ControllerFilterCallback* mCCTFilterCallback;
};

// ---- descriptions ----------------------------------------------------------------------------
struct CapsuleControllerDesc
{
    CapsuleControllerDesc() = default;
    ControllerShapeType getType() const { return mType; }
    /// Capsule; scale coefficient, density, slope limit and step offset not negative; volume
    /// growth at least 1; contact offset above 0; a material; radius and height above 0; the
    /// step offset at most height + 2 × radius.
    bool isValid() const;

    ExtendedVec3 position;     ///< the capsule's centre
    Vec3 upDirection{0, 1, 0}; ///< unit
    float slopeLimit = 0.707f; ///< cosine of the steepest walkable slope
    float invisibleWallHeight = 0;
    float maxJumpHeight = 0;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10;       ///< of the kinematic actor, kept for pushing
    float scaleCoeff = 0.8f;  ///< of the actor's shape against the controller's
    float volumeGrowth = 1.5f;
    UserControllerHitReport* reportCallback = nullptr;
    Material* material = nullptr;
    void* userData = nullptr;
    float radius = 0;
    float height = 0; ///< between the caps' centres
    CapsuleClimbingMode::Enum climbingMode = CapsuleClimbingMode::eEASY;

protected:
    ControllerShapeType mType = ControllerShapeType::eCAPSULE;
};

// ---- controller ------------------------------------------------------------------------------
class Controller
{
public:
    ControllerShapeType getType() const { return ControllerShapeType::eCAPSULE; }
    /// Moves by disp; passes shorter than minDist are skipped. The hit report hears of what
    /// the move met once it is over. No obstacle context is used.
    ControllerCollisionFlags move(const Vec3& disp, float minDist, float elapsedTime, const ControllerFilters& filters,
                                  const ObstacleContext* obstacles = nullptr);
    /// Teleports the capsule's centre there, without a test.
    bool setPosition(const ExtendedVec3& position);
    const ExtendedVec3& getPosition() const { return m_Position; }
    RigidDynamic* getActor() const { return m_Actor; }
    Shape* getShape() const { return m_Shape; }
    void setStepOffset(float offset) { m_StepOffset = offset; }
    float getStepOffset() const { return m_StepOffset; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    Vec3 getUpDirection() const { return m_Up; }
    void setSlopeLimit(float slopeLimit) { m_SlopeLimit = slopeLimit; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    /// The kit keeps no cache of surroundings between moves: there is nothing to drop.
    void invalidateCache() {}
    Scene* getScene() const;
    ControllerManager& getManager() const { return *m_Manager; }
    void* getUserData() const { return m_UserData; }
    void setUserData(void* data) { m_UserData = data; }
    float getRadius() const { return m_Radius; }
    /// False, changing nothing, for a size that is not above 0.
    bool setRadius(float radius);
    float getHeight() const { return m_Height; }
    bool setHeight(float height);
    CapsuleClimbingMode::Enum getClimbingMode() const { return m_ClimbingMode; }
    /// Releases the actor and its shape too.
    void release();

private:
    friend class ControllerManager;
    class MoveFilter;
    struct Sweep;
    struct Attempt;
    Controller(ControllerManager& manager, const CapsuleControllerDesc& desc, RigidDynamic& actor, Shape& shape);
    ~Controller() = default;
    Transform pose(const ExtendedVec3& at) const;
    bool sweep(const ExtendedVec3& from, const Vec3& dir, float distance, MoveFilter& filter, Sweep& out) const;
    /// Whether the face beyond a steep contact of the down pass can be stood on.
    bool walkableEdge(const SweepHit& hit, MoveFilter& filter) const;
    void run(Attempt& attempt, const Vec3& disp, float minDist, float stepUp, MoveFilter& filter) const;
    void refitShape();

    ControllerManager* m_Manager;
    RigidDynamic* m_Actor;
    Shape* m_Shape;
    ExtendedVec3 m_Position;
    Vec3 m_Up;
    Quat m_UpRotation; ///< turns the kit's X-axis capsule onto the up direction
    float m_SlopeLimit, m_ContactOffset, m_StepOffset;
    float m_Radius, m_Height;
    float m_Density, m_ScaleCoeff, m_VolumeGrowth;
    CapsuleClimbingMode::Enum m_ClimbingMode;
    UserControllerHitReport* m_Report;
    void* m_UserData;
};

// ---- manager ---------------------------------------------------------------------------------
class ControllerManager
{
public:
    Scene& getScene() const { return *m_Scene; }
    uint32_t getNbControllers() const { return uint32_t(m_Controllers.size()); }
    Controller* getController(uint32_t index) const
    {
        return index < m_Controllers.size() ? m_Controllers[index] : nullptr;
    }
    /// Null, with an error, for an invalid description.
    Controller* createController(const CapsuleControllerDesc& desc);
    /// Releases every controller.
    void purgeControllers();
    /// Releases the controllers and the manager.
    void release();

    // kit internals
    /// The controller whose actor this is, or null.
    Controller* controllerOf(const RigidActor* actor) const;
    void controllerReleased(Controller& controller);

private:
    friend ControllerManager* PxCreateControllerManager(Scene& scene);
    explicit ControllerManager(Scene& scene) : m_Scene(&scene) {}
    ~ControllerManager() = default;
    Scene* m_Scene;
    std::vector<Controller*> m_Controllers;
    std::unordered_map<const RigidActor*, Controller*> m_ByActor;
};

ControllerManager* PxCreateControllerManager(Scene& scene);
} // namespace pkit
