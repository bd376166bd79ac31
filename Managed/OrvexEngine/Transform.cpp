#include "Managed/OrvexEngine/Transform.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace OrvexEngine
{
Vector3 Transform_get_position(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Get;
    Vector3 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_position")(self, &value);
    return value;
}

void Transform_set_position(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_position")(self, &value);
}

Vector3 Transform_get_localPosition(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Get;
    Vector3 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_localPosition")(self, &value);
    return value;
}

void Transform_set_localPosition(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_localPosition")(self, &value);
}

Vector3 Transform_get_localEulerAngles(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Get;
    Vector3 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_localEulerAngles")(self, &value);
    return value;
}

void Transform_set_localEulerAngles(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_localEulerAngles")(self, &value);
}

Quaternion Transform_get_rotation(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Quaternion*)> s_Get;
    Quaternion value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_rotation")(self, &value);
    return value;
}

void Transform_set_rotation(Transform* self, Quaternion value)
{
    static InternalCallSlot<void (*)(Transform*, Quaternion*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_rotation")(self, &value);
}

Quaternion Transform_get_localRotation(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Quaternion*)> s_Get;
    Quaternion value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_localRotation")(self, &value);
    return value;
}

void Transform_set_localRotation(Transform* self, Quaternion value)
{
    static InternalCallSlot<void (*)(Transform*, Quaternion*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_localRotation")(self, &value);
}

Vector3 Transform_get_localScale(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Get;
    Vector3 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_localScale")(self, &value);
    return value;
}

void Transform_set_localScale(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::INTERNAL_set_localScale")(self, &value);
}

Transform* Transform_get_parent(Transform* self)
{
    static InternalCallSlot<Transform* (*)(Transform*)> s_Get;
    return s_Get.Get("OrvexEngine.Transform::get_parentInternal")(self);
}

void Transform_set_parent(Transform* self, Transform* parent)
{
    static InternalCallSlot<void (*)(Transform*, Transform*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::set_parentInternal")(self, parent);
}

void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
{
    static InternalCallSlot<void (*)(Transform*, Transform*, bool)> s_Set;
    s_Set.Get("OrvexEngine.Transform::SetParent")(self, parent, worldPositionStays);
}

Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Matrix4x4*)> s_Get;
    Matrix4x4 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix")(self, &value);
    return value;
}

Matrix4x4 Transform_get_localToWorldMatrix(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*, Matrix4x4*)> s_Get;
    Matrix4x4 value{};
    s_Get.Get("OrvexEngine.Transform::INTERNAL_get_localToWorldMatrix")(self, &value);
    return value;
}

void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Look;
    s_Look.Get("OrvexEngine.Transform::INTERNAL_CALL_LookAt")(self, &worldPosition, &worldUp);
}

Vector3 Transform_TransformDirection(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Convert;
    Vector3 result{};
    s_Convert.Get("OrvexEngine.Transform::INTERNAL_CALL_TransformDirection")(self, &value, &result);
    return result;
}

Vector3 Transform_InverseTransformDirection(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Convert;
    Vector3 result{};
    s_Convert.Get("OrvexEngine.Transform::INTERNAL_CALL_InverseTransformDirection")(self, &value, &result);
    return result;
}

Vector3 Transform_TransformVector(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Convert;
    Vector3 result{};
    s_Convert.Get("OrvexEngine.Transform::INTERNAL_CALL_TransformVector")(self, &value, &result);
    return result;
}

Vector3 Transform_TransformPoint(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Convert;
    Vector3 result{};
    s_Convert.Get("OrvexEngine.Transform::INTERNAL_CALL_TransformPoint")(self, &value, &result);
    return result;
}

Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 value)
{
    static InternalCallSlot<void (*)(Transform*, Vector3*, Vector3*)> s_Convert;
    Vector3 result{};
    s_Convert.Get("OrvexEngine.Transform::INTERNAL_CALL_InverseTransformPoint")(self, &value, &result);
    return result;
}

Transform* Transform_get_root(Transform* self)
{
    static InternalCallSlot<Transform* (*)(Transform*)> s_Get;
    return s_Get.Get("OrvexEngine.Transform::get_root")(self);
}

int32_t Transform_get_childCount(Transform* self)
{
    static InternalCallSlot<int32_t (*)(Transform*)> s_Get;
    return s_Get.Get("OrvexEngine.Transform::get_childCount")(self);
}

void Transform_SetAsFirstSibling(Transform* self)
{
    static InternalCallSlot<void (*)(Transform*)> s_Set;
    s_Set.Get("OrvexEngine.Transform::SetAsFirstSibling")(self);
}

Transform* Transform_Find(Transform* self, QuarnString* path)
{
    static InternalCallSlot<Transform* (*)(Transform*, QuarnString*)> s_Find;
    return s_Find.Get("OrvexEngine.Transform::Find")(self, path);
}

bool Transform_IsChildOf(Transform* self, Transform* parent)
{
    static InternalCallSlot<bool (*)(Transform*, Transform*)> s_Test;
    return s_Test.Get("OrvexEngine.Transform::IsChildOf")(self, parent);
}

Transform* Transform_GetChild(Transform* self, int32_t index)
{
    static InternalCallSlot<Transform* (*)(Transform*, int32_t)> s_Get;
    return s_Get.Get("OrvexEngine.Transform::GetChild")(self, index);
}

namespace
{
void Transform_SetParent2(Transform* self, Transform* parent, bool worldPositionStays)
{
    Transform_SetParent(self, parent, worldPositionStays);
}
void Transform_SetParent1(Transform* self, Transform* parent)
{
    Transform_SetParent(self, parent, true);
}
} // namespace

void DeclareTransform(QuarnImage* image)
{
    QuarnDeclareClass<Transform>(image, "OrvexEngine", "Transform")
        .Parent(QuarnClassOf<Component>)
        .Method("get_position", &Transform_get_position)
        .Method("set_position", &Transform_set_position)
        .Method("get_localPosition", &Transform_get_localPosition)
        .Method("set_localPosition", &Transform_set_localPosition)
        .Method("get_localEulerAngles", &Transform_get_localEulerAngles)
        .Method("set_localEulerAngles", &Transform_set_localEulerAngles)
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
        .Method("LookAt", &Transform_LookAt)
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
        .Method("GetChild", &Transform_GetChild);
}
} // namespace OrvexEngine
