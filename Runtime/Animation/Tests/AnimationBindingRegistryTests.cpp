// Curve binding on live objects: the native field tables, the active flag, the custom bindings
// in registration order, the value rules, and the engine's own bindings registering through
// the animation module interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Tests/BindingTestWorld.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Testing/LogCapture.h"

namespace bindingtest
{
namespace
{
/// Accepts the names it was given and records what it bound.
class NamedBinding : public IAnimationBinding
{
public:
    // Keeps the pointers, not copies of the characters, so the names have to outlive the binding.
    // The tests pass string literals, which do.
    NamedBinding(std::initializer_list<const char*> names) : m_Names(names) {}
    float GetFloatValue(const CurveTarget&) const override { return value; }
    void SetFloatValue(const CurveTarget&, float v) const override { value = v; }
    // Whole names are compared, and the flag for reference curves is ignored, so a name is
    // accepted for either kind of curve. On acceptance the attribute is the CRC of the name, the
    // same value a plain binding would carry.
    bool GenerateBinding(const EngineString& name, bool, GenericBinding& out) const override
    {
        out.attribute = 77; // a guess that must not survive a refusal
        for (const char* accepted : m_Names)
            if (name == accepted)
            {
                out.attribute = Hash(accepted);
                return true;
            }
        return false;
    }
    // Remembers the component it was handed, so a test can see which object the registry resolved.
    // The address 5 is a marker: this class's getter and setter work on its own value and do not
    // dereference it. The return value 100002 is the one the native float fields give.
    int BindValue(Object& target, const GenericBinding&, CurveTarget& inOut) const override
    {
        bound = &target;
        inOut.targetAddress = reinterpret_cast<void*>(uintptr_t(5));
        return 100002;
    }
    // Mutable because the interface declares the setter and BindValue const, while this double has
    // to record what they were given.
    mutable float value = 0;
    mutable Object* bound = nullptr;

private:
    std::vector<const char*> m_Names;
};

/// The animation module's registration as the interface forwards it.
struct ForwardingAnimation : IAnimation
{
    // Looks the registry up on each call instead of holding a pointer, so the forwarder follows
    // whichever registry exists at that moment.
    void RegisterBinding(int c, int type, IAnimationBinding* b) override { GetAnimationBindingRegistry()->Register(c, type, b); }
    void UnregisterBinding(int c, int type) override { GetAnimationBindingRegistry()->Unregister(c, type); }
};
} // namespace

// Each row makes a binding from a property name, binds it on one probe and compares the returned
// value type, the target's kind and the field address. Refused rows expect -1, kind 0 and null
// pointers.
TEST_F(BindingTest, NativeFieldsBindThroughTheTableOfTheirClass)
{
    GameObject& go = MakeGameObject("Probe");
    AnimatedProbe& probe = Add<AnimatedProbe>(go);
    struct Case
    {
        const char* property;
        bool pptr;
        int value;
        int kind;
        void* address;
    } cases[] = {
        {"m_Speed", false, 100002, 5, &probe.m_Speed},
        {"m_Color.r", false, 100002, 5, &probe.m_Color.r},
        {"m_Color.a", false, 100002, 5, &probe.m_Color.a},
        {"m_Visible", false, 100001, 6, &probe.m_Visible},
        {"m_Flag", false, 100001, 6, &probe.m_Flag},        // an integer shown as bool
        {"m_Count", false, -1, 0, nullptr},                // an integer without the flag
        {"m_Locked", false, -1, 0, nullptr},               // marked not animatable
        {"m_Color", false, -1, 0, nullptr},                // a compound is no value
        {"m_Missing", false, -1, 0, nullptr},
        {"m_Speed", true, -1, 0, nullptr},                 // a reference curve on a float
        {"m_Material", true, -1, 0, nullptr},              // native references are not bound
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        // Making a binding does not check that the property can be animated: even m_Missing gets
        // its plain hash and custom type 0. The refusal comes at bind time.
        const GenericBinding binding = Make("", AnimatedProbe::kClassIDStatic, c.property, c.pptr);
        EXPECT_EQ(binding.attribute, Hash(c.property)) << c.property;
        EXPECT_EQ(binding.customType, 0);
        // A fresh target per row, so that the kind and pointers expected after a refusal cannot be
        // leftovers of the row before.
        CurveTarget target;
        // Float and reference curves have separate entry points. m_Speed succeeds through the
        // first and is refused through the second, with the same class and name.
        const int value = c.pptr ? Registry().BindObjectReference(binding, go.GetTransform(), target)
                                 : Registry().BindFloat(binding, go.GetTransform(), target);
        EXPECT_EQ(value, c.value) << c.property;
        EXPECT_EQ(target.kind, c.kind) << c.property;
        EXPECT_EQ(target.targetAddress, c.address) << c.property;
        EXPECT_EQ(target.targetObject, c.value == -1 ? nullptr : &probe) << c.property;
    }
    EXPECT_TRUE(log.Get().empty()) << "failed bindings are silent";

    CurveTarget none;
    EXPECT_EQ(Registry().BindFloat(Make("", ClassID(Light), "m_Intensity"), go.GetTransform(), none), -1)
        << "no component of the class";
    EXPECT_EQ(none.kind, 0);
}

// One binding names the base class and is used on two derived classes that place m_Value
// differently. An offset remembered under the base class would suit whichever object bound first
// and point to the wrong bytes in the other.
TEST_F(BindingTest, ABaseClassBindingAppliesEachDerivedClassItsOwnOffsets)
{
    GameObject& a = MakeGameObject("A");
    GameObject& b = MakeGameObject("B");
    NearValue& near = Add<NearValue>(a);
    FarValue& far = Add<FarValue>(b);
    const GenericBinding binding = Make("", ValueBase::kClassIDStatic, "m_Value");
    CurveTarget first, second;
    ASSERT_EQ(Registry().BindFloat(binding, a.GetTransform(), first), 100002);
    ASSERT_EQ(Registry().BindFloat(binding, b.GetTransform(), second), 100002);
    EXPECT_EQ(first.targetAddress, &near.m_Value);
    EXPECT_EQ(second.targetAddress, &far.m_Value) << "not the near class's offset";
    // Writing through the second target shows that the address is usable, and the padding check
    // shows that the write did not spill into the neighbouring field.
    SetCurveTargetFloat(second, 3.0f);
    EXPECT_EQ(far.m_Value, 3.0f);
    EXPECT_EQ(far.m_Padding[0], 0.0f);
}

TEST_F(BindingTest, WritesFollowTheBoolThresholdAndReportChanges)
{
    GameObject& go = MakeGameObject("Probe");
    AnimatedProbe& probe = Add<AnimatedProbe>(go);
    CurveTarget flag, speed;
    Registry().BindFloat(Make("", AnimatedProbe::kClassIDStatic, "m_Flag"), go.GetTransform(), flag);
    Registry().BindFloat(Make("", AnimatedProbe::kClassIDStatic, "m_Speed"), go.GetTransform(), speed);

    // The rows run in order on one field, and each "changed" is relative to what the row before
    // stored. A value is true when its magnitude is above 0.001: -0.002 stores 1, 0.0005 turns it
    // back to 0, -0.0005 leaves it at 0 and so reports no change, and 0.001 itself still counts as
    // false.
    struct BoolCase
    {
        float value;
        uint8_t stored;
        bool changed;
    } bools[] = {{-0.002f, 1, true}, {0.0005f, 0, true}, {-0.0005f, 0, false}, {0.5f, 1, true}, {0.001f, 0, true}};
    for (const BoolCase& c : bools)
    {
        EXPECT_EQ(SetCurveTargetFloat(flag, c.value), c.changed) << c.value;
        EXPECT_EQ(probe.m_Flag, c.stored) << c.value;
        // Reading gives the stored 0 or 1, not the float that was written: after 0.5 the curve
        // reads 1.
        EXPECT_EQ(GetCurveTargetFloat(flag), float(c.stored));
    }

    EXPECT_TRUE(SetCurveTargetFloat(speed, 2.5f));
    EXPECT_FALSE(SetCurveTargetFloat(speed, 2.5f)) << "the same value twice is one change";
    EXPECT_EQ(GetCurveTargetFloat(speed), 2.5f);
    // NaN compares unequal to everything, itself included, so a test of the new value against the
    // stored one sees a difference on every write.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SetCurveTargetFloat(speed, nan));
    EXPECT_TRUE(SetCurveTargetFloat(speed, nan)) << "NaN always counts as changed";
    EXPECT_TRUE(std::isnan(probe.m_Speed));
}

TEST_F(BindingTest, TheActiveFlagBindsBelowTheRootOnly)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeChild(root, "Child");
    CurveTarget atRoot, atChild;
    EXPECT_EQ(Registry().BindFloat(Make("", ClassID(GameObject), "m_IsActive"), root.GetTransform(), atRoot), -1);
    EXPECT_EQ(atRoot.kind, 0);
    EXPECT_EQ(Registry().BindFloat(Make("", ClassID(GameObject), "m_Layer"), child.GetTransform(), atRoot), -1);

