/*
 * Binds an avatar and a set of clips to the transforms and renderers of a game object and keeps
 * the playable tree that animates them. Rebind clears what exists and builds it anew; changed
 * assets merely clear the bindings, and EnsureBindings rebuilds them when they are next needed.
 * The tree belongs to a controller asset, in which case its playable is owned here, or comes from
 * a script's graph. Playables read the bindings through m_EvalConstant, so it is refreshed
 * whenever the controller bindings are made or freed.
 */
#include "Runtime/Animator/Animator.h"

#include <cstring>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Binding/AnimatedValueWriting.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/ControllerMemory.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Kinevo/StateMachine.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/SkeletonBinding.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Animator, DirectorPlayer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Animator)

namespace
{
void OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void ClearBindingsMessage(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

// A new renderer can change whether the Animator counts as visible, so the renderers are collected
// again. Other components are ignored.
void DidAddComponentMessage(Object* receiver, int, MessageData& data)
{
    Component* component = data.GetData<Component*>();
    if (component && component->IsDerivedFrom(ClassID(Renderer)))
        static_cast<Animator*>(receiver)->InitializeVisibilityCulling();
}

/// Script objects go inputs first.
void ReleaseTreeScriptObjects(Playable& playable)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (Playable* input = playable.GetInput(port))
            ReleaseTreeScriptObjects(*input);
    playable.ReleaseScriptObject();
}

/// Without controller bindings there are no values to size the playables' memory by.
void AllocateTreeMemory(Playable& playable, const AnimationEvalConstant& constant)
{
    if (!constant.m_ValueConstant)
        return;
    // A playable of another kind gets no memory itself, but its inputs are still visited.
    if (auto* animation = dynamic_cast<AnimationPlayable*>(&playable))
        animation->AllocateMemory(constant);
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (Playable* input = playable.GetInput(port))
            AllocateTreeMemory(*input, constant);
}

// The pair of this function and the Animator identifies a registration, so RemoveEvent has to be
// given the same two values as AddEvent.
void RendererEvent(void* userData, Object* sender, int eventType)
{
    static_cast<Animator*>(userData)->OnRendererEvent(sender, eventType);
}
} // namespace

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_ControllerPlayables(kMemAnimation)
{
}

// Frees the two binding sets alone; the playable goes in CleanupBeforeDestroy. Both functions
// reset the pointers and flags of their set, so after an earlier clear nothing is left to free
// twice.
Animator::~Animator()
{
    ClearAvatarBindings();
    FreeControllerBindingSet();
}

void Animator::InitializeClass()
{
    RegisterMessageHandler(ClassID(Animator), kTransformChanged, &OnTransformChangedMessage, kMessageParamInt);
    // A change to the controller, a motion or the avatar just clears the bindings. Nothing is
    // rebuilt inside the message: EnsureBindings finds the sets missing later and calls Rebind, so
    // several changes in a row cost one rebuild.
    RegisterMessageHandler(ClassID(Animator), kDidModifyAnimatorController, &ClearBindingsMessage, 0);
    RegisterMessageHandler(ClassID(Animator), kDidModifyMotion, &ClearBindingsMessage, 0);
    RegisterMessageHandler(ClassID(Animator), kDidDeleteMotion, &ClearBindingsMessage, 0);
    RegisterMessageHandler(ClassID(Animator), kDidModifyAvatar, &ClearBindingsMessage, 0);
    RegisterMessageHandler(ClassID(Animator), kDidAddComponent, &DidAddComponentMessage, ClassID(Component));
    kinevo::RegisterControllerConstantRenames();
    kinevo::RegisterAvatarConstantRenames();
    kinevo::RegisterStateConstantRenames();
    kinevo::InitHumanCurveNames();
    RegisterStateMachineMessageMethods();
    InstallAnimatorServices();
}

void Animator::CleanupClass()
{
    RemoveAnimatorServices();
}

void InitializeClass_Animator()
{
    Animator::InitializeClass();
}

void CleanupClass_Animator()
{
    Animator::CleanupClass();
}

// ---- Life cycle --------------------------------------------------------------------------------

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullingAnimate;
    m_UpdateMode = kUpdateModeNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

void Animator::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Forgets the tree in use, so that Rebind chooses it again from the loaded controller
    // reference.
    m_CurrentControllerPlayable = nullptr;
    Rebind();
    InitializeVisibilityCulling();
}

void Animator::AddToManager()
{
    Super::AddToManager();
    // Rebind may have run before the Animator was in the manager, when SetupControllerPlayable
    // skipped Play, so the owned playable is started here. The flag is tested after the base call
    // because that call decides whether the Animator was added.
    if (IsAddedToManager() && m_OwnedControllerPlayable)
        Play(m_OwnedControllerPlayable, nullptr);
    if (m_CurrentControllerPlayable)
        AllocateTreeMemory(*m_CurrentControllerPlayable, m_EvalConstant);
}

