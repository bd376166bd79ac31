#pragma once
// OrvexEngine.Object: root of every engine-object wrapper: the instance ID at +16, the native object at +24.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine
{
struct Object : QuarnObject
{
    int32_t m_InstanceID; ///< 0 in an unbound wrapper or once the object is destroyed
    int32_t m_Padding;
    QuarnIntPtr m_CachedPtr; ///< the native object, null once it is destroyed
};
static_assert(QUARN_OFFSETOF(Object, m_InstanceID) == 16, "wrapper instance ID at +16");
static_assert(QUARN_OFFSETOF(Object, m_CachedPtr) == 24, "wrapper native pointer at +24");
static_assert(sizeof(Object) == 32, "a wrapper holds nothing else");

struct Vector3;
struct Quaternion;

// Members whose bodies are internal calls, bound by name on first use.
Object* Object_Instantiate(Object* original);
Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation);
void Object_Destroy(Object* obj, float delay = 0.0f);
void Object_DestroyObject(Object* obj, float delay = 0.0f);
void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets = false);
QuarnArray* Object_FindObjectsOfType(QuarnObject* type);
QuarnArray* Object_FindSceneObjectsOfType(QuarnObject* type);
QuarnArray* Object_FindObjectsOfTypeIncludingAssets(QuarnObject* type);
QuarnString* Object_get_name(Object* self);
void Object_set_name(Object* self, QuarnString* name);
int32_t Object_get_hideFlags(Object* self);
void Object_set_hideFlags(Object* self, int32_t flags);
void Object_DontDestroyOnLoad(Object* target);
QuarnString* Object_ToString(Object* self);
bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID);

void DeclareObject(QuarnImage* image);
} // namespace OrvexEngine