    // The path is part of the binding, but BindFloat is handed the transform already found, so the
    // test passes the child itself.
    const GenericBinding binding = Make("Child", ClassID(GameObject), "m_IsActive");
    ASSERT_EQ(Registry().BindFloat(binding, child.GetTransform(), atChild), 100001);
    // The value type is that of the bool fields, 100001, but the kind is 7 instead of 6, and the
    // target object is the GameObject, not a component.
    EXPECT_EQ(atChild.kind, 7);
    EXPECT_EQ(atChild.targetObject, &child);
    // The write does switch the object off, as the next line shows, so a caller cannot tell from
    // the result whether the state changed.
    EXPECT_FALSE(SetCurveTargetFloat(atChild, 0.0f)) << "the active flag reports nothing";
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(GetCurveTargetFloat(atChild), 0.0f);
    // The magnitude decides here too: -0.5 switches the object on and reads back as 1.
    SetCurveTargetFloat(atChild, -0.5f);
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(GetCurveTargetFloat(atChild), 1.0f);
}

TEST_F(BindingTest, CustomBindingsServeDerivedClassesInRegistrationOrder)
{
    // The two lists overlap in one name, so _Shared shows which binding is asked first, while
    // _Color and _Only22 each have a single taker.
    NamedBinding colors{"material._Color", "material._Shared"};
    NamedBinding all{"material._Shared", "material._Only22"};
    ASSERT_TRUE(Registry().Register(ClassID(Renderer), 21, &colors));
    ASSERT_TRUE(Registry().Register(ClassID(Renderer), 22, &all));
    {
        LogCapture log;
        EXPECT_FALSE(Registry().Register(ClassID(Renderer), 26, &all));
        EXPECT_FALSE(Registry().Register(ClassID(Renderer), -1, &all));
        EXPECT_EQ(log.Get().size(), 2u) << "a refused registration is a programmer's error";
    }
    // Both registrations are for Renderer and still count as two, so the number is of
    // registrations, not of distinct classes. The refused ones add nothing.
    EXPECT_EQ(Registry().GetRegisteredClassCount(), 2u);

    struct Case
    {
        int classID;
        const char* property;
        int customType;
    } cases[] = {
        {ClassID(SkinnedMeshRenderer), "material._Shared", 21}, // both accept: the first registered wins
        {ClassID(SkinnedMeshRenderer), "material._Only22", 22},
        {ClassID(MeshRenderer), "material._Color", 21},
        {ClassID(SkinnedMeshRenderer), "m_Enabled", 0},
        {AnimatedProbe::kClassIDStatic, "material._Color", 0}, // not a renderer
    };
    for (const Case& c : cases)
    {
        const GenericBinding binding = Make("", c.classID, c.property);
        EXPECT_EQ(binding.customType, c.customType) << c.property;
        // NamedBinding writes 77 before it refuses, so m_Enabled, which both bindings turn down,
        // would end with 77 if the registry did not restore the hash.
        EXPECT_EQ(binding.attribute, Hash(c.property)) << "a refusal leaves the plain hash";
    }

    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(MakeGameObject("Body"));
    CurveTarget target;
    ASSERT_EQ(Registry().BindFloat(Make("", ClassID(SkinnedMeshRenderer), "material._Only22"),
                                   renderer.GetGameObject().GetTransform(), target),
              100002);
    // For a custom binding the kind is its registered type, 22, and the target keeps the binding
    // itself, so later reads and writes go to its own getter and setter.
    EXPECT_EQ(target.kind, 22);
    EXPECT_EQ(target.customBinding, &all);
    EXPECT_EQ(target.targetObject, &renderer);
    EXPECT_EQ(all.bound, &renderer);
    SetCurveTargetFloat(target, 4.0f);
    EXPECT_EQ(all.value, 4.0f);
    EXPECT_EQ(GetCurveTargetFloat(target), 4.0f);

    Registry().Unregister(ClassID(Renderer), 22);
    EXPECT_EQ(Registry().GetCustomBinding(22), nullptr);
    EXPECT_EQ(Make("", ClassID(SkinnedMeshRenderer), "material._Only22").customType, 0);
    CurveTarget unbound;
    // Stands for a binding made while slot 22 was filled and used after it was emptied. Setting
    // the type by hand is needed because Make no longer finds a taker for the name.
    GenericBinding stale = Make("", ClassID(SkinnedMeshRenderer), "material._Only22");
    stale.customType = 22;
    EXPECT_EQ(Registry().BindFloat(stale, renderer.GetGameObject().GetTransform(), unbound), -1) << "an empty slot";
    EXPECT_EQ(unbound.kind, 0);
    // Both bindings are locals and the registry holds their addresses, so they have to be
    // unregistered before the test returns.
    Registry().Unregister(ClassID(Renderer), 21);
}

