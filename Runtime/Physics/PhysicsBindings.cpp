/*
 * Carries script calls into the native physics objects and turns native results into managed
 * objects. An instance call resolves self with ScriptingObjectToNativeOrThrow and uses the result
 * without a null test, so it relies on that helper not returning when there is no native object.
 * Vectors and records cross by pointer and are read or filled in place, which is why the layout
 * assertions come first. Queries go through the physics manager, and their hits and the collision
 * records become managed objects using the classes cached in s_Classes, which is filled on first
 * use.
 */
#include "Runtime/Physics/PhysicsBindings.h"

#include <cmath>
#include <cstddef>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/SoftJointLimit.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"

// The managed records these calls read and fill in place have the native layouts.
namespace M = OrvexEngine;
// HingeJoint's motor calls copy this record whole through a pointer to managed memory. Offsets
// catch a reordered field, and the size catches one added at the end, which would otherwise make
// the getter write past the caller's record.
static_assert(offsetof(M::JointMotor, targetVelocity) == offsetof(JointMotor, targetVelocity) &&
                  offsetof(M::JointMotor, force) == offsetof(JointMotor, force) &&
                  offsetof(M::JointMotor, freeSpin) == offsetof(JointMotor, freeSpin) &&
                  sizeof(M::JointMotor) == sizeof(JointMotor),
              "JointMotor is the layout of the native motor");
// set_limits reads the script's record straight through a native pointer, so a field moved on one
// side alone would hand the joint a wrong number without any error.
static_assert(offsetof(M::JointLimits, min) == offsetof(JointLimits, min) &&
                  offsetof(M::JointLimits, max) == offsetof(JointLimits, max) &&
                  offsetof(M::JointLimits, bounciness) == offsetof(JointLimits, bounciness) &&
                  offsetof(M::JointLimits, bounceMinVelocity) == offsetof(JointLimits, bounceMinVelocity) &&
                  offsetof(M::JointLimits, contactDistance) == offsetof(JointLimits, contactDistance) &&
                  sizeof(M::JointLimits) == sizeof(JointLimits),
              "JointLimits is the layout of the native limits");
// The assertion ties positions, not names: m_FaceID is faceIndex, and m_UV starts at barycentricU.
// The size matters as well, because a query writes its hit directly into the record supplied by
// the script.
static_assert(offsetof(M::RaycastHit, m_Point) == offsetof(RaycastHit, point) &&
                  offsetof(M::RaycastHit, m_Normal) == offsetof(RaycastHit, normal) &&
                  offsetof(M::RaycastHit, m_FaceID) == offsetof(RaycastHit, faceIndex) &&
                  offsetof(M::RaycastHit, m_Distance) == offsetof(RaycastHit, distance) &&
                  offsetof(M::RaycastHit, m_UV) == offsetof(RaycastHit, barycentricU) &&
                  offsetof(M::RaycastHit, m_Collider) == offsetof(RaycastHit, collider) &&
                  sizeof(M::RaycastHit) == sizeof(RaycastHit),
              "RaycastHit is the layout of the native hit");
// ConvertCollisionToScripting writes these records into the elements of a managed array, and
// ColliderFromInstanceId later receives an ID of the kind stored there.
static_assert(offsetof(M::ContactPoint, m_Normal) == offsetof(ScriptingContactPoint, normal) &&
                  offsetof(M::ContactPoint, m_OtherColliderInstanceID) ==
                      offsetof(ScriptingContactPoint, otherColliderInstanceID),
              "ContactPoint is the layout native code fills");
// Both records are read in place by the ConfigurableJoint setters at the end, which dereference
// the script's pointer and pass the native type on.
static_assert(offsetof(M::SoftJointLimit, limit) == offsetof(SoftJointLimit, limit) &&
                  offsetof(M::SoftJointLimit, bounciness) == offsetof(SoftJointLimit, bounciness) &&
                  offsetof(M::SoftJointLimit, contactDistance) == offsetof(SoftJointLimit, contactDistance) &&
                  sizeof(M::SoftJointLimit) == sizeof(SoftJointLimit) &&
                  offsetof(M::SoftJointLimitSpring, spring) == offsetof(SoftJointLimitSpring, spring) &&
                  offsetof(M::SoftJointLimitSpring, damper) == offsetof(SoftJointLimitSpring, damper) &&
                  sizeof(M::SoftJointLimitSpring) == sizeof(SoftJointLimitSpring),
              "SoftJointLimit and SoftJointLimitSpring are the layouts of the native records");