void Animator::RemoveFromManager()
{
    Super::RemoveFromManager();
    if (!IsAddedToManager())
        Stop();
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Values written by the animation stay on the renderers themselves, so they are cleared here
    // and do not remain visible after the Animator is switched off.
    ReleaseAnimatedRendererProperties();
    ClearBindings();
    ClearCullingRenderers();
}

void Animator::CleanupBeforeDestroy()
{
    // ClearBindings still uses the owned playable to release its clip memory and behaviours, so
    // the playable is destroyed after it.
    ClearBindings();
    ClearCullingRenderers();
    DestroyOwnedControllerPlayable();
    Super::CleanupBeforeDestroy();
}

void Animator::DestroyOwnedControllerPlayable()
{
    if (!m_OwnedControllerPlayable)
        return;
    // Walks the inputs of the tree, so it has to run before DestroyTree takes the tree apart.
    ReleaseTreeScriptObjects(*m_OwnedControllerPlayable);
    // The current pointer may name the same tree and would be left pointing at freed memory.
    if (m_CurrentControllerPlayable == m_OwnedControllerPlayable)
        m_CurrentControllerPlayable = nullptr;
    m_OwnedControllerPlayable->DestroyTree(m_Allocator);
    m_OwnedControllerPlayable = nullptr;
}

// ---- Director player ---------------------------------------------------------------------------

void Animator::CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests)
{
    // Update and write move together: with physics they run in the fixed update and after the
    // fixed step, otherwise before and after the animation phase. ApplyUpdatePhase gives the graph
    // the same update phase, so a change here has to be made there too.
    const bool physics = m_UpdateMode == kUpdateModeAnimatePhysics;
    requests.push_back(DirectorPhaseRequest{&Animator::UpdateStepCallback,
                                            physics ? kDirectorPhaseFixedUpdate : kDirectorPhasePreAnimation});
    requests.push_back(DirectorPhaseRequest{&Animator::WriteStepCallback,
                                            physics ? kDirectorPhasePostFixedStep : kDirectorPhasePostAnimation});
}

int32_t Animator::GetTimeMode() const
{
    return m_UpdateMode == kUpdateModeUnscaledDelta ? kDirectorTimeModeUnscaled : kDirectorTimeModeGame;
}

void Animator::ApplyUpdatePhase()
{
    if (m_Graph)
        m_Graph->SetUpdatePhase(m_UpdateMode == kUpdateModeAnimatePhysics ? kDirectorPhaseFixedUpdate
                                                                           : kDirectorPhasePreAnimation);
}

// ---- Bindings ----------------------------------------------------------------------------------

void Animator::Rebind()
{
    // Without an active game object nothing is cleared or built, so a caller can't take it that
    // bindings exist afterwards; EnsureBindings tests for them.
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    ClearBindings();
    kinevo::AvatarConstant* constant = nullptr;
    // A changed or destroyed avatar clears the bindings through its users.
    if (Avatar* avatar = m_Avatar)
    {
        constant = avatar->GetAvatarConstant();
        m_AvatarNode.SetTarget(&avatar->GetUsers());
    }
    // The order matters. The controller bindings read the avatar, skeleton and workspace made
    // here, the playable takes its layer settings and memory sizes from the controller bindings,
    // and the renderers are found through their float targets. A null constant makes this step
    // build an empty avatar.
    BuildAvatarBindings(constant);
    SetupControllerBindings();
    SetupControllerPlayable();
    CollectAnimatedRenderers();
}

bool Animator::EnsureBindings()
{
    // Builds again when either half is missing. The result can still be false, for example on an
    // inactive game object or with neither a controller nor a playable.
    if (!m_AvatarBindings.built || !m_ControllerBindings.constant)
        Rebind();
    // The speed is kept on the Animator and copied at each call, so settings allocated by a rebind
    // receive it too. There are no settings until the playable's memory has been allocated.
    if (GetRuntimeAnimatorController() && m_OwnedControllerPlayable)
        if (kinevo::ControllerInput* settings = m_OwnedControllerPlayable->GetMemory().m_Settings)
            settings->m_Speed = m_Speed;
    return m_AvatarBindings.built && m_ControllerBindings.constant;
}

Transform& Animator::FindAvatarRoot()
{
    // The Animator's own transform serves as root when there is no avatar, no skeleton or no match
    // in the hierarchy. The avatar and the controller bindings both ask here, so their targets
    // start from the same transform.
    Transform& own = GetGameObject().GetTransform();
    Avatar* avatar = m_Avatar;
    const kinevo::AvatarConstant* constant = avatar ? avatar->GetAvatarConstant() : nullptr;
    const kinevo::Skeleton* skeleton = constant ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (!skeleton)
        return own;
    Transform* root = FindBestSkeletonRoot(*skeleton, constant->m_SkeletonNameIDArray.Get(),
                                           constant->m_SkeletonNameIDCount, own, m_HasTransformHierarchy);
    return root ? *root : own;
}

