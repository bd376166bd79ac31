/*
 * Lets tests put script behaviours and image filters on objects without including the scripting
 * headers. The class is registered first, then a behaviour is produced and attached, and that
 * pointer identifies its filter when adding and removing.
 */
#include "Runtime/Camera/RenderLoops/Tests/FilterTestSupport.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace renderlooptest
{
void RegisterBehaviourClassForTest()
{
    // Repeat calls return here, so several tests can each ask for the registration.
    if (Object::GetClassRTTI(ClassID(MonoBehaviour)))
        return;
    RegisterClass_MonoBehaviour();
    Object::BuildDerivationTable();
}

MonoBehaviour* AddBehaviourForTest(Orvex::GameObject& gameObject)
{
    auto* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentWithoutAwake(behaviour);
    return behaviour;
}

void AddFilterForTest(ImageFilters& filters, MonoBehaviour* behaviour, TestFilterCallback callback, bool toLDR,
                      bool opaque)
{
    filters.Add(ImageFilter{behaviour, callback, toLDR, opaque});
}

void RemoveFilterForTest(ImageFilters& filters, MonoBehaviour* behaviour, TestFilterCallback callback)
{
    // Both flags are false here, whatever values the filter was added with.
    filters.Remove(ImageFilter{behaviour, callback, false, false});
}
} // namespace renderlooptest
