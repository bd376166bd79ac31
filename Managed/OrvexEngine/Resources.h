#pragma once
// OrvexEngine.Resources: the conversion of the generic object searches (the loading members
// come with the resource Parts).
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

void DeclareResources(QuarnImage* image);
} // namespace OrvexEngine
