/*
 * Makes a part float by pushing on its root body at a few sample points. The run start finds the
 * body, the splash emitter and the water, then the set-up lays a grid of points over the collider,
 * merges it down to the wanted number and works out the lift of one submerged point. Each fixed
 * step moves the points into world space, adds lift and damping at the wet ones and records the
 * forces for the gizmo drawing. The setUpDone flag joins the two halves: the fixed step does
 * nothing until a set-up has run to its end.
 */
#include "Managed/Game/Build/FloatingBody.h"

#include <cmath>
#include <limits>

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/BoxCollider.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Gizmos.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Platform/Quarn/QuarnApi.h"

namespace Game
{
namespace
{
using namespace Parts;
namespace L = GameLiterals;

constexpr float kProbeLength = 1000.0f;
constexpr float kGizmoCube = 0.05f;


QuarnClass* PointListClass()
{
    return quarn_list_class(QuarnClassOf<M::Vector3>);
}
QuarnClass* PairListClass()
{
    return quarn_list_class(quarn_array_class(QuarnClassOf<M::Vector3>, 1));
}

M::Vector3 PointAt(QuarnList* points, int32_t index)
{
    return QuarnListGet<M::Vector3>(points, index);
}

// Gives a reference into the array's own storage, not a copy, so FixedUpdate can write a pair's
// two elements through it.
M::Vector3& PairAt(QuarnArray* pair, int32_t index)
{
    return *static_cast<M::Vector3*>(quarn_array_element_address(pair, sizeof(M::Vector3), index));
}

void FloatingBody_ctor(FloatingBody* self)
{
    // Half the density of water, so with every point fully under, the lift is 1000 / 500 = 2 times
    // the body's weight. As lift follows the square root of the submerged fraction, points at one
    // level balance the weight at a fraction of 0.25, since 2 * sqrt(0.25) = 1.
    self->bodyDensity = 500.0f;
    self->gridDivisions = 2;
    self->concaveTest = false;
    // The default grid has 2 * 2 * 2 = 8 points, fewer than this limit, so nothing is merged until
    // gridDivisions reaches 3.
    self->maxSamplePoints = 16;
}

void FloatingBody_OnDrawGizmos(FloatingBody* self)
{
    // Both lists are missing until a set-up has made them, and the drawing can be called before
    // that.
    if (!self->samplePoints || !self->appliedForces)
        return;
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 cube{kGizmoCube, kGizmoCube, kGizmoCube};
    M::Gizmos_set_color(M::Color{1.0f, 0.92156863f, 0.015686275f, 1.0f});
    // Sample points are stored in local space and need the transform; the recorded pairs further
    // down are already in world space.
    for (int32_t i = 0; i < quarn_list_count(self->samplePoints); ++i)
        M::Gizmos_DrawCube(M::Transform_TransformPoint(own, PointAt(self->samplePoints, i)), cube);
    M::Gizmos_set_color(M::Color{0.0f, 1.0f, 1.0f, 1.0f});
    const float mass = M::Rigidbody_get_mass(self->rootBody);
    for (int32_t i = 0; i < quarn_list_count(self->appliedForces); ++i)
    {
        QuarnArray* pair = QuarnListGet<QuarnArray*>(self->appliedForces, i);
        const M::Vector3 point = PairAt(pair, 0), force = PairAt(pair, 1);
        M::Gizmos_DrawCube(point, cube);
        M::Gizmos_DrawLine(point, M::Vector3_op_Addition(point, M::Vector3_op_Division(force, mass)));
    }
}
} // namespace

void FloatingBody_OnRunStart(FloatingBody* self)
{
    // Lowered before the lookups, so a start that is cut short leaves FixedUpdate idle.
    self->setUpDone = false;
    // Must be known before the set-up runs, which otherwise adds a new body to the part itself.
    self->rootBody = RootBody(self);
    M::Transform* splash = M::Transform_Find(M::Component_get_transform(self), Names().splash.Get());
    Require(splash);
    // The splash child is required but its emitter is not; FixedUpdate checks for it before use.
    self->splashEmitter = M::Component_GetComponent<M::ParticleEmitter>(splash);
    M::GameObject* water = M::GameObject_FindGameObjectWithTag(Names().waterTag.Get());
    Require(water);
    self->waterSurface = M::GameObject_get_transform(water);
    FloatingBody_SetUpBuoyancy(self);
}

void FloatingBody_SetUpBuoyancy(FloatingBody* self)
{
    // The set-up is also registered as a method of its own, so a repeat that stops early must not
    // leave FixedUpdate working with old data.
    self->setUpDone = false;
    if (self->gridDivisions < 1 || self->gridDivisions > kMaxGridDivisions)
    {
        Log("FloatingBody: gridDivisions must be 1 to " + std::to_string(kMaxGridDivisions) + ", no lift");
        return;
    }
    // The list of recorded pairs starts afresh with each set-up, while the pool is kept, as its
    // arrays fit any set of points.
    self->appliedForces = quarn_list_new(PairListClass(), 0);
    if (!self->pairPool)
        self->pairPool = quarn_list_new(PairListClass(), 0);
    M::Transform* own = M::Component_get_transform(self);
    const M::Quaternion rotation = M::Transform_get_rotation(own);
    const M::Vector3 position = M::Transform_get_position(own);
    // Bounds are aligned to the world axes, so the part is put unrotated at the origin while it is
    // measured and sampled. Otherwise a tilted part would give a larger box and a grid that does
    // not follow its own axes. The saved pose is put back once the points are built.
    M::Transform_set_rotation(own, M::Quaternion_get_identity());
    M::Transform_set_position(own, M::Vector3{0, 0, 0});
    M::GameObject* object = M::Component_get_gameObject(self);
    M::Collider* collider = M::Component_GetComponent<M::Collider>(self);
    if (!Exists(collider))
        collider = M::GameObject_AddComponent<M::BoxCollider>(object);
    Require(collider);
    self->hasMeshCollider = Exists(M::Component_GetComponent<M::MeshCollider>(self));
    M::Bounds bounds = M::Collider_get_bounds(collider);
    const M::Vector3 size = M::Bounds_get_size(&bounds);
    float smallest = size.x < size.y ? size.x : size.y;
    if (size.z < smallest)
        smallest = size.z;
    // Half the height of a grid cell along the shortest side, used as the reach of a point above
    // and below itself whichever way the part is turned. A box of 2 x 1 x 3 with two divisions
    // gives 1 / (2 * 2) = 0.25.
    self->sampleHalfHeight = smallest / (2.0f * float(self->gridDivisions));
    if (!Exists(self->rootBody))
        self->rootBody = M::GameObject_AddComponent<M::Rigidbody>(object);
    Require(self->rootBody);
    // Has to run before the pose is restored, because it reads the bounds again and casts its rays
    // at the collider where it stands now.
    self->samplePoints = FloatingBody_BuildSamplePoints(self, self->hasMeshCollider && self->concaveTest);
    M::Transform_set_rotation(own, rotation);
    M::Transform_set_position(own, position);
    // The displaced volume comes from the mass of the root body and the density, not from the
    // collider, which only decides where the points lie. A mass of 100 at density 500 gives 0.2.
    const float volume = M::Rigidbody_get_mass(self->rootBody) / self->bodyDensity;
    // Merging comes before the lift is divided, so the share of each point is based on the final
    // count and the total stays the same however many points are left.
    FloatingBody_MergeSamplePoints(self, self->samplePoints, self->maxSamplePoints);
    const float lift = std::fabs(M::Physics_get_gravity().y) * kWaterDensity * volume;
    // With gravity 9.81 and volume 0.2 the whole lift is 9.81 * 1000 * 0.2 = 1962, which 8 points
    // share as 245.25 each.
    self->pointLift = M::Vector3_op_Division(M::Vector3{0, lift, 0}, float(quarn_list_count(self->samplePoints)));
    self->setUpDone = true;
}

QuarnList* FloatingBody_BuildSamplePoints(FloatingBody* self, bool insideOnly)
{
    const int32_t n = self->gridDivisions;
    QuarnList* points = quarn_list_new(PointListClass(), n * n * n);
    M::Transform* own = M::Component_get_transform(self);
    M::Collider* collider = M::Component_GetComponent<M::Collider>(self);
    Require(collider);
    M::Bounds bounds = M::Collider_get_bounds(collider);
    const M::Vector3 min = M::Bounds_get_min(&bounds), size = M::Bounds_get_size(&bounds);
    M::MeshCollider* mesh = nullptr;
    bool convex = false;
    if (insideOnly)
    {
        mesh = M::Component_GetComponent<M::MeshCollider>(self);
        Require(mesh);
        // A convex collider would fill in the hollows that the inside test is meant to find, so
        // the flag is turned off for the test and its old value restored before returning.
        convex = M::MeshCollider_get_convex(mesh);
        M::MeshCollider_set_convex(mesh, false);
    }
    for (int32_t ix = 0; ix < n; ++ix)
        for (int32_t iy = 0; iy < n; ++iy)
            for (int32_t iz = 0; iz < n; ++iz)
            {
                // Points sit in the middle of their cells, not on the faces of the box. With min.x
                // = -1, size.x = 2 and two divisions, x becomes -0.5 and 0.5.
                const M::Vector3 centre{min.x + (float(ix) + 0.5f) * size.x / float(n),
                                        min.y + (float(iy) + 0.5f) * size.y / float(n),
                                        min.z + (float(iz) + 0.5f) * size.z / float(n)};
                const M::Vector3 local = M::Transform_InverseTransformPoint(own, centre);
                if (!insideOnly || FloatingBody_IsInsideMesh(self, mesh, local))
                    QuarnListAdd(points, local);
            }
    if (insideOnly)
    {
        // Thin shapes can miss every cell centre. One point is added then, so that the set-up
        // never divides the lift by a count of zero.
        if (quarn_list_count(points) == 0)
            QuarnListAdd(points, M::Bounds_get_center(&bounds));
        M::MeshCollider_set_convex(mesh, convex);
    }
    return points;
}

// Casts six rays along the axes, each starting kProbeLength away and ending at the point, and
// calls the point inside if every one meets the mesh on its way. For the direction (0, 1, 0) and a
// point at y = 2 the ray runs from y = -998 up to 2. A single miss means the point is open to that
// side. The point is used directly as a ray position, so the part must be in its set-up pose.
bool FloatingBody_IsInsideMesh(FloatingBody*, M::MeshCollider* collider, M::Vector3 point)
{
    static const M::Vector3 kDirections[] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const M::Vector3& d : kDirections)
    {
        M::RaycastHit hit{};
        const M::Ray ray{M::Vector3_op_Subtraction(point, M::Vector3_op_Multiply(d, kProbeLength)), d};
        if (!M::Collider_Raycast(collider, ray, &hit, kProbeLength))
            return false;
    }
    return true;
}