void Animator::BuildAvatarBindings(kinevo::AvatarConstant* avatar)
{
    AvatarBindingSet& set = m_AvatarBindings;
    kinevo::memory::Allocator& allocator = set.allocator;
    // Without an avatar asset an empty one is made, so the code after this needs no case for a
    // missing avatar. The flag tells ClearAvatarBindings to free it; the constant of an asset
    // belongs to the asset.
    if (!avatar)
    {
        avatar = kinevo::NewAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, kinevo::math::IdentityXForm(),
                                           allocator);
        set.ownsDefaultAvatar = avatar != nullptr;
    }
    set.avatar = avatar;
    // Leaves built false, so EnsureBindings reports failure when no avatar could be made.
    if (!avatar)
        return;
    set.memory = kinevo::NewAvatarMemory(*avatar, allocator);
    set.input = kinevo::NewAvatarInput(*avatar, allocator);
    set.output = kinevo::NewAvatarOutput(*avatar, allocator);
    set.workspace = kinevo::NewAvatarWorkspace(*avatar, m_HasTransformHierarchy, m_ApplyRootMotion, allocator);
    Transform& root = FindAvatarRoot();
    set.skeleton = m_HasTransformHierarchy ? CreateSkeletonTransformBinding(root, avatar, allocator)
                                           : CreateSkeletonRendererBinding(root, avatar, allocator);
    // Has to be set before the next call, because OnTransformChanged ignores changes while the set
    // is not built. The full mask then fills in position, rotation and scale at once.
    set.built = true;
    OnTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Animator::ClearAvatarBindings()
{
    AvatarBindingSet& set = m_AvatarBindings;
    kinevo::memory::Allocator& allocator = set.allocator;
    if (set.ownsDefaultAvatar)
        kinevo::FreeAvatarConstant(set.avatar, allocator);
    kinevo::FreeAvatarInput(set.input, allocator);
    kinevo::FreeAvatarWorkspace(set.workspace, allocator);
    kinevo::FreeAvatarMemory(set.memory, allocator);
    kinevo::FreeAvatarOutput(set.output, allocator);
    DestroySkeletonTransformBinding(set.skeleton, allocator);
    // Puts the set back into its unbuilt state; EnsureBindings and OnTransformChanged look at the
    // built flag, other methods at the single pointers.
    set.avatar = nullptr;
    set.input = nullptr;
    set.workspace = nullptr;
    set.memory = nullptr;
    set.output = nullptr;
    set.skeleton = nullptr;
    set.ownsDefaultAvatar = false;
    set.built = false;
}

void Animator::CollectAnimationClips()
{
    m_Clips.clear();
    m_ClipCheckEpoch = 0;
    // The owned playable plays the asset's clips, and holds none while a rebind has taken
    // its controller away: the asset answers for it.
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // A script's tree is therefore asked for its own clips even while a controller asset is set.
    // The asset is asked when the owned playable is current or when there is no tree, and its null
    // references are left out.
    if (m_CurrentControllerPlayable && !(controller && m_CurrentControllerPlayable == m_OwnedControllerPlayable))
        m_CurrentControllerPlayable->CollectClips(m_Clips);
    else if (controller)
        for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
            if (AnimationClip* clip = reference)
                m_Clips.push_back(clip);
}

void Animator::SetupControllerBindings()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // Comes first because the branch for a script's graph binds the clips gathered here.
    CollectAnimationClips();
    ControllerBindingSet& set = m_ControllerBindings;
    const kinevo::ControllerConstant* constant = nullptr;
    ClipSetBindings* animationSet = nullptr;
    bool owned = false;
    if (controller)
    {
        // The constant and the clip set are borrowed from the asset, so owned stays false and the
        // set is not destroyed with the bindings. Joining the asset's users brings its later
        // changes to this Animator.
        constant = controller->GetControllerConstant();
        animationSet = controller->GetAnimationSetBindings();
        m_Users.AddUser(controller->GetUsers());
    }
    else if (m_CurrentControllerPlayable)
    {
        // A script's graph: its clips are bound here, and their changes reach the Animator.
        animationSet = CreateClipSetBindingsForClips(m_Clips.data(), uint32_t(m_Clips.size()), m_Allocator);
        owned = true;
        m_CurrentControllerPlayable->AddControllerUser(m_Users);
        for (AnimationClip* clip : m_Clips)
            clip->AddUser(m_Users);
    }
    else
        return;
    if (!animationSet)
        return;
    // The previous set is freed once the new clip set is known to exist, and its ownership flag
    // has to be used for that before it is overwritten below.
    FreeControllerBindingSet();
    set.animationSet = animationSet;
    set.ownsAnimationSet = owned;
    CreateControllerBindings(constant, *animationSet);
    // The constant still held pointers from the previous bindings, so it is filled again before a
    // playable reads it.
    UpdateEvaluationConstants();
}

