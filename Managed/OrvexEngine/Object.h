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

/// Equal when both are null, or both are wrappers of one instance ID, or the one that is
/// not null has no native object any more.
bool Object_CompareObjects(Object* a, Object* b);
bool Object_op_Equality(Object* a, Object* b);
bool Object_op_Inequality(Object* a, Object* b);
/// CompareObjects with other, or with null when other is not an engine object.
bool Object_Equals(Object* self, QuarnObject* other);
int32_t Object_GetHashCode(Object* self);
int32_t Object_GetInstanceID(Object* self);
QuarnIntPtr Object_GetCachedPtr(Object* self);
// Inline: scripts test their references this way in their per-step loops.
inline bool Object_HasNativeObject(Object* self)
{
    return self->m_CachedPtr.value != nullptr;
}
/// The condition test: false for null and for a destroyed object.
inline bool Object_op_Implicit(Object* exists)
{
    return exists && Object_HasNativeObject(exists);
}
/// Raises ArgumentException(message) for a null reference; a destroyed wrapper passes.
void Object_CheckNotNull(QuarnObject* argument, QuarnString* message);
/// value as a target, or InvalidCastException "Unable to cast object of type '...' to type '...'.".
QuarnObject* Object_CastOrRaise(QuarnObject* value, QuarnClass* target);
/// typeof(klass) of the generic forms: the class's System.Type object.
QuarnObject* Object_TypeOf(QuarnClass* klass);

// Members whose bodies are internal calls, bound by name on first use; the clones check
// the source first.
Object* Object_Instantiate(Object* original);
Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation);
void Object_Destroy(Object* obj, float delay = 0.0f);
void Object_DestroyObject(Object* obj, float delay = 0.0f);
void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets = false);
QuarnArray* Object_FindObjectsOfType(QuarnObject* type);
/// The first of FindObjectsOfType, or null.
Object* Object_FindObjectOfType(QuarnObject* type);
QuarnArray* Object_FindSceneObjectsOfType(QuarnObject* type);
QuarnArray* Object_FindObjectsOfTypeIncludingAssets(QuarnObject* type);
QuarnString* Object_get_name(Object* self);
void Object_set_name(Object* self, QuarnString* name);
int32_t Object_get_hideFlags(Object* self);
void Object_set_hideFlags(Object* self, int32_t flags);
void Object_DontDestroyOnLoad(Object* target);
QuarnString* Object_ToString(Object* self);
bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID);

/// Instantiate<T>: the clone cast to T.
template <class T> T* Object_Instantiate(Object* original)
{
    return static_cast<T*>(Object_CastOrRaise(Object_Instantiate(original), QuarnClassOf<T>));
}
/// FindObjectOfType<T>: FindObjectOfType(typeof(T)) cast to T.
template <class T> T* Object_FindObjectOfType()
{
    return static_cast<T*>(Object_CastOrRaise(Object_FindObjectOfType(Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}
/// FindObjectsOfType<T>: a T array through Resources.ConvertObjects<T>.
template <class T> QuarnArray* Object_FindObjectsOfType();

void DeclareObject(QuarnImage* image);
} // namespace OrvexEngine
