#pragma once
// OrvexEngine.ScriptableObject: a script object that is no component. The native side
// binds the wrappers it makes before it runs their constructor, which then finds its
// native object there; a wrapper made with new gets one from the constructor.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ScriptableObject : Object
{
};

/// The constructor body, for the classes that derive from ScriptableObject.
void ScriptableObject_Construct(ScriptableObject* self);
/// CreateInstance(className): null unless a script class of that name derives from ScriptableObject.
ScriptableObject* ScriptableObject_CreateInstance(QuarnString* className);
ScriptableObject* ScriptableObject_CreateInstance(QuarnObject* type);
/// CreateInstance<T>: CreateInstance(typeof(T)) cast to T.
template <class T> T* ScriptableObject_CreateInstance()
{
    return static_cast<T*>(
        Object_CastOrRaise(ScriptableObject_CreateInstance(Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}

void DeclareScriptableObject(QuarnImage* image);
} // namespace OrvexEngine