void Animator::CreateControllerBindings(const kinevo::ControllerConstant* controller, ClipSetBindings& animationSet)
{
    ControllerBindingSet& set = m_ControllerBindings;
    AvatarBindingSet& avatarSet = m_AvatarBindings;
    kinevo::memory::Allocator& allocator = set.allocator;
    Transform& root = FindAvatarRoot();
    // With a transform hierarchy the targets are looked up below the root. Without one they are
    // reached through the skeleton binding, and if that is missing no targets are made.
    if (m_HasTransformHierarchy)
        set.constant = CreateAnimationSetTargets(animationSet, root, avatarSet.avatar, controller,
                                                 m_AllowConstantClipSamplingOptimization, allocator);
    else if (avatarSet.skeleton)
        set.constant = CreateAnimationSetTargetsOptimized(animationSet, root, avatarSet.avatar, controller,
                                                          *avatarSet.skeleton, m_AllowConstantClipSamplingOptimization,
                                                          allocator);
    // Leaves the constant null, which EnsureBindings takes as the sign that the controller
    // bindings are missing.
    if (!set.constant)
        return;
    if (animationSet.clipSet)
        set.clipMemory = kinevo::CreateClipMemorySet(*animationSet.clipSet, set.constant->writesOnlyVarying != 0, allocator);

    kinevo::AvatarWorkspace* workspace = avatarSet.workspace;
    if (!workspace)
        return;
    const kinevo::AvatarConstant* avatar = avatarSet.avatar;
    // Root motion is worked out for a human avatar, for an avatar with a root motion bone, and for
    // clips that animate the root even when the avatar has neither.
    const bool rootMotion = (avatar && (!avatar->m_Human.IsNull() || avatar->m_RootMotionBoneIndex != -1)) ||
                            (animationSet.clipSet && animationSet.clipSet->m_RootAnimated);
    FreeBlobPiece(workspace->m_RootMotion.Get(), avatarSet.allocator);
    // Reset at once, so that the workspace does not keep the freed block when no root motion is
    // needed or the allocation below fails.
    workspace->m_RootMotion.Set(nullptr);
    if (rootMotion)
        if (void* p = allocator.Allocate(sizeof(kinevo::MotionOutput), 16))
        {
            auto* motion = new (p) kinevo::MotionOutput();
            for (kinevo::xform* x : {&motion->m_PrevMotionX, &motion->m_MotionX, &motion->m_MotionStartX,
                                     &motion->m_MotionStopX, &motion->m_PrevBodyX, &motion->m_PrevLeftFootX,
                                     &motion->m_PrevRightFootX, &motion->m_TargetX})
                *x = kinevo::math::IdentityXForm();
            workspace->m_RootMotion.Set(motion);
        }

    const PoseBinding& pose = *set.constant->poseBinding;
    // Both arrays are laid out by the value constant of the pose binding, so those made for
    // earlier bindings don't fit and are replaced together.
    kinevo::DestroyValueArrayMask(workspace->m_ValueMask.Get(), avatarSet.allocator);
    kinevo::DestroyValueArray(workspace->m_Values.Get(), avatarSet.allocator);
    workspace->m_Values.Set(kinevo::CreateValueArray(*pose.valueConstant, avatarSet.allocator));
    workspace->m_ValueMask.Set(kinevo::CreateValueArrayMask(*pose.valueConstant, avatarSet.allocator));
    // Starts from the bound default values, so an entry that no clip has written yet reads as its
    // default.
    if (kinevo::ValueArray* values = workspace->m_Values.Get())
        kinevo::CopyValueArray(*pose.values, *values);
}

void Animator::ClearControllerBindings()
{
    m_Clips.clear();
    m_ClipCheckEpoch = 0;
    FreeControllerBindingSet();
    // No playable may read the freed bindings through the constant.
    UpdateEvaluationConstants();
}

void Animator::FreeControllerBindingSet()
{
    ControllerBindingSet& set = m_ControllerBindings;
    kinevo::DestroyClipMemorySet(set.clipMemory, set.allocator);
    DestroyAnimationSetTargets(set.constant, set.allocator);
    // A clip set made for a script's graph came from m_Allocator in SetupControllerBindings, while
    // the two pieces above came from the set's own allocator, so each goes back where it was taken
    // from.
    if (set.ownsAnimationSet)
        DestroyClipSetBindings(set.animationSet, m_Allocator);
    set.clipMemory = nullptr;
    set.constant = nullptr;
    set.animationSet = nullptr;
    set.ownsAnimationSet = false;
}