// ConvertControllerHitToScripting casts a new managed object to the native struct and assigns its
// fields, so a managed field that moved would have its neighbour overwritten. No size is compared,
// since the object is allocated from its managed class and not from the native struct.
static_assert(QUARN_OFFSETOF(M::ControllerColliderHit, m_Controller) ==
                      QUARN_OFFSETOF(ScriptingControllerColliderHit, controller) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_Collider) ==
                      QUARN_OFFSETOF(ScriptingControllerColliderHit, collider) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_Point) == QUARN_OFFSETOF(ScriptingControllerColliderHit, point) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_Normal) ==
                      QUARN_OFFSETOF(ScriptingControllerColliderHit, normal) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_MoveDirection) ==
                      QUARN_OFFSETOF(ScriptingControllerColliderHit, moveDirection) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_MoveLength) ==
                      QUARN_OFFSETOF(ScriptingControllerColliderHit, moveLength) &&
                  QUARN_OFFSETOF(M::ControllerColliderHit, m_Push) == QUARN_OFFSETOF(ScriptingControllerColliderHit, push),
              "ControllerColliderHit is the layout native code fills");
// The same holds for the object ConvertCollisionToScripting fills. Three of these fields hold
// managed references, so a shifted offset would put plain numbers where the runtime expects an
// object.
static_assert(QUARN_OFFSETOF(M::Collision, m_Impulse) == QUARN_OFFSETOF(ScriptingCollision, impulse) &&
                  QUARN_OFFSETOF(M::Collision, m_RelativeVelocity) ==
                      QUARN_OFFSETOF(ScriptingCollision, relativeVelocity) &&
                  QUARN_OFFSETOF(M::Collision, m_Rigidbody) == QUARN_OFFSETOF(ScriptingCollision, rigidbody) &&
                  QUARN_OFFSETOF(M::Collision, m_Collider) == QUARN_OFFSETOF(ScriptingCollision, collider) &&
                  QUARN_OFFSETOF(M::Collision, m_Contacts) == QUARN_OFFSETOF(ScriptingCollision, contacts),
              "Collision is the layout native code fills");

namespace
{
constexpr const char* kEngineAssembly = "OrvexEngine.dll";

// Null until the first GetPhysicsScriptingClasses call and again after
// ForgetPhysicsScriptingClasses.
PhysicsScriptingClasses* s_Classes = nullptr;

void LookUpPhysicsScriptingClasses()
{
    // A repeated lookup refills the existing record, so references to it stay valid and show the
    // new classes.
    if (!s_Classes)
        s_Classes = new PhysicsScriptingClasses;
    s_Classes->clothSphereColliderPair =
        FindScriptingClass(kEngineAssembly, "OrvexEngine", "ClothSphereColliderPair");
    s_Classes->collision = RequireScriptingClass(kEngineAssembly, "OrvexEngine", "Collision");
    s_Classes->contactPoint = FindScriptingClass(kEngineAssembly, "OrvexEngine", "ContactPoint");
    s_Classes->controllerColliderHit = RequireScriptingClass(kEngineAssembly, "OrvexEngine", "ControllerColliderHit");
    s_Classes->raycastHit = FindScriptingClass(kEngineAssembly, "OrvexEngine", "RaycastHit");
}

void ForgetPhysicsScriptingClasses()
{
    // This ends the life of the record GetPhysicsScriptingClasses hands out by reference, so a
    // caller must fetch it again and not keep it across this call.
    delete s_Classes;
    s_Classes = nullptr;
}

/// The unit direction, or false for one too short (or not a number) to divide.
bool UnitRayDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The test is a negated greater-than because a comparison with NaN is false, so NaN fails here
    // too. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8); (0, 0, 0.000001) is refused and leaves
    // unit untouched.
    if (!(length > 1e-5f))
        return false;
    unit = direction / length;
    return true;
}

ScriptingArrayPtr EmptyRaycastHitArray()
{
    // Gives scripts an array of length 0 and not null, so a loop over the result needs no special
    // case.
    return quarn_array_new(GetPhysicsScriptingClasses().raycastHit, 0);
}