TEST_F(BindingTest, AnimatorCurvesAreMusclesOrParametersAndNeverTargets)
{
    // A muscle curve carries a small index as its attribute, here 1 for MotionT.y, in place of the
    // hash of its name. Custom type 8 is what tells the two apart.
    const GenericBinding muscle = Make("", ClassID(Animator), "MotionT.y");
    EXPECT_EQ(muscle.customType, 8);
    EXPECT_EQ(muscle.attribute, 1u);
    EXPECT_TRUE(IsMuscleBinding(muscle));
    const GenericBinding parameter = Make("", ClassID(Animator), "Speed");
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_FALSE(IsMuscleBinding(parameter));
    EXPECT_EQ(Make("", ClassID(Animator), "MotionT.y", true).customType, 0) << "reference curves are no muscles";

    GameObject& go = MakeGameObject("Animated");
    CurveTarget target;
    // The test adds no Animator to this object and the bind still gives the float type, so success
    // here does not mean there is a target to write to: the kind stays 0.
    EXPECT_EQ(Registry().BindFloat(parameter, go.GetTransform(), target), 100002);
    EXPECT_EQ(target.kind, 0) << "written through the value arrays";
}

TEST_F(BindingTest, TheEngineBindingsRegisterThroughTheAnimationInterface)
{
    ForwardingAnimation animation;
    // Has to be set before the classes are initialised, since their bindings reach the registry
    // through this interface.
    SetIAnimation(&animation);
    // Takes the four classes down first, so that the initialisation below runs anew with the
    // forwarder in place and the count of four comes from it.
    CleanupClass_Light();
    CleanupClass_SkinnedMeshRenderer();
    CleanupClass_SpriteRenderer();
    CleanupClass_MonoBehaviour();
    InitializeClass_Light();
    InitializeClass_SkinnedMeshRenderer();
    InitializeClass_SpriteRenderer();
    InitializeClass_MonoBehaviour();
    EXPECT_EQ(Registry().GetRegisteredClassCount(), 4u);
    for (int type : {20, 23, 24, 25})
        EXPECT_NE(Registry().GetCustomBinding(type), nullptr) << type;

    EXPECT_EQ(Make("", ClassID(Light), "m_Color.b").customType, 25);
    EXPECT_EQ(Make("", ClassID(Light), "m_Flare").customType, 0);
    EXPECT_EQ(Make("", ClassID(SkinnedMeshRenderer), "blendShape.Smile").customType, 20);
    EXPECT_EQ(Make("", ClassID(SpriteRenderer), "m_Sprite", true).customType, 23);
    // The same name without the reference flag is not taken: the kind of curve is part of what the
    // sprite binding accepts.
    EXPECT_EQ(Make("", ClassID(SpriteRenderer), "m_Sprite").customType, 0);
    EXPECT_EQ(Make("", ClassID(MonoBehaviour), "m_Enabled").customType, 24);

    GameObject& lit = MakeGameObject("Lit");
    Light& light = Add<Light>(lit);
    CurveTarget intensity, halo;
    // One custom binding can give different value types: the light's intensity binds as a float,
    // 100002, and its halo switch as a bool, 100001.
    EXPECT_EQ(Registry().BindFloat(Make("", ClassID(Light), "m_Intensity"), lit.GetTransform(), intensity), 100002);
    EXPECT_EQ(Registry().BindFloat(Make("", ClassID(Light), "m_DrawHalo"), lit.GetTransform(), halo), 100001);
    EXPECT_FALSE(SetCurveTargetFloat(intensity, 2.0f)) << "custom bindings report nothing";
    EXPECT_EQ(light.GetLightData().m_Intensity, 2.0f);
    EXPECT_EQ(GetCurveTargetFloat(intensity), 2.0f);

    SpriteRenderer& sprite = Add<SpriteRenderer>(MakeGameObject("Sprite"));
    CurveTarget reference;
    EXPECT_EQ(Registry().BindObjectReference(Make("", ClassID(SpriteRenderer), "m_Sprite", true),
                                             sprite.GetGameObject().GetTransform(), reference),
              213);
    EXPECT_FALSE(SetCurveTargetReference(reference, 41));
    EXPECT_EQ(GetCurveTargetReference(reference), 41);

    // The cleanups run while the forwarder is still set, because unregistering takes the same way
    // through the interface as registering.
    CleanupClass_Light();
    CleanupClass_SkinnedMeshRenderer();
    CleanupClass_SpriteRenderer();
    CleanupClass_MonoBehaviour();
    EXPECT_EQ(Registry().GetRegisteredClassCount(), 0u) << "each left before it was freed";
    for (int type : {20, 23, 24, 25})
        EXPECT_EQ(Registry().GetCustomBinding(type), nullptr) << type;
    // The interface points at a local, so it is cleared before the test returns and before the
    // classes are started again.
    SetIAnimation(nullptr);
    InitializeClass_Light();
    InitializeClass_SkinnedMeshRenderer();
    InitializeClass_SpriteRenderer();
}

