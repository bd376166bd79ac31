/*
 * Implements positions, rotations, the parent and child hierarchy and child enumeration for
 * transforms. Engine functions are bound by signature through a macro list, and structs cross that
 * boundary by pointer, with Read and Convert turning the filled locals into return values. The
 * world Euler angles, the three axes and Rotate are worked out here with quaternion functions on
 * rotations read from the engine. An enumerator stores only its transform and an index, and asks
 * for the count and the child at each step. Adapters near the end give overloads distinct names
 * for registration.
 */
#include "Managed/OrvexEngine/Transform.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
// This list is expanded twice, into the accessors and into the table of names near the end of the
// file, so one new entry reaches both. Getters and setters of the same struct have identical
// function types, which means a get signature placed under a set name would still compile.
#define ORVEX_TRANSFORM_INTERNAL_CALLS(X)                                                                    \
    X(SetPosition, "OrvexEngine.Transform::INTERNAL_set_position(OrvexEngine.Vector3&)",                     \
      void (*)(Transform*, Vector3*))                                                                        \
    X(GetLocalPosition, "OrvexEngine.Transform::INTERNAL_get_localPosition(OrvexEngine.Vector3&)",           \
      void (*)(Transform*, Vector3*))                                                                        \
    X(SetLocalPosition, "OrvexEngine.Transform::INTERNAL_set_localPosition(OrvexEngine.Vector3&)",           \
      void (*)(Transform*, Vector3*))                                                                        \
    X(GetLocalEulerAngles, "OrvexEngine.Transform::INTERNAL_get_localEulerAngles(OrvexEngine.Vector3&)",     \
      void (*)(Transform*, Vector3*))                                                                        \
    X(SetLocalEulerAngles, "OrvexEngine.Transform::INTERNAL_set_localEulerAngles(OrvexEngine.Vector3&)",     \
      void (*)(Transform*, Vector3*))                                                                        \
    X(GetRotation, "OrvexEngine.Transform::INTERNAL_get_rotation(OrvexEngine.Quaternion&)",                  \
      void (*)(Transform*, Quaternion*))                                                                     \
    X(SetRotation, "OrvexEngine.Transform::INTERNAL_set_rotation(OrvexEngine.Quaternion&)",                  \
      void (*)(Transform*, Quaternion*))                                                                     \
    X(GetLocalRotation, "OrvexEngine.Transform::INTERNAL_get_localRotation(OrvexEngine.Quaternion&)",        \
      void (*)(Transform*, Quaternion*))                                                                     \
    X(SetLocalRotation, "OrvexEngine.Transform::INTERNAL_set_localRotation(OrvexEngine.Quaternion&)",        \
      void (*)(Transform*, Quaternion*))                                                                     \
    X(GetLocalScale, "OrvexEngine.Transform::INTERNAL_get_localScale(OrvexEngine.Vector3&)",                 \
      void (*)(Transform*, Vector3*))                                                                        \
    X(SetLocalScale, "OrvexEngine.Transform::INTERNAL_set_localScale(OrvexEngine.Vector3&)",                 \
      void (*)(Transform*, Vector3*))                                                                        \
    X(GetWorldToLocalMatrix,                                                                                 \
      "OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix(OrvexEngine.Matrix4x4&)",                      \
      void (*)(Transform*, Matrix4x4*))                                                                      \
    X(GetLocalToWorldMatrix,                                                                                 \
      "OrvexEngine.Transform::INTERNAL_get_localToWorldMatrix(OrvexEngine.Matrix4x4&)",                      \
      void (*)(Transform*, Matrix4x4*))                                                                      \
    X(GetParentInternal, "OrvexEngine.Transform::get_parentInternal()", Transform* (*)(Transform*))          \
    X(SetParentInternal, "OrvexEngine.Transform::set_parentInternal(OrvexEngine.Transform)",                 \
      void (*)(Transform*, Transform*))                                                                      \
    X(SetParentCall, "OrvexEngine.Transform::SetParent(OrvexEngine.Transform,System.Boolean)",               \
      void (*)(Transform*, Transform*, bool))                                                                \
    X(CallTransformDirection,                                                                                \
      "OrvexEngine.Transform::INTERNAL_CALL_TransformDirection(OrvexEngine.Transform,OrvexEngine.Vector3&,"  \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(Transform*, Vector3*, Vector3*))                                                              \
    X(CallInverseTransformDirection,                                                                         \
      "OrvexEngine.Transform::INTERNAL_CALL_InverseTransformDirection(OrvexEngine.Transform,OrvexEngine."    \
      "Vector3&,OrvexEngine.Vector3&)",                                                                      \
      void (*)(Transform*, Vector3*, Vector3*))                                                              \
    X(CallTransformVector,                                                                                   \
      "OrvexEngine.Transform::INTERNAL_CALL_TransformVector(OrvexEngine.Transform,OrvexEngine.Vector3&,"     \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(Transform*, Vector3*, Vector3*))                                                              \
    X(CallInverseTransformPoint,                                                                             \
      "OrvexEngine.Transform::INTERNAL_CALL_InverseTransformPoint(OrvexEngine.Transform,OrvexEngine."        \
      "Vector3&,OrvexEngine.Vector3&)",                                                                      \
      void (*)(Transform*, Vector3*, Vector3*))                                                              \
    X(CallLookAt,                                                                                            \
      "OrvexEngine.Transform::INTERNAL_CALL_LookAt(OrvexEngine.Transform,OrvexEngine.Vector3&,OrvexEngine."  \
      "Vector3&)",                                                                                           \
      void (*)(Transform*, Vector3*, Vector3*))                                                              \
    X(GetRoot, "OrvexEngine.Transform::get_root()", Transform* (*)(Transform*))                              \
    X(GetChildCount, "OrvexEngine.Transform::get_childCount()", int32_t (*)(Transform*))                     \
    X(GetChildCall, "OrvexEngine.Transform::GetChild(System.Int32)", Transform* (*)(Transform*, int32_t))    \
    X(FindCall, "OrvexEngine.Transform::Find(System.String)", Transform* (*)(Transform*, QuarnString*))      \
    X(IsChildOfCall, "OrvexEngine.Transform::IsChildOf(OrvexEngine.Transform)",                              \
      bool (*)(Transform*, Transform*))                                                                      \
    X(SetAsFirstSiblingCall, "OrvexEngine.Transform::SetAsFirstSibling()", void (*)(Transform*))

