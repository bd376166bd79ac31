#pragma once
// A registry with the real GameObject and Transform classes and stand-ins registered under
// the IDs and names of the physics, light and audio components, so that the engine's rule
// tables apply to them; plus a scripting stand-in with a few managed classes.
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"
#include "Runtime/Objects/Transform.h"

/// A plain component counting its destructions; registered under many IDs below.
class RuleComponent : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(RuleComponent, Component, 54, false)
    RuleComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    ~RuleComponent() override { ++s_Destructed; }
    void Deactivate(int mode) override;
    void OnBeforeDestroy() override { ++s_BeforeDestroy; }

    static inline int s_Destructed = 0;
    static inline int s_BeforeDestroy = 0;
    static inline int s_Deactivated = 0;
    /// Runs from Deactivate when set (a script destroying itself, ...).
    static inline void (*s_OnDeactivate)(RuleComponent&) = nullptr;
};

/// A managed class of the scripting stand-in.
struct FakeScriptClass
{
    FakeScriptClass(const char* className, const char* classNameSpace, FakeScriptClass* baseClass)
        : name(className), nameSpace(classNameSpace), base(baseClass)
    {
    }

    const char* name;
    const char* nameSpace;
    FakeScriptClass* base;
    bool singleInstance = false;
    std::vector<FakeScriptClass*> required;
    int typeCheck = 0;
    bool editorScript = false;
    bool hasScript = true;
};

/// The stand-in class as the object model's opaque handle.
inline ScriptingClassPtr AsHandle(FakeScriptClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}

/// The managed class of the Light stand-in (class 108), the only engine class the stand-in maps.
FakeScriptClass& ManagedLightClass();

/// The script component (class 114); its script class is set by the stand-in's setScript.
class RuleScript : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(RuleScript, Component, 114, false)
    RuleScript(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    FakeScriptClass* m_Class = nullptr;
    bool m_Destroying = false;
};

class ComponentRuleTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An active GameObject with a Transform.
    GameObject& Make(const char* name);
    /// Adds without any rule check (a state the rules would refuse).
    Component& AddUnchecked(GameObject& gameObject, ClassIDType classID);
    /// Class names of the GameObject's components, in list order.
    std::vector<std::string> ClassesOf(const GameObject& gameObject) const;
    /// Frees everything still registered that the test made.
    void DestroyAll();

    /// Registers the stand-in under an engine ID and name (abstract ones cannot be produced).
    static void RegisterStandIn(ClassIDType classID, ClassIDType baseID, const char* name, bool isAbstract);

    std::vector<int> m_Made;
};