void Animator::UpdateEvaluationConstants()
{
    AnimationEvalConstant& constant = m_EvalConstant;
    // Starts blank, so that without bindings the value layout and the clip pointers are null.
    // AllocateTreeMemory relies on that and stops at the missing value layout.
    constant = AnimationEvalConstant();
    const AvatarBindingSet& avatarSet = m_AvatarBindings;
    constant.m_Human = IsHuman();
    constant.m_SinglePose = avatarSet.input && avatarSet.input->m_CarriedFlag;
    const ControllerBindingSet& set = m_ControllerBindings;
    if (!set.constant)
        return;
    constant.m_Avatar = avatarSet.avatar;
    const PoseBinding& pose = *set.constant->poseBinding;
    constant.m_ValueConstant = pose.valueConstant;
    constant.m_DefaultValues = pose.values;
    constant.m_TransformValueIndices = pose.nodeMap;
    const kinevo::ClipBindingSet* clips = set.animationSet ? set.animationSet->clipSet : nullptr;
    if (clips)
    {
        constant.m_ClipBindings = clips->m_Entries;
        constant.m_ClipBindingCount = clips->m_ClipCount;
        constant.m_GravityWeightIndex = clips->m_GravityWeightIndex;
        constant.m_ObjectReferenceStride = clips->m_ObjectReferenceStride;
    }
    constant.m_UseStoredCurveCounts = set.constant->writesOnlyVarying != 0;
    const kinevo::AvatarConstant* avatar = avatarSet.avatar;
    const bool humanoid = avatar && kinevo::IsHumanoidAvatar(*avatar);
    // A humanoid avatar gives false even if its clips animate the root. A generic avatar with a
    // root motion bone gives true, and so do clips with an animated root when there is no avatar.
    constant.m_Motion = !humanoid && ((avatar && avatar->m_RootMotionBoneIndex != -1) || (clips && clips->m_RootAnimated));
}

void Animator::CollectAnimatedRenderers()
{
    m_AnimatedRenderers.clear();
    const AnimationSetTargets* targets = m_ControllerBindings.constant;
    const ClipSetBindings* animationSet = m_ControllerBindings.animationSet;
    if (!targets || !animationSet)
        return;
    bool any = false;
    const Object* previous = nullptr;
    // Entry i of the targets belongs to entry i of the bindings, so the loop ends with the shorter
    // of the two lists.
    for (uint64_t i = 0; i < targets->floatTargetCount && i < animationSet->floatBindingCount; ++i)
    {
        if (animationSet->floatBindings[i].customType != kRendererMaterialBindingType)
            continue;
        const Object* renderer = targets->floatTargets[i].targetObject;
        // Skips a renderer that repeats the one just added: targets A, A, B give two entries,
        // while A, B, A give three. The flag is needed because the first target can be null, which
        // would otherwise equal the starting value of previous.
        if (any && renderer == previous)
            continue;
        m_AnimatedRenderers.push_back(renderer ? renderer->GetInstanceID() : 0);
        previous = renderer;
        any = true;
    }
}

