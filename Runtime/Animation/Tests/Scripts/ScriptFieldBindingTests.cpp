// Curve binding into script components: float and bool fields of the managed instance, object
// references typed by their managed fields, and the per-script tables dropped when the
// assemblies reload. A program of its own: it brings up the managed runtime and a fresh
// object registry of script components.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Native picture of a managed engine object. Engine registers the offsets of instanceID and
// cachedPtr taken from here, so moving a member moves the managed field with it.
struct Wrapper : QuarnObject
{
    int32_t instanceID;
    // Spells out the gap that alignment would leave before the pointer on a 64-bit build.
    int32_t padding;
    void* cachedPtr;
};
// Derives from the plain object rather than from Wrapper, so to the binding code it is no engine
// object, just a serializable class nested in a script.
struct Holder : QuarnObject
{
    Wrapper* inner;
};
/// A script: values, an engine reference, a script reference and a nested reference.
struct Mover : Wrapper
{
    float speed;
    bool grounded;
    // The C++ pointer type does not tell a Transform from a script. The class given to this field
    // in Declare does, and the binding tests depend on that difference between target and buddy.
    Wrapper* target;
    Wrapper* buddy;
    Holder* holder;
};
// Adds no fields, so speed keeps its offset and an instance can be read through a Mover pointer.
struct FastMover : Mover
{
};

// Managed classes shared by all the tests. They are registered once per program and are not
// released by any fixture.
struct Classes
{
    QuarnClass* engineObject;
    QuarnClass* monoBehaviour;
    QuarnClass* scriptableObject;
    QuarnClass* transform;
    QuarnClass* holder;
    QuarnClass* mover;
    QuarnClass* fastMover;
    QuarnClass* settings; ///< a ScriptableObject
};

// Registers one engine class. A null parent marks the root of the hierarchy, which alone declares
// the two Wrapper fields; the other classes reach them by inheritance and have the same size.
QuarnClass* Engine(QuarnImage* engine, const char* name, QuarnClass* parent)
{
    // The builder is given the address of a slot, so the slots are static and outlive the call.
    // There is room for eight classes and Declare uses six.
    static QuarnClass* s_Slots[8];
    static int s_Next = 0;
    QuarnClassBuilder builder =
        QuarnDeclareClassRaw(engine, "OrvexEngine", name, &s_Slots[s_Next++], kQuarnShapeReference, sizeof(Wrapper));
    if (parent)
        builder.Parent(parent);
    else
        builder.Field("m_InstanceID", QUARN_OFFSETOF(Wrapper, instanceID), QuarnTypeRefOfClass(quarn_corlib().int32Class),
                      kQuarnFieldPrivate)
            .Field("m_CachedPtr", QUARN_OFFSETOF(Wrapper, cachedPtr), QuarnTypeRefOfClass(quarn_corlib().intPtrClass),
                   kQuarnFieldPrivate);
    return builder.Get();
}

// Builds the managed world in dependency order: the runtime first, then the images, then each
// parent before its children. Holder comes before Mover because one of Mover's fields is typed by
// it.
Classes Declare()
{
    quarn_init("Quarn Root Domain");
    QuarnImage* engine = quarn_assembly_image(quarn_register_assembly("OrvexEngine.dll"));
    QuarnImage* scripts = quarn_assembly_image(quarn_register_assembly("Assembly-CSharp.dll"));
    Classes c{};
    c.engineObject = Engine(engine, "Object", nullptr);
    QuarnClass* component = Engine(engine, "Component", c.engineObject);
    QuarnClass* behaviour = Engine(engine, "Behaviour", component);
    c.monoBehaviour = Engine(engine, "MonoBehaviour", behaviour);
    c.scriptableObject = Engine(engine, "ScriptableObject", c.engineObject);
    c.transform = Engine(engine, "Transform", component);

    const uint32_t kSerializable = kQuarnTypePublic | kQuarnTypeSerializable;
    c.holder = QuarnDeclareClass<Holder>(scripts, "", "Holder")
                   .Flags(kSerializable)
                   .Field("inner", QUARN_OFFSETOF(Holder, inner), QuarnTypeRefOfClass(c.transform));
    c.mover = QuarnDeclareClass<Mover>(scripts, "", "Mover")
                  .Parent(c.monoBehaviour)
                  .Field("speed", &Mover::speed)
                  .Field("grounded", &Mover::grounded)
                  .Field("target", QUARN_OFFSETOF(Mover, target), QuarnTypeRefOfClass(c.transform))
                  .Field("buddy", QUARN_OFFSETOF(Mover, buddy), QuarnTypeRefOfClass(c.monoBehaviour))
                  .Field("holder", QUARN_OFFSETOF(Mover, holder), QuarnTypeRefOfClass(c.holder));
    c.fastMover = QuarnDeclareClass<FastMover>(scripts, "", "FastMover").Parent(c.mover);
    // There is no C++ struct for this class, so the raw form is used with the size of a bare
    // engine object.
    c.settings =
        QuarnDeclareClassRaw(scripts, "", "Settings", nullptr, kQuarnShapeReference, sizeof(Wrapper)).Parent(c.scriptableObject);
    // Both steps come after the last declaration, and the images are set before the serialization
    // classes are reloaded.
    SetScriptingAssemblyImages({engine, scripts});
    ReloadScriptingSerializationClasses();
    return c;
}