bool Flag(int32_t value)
{
    // Booleans arrive as 32-bit integers, and any value but 0 counts as true: 1 and 2 both do.
    return value != 0;
}
} // namespace

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    if (!s_Classes)
    {
        // The first lookup is made directly because the callbacks are registered only afterwards;
        // from then on they can refill or drop the record.
        LookUpPhysicsScriptingClasses();
        RegisterScriptingClassCallbacks(&LookUpPhysicsScriptingClasses, &ForgetPhysicsScriptingClasses);
    }
    return *s_Classes;
}

ScriptingObjectPtr ConvertCollisionToScripting(const CollisionRecord& record)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    // Both classes are needed, one for the object and one for its contact array. Checking them
    // before anything is allocated means the caller gets either a complete collision or null.
    if (!classes.collision || !classes.contactPoint)
        return nullptr;
    // The record describes a pair with slots 0 and 1, and the receiver must be one of these:
    // receiver 0 makes other 1, and receiver 1 makes other 0.
    const int self = record.receiver, other = 1 - record.receiver;
    auto* collision = static_cast<ScriptingCollision*>(quarn_object_new(classes.collision));
    collision->impulse = record.impulse;
    // The stored velocity is party 0's minus party 1's: the receiver wants the other's minus its own.
    collision->relativeVelocity = self == 0 ? -record.relativeVelocity : record.relativeVelocity;
    // The receiver is told about the other party, so body and collider come from the opposite
    // slot. Converting the same pair for the other receiver swaps them.
    collision->rigidbody = GetOrCreateScriptingWrapper(record.bodies[other]);
    collision->collider = GetOrCreateScriptingWrapper(record.colliders[other]);
    const int32_t count = int32_t(record.contacts.size());
    // The array is made to the exact number of contacts, so a record without any gives an empty
    // array and the loop does not run.
    collision->contacts = quarn_array_new(classes.contactPoint, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const ContactRecord& contact = record.contacts[i];
        // The elements are records stored inside the array, not references, so they are filled in
        // place. The native size is the stride, which requires a managed element of the same size.
        auto* point = static_cast<ScriptingContactPoint*>(
            quarn_array_element_address(collision->contacts, sizeof(ScriptingContactPoint), i));
        // Contacts list their colliders in the pair's order, so they are swapped for receiver 1 to
        // keep "this" on the receiver's side.
        const Collider* mine = self == 0 ? contact.collider0 : contact.collider1;
        const Collider* theirs = self == 0 ? contact.collider1 : contact.collider0;
        point->point = contact.point;
        // The stored normal already suits receiver 0 and is turned round for receiver 1. A stored
        // (0, 1, 0) is reported as (0, 1, 0) to the first and (0, -1, 0) to the second.
        point->normal = self == 0 ? contact.normal : -contact.normal;
        // Colliders are kept as instance IDs, which need no wrapper per contact;
        // ContactPoint_CUSTOM_ColliderFromInstanceId makes one when asked. An ID of 0 stands for
        // no collider.
        point->thisColliderInstanceID = mine ? mine->GetInstanceID() : 0;
        point->otherColliderInstanceID = theirs ? theirs->GetInstanceID() : 0;
    }
    return collision;
}

ScriptingObjectPtr ConvertControllerHitToScripting(CharacterController& controller, const ControllerHitRecord& hit)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    // Tested before the allocation, so an unresolved class yields null and no half-filled object.
    if (!classes.controllerColliderHit)
        return nullptr;
    auto* record = static_cast<ScriptingControllerColliderHit*>(quarn_object_new(classes.controllerColliderHit));
    record->controller = GetOrCreateScriptingWrapper(&controller);
    record->collider = GetOrCreateScriptingWrapper(hit.collider);
    record->point = hit.point;
    record->normal = hit.normal;
    record->moveDirection = hit.motionDirection;
    record->moveLength = hit.motionLength;
    // Unlike the fields above, push is not taken from the hit; a new record starts with it
    // cleared.
    record->push = 0;
    return record;
}

