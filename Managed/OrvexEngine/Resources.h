#pragma once
// OrvexEngine.Resources: loading an asset of the "Resources" container by path and type, and
// the conversion of the generic object searches.
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Resources : QuarnObject
{
};

/// ConvertObjects<T>'s body: null for null, else a new array of elementClass holding each
/// element cast to it (a failed cast raises the invalid-cast exception).
QuarnArray* Resources_ConvertObjects(QuarnArray* objects, QuarnClass* elementClass);
template <class T> QuarnArray* Resources_ConvertObjects(QuarnArray* objects)
{
    return Resources_ConvertObjects(objects, QuarnClassOf<T>);
}

template <class T> QuarnArray* Object_FindObjectsOfType()
{
    return Resources_ConvertObjects<T>(Object_FindObjectsOfType(Object_TypeOf(QuarnClassOf<T>)));
}

/// The first asset at the path of the type (a GameObject's component of it); null when none.
Object* Resources_Load(QuarnString* path, QuarnObject* systemTypeInstance);
/// Load(path, typeof(Object)).
Object* Resources_Load(QuarnString* path);
/// Load<T>: Load(path, typeof(T)) cast to T.
template <class T> T* Resources_Load(QuarnString* path)
{
    return static_cast<T*>(Object_CastOrRaise(Resources_Load(path, Object_TypeOf(QuarnClassOf<T>)), QuarnClassOf<T>));
}

void DeclareResources(QuarnImage* image);
} // namespace OrvexEngine