// The function-local static runs Declare once however many tests ask. A second run would register
// the same assemblies again and need six more of the eight slots in Engine.
const Classes& GetClasses()
{
    static const Classes s_Classes = Declare();
    return s_Classes;
}

// Hash of the text without its terminator, the form in which a binding stores its property name.
uint32_t Hash(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

// Gives each test its own script manager, hooks and binding registry over the shared managed
// classes. Objects made through the helpers are recorded and destroyed in TearDown.
class ScriptFieldBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetClasses();
        // The returned object has to be kept, since StopScriptComponentClasses takes it back in
        // TearDown. The callback adds the two native classes that the fixture itself produces.
        m_DelayedCalls = StartScriptComponentClasses(
            []
            {
                RegisterClass_MonoScript();
                RegisterClass_MonoManager();
            });
        m_Manager = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The class table is rebuilt before the lookup function that serves from the manager is
        // installed two lines below.
        m_Manager->RebuildClassIDToScriptingClass();
        InstallScriptComponentHooks();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
        // Replacing the registry drops script tables left by an earlier test; the table counts
        // checked below are exact and would otherwise depend on test order.
        AnimationBindingRegistry::Destroy();
        AnimationBindingRegistry::Create();
    }
    void TearDown() override
    {
        // Newest first, so a game object goes before the script its component refers to. With
        // script, Mover and Aim recorded, Aim goes first and the script last. An ID that no longer
        // resolves is skipped.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        // The manager outlives the scripts and components, and the hooks and classes are taken
        // down after it.
        DeleteObject(m_Manager);
        RemoveScriptComponentHooks();
        SetScriptingClassForClassIDFunction(nullptr);
        StopScriptComponentClasses(m_DelayedCalls);
    }

    // The Transform is added before the object is awakened and activated. Just the game object's
    // ID is recorded, not those of its components.
    GameObject& MakeGameObject(const char* name)
    {
        auto* go = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(name);
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(transform);
        go->AwakeAfterLoad(kInstantiateOrCreate);
        go->Activate();
        m_Made.push_back(go->GetInstanceID());
        return *go;
    }
    // Ties the script straight to a managed class, with no source asset, and rebuilds its cache
    // after the class is set.
    MonoScript& MakeScript(QuarnClass* klass)
    {
        auto* script = static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(script->GetInstanceID());
        script->InitFromClass(klass);
        script->RebuildCache();
        return *script;
    }
    // The component joins the game object before it receives its script, which it takes by
    // instance ID. The tests then fetch the managed object from GetInstance.
    MonoBehaviour& AddScript(GameObject& go, MonoScript& script)
    {
        auto* behaviour =
            static_cast<MonoBehaviour*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        go.AddComponentWithoutAwake(behaviour);
        behaviour->SetScript(script.GetInstanceID());
        return *behaviour;
    }
    // The empty path addresses the very Transform later passed to the bind call. The script is an
    // instance ID, so a test can also pass 0 or the ID of something that is not a script.
    GenericBinding Make(int script, const char* property, bool pptr)
    {
        GenericBinding binding;
        GetAnimationBindingRegistry()->MakeBinding("", ClassID(MonoBehaviour), script, property, pptr, binding);
        return binding;
    }

    // Initialised when the fixture is constructed, so the managed runtime is already up before
    // SetUp runs.
    const Classes& c = GetClasses();
    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Manager = nullptr;
    // IDs rather than pointers, so an object destroyed during the test can be detected in
    // TearDown.
    std::vector<int> m_Made;
};
} // namespace

