/*
 * Scripts reach native physics through the free functions declared here, whose flat signatures
 * pass vectors and structs by address, flags and enumerations as int32_t, and objects as managed
 * wrappers. Where a function has a self parameter, ScriptingObjectToNativeOrThrow is the step that
 * turns that wrapper into a typed native pointer or a managed exception. In the other direction,
 * the two Convert functions turn native collision and controller hit records into managed objects,
 * which the structs derived from QuarnObject describe field by field.
 */
#pragma once
// The native side of the managed physics classes' internal calls, and the managed classes
// native physics code builds records of.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"
#include "Platform/Quarn/QuarnTypes.h"

// The signatures below only use pointers to these structs, so files that include this header need
// not see their definitions.
struct JointMotor;
struct JointLimits;
struct RaycastHit;

/// The five managed classes native physics builds records of; looked up on the first request
/// and again after every assembly load, forgotten before an unload.
struct PhysicsScriptingClasses
{
    // All five pointers start null and mean nothing until the lookup has filled them. Those marked
    // optional may stay null even after it, so code that builds such objects has to test first.
    ScriptingClassPtr clothSphereColliderPair = nullptr; ///< optional
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr; ///< optional
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingClassPtr raycastHit = nullptr; ///< optional
};
// Ask again for each use instead of keeping a copied class pointer: an assembly unload makes the
// copy stale, while this call leads to the current lookup.
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();

/// The managed Collision and ContactPoint as native code fills them.
struct ScriptingCollision : QuarnObject
{
    // These fields lie over the managed object right after its QuarnObject header. Their order,
    // types and sizes have to match the managed class; reordering one side alone makes native
    // writes land in the wrong field.
    Vector3f impulse;
    Vector3f relativeVelocity;
    ScriptingObjectPtr rigidbody;
    ScriptingObjectPtr collider;
    ScriptingArrayPtr contacts;
};
// There is no QuarnObject base here, unlike ScriptingCollision: this is a plain value without an
// object header, so adding a base or a virtual method would shift both vectors and both IDs.
struct ScriptingContactPoint
{
    Vector3f point;
    Vector3f normal;
    // Colliders are held by instance ID, not by reference.
    // ContactPoint_CUSTOM_ColliderFromInstanceId takes such an ID and returns the managed object.
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
};

struct CollisionRecord;
/// The managed Collision of a record, as its receiver sees it.
ScriptingObjectPtr ConvertCollisionToScripting(const CollisionRecord& record);

/// The managed ControllerColliderHit as native code fills it.
struct ScriptingControllerColliderHit : QuarnObject
{
    // The layout rule of ScriptingCollision holds here too: the order of these members is the
    // order in the managed object.
    ScriptingObjectPtr controller;
    ScriptingObjectPtr collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
    // Kept as int32_t, so the field takes four bytes; narrowing it to bool would change the layout
    // native code writes.
    int32_t push;
};
class CharacterController;
struct ControllerHitRecord;
/// The managed record of one hit of the controller's move; null before the classes load.
ScriptingObjectPtr ConvertControllerHitToScripting(CharacterController& controller, const ControllerHitRecord& hit);

/// The receiver of an internal call: NullReferenceException with an empty message for a null
/// or destroyed wrapper, and for one bound to an object that is no T.
/// Always inline: every call a script makes on a body starts here.
template <class T> [[gnu::always_inline]] inline T* ScriptingObjectToNativeOrThrow(ScriptingObjectPtr wrapper)
{
    // The null test has to come first below, because both class tests dereference this pointer. An
    // object of exactly class T passes on the ID comparison alone; one of a class derived from T
    // fails that but passes IsDerivedFrom; one of an unrelated class fails both and raises.
    Object* object = GetCachedPtrFromScriptingObject(wrapper);
    // The class itself first: the derivation table's row is the longer way to the same answer.
    if (!object || (object->GetCachedClassID() != T::kClassIDStatic && !object->IsDerivedFrom<T>())) [[unlikely]]
        RaiseNullReferenceExceptionForWrapper(wrapper);
    // The cast checks nothing itself. It is valid only because the test above diverts null and
    // foreign objects, which also requires that the raising call does not return.
    return static_cast<T*>(object);
}

// ---- OrvexEngine.Physics ----
void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f* out);
// The hits come back as a managed array, whereas Internal_Raycast and Internal_CapsuleCast take
// the address of a single RaycastHit and return an int32_t.
ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                          float maxDistance, int32_t layerMask, int32_t queryTriggers);
ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapSphere(const Vector3f* center, float radius, int32_t layerMask,
                                                             int32_t queryTriggers);