void Animator::ReleaseAnimatedRendererProperties()
{
    // Renderers are looked up by id, so one destroyed since the bindings were made is passed over.
    for (int32_t id : m_AnimatedRenderers)
        if (auto* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->ClearCustomProperties();
    m_AnimatedRenderers.clear();
}

void Animator::SetupControllerPlayable()
{
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
    {
        // The owned playable is made once and kept through rebinds; ClearBindings takes its
        // controller away and the next line gives it back.
        if (!m_OwnedControllerPlayable)
            m_OwnedControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
        m_OwnedControllerPlayable->SetController(controller);
        m_CurrentControllerPlayable = m_OwnedControllerPlayable;
        m_OwnedControllerPlayable->CreateBehaviours(static_cast<Object*>(this));
        // An Animator that is not in the manager yet is started later, by AddToManager.
        if (IsAddedToManager())
            Play(m_OwnedControllerPlayable, nullptr);
        CopyLayerSettings();
    }
    else if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->CreateBehaviours(static_cast<Object*>(this));
    // Filled again before the memory is allocated, because AllocateTreeMemory takes the sizes from
    // it.
    UpdateEvaluationConstants();
    if (!m_CurrentControllerPlayable)
        return;
    AllocateTreeMemory(*m_CurrentControllerPlayable, m_EvalConstant);
    // The list is a cache for the parameter setters. ReleaseControllerPlayable empties it, so it
    // is gathered again after a rebuild.
    if (m_ControllerPlayables.empty())
        m_CurrentControllerPlayable->CollectControllerPlayables(m_ControllerPlayables);
}

void Animator::CopyLayerSettings()
{
    AnimationLayerMixerPlayable* mixer = m_OwnedControllerPlayable->GetLayerMixer();
    const AnimationSetTargets* targets = m_ControllerBindings.constant;
    if (!mixer || !targets)
        return;
    const PoseBinding& pose = *targets->poseBinding;
    const uint32_t layerCount = pose.controller ? pose.controller->m_LayerCount : 0;
    const kinevo::ClipBindingSet* clips = pose.clipSet;
    for (uint32_t l = 0; l < mixer->GetLayerCount(); ++l)
    {
        LayerMixerLayer& layer = mixer->GetLayer(l);
        // The mixer may have more layers than the controller or the clip set describes. With three
        // mixer layers and two flags, the third layer keeps the setting it had.
        if (pose.layerRootFlags && l < layerCount)
            layer.m_MotionLayer = pose.layerRootFlags[l];
        if (clips && l < clips->m_ValueMaskCount)
            layer.m_ValueMask = clips->m_ValueMasks[l];
    }
}

void Animator::ClearBindings()
{
    // Listeners are told first, while the bindings still exist.
    InvokeEvent(kObjectEventAnimator);
    // A job in flight may still use the memory that is freed below, so it has to end first.
    if (m_PendingJob.IsValid())
        WaitForJobGroup(m_PendingJob);
    ClearAvatarBindings();
    ClearControllerBindings();
    // Keeps the owned playable but takes its controller, which is why the tree remains available
    // to the behaviours call below and to the next Rebind.
    ReleaseControllerPlayable();
    if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->DestroyBehaviours();
    if (!IsAddedToManager())
        Stop();
    // Leaves the user lists of the controller, the clips and the avatar, so later changes to those
    // assets no longer arrive here. Rebind and SetupControllerBindings join them again.
    m_Users.Clear();
    m_AvatarNode.Clear();
}

void Animator::ReleaseControllerPlayable()
{
    if (m_OwnedControllerPlayable)
    {
        m_OwnedControllerPlayable->ReleaseScriptObject();
        // A playable without a controller marks the time between clearing and rebinding;
        // OnGraphTopologyChanged returns early when it sees one.
        m_OwnedControllerPlayable->SetController(nullptr);
    }
    if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->ReleaseClipMemory();
    m_ControllerPlayables.clear();
}

void Animator::AdoptGraphRoot(Playable* root)
{
    // The same root every frame: nothing to compare, and its node need not be read.
    if (root == m_CurrentControllerPlayable)
        return;
    // Every frame for every Animator: the playable's own kind, not a C++ cast.
    AnimationPlayable* animationRoot = AsAnimationPlayable(root);
    // Matters just for the step from the owned playable to another root. Between two script trees
    // there is no owned playable to give up, and only the pointer below changes.
    if (animationRoot != m_CurrentControllerPlayable && m_OwnedControllerPlayable &&
        m_CurrentControllerPlayable == m_OwnedControllerPlayable)
    {
        // A script played its own tree: it replaces the controller asset for good.
        m_Controller = PPtr<RuntimeAnimatorController>();
        // Clearing still needs the owned playable, so it is destroyed afterwards. The new root is
        // stored last, because DestroyOwnedControllerPlayable sets the current pointer to null.
        ClearBindings();
        DestroyOwnedControllerPlayable();
    }
    m_CurrentControllerPlayable = animationRoot;
}

void Animator::OnGraphTopologyChanged(DirectorFrameInfo&, Playable*, int32_t)
{
    if (m_OwnedControllerPlayable && !m_OwnedControllerPlayable->GetController())
        return;
    if (!m_CurrentControllerPlayable)
        return;
    // Changed inputs mean different clips, so the controller half is rebuilt while the avatar
    // bindings stay. When the inputs are the same but a set is missing, the full Rebind below is
    // used.
    if (m_CurrentControllerPlayable->HasInputsChanged())
    {
        // Needs the old targets, so it comes before they are freed. Without it, a property that
        // the new clips do not animate would stay where the old ones left it.
        RestoreDefaultPose();
        ClearControllerBindings();
        ReleaseControllerPlayable();
        SetupControllerBindings();
        SetupControllerPlayable();
    }
    else if (!m_AvatarBindings.built || !m_ControllerBindings.constant)
    {
        RestoreDefaultPose();
        Rebind();
    }
    // Reached when nothing was rebuilt as well, so playables newly linked into the tree get their
    // memory.
    AllocateTreeMemory(*m_CurrentControllerPlayable, m_EvalConstant);
}

void Animator::RestoreDefaultPose()
{
    const AnimationSetTargets* targets = m_ControllerBindings.constant;
    if (!targets)
        return;
    const kinevo::AvatarWorkspace* workspace = m_AvatarBindings.workspace;
    // Float and object reference values are written from the workspace, whereas the transforms
    // further down take the defaults stored with the pose binding.
    if (const kinevo::ValueArray* current = workspace ? workspace->m_Values.Get() : nullptr)
    {
        WriteFloatValues(*targets, *current);
        WriteObjectReferenceValues(*targets, *current);
    }
    const SkeletonTransformBinding* skeleton = m_AvatarBindings.skeleton;
    // For a human avatar the skeleton's pose is written first, so a transform that is also bound
    // by the clips ends with the bound default.
    if (IsHuman() && skeleton && skeleton->pose)
        WriteSkeletonPoseToTransforms(*skeleton, *skeleton->pose, 0);
    WriteTransformValues(*targets, *targets->poseBinding->values, nullptr);
    // Sent once after both transform writes, so listeners see the finished pose.
    SendPendingTransformChanges(GetGameObject().GetTransform());
}

// ---- Parameters --------------------------------------------------------------------------------

int32_t Animator::StringToHash(const char* name)
{
    // The terminating zero is not hashed, and the name must not be null. Hashes from 2^31 upwards
    // become negative ids; the parameter setters cast back to unsigned, which restores the same
    // bits.
    return int32_t(CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name))));
}

