// The Animator as scripts meet it: the managed Animator of the real engine API assembly, whose
// setters reach the registered internal calls and through them the native Animator and its
// controller playables.
#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ManagedExceptionText.h"
#include "Runtime/Animator/Tests/ParameterController.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;
using namespace animatorbuilder;

namespace
{
// The static's initialiser runs once per process, in the SetUp of whichever test comes first;
// later tests find the runtime started. A metadata load that fails is reported in that first test
// and not tried again.
void StartRuntimeOnce()
{
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Started;
}

// Handed to StartScriptComponentClasses as a callback, so these classes are registered as part of
// its own start-up.
void RegisterAnimatorClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_AnimatorController();
    RegisterClass_AnimationClip();
    RegisterClass_Avatar();
    RegisterClass_Animator();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
}

// Takes a zero-terminated UTF-8 string. A name with a zero inside it has to go through
// quarn_string_new_len instead.
QuarnString* Text(const char* text)
{
    return quarn_string_new(text);
}

class AnimatorScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartRuntimeOnce();
        SetScriptingAssemblyImages({GetOrvexEngineImage()});
        m_DelayedCalls = StartScriptComponentClasses(&RegisterAnimatorClasses);
        InitializeClass_Animator();
        GetMessageHandler().ResolveCallbacks();
        // Produced by class ID, so the registration in StartScriptComponentClasses has to come
        // first.
        m_Mono = static_cast<MonoManager*>(
            Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
        m_Mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    }
    void TearDown() override
    {
        // The game objects sit at the front of the list, so the backward walk destroys the
        // controllers first and the animators' objects after them. IDs are stored instead of
        // pointers so that an object already gone is passed over.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object);
        // The lookup hook is taken out before the manager is deleted.
        SetScriptingClassForClassIDFunction(nullptr);
        DeleteObject(m_Mono);
        // Empties the seven consecutive slots, so no method name stays registered in them for the
        // tests that follow.
        for (int slot = 0; slot < 7; ++slot)
            RegisterScriptMethodName(kStateMachineMessageFirstSlot + slot, nullptr, nullptr);
        CleanupClass_Animator();
        StopScriptComponentClasses(m_DelayedCalls);
    }

    AnimatorController& MakeController(bool withMoving = true)
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(controller->GetInstanceID());
        // The constant is built in the controller's own blob allocator, so it lives as long as the
        // controller does. The size handed over below is computed from the same allocator.
        const BuiltController built = BuildControllerConstant(ParameterController(withMoving), controller->GetBlobAllocator());
        controller->SetControllerConstant(built.constant,
                                          ComputeControllerSize(*built.constant, controller->GetBlobAllocator()));
        controller->AwakeAfterLoad(0);
        return *controller;
    }
    // A null controller is allowed and gives an Animator without one. The controller is set before
    // AwakeAfterLoad runs.
    Animator& MakeAnimator(RuntimeAnimatorController* controller)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags("A", true, 0, "Transform", nullptr);
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        auto* animator = static_cast<Animator*>(AddComponent(gameObject, ClassID(Animator), nullptr, nullptr, nullptr));
        animator->SetRuntimeAnimatorController(controller);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return *animator;
    }
    // The managed object is no native Animator but its wrapper, and the cast only gives it the
    // type that the managed methods take.
    static M::Animator* Managed(Animator& animator)
    {
        return reinterpret_cast<M::Animator*>(GetOrCreateScriptingWrapper(&animator));
    }
    // Reads from the controller playable itself, so a check does not depend on the managed side. A
    // name that is not found reads as false, because value starts that way.
    static bool GetBool(AnimatorControllerPlayable& playable, const char* name)
    {
        bool value = false;
        playable.GetBool(uint32_t(Animator::StringToHash(name)), &value);
        return value;
    }

    Object* m_DelayedCalls = nullptr;
    MonoManager* m_Mono = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(AnimatorScriptingTest, NamesHashAsCrc32AndNothingHashesToZero)
{
    EXPECT_EQ(M::Animator_StringToHash(nullptr), 0);
    EXPECT_EQ(M::Animator_StringToHash(Text("")), 0);
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits. The managed method
    // returns a signed number, hence the cast.
    EXPECT_EQ(uint32_t(M::Animator_StringToHash(Text("123456789"))), 0xCBF43926u);
    // The UTF-8 bytes up to the first zero, whatever the name holds.
    const std::string longName(150, 'x');
    const struct
    {
        QuarnString* name;
        const char* bytes;
    } cases[] = {
        {Text("L\xC3\xA4ufer \xE2\x82\xAC"), "L\xC3\xA4ufer \xE2\x82\xAC"},
        {quarn_string_new_len("Run\0Walk", 8), "Run"},
        {Text(longName.c_str()), longName.c_str()},
        {Text("Walk \xF0\x9F\x98\x80"), "Walk \xF0\x9F\x98\x80"},
    };
    // The native hash of the expected bytes is the reference. For the second name, eight
    // characters with a zero after the third, only Run may be hashed.
    for (const auto& c : cases)
        EXPECT_EQ(M::Animator_StringToHash(c.name), Animator::StringToHash(c.bytes)) << c.bytes;
}

