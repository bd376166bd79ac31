/*
 * Gives engine-object wrappers their identity rules and forwards the rest to native calls.
 * Equality and hashing work on the wrapper's own instance ID and native pointer, with no native
 * call; cloning, destroying, searching, names and flags go through accessors generated from one
 * table. Cloning passes CheckNotNull first, and the typed templates in the header pass their
 * result through CastOrRaise. DeclareObject registers the functions under their managed names and
 * must run before a class that names Object as its parent is declared.
 */
#include "Managed/OrvexEngine/Object.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_OBJECT_INTERNAL_CALLS(X)                                                                       \
    X(CloneSingle, "OrvexEngine.Object::Internal_CloneSingle(OrvexEngine.Object)", Object* (*)(Object*))     \
    X(InstantiateSingle,                                                                                     \
      "OrvexEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(OrvexEngine.Object,OrvexEngine.Vector3&" \
      ",OrvexEngine.Quaternion&)",                                                                           \
      Object* (*)(Object*, Vector3*, Quaternion*))                                                           \
    X(DestroyCall, "OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)",                          \
      void (*)(Object*, float))                                                                              \
    X(DestroyObjectCall, "OrvexEngine.Object::DestroyObject(OrvexEngine.Object,System.Single)",              \
      void (*)(Object*, float))                                                                              \
    X(DestroyImmediateCall, "OrvexEngine.Object::DestroyImmediate(OrvexEngine.Object,System.Boolean)",       \
      void (*)(Object*, bool))                                                                               \
    X(FindObjectsOfTypeCall, "OrvexEngine.Object::FindObjectsOfType(System.Type)",                           \
      QuarnArray* (*)(QuarnObject*))                                                                         \
    X(FindSceneObjectsOfTypeCall, "OrvexEngine.Object::FindSceneObjectsOfType(System.Type)",                 \
      QuarnArray* (*)(QuarnObject*))                                                                         \
    X(FindIncludingAssetsCall, "OrvexEngine.Object::FindObjectsOfTypeIncludingAssets(System.Type)",          \
      QuarnArray* (*)(QuarnObject*))                                                                         \
    X(GetName, "OrvexEngine.Object::get_name()", QuarnString* (*)(Object*))                                  \
    X(SetName, "OrvexEngine.Object::set_name(System.String)", void (*)(Object*, QuarnString*))               \
    X(GetHideFlags, "OrvexEngine.Object::get_hideFlags()", int32_t (*)(Object*))                             \
    X(SetHideFlags, "OrvexEngine.Object::set_hideFlags(OrvexEngine.HideFlags)", void (*)(Object*, int32_t))  \
    X(DontDestroyOnLoadCall, "OrvexEngine.Object::DontDestroyOnLoad(OrvexEngine.Object)", void (*)(Object*)) \
    X(ToStringCall, "OrvexEngine.Object::ToString()", QuarnString* (*)(Object*))                             \
    X(DoesObjectExist, "OrvexEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)", bool (*)(int32_t))

namespace
{
// Each row becomes an accessor: CloneSingle()(original) fetches the function pointer, then calls
// it. The call is made through the signature in the row, so a change to the name's parameter list
// needs the same change there.
ORVEX_OBJECT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

QuarnStringLiteral s_CloneNull("The Object you want to instantiate is null.");
QuarnStringLiteral s_UseFindObjectsOfType("use Object.FindObjectsOfType instead.");
QuarnStringLiteral s_UseFindObjectsOfTypeAll("use Resources.FindObjectsOfTypeAll instead.");

// The obsolete markers' texts, set when the attribute is made.
void ObsoleteUseFindObjectsOfType(QuarnObject* attribute)
{
    // The cast checks nothing, so this callback suits only attributes of the obsolete class, the
    // one DeclareObject pairs it with.
    static_cast<QuarnObsoleteAttribute*>(attribute)->message = s_UseFindObjectsOfType.Get();
}
void ObsoleteUseFindObjectsOfTypeAll(QuarnObject* attribute)
{
    static_cast<QuarnObsoleteAttribute*>(attribute)->message = s_UseFindObjectsOfTypeAll.Get();
}
} // namespace