int32_t Animator::ScriptingStringToHash(ScriptingStringPtr name)
{
    if (!name)
        return 0;
    // Up to the first zero byte, as the name would be stored. Names are mostly ASCII: their
    // code units are their UTF-8 bytes and need no conversion.
    const uint16_t* chars = quarn_string_chars(name);
    const int32_t length = quarn_string_length(name);
    uint32_t crc = CRC32Begin();
    uint8_t bytes[64];
    // The counter advances in the inner loop, which fills up to 64 bytes at a time. A name of 100
    // ASCII characters is hashed as 64 and then 36 bytes, with the checksum carried from one block
    // to the next.
    for (int32_t i = 0; i < length && chars[i] != 0;)
    {
        size_t n = 0;
        for (; n < sizeof bytes && i < length && chars[i] != 0 && chars[i] < 0x80; ++i)
            bytes[n++] = uint8_t(chars[i]);
        crc = UpdateCRC32(crc, bytes, n);
        // The first character outside ASCII drops the checksum so far and hashes the whole name
        // again as UTF-8, which gives the same id as StringToHash gives for the stored name.
        if (i < length && chars[i] >= 0x80)
            return StringToHash(ScriptingStringToUTF8(name).c_str());
    }
    return int32_t(CRC32End(crc));
}

bool Animator::FindControllerPlayables()
{
    if (!m_CurrentControllerPlayable)
        return false;
    // Gathers the list on first use after a rebuild. The result can be true with an empty list, a
    // case that SetBool and SetTriggerWith answer differently.
    if (m_ControllerPlayables.empty())
        m_CurrentControllerPlayable->CollectControllerPlayables(m_ControllerPlayables);
    return true;
}

int32_t Animator::SetBool(int32_t id, bool value)
{
    if (!FindControllerPlayables())
        return kAnimatorParameterNoController;
    // The value reaches every controller playable in the list and their results are combined bit
    // by bit. With an empty list the starting value is returned as it is.
    int32_t status = kAnimatorParameterNoPlayables;
    for (AnimationPlayable* playable : m_ControllerPlayables)
        status |= static_cast<AnimatorControllerPlayable*>(playable)->SetBool(uint32_t(id), value);
    return status;
}

template <class Setter>
int32_t Animator::SetTriggerWith(Setter setter)
{
    // Triggers go to the first controller playable alone, unlike SetBool, and an empty list counts
    // as having no controller.
    if (!FindControllerPlayables() || m_ControllerPlayables.empty())
        return kAnimatorParameterNoController;
    return setter(*static_cast<AnimatorControllerPlayable*>(m_ControllerPlayables[0]));
}

int32_t Animator::SetTrigger(int32_t id)
{
    return SetTriggerWith([id](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); });
}

int32_t Animator::ResetTrigger(int32_t id)
{
    return SetTriggerWith([id](AnimatorControllerPlayable& p) { return p.ResetTrigger(uint32_t(id)); });
}

void Animator::ReportParameterStatus(int32_t status, const char* name) const
{
    const char* format = nullptr;
    switch (status)
    {
    case kAnimatorParameterTypeMismatch: format = "Parameter type '%s' does not match."; break;
    case kAnimatorParameterDoesNotExist: format = "Parameter '%s' does not exist."; break;
    case kAnimatorParameterControlledByCurve: format = "Parameter '%s' is controlled by a curve."; break;
    // Codes without a text of their own, such as the one for a missing controller, are passed over
    // in silence.
    default: return;
    }
    LogMessage(FormatString(format, name ? name : "").c_str(), 0, "", __LINE__, kScriptingWarning, GetInstanceID());
}

// ---- Visibility --------------------------------------------------------------------------------

void Animator::InitializeVisibilityCulling()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    ClearCullingRenderers();
    // In this mode the Animator runs whether or not it is seen, so it counts as visible and
    // listens to no renderer.
    if (m_CullingMode == kCullingAnimate)
    {
        m_Visible = true;
        return;
    }
    CollectCullingRenderers(gameObject->GetTransform());
    // With no renderer there is no event that could ever make it visible, so it starts hidden.
    // Otherwise the flag keeps its value until a renderer reports a change.
    if (m_CullingRenderers.empty())
        m_Visible = false;
}