TEST_F(ScriptFieldBindingTest, ManagedClassesMapToTheirEngineClasses)
{
    // A script class has no engine ID of its own and answers with the one found through its
    // parents: FastMover goes through Mover to MonoBehaviour. Zero is a real answer, the root
    // engine class, while -1 means no engine class at all.
    const std::pair<QuarnClass*, int> cases[] = {
        {c.transform, ClassID(Transform)}, {c.mover, ClassID(MonoBehaviour)}, {c.fastMover, ClassID(MonoBehaviour)},
        {c.settings, ClassID(MonoBehaviour)}, // the scriptable-object base counts as a script component
        {c.engineObject, 0},                  {c.holder, -1}, {nullptr, -1},
    };
    for (const auto& [klass, classID] : cases)
        EXPECT_EQ(GetClassIDFromScriptingClass(klass), classID) << (klass ? GetScriptingClassName(klass) : "null");
}

TEST_F(ScriptFieldBindingTest, ScriptFieldsBindInTheManagedInstance)
{
    MonoScript& script = MakeScript(c.mover);
    GameObject& go = MakeGameObject("Mover");
    GameObject& aim = MakeGameObject("Aim");
    MonoBehaviour& behaviour = AddScript(go, script);
    auto* mover = static_cast<Mover*>(behaviour.GetInstance());
    ASSERT_NE(mover, nullptr);
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();

    // Expected return value, target kind and address for each property. A bound float returns
    // 100002 with kind 5, a bool 100001 with kind 6, a reference its field's class ID with kind 9.
    // A refusal returns -1 and leaves the target at kind 0 with no address.
    struct Case
    {
        const char* property;
        bool pptr;
        int value;
        int kind;
        void* address;
    } cases[] = {
        {"speed", false, 100002, 5, &mover->speed},
        {"grounded", false, 100001, 6, &mover->grounded},
        {"target", true, ClassID(Transform), 9, &mover->target},
        {"buddy", true, -1, 0, nullptr},        // a script reference maps to 114
        {"holder.inner", true, -1, 0, nullptr}, // references bind only at the top level
        {"speed", true, -1, 0, nullptr},
        {"target", false, -1, 0, nullptr},
        {"m_Enabled", false, -1, 0, nullptr},   // a native field: not in the script's table
    };
    // Refused bindings must be silent, so the log has to stay empty across the whole table.
    LogCapture log;
    for (const Case& k : cases)
    {
        const GenericBinding binding = Make(script.GetInstanceID(), k.property, k.pptr);
        EXPECT_EQ(binding.attribute, Hash(k.property));
        // Fresh for each case; a target left from the previous one could make a refused bind look
        // bound.
        CurveTarget target;
        const int value = k.pptr ? registry.BindObjectReference(binding, go.GetTransform(), target)
                                 : registry.BindFloat(binding, go.GetTransform(), target);
        EXPECT_EQ(value, k.value) << k.property;
        EXPECT_EQ(target.kind, k.kind) << k.property;
        EXPECT_EQ(target.targetAddress, k.address) << k.property;
    }
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(registry.GetScriptTableCount(), 1u) << "one table per script class";

    CurveTarget speed, target;
    registry.BindFloat(Make(script.GetInstanceID(), "speed", false), go.GetTransform(), speed);
    EXPECT_TRUE(SetCurveTargetFloat(speed, 4.0f));
    EXPECT_EQ(mover->speed, 4.0f);
    registry.BindObjectReference(Make(script.GetInstanceID(), "target", true), go.GetTransform(), target);
    // The ID of Aim's Transform, not of the game object, because the field is typed as Transform.
    const int aimID = aim.GetTransform().GetInstanceID();
    // The setter reports whether the stored reference changed: true for the first write, false for
    // the repeat, true again when ID 0 clears it.
    EXPECT_TRUE(SetCurveTargetReference(target, aimID));
    EXPECT_FALSE(SetCurveTargetReference(target, aimID)) << "the same object twice";
    EXPECT_EQ(GetCurveTargetReference(target), aimID);
    EXPECT_TRUE(SetCurveTargetReference(target, 0));
    EXPECT_EQ(mover->target, nullptr);

    // The count falls from one to zero, so a bind after a reload has to build its table again.
    GetRuntimeHooks().assembliesReloaded.Invoke();
    EXPECT_EQ(registry.GetScriptTableCount(), 0u) << "dropped with the assemblies they were built from";
}