int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                      RaycastHit* hit, float maxDistance, int32_t layerMask,
                                                      int32_t queryTriggers);
int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                          const Vector3f* direction, RaycastHit* hit,
                                                          float maxDistance, int32_t layerMask, int32_t queryTriggers);
// ---- OrvexEngine.ContactPoint ----
ScriptingObjectPtr ContactPoint_CUSTOM_ColliderFromInstanceId(int32_t instanceID);
// ---- OrvexEngine.Rigidbody ----
void Rigidbody_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out);
// Vectors cross by address in both directions: a const pointer is input, a plain pointer is where
// a getter writes its result, which is why the vector getters return void.
void Rigidbody_CUSTOM_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value);
void Rigidbody_CUSTOM_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out);
float Rigidbody_Get_Custom_PropMass(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropMass(ScriptingObjectPtr self, float value);
// Flags cross as int32_t both as arguments and as results, which fixes their width at four bytes
// whatever the size of a C++ bool.
int32_t Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, int32_t value);
void Rigidbody_Set_Custom_PropFreezeRotation(ScriptingObjectPtr self, int32_t value);
// The mode arrives as a plain integer, so the signature does not keep out numbers that name no
// mode.
void Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force,
                                                       const Vector3f* position, int32_t mode);
void Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position,
                                                      float radius, float upwardsModifier, int32_t mode);
void Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* out);
void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* out);
void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f* value);
void Rigidbody_Set_Custom_PropInterpolation(ScriptingObjectPtr self, int32_t value);
void Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropMaxAngularVelocity(ScriptingObjectPtr self, float value);
// ---- OrvexEngine.Joint ----
void Joint_Set_Custom_PropConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body);
void Joint_CUSTOM_INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value);
void Joint_CUSTOM_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value);
void Joint_CUSTOM_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value);
void Joint_Set_Custom_PropEnableCollision(ScriptingObjectPtr self, int32_t value);
// ---- OrvexEngine.HingeJoint ----
void HingeJoint_CUSTOM_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value);
// The motor is replaced as a whole. To change one field, a caller reads the struct with the
// getter, alters its copy and passes that back.
void HingeJoint_CUSTOM_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value);
void HingeJoint_CUSTOM_INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value);
int32_t HingeJoint_Get_Custom_PropUseMotor(ScriptingObjectPtr self);
void HingeJoint_Set_Custom_PropUseMotor(ScriptingObjectPtr self, int32_t value);
void HingeJoint_Set_Custom_PropUseLimits(ScriptingObjectPtr self, int32_t value);
// ---- OrvexEngine.Collider ----
ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self);
void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, int32_t value);
void Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);
// Unlike the scene-wide queries this takes no layer mask or trigger setting, since self already
// names the one collider to test.
int32_t Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray* ray, RaycastHit* hit,
                                                       float maxDistance);
// ---- OrvexEngine.MeshCollider ----
int32_t MeshCollider_Get_Custom_PropConvex(ScriptingObjectPtr self);
void MeshCollider_Set_Custom_PropConvex(ScriptingObjectPtr self, int32_t value);
// ---- OrvexEngine.CharacterController ----
int32_t CharacterController_CUSTOM_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion);
void CharacterController_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out);
float CharacterController_Get_Custom_PropRadius(ScriptingObjectPtr self);
float CharacterController_Get_Custom_PropHeight(ScriptingObjectPtr self);
void CharacterController_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out);
float CharacterController_Get_Custom_PropSlopeLimit(ScriptingObjectPtr self);
float CharacterController_Get_Custom_PropStepOffset(ScriptingObjectPtr self);
// ---- OrvexEngine.ConfigurableJoint ----
void ConfigurableJoint_Set_Custom_PropXMotion(ScriptingObjectPtr self, int32_t value);
// Each linear and angular axis has its own entry point, and the choice for that axis travels as a
// plain integer.
void ConfigurableJoint_Set_Custom_PropYMotion(ScriptingObjectPtr self, int32_t value);
void ConfigurableJoint_Set_Custom_PropZMotion(ScriptingObjectPtr self, int32_t value);
void ConfigurableJoint_Set_Custom_PropAngularXMotion(ScriptingObjectPtr self, int32_t value);
void ConfigurableJoint_Set_Custom_PropAngularYMotion(ScriptingObjectPtr self, int32_t value);
void ConfigurableJoint_Set_Custom_PropAngularZMotion(ScriptingObjectPtr self, int32_t value);
struct SoftJointLimitSpring;
struct SoftJointLimit;
void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value);
void ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimit(ScriptingObjectPtr self, const SoftJointLimit* value);