void Animator::CollectCullingRenderers(Transform& transform)
{
    GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(ClassID(Renderer)))
            continue;
        m_CullingRenderers.push_back(component.GetInstanceID());
        component.AddEvent(&RendererEvent, this);
        // One renderer stands for its game object, so the search moves on to the children after
        // the first.
        break;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectCullingRenderers(transform.GetChild(i));
}

void Animator::ClearCullingRenderers()
{
    // A destroyed renderer is not found by its id and has no registration left to remove.
    for (int32_t id : m_CullingRenderers)
        if (Object* renderer = Object::IDToPointer(id))
            renderer->RemoveEvent(&RendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::OnRendererEvent(Object* renderer, int eventType)
{
    switch (eventType)
    {
    case kObjectEventBecameVisible: SetVisible(true); break;
    case kObjectEventWillDestroy:
        for (size_t i = 0; i < m_CullingRenderers.size(); ++i)
            if (renderer && m_CullingRenderers[i] == renderer->GetInstanceID())
            {
                // The order of the list has no meaning, so the last entry fills the gap. The case
                // then falls through, and visibility is worked out from the renderers that remain.
                m_CullingRenderers[i] = m_CullingRenderers.back();
                m_CullingRenderers.pop_back();
                break;
            }
        [[fallthrough]];
    // One renderer going out of sight does not hide the Animator while another is still visible,
    // so the whole list is asked.
    case kObjectEventBecameInvisible: SetVisible(IsAnyRendererVisible()); break;
    default: break;
    }
}

bool Animator::IsAnyRendererVisible() const
{
    for (int32_t id : m_CullingRenderers)
        if (auto* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    // Just the change from hidden to visible goes on, and only while playing; the flag itself is
    // stored in each case.
    if (!visible || wasVisible || !IsPlaying() || !m_Graph)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    // A zero delta means that no time has passed this frame, so there is nothing to evaluate.
    if (delta == 0 || !EnsureBindings())
        return;
    kinevo::AvatarMemory* memory = m_AvatarBindings.memory;
    // Has to be read before m_FirstEval is set below, since it would otherwise be true whenever
    // there is memory. With kCullingCullAll a step is due in any case.
    const bool stepDue = m_CullingMode == kCullingCullAll || (memory && memory->m_FirstEval);
    // The pose it shows now is stale: evaluate as if for the first time.
    if (memory)
        memory->m_FirstEval = true;
    // EnsureBindings can rebind, which may stop or start playing, so the graph is tested again.
    // The evaluation below also needs the owned playable and is left out for a script's tree.
    if (!m_Graph || !m_OwnedControllerPlayable)
        return;
    m_Graph->AdvanceTime(delta);
    dynamic_array<DirectorBinding> self(kMemTempAlloc);
    // The list holds this Animator alone, which lets it catch up in the current frame through the
    // same function that takes a whole list of them.
    self.push_back(DirectorBinding{m_Graph, this, 0, m_OwnedControllerPlayable, 0});
    ProcessAnimators(self, stepDue, true, true);
}

void Animator::OnTransformChanged(int mask)
{
    // Changes before the bindings are built are dropped without loss, because BuildAvatarBindings
    // reads the whole transform once it is done.
    kinevo::AvatarMemory* memory = m_AvatarBindings.built ? m_AvatarBindings.memory : nullptr;
    if (!memory)
        return;
    const Transform& transform = GetGameObject().GetTransform();
    kinevo::xform& x = memory->m_AvatarX;
    if (mask & (kPositionChanged | kRotationChanged))
    {
        Vector3f position;
        Quaternionf rotation;
        // Position and rotation are read together, but just the part named in the mask is stored;
        // the fourth component of the position is kept as it was.
        transform.GetPositionAndRotation(position, rotation);
        if (mask & kPositionChanged)
            x.t = {position.x, position.y, position.z, x.t.w};
        if (mask & kRotationChanged)
            x.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    }
    if (mask & kScaleChanged)
    {
        const Vector3f scale = transform.GetWorldScaleLossy();
        x.s = {scale.x, scale.y, scale.z, 1};
    }
}

// ---- Assets ------------------------------------------------------------------------------------

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Stores the reference and nothing else: bindings and playable go on with the previous
    // controller until a rebind. SetAvatar works the same way.
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = PPtr<Avatar>(avatar);
}

bool Animator::IsHuman() const
{
    Avatar* avatar = m_Avatar;
    // False without an avatar asset, so the empty avatar that BuildAvatarBindings makes is treated
    // as not human.
    return avatar && avatar->IsHuman();
}