void FloatingBody_MergeSamplePoints(FloatingBody* self, QuarnList* points, int32_t target)
{
    if (!points)
        quarn_throw_null_reference();
    // A target below 2 switches merging off and keeps all points; it does not reduce them to one.
    if (target < 2 || quarn_list_count(points) < 3 || quarn_list_count(points) <= target)
        return;
    // Each round replaces two points by their midpoint and so shortens the list by one: 27 points
    // with a target of 16 take 11 rounds. A midpoint can itself be merged again.
    while (quarn_list_count(points) > target)
    {
        int32_t first = 0, second = 1;
        FloatingBody_FindNearestPair(self, points, &first, &second);
        const M::Vector3 midpoint =
            M::Vector3_op_Multiply(M::Vector3_op_Addition(PointAt(points, first), PointAt(points, second)), 0.5f);
        // The higher index goes first. FindNearestPair gives first < second, and removing the
        // lower one first would shift the other down by one.
        quarn_list_remove_at(points, second);
        quarn_list_remove_at(points, first);
        QuarnListAdd(points, midpoint);
    }
}

void FloatingBody_FindNearestPair(FloatingBody*, QuarnList* points, int32_t* first, int32_t* second)
{
    *first = 0;
    *second = 1;
    const int32_t count = points ? quarn_list_count(points) : 0;
    // With fewer than two points the results stay at 0 and 1, which are not valid indexes then, so
    // a caller has to check the count itself.
    if (count < 2)
        return;
    float best = std::numeric_limits<float>::max();
    for (int32_t i = 0; i < count - 1; ++i)
    {
        const M::Vector3 a = PointAt(points, i);
        for (int32_t j = i + 1; j < count; ++j)
        {
            const float distance = M::Vector3_Distance(a, PointAt(points, j));
            // The strict comparison keeps the earliest pair among equal distances, which are
            // common in an even grid, so the result depends on the order of the list.
            if (distance < best)
            {
                best = distance;
                *first = i;
                *second = j;
            }
        }
    }
}