namespace
{
// The accessors land in the unnamed namespace, so short names such as GetRoot stay private to this
// source file.
ORVEX_TRANSFORM_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

template <class T> T Read(void (*get)(Transform*, T*), Transform* self)
{
    // T is deduced from the accessor's function type: Read(GetRotation(), self) yields a
    // Quaternion. Starting from T{} gives the result a defined value even if the getter writes
    // nothing.
    T value{};
    get(self, &value);
    return value;
}
// Shared by the direction, vector and point conversions, whose engine functions have the same
// shape: instance, input, output.
Vector3 Convert(void (*convert)(Transform*, Vector3*, Vector3*), Transform* self, Vector3 value)
{
    // Input and output are separate variables, so the engine function can write the result while
    // it is still reading the input.
    Vector3 result{};
    convert(self, &value, &result);
    return result;
}
} // namespace

void Transform_set_position(Transform* self, Vector3 value)
{
    // The engine takes the vector by address; value is this function's own copy, so the pointer
    // stays valid for the call and the caller's vector is out of reach. The other struct setters
    // work the same way.
    SetPosition()(self, &value);
}

Vector3 Transform_get_localPosition(Transform* self)
{
    return Read(GetLocalPosition(), self);
}

void Transform_set_localPosition(Transform* self, Vector3 value)
{
    SetLocalPosition()(self, &value);
}

Vector3 Transform_get_localEulerAngles(Transform* self)
{
    // The local angles come straight from the engine, whereas the world angles are derived from a
    // quaternion in Transform_get_eulerAngles.
    return Read(GetLocalEulerAngles(), self);
}

void Transform_set_localEulerAngles(Transform* self, Vector3 value)
{
    SetLocalEulerAngles()(self, &value);
}

Quaternion Transform_get_rotation(Transform* self)
{
    return Read(GetRotation(), self);
}

void Transform_set_rotation(Transform* self, Quaternion value)
{
    SetRotation()(self, &value);
}

Quaternion Transform_get_localRotation(Transform* self)
{
    return Read(GetLocalRotation(), self);
}

void Transform_set_localRotation(Transform* self, Quaternion value)
{
    SetLocalRotation()(self, &value);
}

Vector3 Transform_get_localScale(Transform* self)
{
    return Read(GetLocalScale(), self);
}

