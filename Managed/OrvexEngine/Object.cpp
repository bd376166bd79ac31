#include "Managed/OrvexEngine/Object.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace OrvexEngine
{
Object* Object_Instantiate(Object* original)
{
    static InternalCallSlot<Object* (*)(Object*)> s_Clone;
    return s_Clone.Get("OrvexEngine.Object::Internal_CloneSingle")(original);
}

Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    static InternalCallSlot<Object* (*)(Object*, Vector3*, Quaternion*)> s_Instantiate;
    return s_Instantiate.Get("OrvexEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle")(
        original, &position, &rotation);
}

void Object_Destroy(Object* obj, float delay)
{
    static InternalCallSlot<void (*)(Object*, float)> s_Destroy;
    s_Destroy.Get("OrvexEngine.Object::Destroy")(obj, delay);
}

void Object_DestroyObject(Object* obj, float delay)
{
    static InternalCallSlot<void (*)(Object*, float)> s_Destroy;
    s_Destroy.Get("OrvexEngine.Object::DestroyObject")(obj, delay);
}

void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    static InternalCallSlot<void (*)(Object*, bool)> s_Destroy;
    s_Destroy.Get("OrvexEngine.Object::DestroyImmediate")(obj, allowDestroyingAssets);
}

QuarnArray* Object_FindObjectsOfType(QuarnObject* type)
{
    static InternalCallSlot<QuarnArray* (*)(QuarnObject*)> s_Find;
    return s_Find.Get("OrvexEngine.Object::FindObjectsOfType")(type);
}

QuarnArray* Object_FindSceneObjectsOfType(QuarnObject* type)
{
    static InternalCallSlot<QuarnArray* (*)(QuarnObject*)> s_Find;
    return s_Find.Get("OrvexEngine.Object::FindSceneObjectsOfType")(type);
}

QuarnArray* Object_FindObjectsOfTypeIncludingAssets(QuarnObject* type)
{
    static InternalCallSlot<QuarnArray* (*)(QuarnObject*)> s_Find;
    return s_Find.Get("OrvexEngine.Object::FindObjectsOfTypeIncludingAssets")(type);
}

QuarnString* Object_get_name(Object* self)
{
    static InternalCallSlot<QuarnString* (*)(Object*)> s_Get;
    return s_Get.Get("OrvexEngine.Object::get_name")(self);
}

void Object_set_name(Object* self, QuarnString* name)
{
    static InternalCallSlot<void (*)(Object*, QuarnString*)> s_Set;
    s_Set.Get("OrvexEngine.Object::set_name")(self, name);
}

int32_t Object_get_hideFlags(Object* self)
{
    static InternalCallSlot<int32_t (*)(Object*)> s_Get;
    return s_Get.Get("OrvexEngine.Object::get_hideFlags")(self);
}

void Object_set_hideFlags(Object* self, int32_t flags)
{
    static InternalCallSlot<void (*)(Object*, int32_t)> s_Set;
    s_Set.Get("OrvexEngine.Object::set_hideFlags")(self, flags);
}

void Object_DontDestroyOnLoad(Object* target)
{
    static InternalCallSlot<void (*)(Object*)> s_Keep;
    s_Keep.Get("OrvexEngine.Object::DontDestroyOnLoad")(target);
}

QuarnString* Object_ToString(Object* self)
{
    static InternalCallSlot<QuarnString* (*)(Object*)> s_Text;
    return s_Text.Get("OrvexEngine.Object::ToString")(self);
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    static InternalCallSlot<bool (*)(int32_t)> s_Exists;
    return s_Exists.Get("OrvexEngine.Object::DoesObjectWithInstanceIDExist")(instanceID);
}

namespace
{
Object* Object_Instantiate1(Object* original)
{
    return Object_Instantiate(original);
}
Object* Object_Instantiate3(Object* original, Vector3 position, Quaternion rotation)
{
    return Object_Instantiate(original, position, rotation);
}
void Object_Destroy1(Object* obj)
{
    Object_Destroy(obj, 0.0f);
}
void Object_Destroy2(Object* obj, float delay)
{
    Object_Destroy(obj, delay);
}
void Object_DestroyObject1(Object* obj)
{
    Object_DestroyObject(obj, 0.0f);
}
void Object_DestroyObject2(Object* obj, float delay)
{
    Object_DestroyObject(obj, delay);
}
void Object_DestroyImmediate1(Object* obj)
{
    Object_DestroyImmediate(obj, false);
}
void Object_DestroyImmediate2(Object* obj, bool allowDestroyingAssets)
{
    Object_DestroyImmediate(obj, allowDestroyingAssets);
}
} // namespace

void DeclareObject(QuarnImage* image)
{
    QuarnDeclareClass<Object>(image, "OrvexEngine", "Object")
        .Field("m_InstanceID", &Object::m_InstanceID, kQuarnFieldPrivate)
        .Field("m_CachedPtr", &Object::m_CachedPtr, kQuarnFieldPrivate)
        .StaticMethod("Instantiate", &Object_Instantiate1)
        .StaticMethod("Instantiate", &Object_Instantiate3)
        .StaticMethod("Destroy", &Object_Destroy1)
        .StaticMethod("Destroy", &Object_Destroy2)
        .StaticMethod("DestroyObject", &Object_DestroyObject1)
        .StaticMethod("DestroyObject", &Object_DestroyObject2)
        .StaticMethod("DestroyImmediate", &Object_DestroyImmediate1)
        .StaticMethod("DestroyImmediate", &Object_DestroyImmediate2)
        .StaticMethod("FindObjectsOfType", &Object_FindObjectsOfType)
        .StaticMethod("FindSceneObjectsOfType", &Object_FindSceneObjectsOfType)
        .StaticMethod("FindObjectsOfTypeIncludingAssets", &Object_FindObjectsOfTypeIncludingAssets)
        .Method("get_name", &Object_get_name)
        .Method("set_name", &Object_set_name)
        .Method("get_hideFlags", &Object_get_hideFlags)
        .Method("set_hideFlags", &Object_set_hideFlags)
        .StaticMethod("DontDestroyOnLoad", &Object_DontDestroyOnLoad)
        .Virtual("ToString", &Object_ToString)
        .StaticMethod("DoesObjectWithInstanceIDExist", &Object_DoesObjectWithInstanceIDExist,
                      kQuarnMethodPrivate);
}
} // namespace OrvexEngine