float FloatingBody_WaterHeight(FloatingBody* self)
{
    Require(self->waterSurface);
    // Read afresh for each point, so a water object that moves during the run is followed.
    return M::Transform_get_position(self->waterSurface).y;
}

void FloatingBody_FixedUpdate(FloatingBody* self)
{
    // The body can be destroyed during a run, and a refused or interrupted set-up leaves the flag
    // down.
    if (!Exists(self->rootBody) || !self->setUpDone)
        return;
    quarn_list_clear(self->appliedForces);
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 position = M::Transform_get_position(own);
    // Taken from the change in position and used for the splash only; the damping asks the body
    // for its velocity at each point.
    self->measuredVelocity =
        M::Vector3_op_Division(M::Vector3_op_Subtraction(position, self->previousPosition), M::Time_get_deltaTime());
    self->previousPosition = position;
    const float mass = M::Rigidbody_get_mass(self->rootBody);
    const bool hasSplash = Exists(self->splashEmitter);
    // Each step's pairs are new to the list, their arrays taken from the pool.
    int32_t used = 0;
    for (int32_t i = 0; i < quarn_list_count(self->samplePoints); ++i)
    {
        const M::Vector3 w = M::Transform_TransformPoint(own, PointAt(self->samplePoints, i));
        const float level = FloatingBody_WaterHeight(self);
        // A point counts as wet as soon as its lower end, sampleHalfHeight below it, is under the
        // surface.
        if (!(w.y - self->sampleHalfHeight < level))
            continue;
        // The submerged fraction of the point's height: 0.5 with the point at the surface and 1
        // once it is sampleHalfHeight below. With a half height of 0.25 and the point 0.125 under,
        // it is 0.125 / 0.5 + 0.5 = 0.75.
        float k = (level - w.y) / (2.0f * self->sampleHalfHeight) + 0.5f;
        if (k > 1.0f)
            k = 1.0f;
        if (k < 0.0f)
            k = 0.0f;
        // Unlike the lift, the damping is not shared out among the points, so its total grows with
        // the number of wet ones.
        const M::Vector3 damping =
            M::Vector3_op_Multiply(M::Vector3_op_UnaryNegation(M::Rigidbody_GetPointVelocity(self->rootBody, w)),
                                   kFloatDamping * mass);
        const M::Vector3 force =
            M::Vector3_op_Addition(damping, M::Vector3_op_Multiply(self->pointLift, std::sqrt(k)));
        M::Rigidbody_AddForceAtPosition(self->rootBody, force, w, M::kForceModeForce);
        if (hasSplash)
        {
            const bool inBand = position.y < level + kSplashBand && position.y > level - kSplashBand;
            M::ParticleEmitter_set_emit(self->splashEmitter,
                                        inBand && M::Vector3_Magnitude(self->measuredVelocity) > kSplashSpeed);
        }
        QuarnArray* pair = nullptr;
        // The pool grows to the largest number of wet points met in one step and then allocates no
        // more. Its arrays are overwritten in place, so a pair is valid only until the next step.
        if (used < quarn_list_count(self->pairPool))
            pair = QuarnListGet<QuarnArray*>(self->pairPool, used);
        else
        {
            pair = quarn_array_new(QuarnClassOf<M::Vector3>, 2);
            QuarnListAdd(self->pairPool, pair);
        }
        ++used;
        PairAt(pair, 0) = w;
        PairAt(pair, 1) = force;
        QuarnListAdd(self->appliedForces, pair);
    }
}