void Transform_set_localScale(Transform* self, Vector3 value)
{
    SetLocalScale()(self, &value);
}

Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self)
{
    return Read(GetWorldToLocalMatrix(), self);
}

Matrix4x4 Transform_get_localToWorldMatrix(Transform* self)
{
    return Read(GetLocalToWorldMatrix(), self);
}

Vector3 Transform_TransformDirection(Transform* self, Vector3 value)
{
    return Convert(CallTransformDirection(), self, value);
}

Vector3 Transform_InverseTransformDirection(Transform* self, Vector3 value)
{
    return Convert(CallInverseTransformDirection(), self, value);
}

Vector3 Transform_TransformVector(Transform* self, Vector3 value)
{
    return Convert(CallTransformVector(), self, value);
}

Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 value)
{
    return Convert(CallInverseTransformPoint(), self, value);
}

Vector3 Transform_get_eulerAngles(Transform* self)
{
    // A named local is needed because Quaternion_get_eulerAngles takes the address of its
    // quaternion.
    Quaternion rotation = Transform_get_rotation(self);
    // Several sets of angles describe the same orientation, for instance a turn and that turn plus
    // a full circle. Only the rotation is read back, so the angles returned need not be the ones
    // last passed to the setter.
    return Quaternion_get_eulerAngles(&rotation);
}

void Transform_set_eulerAngles(Transform* self, Vector3 value)
{
    // The angles are turned into a quaternion before they are stored, so this setter and
    // Transform_set_rotation change the same engine state.
    Transform_set_rotation(self, Quaternion_Euler(value));
}

Vector3 Transform_get_right(Transform* self)
{
    // Turns the fixed right vector by the world rotation. The transform's scale takes no part, so
    // it does not stretch the result.
    return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_right());
}

Vector3 Transform_get_up(Transform* self)
{
    // Each axis getter reads the rotation from the engine anew. Code that needs all three axes can
    // read the rotation once and multiply it by the three vectors itself.
    return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_up());
}

Vector3 Transform_get_forward(Transform* self)
{
    return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_forward());
}

Transform* Transform_get_parent(Transform* self)
{
    return GetParentInternal()(self);
}

namespace
{
// Logged by Transform_set_parent alone; Transform_SetParent, which lets the caller choose, gives
// no warning.
QuarnStringLiteral s_RectParentWarning(
    "A RectTransform's parent is set through the parent property, which keeps its world position: "
    "SetParent with worldPositionStays false keeps its layout and scale instead.");
} // namespace

// For a RectTransform this logs advice and then sets the parent all the same, so the warning does
// not alter the result.
void Transform_set_parent(Transform* self, Transform* parent)
{
    // The test accepts classes derived from RectTransform as well. A null self skips the class
    // lookup and the warning. Passing self to the log call ties the message to the object
    // concerned.
    if (self && quarn_class_is_assignable_from(QuarnClassOf<RectTransform>, quarn_object_class(self)))
        Debug_LogWarning(s_RectParentWarning.Get(), self);
    SetParentInternal()(self, parent);
}

// With worldPositionStays the caller decides whether the world placement is kept, a choice the
// parent property does not offer.
void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
{
    SetParentCall()(self, parent, worldPositionStays);
}

// Turns the transform by Euler angles, about its own axes for kSpaceSelf and about the world's
// axes for every other value of relativeTo. The first case reads and writes the local rotation,
// the second the world rotation.
void Transform_Rotate(Transform* self, Vector3 eulerAngles, int32_t relativeTo)
{
    const Quaternion q = Quaternion_Euler(eulerAngles);
    if (relativeTo == kSpaceSelf)
    {
        // Multiplying on the right applies the turn in the transform's own frame. Quaternion
        // products depend on their order, so swapping the operands would turn it about the
        // parent's axes instead.
        Transform_set_localRotation(self, Quaternion_op_Multiply(Transform_get_localRotation(self), q));
        return;
    }
    const Quaternion rotation = Transform_get_rotation(self);
    // Wrapping q between the inverse rotation and the rotation expresses the world turn in the
    // transform's own frame, which allows it to be multiplied on the right below.
    const Quaternion inWorld =
        Quaternion_op_Multiply(Quaternion_op_Multiply(Quaternion_Inverse(rotation), q), rotation);
    // With R for the rotation, R * (inverse R * q * R) reduces to q * R, a turn about the world
    // axes. For a transform without a parent, at 90 degrees about one axis and turned by 30 about
    // that same axis, both branches arrive at 120; they part once the axes differ.
    Transform_set_rotation(self, Quaternion_op_Multiply(rotation, inWorld));
}

