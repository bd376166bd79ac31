/*
 * Connects script object creation to the native side. Construction from script code passes the
 * wrapper to an internal call, while the two CreateInstance forms, by class name or by type
 * object, let the native side make the object and return it.
 */
#include "Managed/OrvexEngine/ScriptableObject.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SCRIPTABLEOBJECT_INTERNAL_CALLS(X)                                                             \
    X(CreateScriptableObject,                                                                                \
      "OrvexEngine.ScriptableObject::Internal_CreateScriptableObject(OrvexEngine.ScriptableObject)",         \
      void (*)(ScriptableObject*))                                                                           \
    X(CreateInstanceByName, "OrvexEngine.ScriptableObject::CreateInstance(System.String)",                   \
      ScriptableObject* (*)(QuarnString*))                                                                   \
    X(CreateInstanceFromType, "OrvexEngine.ScriptableObject::CreateInstanceFromType(System.Type)",           \
      ScriptableObject* (*)(QuarnObject*))

namespace
{
ORVEX_SCRIPTABLEOBJECT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

void ScriptableObject_Construct(ScriptableObject* self)
{
    // The Object constructor has no body of its own.
    CreateScriptableObject()(self);
}

// The name is passed on unchecked and the result comes back as the native side gives it, so
// callers have to handle null.
ScriptableObject* ScriptableObject_CreateInstance(QuarnString* className)
{
    return CreateInstanceByName()(className);
}

// Overload choice goes by static type: an argument typed QuarnObject* lands here, even if the
// object behind it is a string.
ScriptableObject* ScriptableObject_CreateInstance(QuarnObject* type)
{
    return CreateInstanceFromType()(type);
}

namespace
{
// The registration needs the address of one definite function, which the overloaded name cannot
// give without a cast.
ScriptableObject* CreateInstanceByClassName(QuarnString* className)
{
    return ScriptableObject_CreateInstance(className);
}
ScriptableObject* CreateInstanceByType(QuarnObject* type)
{
    return ScriptableObject_CreateInstance(type);
}
} // namespace

void DeclareScriptableObject(QuarnImage* image)
{
    // Both factories are registered under one name, so scripts tell them apart by parameter type.
    QuarnDeclareClass<ScriptableObject>(image, "OrvexEngine", "ScriptableObject")
        .Parent(QuarnClassOf<Object>)
        .Method(".ctor", &ScriptableObject_Construct)
        .StaticMethod("CreateInstance", &CreateInstanceByClassName)
        .StaticMethod("CreateInstance", &CreateInstanceByType);
}
} // namespace OrvexEngine
