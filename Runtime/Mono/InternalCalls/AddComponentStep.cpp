// The object model's component rules, reached from the GameObject calls: the object model
// sees managed classes as opaque pointers, so this file keeps the scripting types out.
#include "Runtime/Objects/ComponentRequirements.h"

Component* AddComponentForScripting(GameObject& gameObject, int classID, void* scriptClass,
                                    EngineString* error)
{
    return AddComponentWithRequirements(gameObject, ClassIDType(classID), scriptClass, error);
}