bool Object_CompareObjects(Object* a, Object* b)
{
    if (!a && !b)
        return true;
    // The IDs alone decide here and the native pointers are not read: 7 and 7 are equal, 7 and 8
    // are not, and two different wrappers that both hold 0 are equal.
    if (a && b)
        return a->m_InstanceID == b->m_InstanceID;
    // Exactly one side is null by now, and the conditional picks the other. Null against a wrapper
    // with a native pointer gives false; against one whose pointer is gone it gives true, which
    // lets a destroyed object pass for null.
    return !(a ? a : b)->m_CachedPtr.value;
}

bool Object_op_Equality(Object* a, Object* b)
{
    return Object_CompareObjects(a, b);
}

bool Object_op_Inequality(Object* a, Object* b)
{
    return !Object_CompareObjects(a, b);
}

bool Object_Equals(Object* self, QuarnObject* other)
{
    const bool engineObject =
        other && quarn_class_is_assignable_from(QuarnClassOf<Object>, quarn_object_class(other));
    // A string, for example, is turned into null here: it is unequal to a live wrapper but equal
    // to a destroyed one. The class test above also guards the static_cast, which would accept an
    // unrelated object unchecked.
    return Object_CompareObjects(self, engineObject ? static_cast<Object*>(other) : nullptr);
}

int32_t Object_GetHashCode(Object* self)
{
    // Agrees with CompareObjects, where two wrappers are equal by ID. The value follows the field,
    // so it changes if the ID is reset, and an entry hashed earlier is then no longer found under
    // the new value.
    return self->m_InstanceID;
}

int32_t Object_GetInstanceID(Object* self)
{
    return self->m_InstanceID;
}

QuarnIntPtr Object_GetCachedPtr(Object* self)
{
    return self->m_CachedPtr;
}

void Object_CheckNotNull(QuarnObject* argument, QuarnString* message)
{
    if (argument)
        return;
    char* text = quarn_string_to_utf8(message);
    // A null conversion result is replaced by an empty text. The UTF-8 buffer belongs to this
    // function and is freed before the raise, because control does not come back afterwards.
    QuarnException* e = quarn_argument_exception(nullptr, text ? text : "");
    quarn_free(text);
    quarn_raise_exception(e);
}

Object* Object_Instantiate(Object* original)
{
    // The message is fetched on every call, even for a valid source, since arguments are evaluated
    // before CheckNotNull runs.
    Object_CheckNotNull(original, s_CloneNull.Get());
    return CloneSingle()(original);
}

Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    Object_CheckNotNull(original, s_CloneNull.Get());
    // The native call takes both structs by address. They are this function's own by-value
    // parameters, so they live for the whole call and the caller's values cannot be changed
    // through them.
    return InstantiateSingle()(original, &position, &rotation);
}

QuarnObject* Object_CastOrRaise(QuarnObject* value, QuarnClass* target)
{
    // Null counts as a successful cast, so the typed Instantiate and FindObjectOfType return null
    // instead of raising when there is no object. The short circuit also keeps the class from
    // being read from null.
    if (!value || quarn_class_is_assignable_from(target, quarn_object_class(value)))
        return value;
    char* text = quarn_invalid_cast_message(quarn_object_class(value), target);
    QuarnException* e = quarn_invalid_cast_exception(text);
    quarn_free(text);
    quarn_raise_exception(e);
}

QuarnObject* Object_TypeOf(QuarnClass* klass)
{
    return quarn_type_reflection_object(quarn_class_type(klass));
}

void Object_Destroy(Object* obj, float delay)
{
    DestroyCall()(obj, delay);
}

void Object_DestroyObject(Object* obj, float delay)
{
    DestroyObjectCall()(obj, delay);
}

void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    DestroyImmediateCall()(obj, allowDestroyingAssets);
}

QuarnArray* Object_FindObjectsOfType(QuarnObject* type)
{
    return FindObjectsOfTypeCall()(type);
}

Object* Object_FindObjectOfType(QuarnObject* type)
{
    // Runs the full search and then takes element 0, so it costs as much as finding them all.
    // Which object comes first is up to the native call. Both a null and an empty array end in
    // null before an element address is formed.
    QuarnArray* found = Object_FindObjectsOfType(type);
    if (!found || quarn_array_length(found) == 0)
        return nullptr;
    return *static_cast<Object**>(quarn_array_element_address(found, sizeof(Object*), 0));
}

QuarnArray* Object_FindSceneObjectsOfType(QuarnObject* type)
{
    return FindSceneObjectsOfTypeCall()(type);
}