// ---- OrvexEngine.Physics ----

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f* out)
{
    *out = GetPhysicsManager().GetGravity();
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                          float maxDistance, int32_t layerMask, int32_t queryTriggers)
{
    Vector3f unit;
    // Normalising removes the length of the script's vector from the query: (0, 0, 5) and (0, 0,
    // 1) cast the same ray for the same maxDistance. A direction too short to normalise counts as
    // hitting nothing and never reaches the query.
    if (!UnitRayDirection(*direction, unit))
        return EmptyRaycastHitArray();
    return ConvertRaycastHitsToManaged(
        GetPhysicsManager().GetQuery().RaycastAll(Ray(*origin, unit), maxDistance, layerMask, queryTriggers));
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapSphere(const Vector3f* center, float radius, int32_t layerMask,
                                                             int32_t queryTriggers)
{
    // The result is bound by reference and the managed array is sized from it, so it must not
    // change until the loop is done.
    const std::vector<Collider*>& found =
        GetPhysicsManager().GetQuery().OverlapSphere(*center, radius, layerMask, queryTriggers);
    // The element type is the base class Collider, which lets one array hold wrappers of different
    // collider classes. Elements here are references, so the stride is the size of one reference.
    // Nothing found gives an empty array.
    ScriptingArrayPtr array = quarn_array_new(GetScriptingClassForClassID(ClassID(Collider)), int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(quarn_array_element_address(array, sizeof(ScriptingObjectPtr), int32_t(i))) =
            GetOrCreateScriptingWrapper(found[i]);
    return array;
}

int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                      RaycastHit* hit, float maxDistance, int32_t layerMask,
                                                      int32_t queryTriggers)
{
    // Cleared before either early exit, so a refused direction returns 0 with no collider left
    // over from what the record held before.
    hit->collider = nullptr;
    Vector3f unit;
    // The direction test has to come first: it fills unit, and the short circuit keeps the query
    // from running with an unset vector.
    if (!UnitRayDirection(*direction, unit) ||
        !GetPhysicsManager().GetQuery().Raycast(Ray(*origin, unit), *hit, maxDistance, layerMask, queryTriggers))
        return 0;
    // The query leaves a native Collider pointer in the slot that the managed record reads as an
    // object reference. It has to be exchanged for the wrapper before the script sees the record,
    // and the native pointer is read before the slot is overwritten.
    StoreColliderWrapper(*hit, GetOrCreateScriptingWrapper(hit->collider));
    return 1;
}

int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                          const Vector3f* direction, RaycastHit* hit,
                                                          float maxDistance, int32_t layerMask, int32_t queryTriggers)
{
    // Follows the same steps as Internal_Raycast: clear the collider, normalise, query, then swap
    // the native pointer for its wrapper. The two points and the radius go to the query as given.
    hit->collider = nullptr;
    Vector3f unit;
    if (!UnitRayDirection(*direction, unit) ||
        !GetPhysicsManager().GetQuery().CapsuleCast(*point1, *point2, radius, unit, *hit, maxDistance, layerMask,
                                                    queryTriggers))
        return 0;
    StoreColliderWrapper(*hit, GetOrCreateScriptingWrapper(hit->collider));
    return 1;
}

// ---- OrvexEngine.ContactPoint ----

ScriptingObjectPtr ContactPoint_CUSTOM_ColliderFromInstanceId(int32_t instanceID)
{
    // Takes an ID such as the ones ConvertCollisionToScripting stores. The object is looked up
    // anew because it may have gone since the contact was recorded.
    Object* object = InstanceIDToObjectOrLoad(instanceID);
    // An ID is a plain number that could name an object of another class, so the type is checked
    // before it is wrapped as a collider. Both failures give the script null and no exception.
    if (!object || !object->IsDerivedFrom<Collider>())
        return nullptr;
    return GetOrCreateScriptingWrapper(object);
}

// ---- OrvexEngine.Rigidbody ----

void Rigidbody_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetVelocity();
}

void Rigidbody_CUSTOM_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    // The value is read through the script's pointer during the call; the body gets a native
    // Vector3f reference, not a managed object.
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetVelocity(*value);
}

void Rigidbody_CUSTOM_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetAngularVelocity();
}

float Rigidbody_Get_Custom_PropMass(ScriptingObjectPtr self)
{
    // A single float returns by value, whereas the vector getters write through an out pointer.
    return ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetMass();
}

void Rigidbody_Set_Custom_PropMass(ScriptingObjectPtr self, float value)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetMass(value);
}