TEST_F(AnimatorScriptingTest, BoolsAndTriggersAreSetAlikeAndAWrongTypeWarnsOnce)
{
    AnimatorController& controller = MakeController();
    Animator& animator = MakeAnimator(&controller);
    M::Animator* managed = Managed(animator);
    // Makes sure the wrapper has the managed Animator class before its methods are called on it.
    ASSERT_EQ(quarn_object_class(managed), QuarnClassOf<M::Animator>);
    AnimatorControllerPlayable& playable = *animator.GetOwnedControllerPlayable();

    LogCapture log;
    // Jump is a trigger and Moving a bool, so both calls go through the setter of the other type.
    M::Animator_SetBool(managed, Text("Jump"), true);
    M::Animator_SetTrigger(managed, Text("Moving"));
    EXPECT_TRUE(GetBool(playable, "Jump")) << "a trigger through the bool setter";
    EXPECT_TRUE(GetBool(playable, "Moving")) << "a bool through the trigger setter";
    M::Animator_ResetTrigger(managed, Text("Moving"));
    EXPECT_FALSE(GetBool(playable, "Moving"));
    EXPECT_EQ(log.Count(), 0u);

    M::Animator_SetBool(managed, Text("Speed"), true);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "Parameter type 'Speed' does not match.");
    // Starts at 0, so a read that failed could not pass for the parameter's default of 0.5.
    float speed = 0;
    playable.GetFloat(uint32_t(Animator::StringToHash("Speed")), &speed);
    EXPECT_EQ(speed, 0.5f);
    M::Animator_SetTrigger(managed, Text("Nothing"));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Get()[1], "Parameter 'Nothing' does not exist.");

    auto* asset = reinterpret_cast<QuarnObject*>(M::Animator_get_runtimeAnimatorController(managed));
    // The getter returns a managed wrapper; its cached native pointer must be the very controller
    // that was assigned.
    EXPECT_EQ(GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(asset)), &controller);
    EXPECT_TRUE(quarn_class_is_subclass_of(quarn_object_class(asset), QuarnClassOf<M::RuntimeAnimatorController>, false));
}

TEST_F(AnimatorScriptingTest, TwoControllerPlayablesOfWhichOneLacksTheBoolWarnNothing)
{
    // The three playables come from this allocator and are not in the fixture's object list, so
    // the test has to destroy them itself.
    kinevo::memory::KinevoAllocator allocator;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimatorControllerPlayable* with = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    AnimatorControllerPlayable* without = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    with->SetController(&MakeController(true));
    without->SetController(&MakeController(false));
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(with, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayable::ConnectPlayables(without, mixer, 0, -1));
    Animator& animator = MakeAnimator(&MakeController(true));
    animator.AdoptGraphRoot(mixer);
    EXPECT_EQ(M::Animator_get_runtimeAnimatorController(Managed(animator)), nullptr)
        << "the script's playable replaced the controller";

    LogCapture log;
    // The native call shows the result code, which the managed setter keeps to itself. One
    // playable has the parameter and the other lacks it, which gives 5.
    EXPECT_EQ(animator.SetBool(Animator::StringToHash("Moving"), false), 5);
    M::Animator_SetBool(Managed(animator), Text("Moving"), true);
    EXPECT_TRUE(GetBool(*with, "Moving"));
    EXPECT_EQ(log.Count(), 0u) << "code 5 is no single failure";
    // The order matters: the bindings are cleared and the root is detached first, so the Animator
    // does not go on pointing to a mixer that DestroyTree has freed.
    animator.ClearBindings();
    animator.AdoptGraphRoot(nullptr);
    mixer->DestroyTree(allocator);
}

TEST_F(AnimatorScriptingTest, WithoutAControllerNothingIsRaisedAndADestroyedAnimatorRaisesTheEmptyNullReference)
{
    Animator& animator = MakeAnimator(nullptr);
    M::Animator* managed = Managed(animator);
    // 64 is the code for an Animator without a controller. The managed setters below meet the same
    // case and turn it into neither an exception nor a log message.
    EXPECT_EQ(animator.SetBool(Animator::StringToHash("Moving"), true), 64);
    LogCapture log;
    EXPECT_EQ(ManagedExceptionRaisedBy([&] {
                  M::Animator_SetTrigger(managed, Text("Jump"));
                  M::Animator_SetBool(managed, Text("Moving"), true);
                  M::Animator_ResetTrigger(managed, Text("Jump"));
              }),
              "");
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(M::Animator_get_runtimeAnimatorController(managed), nullptr);

    // Destroys the native component only. The managed object stays, now without a native
    // counterpart, and the calls below are made on it.
    DestroyObjectImmediate(&animator);
    const struct
    {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"SetBool", [&] { M::Animator_SetBool(managed, Text("Moving"), true); }},
        {"SetTrigger", [&] { M::Animator_SetTrigger(managed, Text("Jump")); }},
        {"ResetTrigger", [&] { M::Animator_ResetTrigger(managed, Text("Jump")); }},
        {"runtimeAnimatorController", [&] { M::Animator_get_runtimeAnimatorController(managed); }},
        {"SetBool on null", [] { M::Animator_SetBool(nullptr, Text("Moving"), true); }},
    };
    // Nothing follows the colon, because the exception carries an empty message. A wrapper whose
    // native object is gone and a null reference must give the same text.
    for (const auto& c : calls)
        EXPECT_EQ(ManagedExceptionRaisedBy(c.call), "NullReferenceException: ") << c.name;
}
