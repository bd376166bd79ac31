#include "Runtime/Animator/Animator.h"

#include <cstring>

#include "Runtime/Animation/Avatar.h"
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
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Renderers/Renderer.h"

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
    if (auto* animation = dynamic_cast<AnimationPlayable*>(&playable))
        animation->AllocateMemory(constant);
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (Playable* input = playable.GetInput(port))
            AllocateTreeMemory(*input, constant);
}

void RendererEvent(void* userData, Object* sender, int eventType)
{
    static_cast<Animator*>(userData)->OnRendererEvent(sender, eventType);
}
} // namespace

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_ControllerPlayables(kMemAnimation)
{
}

Animator::~Animator() = default;

void Animator::InitializeClass()
{
    RegisterMessageHandler(ClassID(Animator), kTransformChanged, &OnTransformChangedMessage, kMessageParamInt);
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
    m_CurrentControllerPlayable = nullptr;
    Rebind();
    InitializeVisibilityCulling();
}

void Animator::AddToManager()
{
    Super::AddToManager();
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
    ClearBindings();
    ClearCullingRenderers();
}

void Animator::CleanupBeforeDestroy()
{
    ClearBindings();
    ClearCullingRenderers();
    DestroyOwnedControllerPlayable();
    Super::CleanupBeforeDestroy();
}

void Animator::DestroyOwnedControllerPlayable()
{
    if (!m_OwnedControllerPlayable)
        return;
    ReleaseTreeScriptObjects(*m_OwnedControllerPlayable);
    if (m_CurrentControllerPlayable == m_OwnedControllerPlayable)
        m_CurrentControllerPlayable = nullptr;
    m_OwnedControllerPlayable->DestroyTree(m_Allocator);
    m_OwnedControllerPlayable = nullptr;
}

// ---- Director player ---------------------------------------------------------------------------

void Animator::CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests)
{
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

void Animator::UpdateStepCallback(dynamic_array<DirectorBinding>& bindings)
{
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto* animator = dynamic_cast<Animator*>(bindings[i].player);
        if (!animator || !bindings[i].root)
            continue;
        animator->AdoptGraphRoot(bindings[i].root);
        if (animator->GetEnabled())
            animator->EnsureBindings();
    }
}

void Animator::WriteStepCallback(dynamic_array<DirectorBinding>&) {}

// ---- Bindings ----------------------------------------------------------------------------------

void Animator::Rebind()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    ClearBindings();
    // A changed or destroyed avatar clears the bindings through its users.
    if (Avatar* avatar = m_Avatar)
        m_AvatarNode.SetTarget(&avatar->GetUsers());
    SetupControllerPlayable();
    m_Bound = true;
}

bool Animator::EnsureBindings()
{
    if (!m_Bound)
        Rebind();
    return m_Bound && m_CurrentControllerPlayable != nullptr;
}

void Animator::SetupControllerPlayable()
{
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
    {
        if (!m_OwnedControllerPlayable)
            m_OwnedControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
        m_OwnedControllerPlayable->SetController(controller);
        m_CurrentControllerPlayable = m_OwnedControllerPlayable;
        m_OwnedControllerPlayable->CreateBehaviours(static_cast<Object*>(this));
        if (IsAddedToManager())
            Play(m_OwnedControllerPlayable, nullptr);
    }
    else if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->CreateBehaviours(static_cast<Object*>(this));
    if (!m_CurrentControllerPlayable)
        return;
    AllocateTreeMemory(*m_CurrentControllerPlayable, m_EvalConstant);
    if (m_ControllerPlayables.empty())
        m_CurrentControllerPlayable->CollectControllerPlayables(m_ControllerPlayables);
}

void Animator::ClearBindings()
{
    InvokeEvent(kObjectEventAnimator);
    if (m_PendingJob.IsValid())
        WaitForJobGroup(m_PendingJob);
    ReleaseControllerPlayable();
    if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->DestroyBehaviours();
    if (!IsAddedToManager())
        Stop();
    m_AvatarNode.Clear();
    m_Bound = false;
}

void Animator::ReleaseControllerPlayable()
{
    if (m_OwnedControllerPlayable)
    {
        m_OwnedControllerPlayable->ReleaseScriptObject();
        m_OwnedControllerPlayable->SetController(nullptr);
    }
    if (m_CurrentControllerPlayable)
        m_CurrentControllerPlayable->ReleaseClipMemory();
    m_ControllerPlayables.clear();
}

void Animator::AdoptGraphRoot(Playable* root)
{
    auto* animationRoot = dynamic_cast<AnimationPlayable*>(root);
    if (animationRoot != m_CurrentControllerPlayable && m_OwnedControllerPlayable &&
        m_CurrentControllerPlayable == m_OwnedControllerPlayable)
    {
        // A script played its own tree: it replaces the controller asset for good.
        m_Controller = PPtr<RuntimeAnimatorController>();
        ClearBindings();
        DestroyOwnedControllerPlayable();
    }
    m_CurrentControllerPlayable = animationRoot;
}

// ---- Parameters --------------------------------------------------------------------------------

int32_t Animator::StringToHash(const char* name)
{
    return int32_t(CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name))));
}

int32_t Animator::ScriptingStringToHash(ScriptingStringPtr name)
{
    if (!name)
        return 0;
    // Up to the first zero byte, as the name would be stored.
    return StringToHash(ScriptingStringToUTF8(name).c_str());
}

bool Animator::FindControllerPlayables()
{
    if (!m_CurrentControllerPlayable)
        return false;
    if (m_ControllerPlayables.empty())
        m_CurrentControllerPlayable->CollectControllerPlayables(m_ControllerPlayables);
    return true;
}

int32_t Animator::SetBool(int32_t id, bool value)
{
    if (!FindControllerPlayables())
        return kAnimatorParameterNoController;
    int32_t status = kAnimatorParameterNoPlayables;
    for (AnimationPlayable* playable : m_ControllerPlayables)
        status |= static_cast<AnimatorControllerPlayable*>(playable)->SetBool(uint32_t(id), value);
    return status;
}

template <class Setter>
int32_t Animator::SetTriggerWith(Setter setter)
{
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
    if (m_CullingMode == kCullingAnimate)
    {
        m_Visible = true;
        return;
    }
    CollectCullingRenderers(gameObject->GetTransform());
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
        break;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectCullingRenderers(transform.GetChild(i));
}

void Animator::ClearCullingRenderers()
{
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
                m_CullingRenderers[i] = m_CullingRenderers.back();
                m_CullingRenderers.pop_back();
                break;
            }
        [[fallthrough]];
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
    m_Visible = visible;
}

void Animator::OnTransformChanged(int) {}

// ---- Assets ------------------------------------------------------------------------------------

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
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
    return avatar && avatar->IsHuman();
}