int32_t Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectPtr self)
{
    // The bool is widened to exactly 1 or 0, the counterpart of Flag on the way in.
    return ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetIsKinematic() ? 1 : 0;
}

void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetIsKinematic(Flag(value));
}

void Rigidbody_Set_Custom_PropFreezeRotation(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetFreezeRotation(Flag(value));
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force,
                                                       const Vector3f* position, int32_t mode)
{
    // Force, position and mode pass unchanged; what a mode number means is settled inside
    // Rigidbody.
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->AddForceAtPosition(*force, *position, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position,
                                                      float radius, float upwardsModifier, int32_t mode)
{
    // Only the position comes by pointer; the scalars arrive by value and keep their order, where
    // two neighbouring floats, radius and upwardsModifier, would be swapped without a compile
    // error.
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->AddExplosionForce(force, *position, radius, upwardsModifier,
                                                                       mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetPointVelocity(*point);
}

void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<Rigidbody>(self)->GetCenterOfMass();
}

void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetCenterOfMass(*value);
}

void Rigidbody_Set_Custom_PropInterpolation(ScriptingObjectPtr self, int32_t value)
{
    // Only the low byte goes through: 2 stays 2, 256 becomes 0 and -1 becomes 255.
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetInterpolation(value & 0xFF);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->WakeUp();
}

void Rigidbody_Set_Custom_PropMaxAngularVelocity(ScriptingObjectPtr self, float value)
{
    ScriptingObjectToNativeOrThrow<Rigidbody>(self)->SetMaxAngularVelocity(value);
}

// ---- OrvexEngine.Joint ----

void Joint_Set_Custom_PropConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    Joint* joint = ScriptingObjectToNativeOrThrow<Joint>(self);
    PPtr<Rigidbody> connected;
    // The body travels as an instance ID inside a PPtr and is not resolved here, so unlike self it
    // does not have to yield a native object in this call. The joint resolves it when needed, and
    // a connected body that does not resolve means it is tied to the world.
    connected.SetInstanceID(GetInstanceIDFromScriptingObject(body));
    joint->SetConnectedBody(connected);
}

void Joint_CUSTOM_INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value)
{
    // SetAxis is virtual, as are the two anchor setters and SetEnableCollision below, so this one
    // entry reaches the override of whichever concrete joint self is.
    ScriptingObjectToNativeOrThrow<Joint>(self)->SetAxis(*value);
}

void Joint_CUSTOM_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingObjectToNativeOrThrow<Joint>(self)->SetAnchor(*value);
}

void Joint_CUSTOM_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingObjectToNativeOrThrow<Joint>(self)->SetConnectedAnchor(*value);
}

void Joint_Set_Custom_PropEnableCollision(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<Joint>(self)->SetEnableCollision(Flag(value));
}

// ---- OrvexEngine.HingeJoint ----

void HingeJoint_CUSTOM_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value)
{
    *value = ScriptingObjectToNativeOrThrow<HingeJoint>(self)->GetMotor();
}

void HingeJoint_CUSTOM_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value)
{
    // The whole record is replaced at once. A script that wants to change one field has to read
    // the motor, edit its copy and set it back, or the other fields are lost.
    ScriptingObjectToNativeOrThrow<HingeJoint>(self)->SetMotor(*value);
}

void HingeJoint_CUSTOM_INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value)
{
    // As with the motor, the limits are handed over as one record, so min and max arrive together
    // and the joint does not see a new min paired with an old max.
    ScriptingObjectToNativeOrThrow<HingeJoint>(self)->SetLimits(*value);
}

int32_t HingeJoint_Get_Custom_PropUseMotor(ScriptingObjectPtr self)
{
    return ScriptingObjectToNativeOrThrow<HingeJoint>(self)->GetUseMotor() ? 1 : 0;
}

void HingeJoint_Set_Custom_PropUseMotor(ScriptingObjectPtr self, int32_t value)
{
    // The switch is separate from the motor record, so turning the motor off here does not pass
    // through SetMotor or touch the script's copy of its settings.
    ScriptingObjectToNativeOrThrow<HingeJoint>(self)->SetUseMotor(Flag(value));
}

void HingeJoint_Set_Custom_PropUseLimits(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<HingeJoint>(self)->SetUseLimits(Flag(value));
}