void DeclareFloatingBody(QuarnImage* image)
{
    using F = FloatingBody;
    using OrvexEngine::UI::ClosedTypeSignature;
    // A QuarnList pointer does not tell its element type, so the list fields and the methods that
    // take or return lists are declared with explicit type references.
    const QuarnTypeRef pointList = QuarnTypeRefOfClass(PointListClass()), none{};
    QuarnDeclareClass<FloatingBody>(image, "", "FloatingBody")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("bodyDensity", &F::bodyDensity)
        .Field("gridDivisions", &F::gridDivisions)
        .Field("concaveTest", &F::concaveTest)
        .Field("maxSamplePoints", &F::maxSamplePoints)
        .Field("sampleHalfHeight", &F::sampleHalfHeight, kQuarnFieldPrivate)
        .Field("pointLift", &F::pointLift, kQuarnFieldPrivate)
        .Field("samplePoints", QUARN_OFFSETOF(F, samplePoints), pointList, kQuarnFieldPrivate)
        .Field("hasMeshCollider", &F::hasMeshCollider, kQuarnFieldPrivate)
        .Field("appliedForces", QUARN_OFFSETOF(F, appliedForces), QuarnTypeRefOfClass(PairListClass()),
               kQuarnFieldPrivate)
        .Field("rootBody", &F::rootBody, kQuarnFieldPrivate)
        .Field("measuredVelocity", &F::measuredVelocity, kQuarnFieldPrivate)
        .Field("previousPosition", &F::previousPosition, kQuarnFieldPrivate)
        .Field("splashEmitter", &F::splashEmitter, kQuarnFieldPrivate)
        .Field("waterSurface", &F::waterSurface, kQuarnFieldPrivate)
        .Field("setUpDone", &F::setUpDone, kQuarnFieldPrivate)
        .Field("pairPool", QUARN_OFFSETOF(F, pairPool), QuarnTypeRefOfClass(PairListClass()), kQuarnFieldPrivate)
        .Method(".ctor", &FloatingBody_ctor, kCtorFlags)
        .Method("OnRunStart", &FloatingBody_OnRunStart)
        .Method("SetUpBuoyancy", &FloatingBody_SetUpBuoyancy)
        .AddMethod("BuildSamplePoints",
                   ClosedTypeSignature(&FloatingBody_BuildSamplePoints, true, pointList, {QuarnTypeRefOf<bool>()}),
                   kQuarnMethodPublic)
        .Method("IsInsideMesh", &FloatingBody_IsInsideMesh)
        .AddMethod("MergeSamplePoints",
                   ClosedTypeSignature(&FloatingBody_MergeSamplePoints, true, none,
                                       {pointList, QuarnTypeRefOf<int32_t>()}),
                   kQuarnMethodPublic)
        .AddMethod("FindNearestPair",
                   ClosedTypeSignature(&FloatingBody_FindNearestPair, true, none,
                                       {pointList, QuarnTypeRefOf<int32_t*>(), QuarnTypeRefOf<int32_t*>()}),
                   kQuarnMethodPublic)
        .Method("WaterHeight", &FloatingBody_WaterHeight)
        .Method("FixedUpdate", &FloatingBody_FixedUpdate, kQuarnMethodPrivate)
        .Method("OnDrawGizmos", &FloatingBody_OnDrawGizmos, kQuarnMethodPrivate);
}
} // namespace Game