QuarnArray* Object_FindObjectsOfTypeIncludingAssets(QuarnObject* type)
{
    return FindIncludingAssetsCall()(type);
}

QuarnString* Object_get_name(Object* self)
{
    return GetName()(self);
}

void Object_set_name(Object* self, QuarnString* name)
{
    SetName()(self, name);
}

int32_t Object_get_hideFlags(Object* self)
{
    return GetHideFlags()(self);
}

void Object_set_hideFlags(Object* self, int32_t flags)
{
    SetHideFlags()(self, flags);
}

void Object_DontDestroyOnLoad(Object* target)
{
    DontDestroyOnLoadCall()(target);
}

QuarnString* Object_ToString(Object* self)
{
    return ToStringCall()(self);
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return DoesObjectExist()(instanceID);
}

namespace
{
// The wrappers from here on give registration one plain address per managed overload; the digit is
// the number of arguments. Object_Instantiate is overloaded and the find functions share their
// names with templates, while a default argument is not part of a function pointer's type, so the
// one-argument Destroy needs a body that supplies the 0.0f itself.
Object* Object_Instantiate1(Object* original)
{
    return Object_Instantiate(original);
}
Object* Object_Instantiate3(Object* original, Vector3 position, Quaternion rotation)
{
    return Object_Instantiate(original, position, rotation);
}
QuarnArray* Object_FindObjectsOfType1(QuarnObject* type)
{
    return Object_FindObjectsOfType(type);
}
Object* Object_FindObjectOfType1(QuarnObject* type)
{
    return Object_FindObjectOfType(type);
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
    // Without the second argument, destroying assets is not allowed; this must stay in step with
    // the default in the header.
    Object_DestroyImmediate(obj, false);
}
void Object_DestroyImmediate2(Object* obj, bool allowDestroyingAssets)
{
    Object_DestroyImmediate(obj, allowDestroyingAssets);
}
} // namespace

void DeclareObject(QuarnImage* image)
{
    // Covers each literal defined at the top of the namespace; a new one has to be added to this
    // list too.
    for (QuarnStringLiteral* literal : {&s_CloneNull, &s_UseFindObjectsOfType, &s_UseFindObjectsOfTypeAll})
        literal->Declare();
    // Taken from the core library, so it does not depend on what this image has declared so far.
    QuarnClass* obsolete = quarn_corlib().obsoleteAttributeClass;
    // MemberAttribute follows the method it marks, so inserting a method between the two would
    // move the obsolete text to the wrong one. The two Instantiate entries share a managed name
    // and differ only in their parameters, as do the Destroy pairs.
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
        .StaticMethod("FindObjectsOfType", &Object_FindObjectsOfType1)
        .StaticMethod("FindSceneObjectsOfType", &Object_FindSceneObjectsOfType)
        .MemberAttribute(obsolete, &ObsoleteUseFindObjectsOfType)
        .StaticMethod("FindObjectsOfTypeIncludingAssets", &Object_FindObjectsOfTypeIncludingAssets)
        .MemberAttribute(obsolete, &ObsoleteUseFindObjectsOfTypeAll)
        .Method("get_name", &Object_get_name)
        .Method("set_name", &Object_set_name)
        .Method("get_hideFlags", &Object_get_hideFlags)
        .Method("set_hideFlags", &Object_set_hideFlags)
        .StaticMethod("DontDestroyOnLoad", &Object_DontDestroyOnLoad)
        .Virtual("ToString", &Object_ToString)
        .Virtual("Equals", &Object_Equals)
        .Virtual("GetHashCode", &Object_GetHashCode)
        .Method("GetInstanceID", &Object_GetInstanceID)
        .Method("GetCachedPtr", &Object_GetCachedPtr, kQuarnMethodPrivate)
        .StaticMethod("CompareObjects", &Object_CompareObjects, kQuarnMethodPrivate)
        .StaticMethod("op_Equality", &Object_op_Equality)
        .StaticMethod("op_Inequality", &Object_op_Inequality)
        .StaticMethod("op_Implicit", &Object_op_Implicit)
        .StaticMethod("FindObjectOfType", &Object_FindObjectOfType1)
        .StaticMethod("CheckNotNull", &Object_CheckNotNull, kQuarnMethodPrivate)
        .StaticMethod("DoesObjectWithInstanceIDExist", &Object_DoesObjectWithInstanceIDExist,
                      kQuarnMethodPrivate);
}
} // namespace OrvexEngine
