#pragma once
// Whether a component may be put on a GameObject or taken off it, and the add that brings
// every required component first. Three fixed tables of class IDs carry the engine's rules
// (requirements, conflicts, classes allowed more than once); script classes add their own
// through the scripting bridge (ScriptComponentHooks). Every refusal is one fixed message
// written into the caller's error text. Main thread only.
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

class Object;
namespace Orvex
{
class Component;
class GameObject;
} // namespace Orvex
using Orvex::Component;
using Orvex::GameObject;

/// One component of an add request: its class and, for a script component, its script class.
struct ComponentToAdd
{
    ClassIDType classID;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<ComponentToAdd> ComponentsToAdd;

/// Sorted classes of which a GameObject must hold a component first (empty when none).
const dynamic_array<int>& GetRequiredComponents(ClassIDType classID);
/// Sorted classes whose components (or derived ones) exclude this class.
const dynamic_array<int>& GetConflictingComponents(ClassIDType classID);
/// One GameObject may hold several components of exactly this class.
bool AllowsMultipleComponents(ClassIDType classID);
/// Forgets the tables; the next query builds them again from the registered classes.
void CleanupComponentRequirements();

/// True when the component and all it requires can be added. Fills output with what to
/// create (requirements first) and pending with every class accepted in this request.
bool CanAddComponent(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass,
                     ComponentsToAdd& output, ComponentsToAdd& pending, EngineString* error);
/// True for a concrete class; for an abstract one names the concrete classes to add instead.
bool CheckRequiredComponents(GameObject& gameObject, ClassIDType classID, EngineString& error);
/// Adds the component and its requirements; the requested component, or null on refusal.
Component* AddComponentWithRequirements(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass,
                                        EngineString* error);
/// Creates and links one component, unchecked against the rule tables.
Component* AddComponent(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass, Object* script,
                        EngineString* error);
/// An engine class (an "OrvexEngine." prefix is dropped) or a script class by name.
Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error);
/// AddComponentByName for each name of a null-ended list; failures are logged.
void AddComponentsByName(GameObject& gameObject, const char* const* classNames);

/// True when nothing on the GameObject depends on the component.
bool CanRemoveComponent(Component& component, EngineString* error);
/// The component's managed class (script class, else its engine class's) is or derives from klass.
bool ComponentMatchesScriptClass(Component& component, ScriptingClassPtr klass);