TEST_F(BindingTest, TheRegistryStartsWithTheProcessAndItsHookLeavesWithIt)
{
    ASSERT_NE(GetAnimationBindingRegistry(), nullptr) << "made by the start-up registry";
    EXPECT_EQ(Registry().GetIsActiveHash(), Hash("m_IsActive"));
    EXPECT_EQ(Hash("123456789"), 0xCBF43926u) << "the reflected CRC-32 the names are hashed with";
    PlainCallbackArray& reloaded = GetRuntimeHooks().assembliesReloaded;
    // The count is taken relative to what is there, so hooks of other systems in the same array do
    // not matter.
    const uint32_t withRegistry = reloaded.GetCount();
    AnimationBindingRegistry::Destroy();
    EXPECT_EQ(GetAnimationBindingRegistry(), nullptr);
    // Destroying the registry has to take its hook out of the array. A hook left behind would be
    // called by the Invoke below with no registry to work on.
    EXPECT_EQ(reloaded.GetCount(), withRegistry - 1);
    reloaded.Invoke(); // nothing left to clear
    // Puts the registry back for the tests that run later, and the count shows that its hook was
    // added again exactly once.
    AnimationBindingRegistry::Create();
    EXPECT_EQ(reloaded.GetCount(), withRegistry);
}
} // namespace bindingtest
