#pragma once
// What the component rules and the destruction code ask of the scripting bridge about
// script components: their scripts, the rules a script class adds (required types, one
// instance per GameObject) and the binding of a script to a new script component. The
// bridge installs its entries when its runtime starts; with nothing installed no script
// class adds rules and script components carry no script.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"

class Object;
namespace Orvex
{
class Component;
}
using Orvex::Component;

/// A managed class, opaque to the object model (the scripting bridge's own handle type, so
/// the bridge can include both headers).
struct QuarnClass;
typedef QuarnClass* ScriptingClassPtr;

struct ScriptComponentHooks
{
    /// The script object (a MonoScript) of a managed class; null when none is registered.
    Object* (*findScriptOfClass)(ScriptingClassPtr klass) = nullptr;
    /// The script object whose class has this name; null when none.
    Object* (*findScriptByClassName)(const char* className) = nullptr;
    /// 0 when the script's class can be attached, else the check's failure code.
    int (*getScriptTypeCheck)(Object* script) = nullptr;
    bool (*isEditorScript)(Object* script) = nullptr;
    const char* (*getScriptName)(Object* script) = nullptr;
    ScriptingClassPtr (*getScriptClass)(Object* script) = nullptr;

    /// The script class of a script component; null for others and for one without script.
    ScriptingClassPtr (*getComponentScriptClass)(Component& component) = nullptr;
    /// The managed class registered for an engine class; null when none.
    ScriptingClassPtr (*getEngineClass)(ClassIDType classID) = nullptr;
    const char* (*getClassName)(ScriptingClassPtr klass) = nullptr;
    const char* (*getClassNamespace)(ScriptingClassPtr klass) = nullptr;
    /// True when derived is base or derives from it.
    bool (*isSubclassOf)(ScriptingClassPtr derived, ScriptingClassPtr base) = nullptr;
    /// The class, among klass and its bases, that allows one instance per GameObject.
    ScriptingClassPtr (*getSingleInstanceClass)(ScriptingClassPtr klass) = nullptr;
    /// The types the class requires, in declaration order (entries may be null).
    void (*getRequiredTypes)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) = nullptr;

    /// Binds a new script component to its script (by the script object when given, else by
    /// the class); the script's own code may run and even destroy the component.
    void (*setScript)(Component& component, Object* script, ScriptingClassPtr klass) = nullptr;
    /// The script component is in its OnDisable or OnDestroy on the way out.
    bool (*isBeingDestroyed)(Component& component) = nullptr;
};

/// Installs the entries (null restores the empty set).
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks& GetScriptComponentHooks();
