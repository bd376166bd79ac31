#pragma once
// Script behaviours carrying image filters, kept apart from the renderer fixture, whose
// object headers do not mix with the scripting bridge's.
class ImageFilters;
class MonoBehaviour;
class Object;
namespace Orvex
{
class GameObject;
}

namespace renderlooptest
{
typedef void (*TestFilterCallback)(MonoBehaviour* behaviour, Object* source, Object* destination);

void RegisterBehaviourClassForTest();
/// A behaviour without script at the end of the game object's components.
MonoBehaviour* AddBehaviourForTest(Orvex::GameObject& gameObject);
void AddFilterForTest(ImageFilters& filters, MonoBehaviour* behaviour, TestFilterCallback callback, bool toLDR,
                      bool opaque);
void RemoveFilterForTest(ImageFilters& filters, MonoBehaviour* behaviour, TestFilterCallback callback);
} // namespace renderlooptest