// ---- OrvexEngine.Collider ----

ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self)
{
    // The native pointer is turned into the managed wrapper here, since a script can hold only the
    // latter.
    return GetOrCreateScriptingWrapper(ScriptingObjectToNativeOrThrow<Collider>(self)->GetRigidbody());
}

void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, int32_t value)
{
    // The call is virtual: on a MeshCollider it lands in the override that refuses a concave
    // trigger. That refusal is logged and does not throw, so the script carries on with the flag
    // unchanged.
    ScriptingObjectToNativeOrThrow<Collider>(self)->SetIsTrigger(Flag(value));
}

void Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    *out = ScriptingObjectToNativeOrThrow<Collider>(self)->GetBounds();
}

int32_t Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray* ray, RaycastHit* hit,
                                                       float maxDistance)
{
    // Cleared before self is resolved, so the record holds no stale collider even if that step
    // throws.
    hit->collider = nullptr;
    Collider* collider = ScriptingObjectToNativeOrThrow<Collider>(self);
    if (!collider->Raycast(*ray, *hit, maxDistance))
        return 0;
    // Only this one collider is tested, so self already is the right wrapper and no lookup is
    // needed as in the scene queries.
    StoreColliderWrapper(*hit, self);
    return 1;
}

// ---- OrvexEngine.MeshCollider ----

int32_t MeshCollider_Get_Custom_PropConvex(ScriptingObjectPtr self)
{
    // The bool converts to 1 or 0 by the language's own rule, the same values the explicit form
    // gives elsewhere.
    return ScriptingObjectToNativeOrThrow<MeshCollider>(self)->GetConvex();
}

void MeshCollider_Set_Custom_PropConvex(ScriptingObjectPtr self, int32_t value)
{
    // May rebuild the shape before returning. Clearing convex on a trigger is refused with a
    // logged error, so reading the property back can still give 1.
    ScriptingObjectToNativeOrThrow<MeshCollider>(self)->SetConvex(Flag(value));
}

// ---- OrvexEngine.CharacterController ----

int32_t CharacterController_CUSTOM_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion)
{
    // The integer from Move is returned to the script as it is, without going through a bool
    // conversion.
    return ScriptingObjectToNativeOrThrow<CharacterController>(self)->Move(*motion);
}

void CharacterController_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetVelocity();
}

float CharacterController_Get_Custom_PropRadius(ScriptingObjectPtr self)
{
    return ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetRadius();
}

float CharacterController_Get_Custom_PropHeight(ScriptingObjectPtr self)
{
    return ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetHeight();
}

void CharacterController_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out)
{
    *out = ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetCenter();
}

float CharacterController_Get_Custom_PropSlopeLimit(ScriptingObjectPtr self)
{
    return ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetSlopeLimit();
}

float CharacterController_Get_Custom_PropStepOffset(ScriptingObjectPtr self)
{
    return ScriptingObjectToNativeOrThrow<CharacterController>(self)->GetStepOffset();
}

// ---- OrvexEngine.ConfigurableJoint ----

void ConfigurableJoint_Set_Custom_PropXMotion(ScriptingObjectPtr self, int32_t value)
{
    // Motion values keep their full integer here and in the five setters that follow. Passing them
    // through Flag would merge the nonzero ones, so that 1 and 2 could no longer be told apart.
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetXMotion(value);
}

void ConfigurableJoint_Set_Custom_PropYMotion(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetYMotion(value);
}

void ConfigurableJoint_Set_Custom_PropZMotion(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetZMotion(value);
}

void ConfigurableJoint_Set_Custom_PropAngularXMotion(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetAngularXMotion(value);
}

void ConfigurableJoint_Set_Custom_PropAngularYMotion(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetAngularYMotion(value);
}

void ConfigurableJoint_Set_Custom_PropAngularZMotion(ScriptingObjectPtr self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetAngularZMotion(value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // The spring is a record of its own beside the limit, with spring and damper in one and limit,
    // bounciness and contactDistance in the other, so setting one leaves the other to its own
    // call.
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetLinearLimitSpring(*value);
}

void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Like the spring, the limit is read in place from the script's record, which the layout
    // assertion for SoftJointLimit makes possible without converting field by field.
    ScriptingObjectToNativeOrThrow<ConfigurableJoint>(self)->SetLinearLimit(*value);
}