void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
{
    // Both vectors are by-value parameters, so the engine receives the addresses of copies that
    // last as long as this call.
    CallLookAt()(self, &worldPosition, &worldUp);
}

// Uses the fixed up vector as the reference for which way is up. This is the form that scripts can
// call.
void Transform_LookAt(Transform* self, Vector3 worldPosition)
{
    Transform_LookAt(self, worldPosition, Vector3_get_up());
}

Transform* Transform_get_root(Transform* self)
{
    return GetRoot()(self);
}

int32_t Transform_get_childCount(Transform* self)
{
    return GetChildCount()(self);
}

void Transform_SetAsFirstSibling(Transform* self)
{
    SetAsFirstSiblingCall()(self);
}

Transform* Transform_Find(Transform* self, QuarnString* path)
{
    // The path goes to the engine as given; nothing is split or searched on this side.
    return FindCall()(self, path);
}

bool Transform_IsChildOf(Transform* self, Transform* parent)
{
    return IsChildOfCall()(self, parent);
}

Transform* Transform_GetChild(Transform* self, int32_t index)
{
    return GetChildCall()(self, index);
}

// The enumerator refers to the transform and not to a copied list of children, so changes to the
// hierarchy during a loop show up in it.
QuarnObject* Transform_GetEnumerator(Transform* self)
{
    auto* enumerator = static_cast<TransformEnumerator*>(quarn_object_new(QuarnClassOf<TransformEnumerator>));
    enumerator->outer = self;
    // Starts one before the first child because MoveNext increments before it compares. Starting
    // at 0 would skip the first child.
    enumerator->currentIndex = -1;
    return enumerator;
}

// With two children the index runs from -1 to 0, 1 and 2, so three calls return true, true and
// false. With no children the first call already returns false.
bool TransformEnumerator_MoveNext(TransformEnumerator* self)
{
    // The count is read afresh: children removed meanwhile end the walk early.
    return ++self->currentIndex < Transform_get_childCount(self->outer);
}

// Meaningful only after MoveNext has returned true: before the first step the index is -1, and
// after the last it equals or exceeds the child count.
QuarnObject* TransformEnumerator_get_Current(TransformEnumerator* self)
{
    return Transform_GetChild(self->outer, self->currentIndex);
}

void TransformEnumerator_Reset(TransformEnumerator* self)
{
    // Must match the starting value set in Transform_GetEnumerator, so that the next MoveNext
    // lands on child 0 again.
    self->currentIndex = -1;
}

namespace
{
void Transform_SetParent2(Transform* self, Transform* parent, bool worldPositionStays)
{
    Transform_SetParent(self, parent, worldPositionStays);
}
// The short form keeps the world position by passing true.
void Transform_SetParent1(Transform* self, Transform* parent)
{
    Transform_SetParent(self, parent, true);
}
// Without a space argument the turn is about the transform's own axes. It is registered twice, as
// an overload of Rotate and as RotateLocal.
void Transform_RotateEuler(Transform* self, Vector3 eulerAngles)
{
    Transform_Rotate(self, eulerAngles, kSpaceSelf);
}
void Transform_RotateEulerIn(Transform* self, Vector3 eulerAngles, int32_t relativeTo)
{
    Transform_Rotate(self, eulerAngles, relativeTo);
}
// Packs the three angles into a vector in the same order, so Rotate(x, y, z) and Rotate of that
// vector give equal results.
void Transform_RotateXYZ(Transform* self, float x, float y, float z)
{
    Transform_Rotate(self, Vector3{x, y, z}, kSpaceSelf);
}
void Transform_RotateXYZIn(Transform* self, float x, float y, float z, int32_t relativeTo)
{
    Transform_Rotate(self, Vector3{x, y, z}, relativeTo);
}
} // namespace

// Joins the names of the inline calls with those of the list above. No comma stands between the
// two expansions, so the name macro has to end each entry with its own; otherwise neighbouring
// literals would merge into one string.
const char* const kTransformInternalCalls[] = {ORVEX_TRANSFORM_INLINE_CALLS(ORVEX_INTERNAL_CALL_NAME)
                                                    ORVEX_TRANSFORM_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_NAME)};
// Computed from the array, so it follows the lists when entries are added or removed.
const size_t kTransformInternalCallCount =
    sizeof(kTransformInternalCalls) / sizeof(kTransformInternalCalls[0]);