// Matching goes one way: a FastMover component answers to the Mover script, but a Mover component
// does not answer to FastMover.
TEST_F(ScriptFieldBindingTest, TheScriptFindsComponentsOfDerivedClassesOnly)
{
    MonoScript& mover = MakeScript(c.mover);
    MonoScript& fast = MakeScript(c.fastMover);
    GameObject& go = MakeGameObject("Fast");
    MonoBehaviour& behaviour = AddScript(go, fast);
    auto* instance = static_cast<Mover*>(behaviour.GetInstance());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(go.FindComponentWithScript(ClassID(MonoBehaviour), &mover), &behaviour) << "a derived script";
    // A null script matches no script component, although the Transform lookup two lines below
    // succeeds with one.
    EXPECT_EQ(go.FindComponentWithScript(ClassID(MonoBehaviour), nullptr), nullptr);
    EXPECT_EQ(go.FindComponentWithScript(ClassID(MonoBehaviour), &go), nullptr) << "not a script";
    EXPECT_EQ(go.FindComponentWithScript(ClassID(Transform), nullptr), &go.GetTransform());

    GameObject& plain = MakeGameObject("Plain");
    AddScript(plain, mover);
    EXPECT_EQ(plain.FindComponentWithScript(ClassID(MonoBehaviour), &fast), nullptr) << "a base is not the script";

    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    CurveTarget target;
    // The binding names the base script while the component carries the derived one; the address
    // still lies in the FastMover instance.
    EXPECT_EQ(registry.BindFloat(Make(mover.GetInstanceID(), "speed", false), go.GetTransform(), target), 100002);
    EXPECT_EQ(target.targetAddress, &instance->speed);
    // Shared by both refusals, so the final check shows that neither of them touched it.
    CurveTarget none;
    EXPECT_EQ(registry.BindFloat(Make(0, "speed", false), go.GetTransform(), none), -1) << "no script";
    EXPECT_EQ(registry.BindFloat(Make(go.GetInstanceID(), "speed", false), go.GetTransform(), none), -1)
        << "a reference to something other than a script";
    EXPECT_EQ(none.kind, 0);
}

TEST_F(ScriptFieldBindingTest, LegacyCurvesReachScriptFieldsWithoutKeepingTheirTypeTrees)
{
    MonoScript& script = MakeScript(c.mover);
    GameObject& go = MakeGameObject("Mover");
    MonoBehaviour& behaviour = AddScript(go, script);
    auto* mover = static_cast<Mover*>(behaviour.GetInstance());
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(GetLegacyTypeTreeCache(), nullptr);
    // Taken before binding, so the last check can tell whether a script's type tree was added to
    // the shared cache.
    const size_t cached = GetLegacyTypeTreeCache()->Size();

    LegacyCurveKeyTable table;
    table.Init();
    for (const char* attribute : {"speed", "grounded", "m_Enabled"})
    {
        LegacyCurveKey key;
        key.classID = ClassID(MonoBehaviour);
        key.script = &script;
        key.attribute = attribute;
        // The hash is computed after the class, script and attribute are set and before the key
        // enters the table.
        key.UpdateHash();
        table.Insert(key);
    }
    dynamic_array<LegacyCurveTarget> targets(kMemTempAlloc);
    dynamic_array<Transform*> animated(kMemTempAlloc);
    uint32_t mask = 0;
    BindLegacyCurves(table, go.GetTransform(), targets, animated, mask);
    // One target for each key in insertion order, so the indices below stand for speed, grounded
    // and m_Enabled.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].kind, 5u);
    EXPECT_EQ(targets[0].targetAddress, &mover->speed) << "a managed offset is taken in the script instance";
    EXPECT_EQ(targets[0].targetObject, &behaviour);
    EXPECT_EQ(targets[1].kind, 6u);
    // BindFloat refuses this same property in the earlier test; the legacy path reaches it because
    // it also looks at the native component.
    EXPECT_EQ(targets[2].kind, 6u) << "the component's own flag, an integer shown as bool";
    EXPECT_TRUE(WriteLegacyCurveValue(targets[2], 0.0f));
    EXPECT_FALSE(behaviour.GetEnabled()) << "a native offset is taken in the component";
    EXPECT_TRUE(WriteLegacyCurveValue(targets[0], 6.0f));
    EXPECT_EQ(mover->speed, 6.0f);
    EXPECT_EQ(GetLegacyTypeTreeCache()->Size(), cached) << "a script's layout depends on the script";
}