void DeclareTransform(QuarnImage* image)
{
    // Declared along with the class because the parent setter fetches this text when it warns.
    s_RectParentWarning.Declare();
    // The enumerable interface together with the virtual GetEnumerator is what lets scripts loop
    // over a transform's children. Entries that share a name are overloads told apart by their
    // parameters. LookAt needs the cast because two C++ functions bear that name, and it selects
    // the one without an up vector.
    QuarnDeclareClass<Transform>(image, "OrvexEngine", "Transform")
        .Parent(QuarnClassOf<Component>)
        .Interface(quarn_corlib().enumerableInterface)
        .Method("get_position", &Transform_get_position)
        .Method("set_position", &Transform_set_position)
        .Method("get_localPosition", &Transform_get_localPosition)
        .Method("set_localPosition", &Transform_set_localPosition)
        .Method("get_eulerAngles", &Transform_get_eulerAngles)
        .Method("set_eulerAngles", &Transform_set_eulerAngles)
        .Method("get_localEulerAngles", &Transform_get_localEulerAngles)
        .Method("set_localEulerAngles", &Transform_set_localEulerAngles)
        .Method("get_right", &Transform_get_right)
        .Method("get_up", &Transform_get_up)
        .Method("get_forward", &Transform_get_forward)
        .Method("get_rotation", &Transform_get_rotation)
        .Method("set_rotation", &Transform_set_rotation)
        .Method("get_localRotation", &Transform_get_localRotation)
        .Method("set_localRotation", &Transform_set_localRotation)
        .Method("get_localScale", &Transform_get_localScale)
        .Method("set_localScale", &Transform_set_localScale)
        .Method("get_parent", &Transform_get_parent)
        .Method("set_parent", &Transform_set_parent)
        .Method("SetParent", &Transform_SetParent1)
        .Method("SetParent", &Transform_SetParent2)
        .Method("get_worldToLocalMatrix", &Transform_get_worldToLocalMatrix)
        .Method("get_localToWorldMatrix", &Transform_get_localToWorldMatrix)
        .Method("Rotate", &Transform_RotateEulerIn)
        .Method("Rotate", &Transform_RotateEuler)
        .Method("Rotate", &Transform_RotateXYZ)
        .Method("Rotate", &Transform_RotateXYZIn)
        .Method("RotateLocal", &Transform_RotateEuler)
        .Method("RotateAngles", &Transform_RotateXYZ)
        .Method("LookAt", static_cast<void (*)(Transform*, Vector3)>(&Transform_LookAt))
        .Method("TransformDirection", &Transform_TransformDirection)
        .Method("InverseTransformDirection", &Transform_InverseTransformDirection)
        .Method("TransformVector", &Transform_TransformVector)
        .Method("TransformPoint", &Transform_TransformPoint)
        .Method("InverseTransformPoint", &Transform_InverseTransformPoint)
        .Method("get_root", &Transform_get_root)
        .Method("get_childCount", &Transform_get_childCount)
        .Method("SetAsFirstSibling", &Transform_SetAsFirstSibling)
        .Method("Find", &Transform_Find)
        .Method("IsChildOf", &Transform_IsChildOf)
        .Method("GetChild", &Transform_GetChild)
        .Virtual("GetEnumerator", &Transform_GetEnumerator);
    // The enumerator is nested in Transform and sealed. Its outer field is given by offset with an
    // explicit class reference, while currentIndex is registered from its member pointer. Both are
    // private, so scripts advance the walk through the three virtual methods.
    QuarnDeclareClass<TransformEnumerator>(image, "OrvexEngine", "Enumerator")
        .DeclaringClass(QuarnClassOf<Transform>)
        .Flags(kQuarnTypeNestedPublic | kQuarnTypeSealed)
        .Interface(quarn_corlib().enumeratorInterface)
        .Field("outer", QUARN_OFFSETOF(TransformEnumerator, outer),
               QuarnTypeRefOfClass(QuarnClassOf<Transform>), kQuarnFieldPrivate)
        .Field("currentIndex", &TransformEnumerator::currentIndex, kQuarnFieldPrivate)
        .Virtual("MoveNext", &TransformEnumerator_MoveNext)
        .Virtual("get_Current", &TransformEnumerator_get_Current)
        .Virtual("Reset", &TransformEnumerator_Reset);
}
} // namespace OrvexEngine
