/*
 * Advances a component's animation states over time and blends their curves into the objects below
 * it. States are built from the clip list on first use; playing and cross-fading only change their
 * weights and enabled flags, and queued clones wait until the playing states are nearly done. The
 * manager calls UpdateAnimation for listed components, which advances the states, starts due queue
 * entries, then samples: rebind curves, sort states, blend, notify transforms. Raw pointers to
 * states and bound targets are shared between these steps, so whatever deletes or rebinds one must
 * also reset the dirty bits, queue and active count that depend on it.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Animation, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Animation)

namespace
{
constexpr float kWeightEpsilon = 0.0001f;
// Sits just above kWeightEpsilon (0.0001001 against 0.0001), so a state given this weight still
// exceeds the threshold yet stays tiny beside a state at weight 1.
constexpr float kStoppedNowWeight = 0.0001001f;
// Takes the name twice, so both format arguments must be passed; kNotAttachedError takes it once.
constexpr const char* kNotFoundError =
    "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
    "with the name '%s' or call this function only for existing animations.";
constexpr const char* kNotAttachedError =
    "The animation state %s could not be played because it is not attached to the animation component!\nYou "
    "have to provide an animation state that is attached to the same animation component.";

// Exists only between InitializeClass and CleanupClass. AddToManager treats null as a reason to
// join no list.
AnimationManager* s_Manager = nullptr;
AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the clock reads 0 instead of failing.
    return time ? time->GetCurTime() : 0.0;
}

} // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_ManagerNode(this)
{
}

Animation::~Animation()
{
    // The callbacks on renderers and bound targets carry this object as their user data, so they
    // have to be gone before its memory is. After CleanupBeforeDestroy both lists are already
    // empty and these calls do nothing.
    ClearContainedRenderers();
    UnwatchBoundTargets();
    for (AnimationState* state : m_States)
        ORVEX_DELETE(state, kMemAnimation);
}

void Animation::CleanupBeforeDestroy()
{
    // Leaving the list first means no later update pass can reach a component that is being torn
    // down.
    m_ManagerNode.RemoveFromList();
    // The states leave their clips' lists here, on the main thread: the memory of a destroyed
    // component goes later and elsewhere, when those clips may already be gone.
    for (AnimationState* state : m_States)
        state->DetachFromClip();
    ClearContainedRenderers();
    UnwatchBoundTargets();
    Super::CleanupBeforeDestroy();
}

void Animation::InitializeClass()
{
    // Data stored under the first field name is read into the field that Transfer knows by the
    // second.
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    AnimationClip::SetClipUsersCallback(&AnimationState::OnClipUsersChanged);
    s_Manager = ORVEX_NEW(AnimationManager, kMemAnimation)();
    // The hook dereferences the manager without a null check, so it is installed only once the
    // manager exists.
    GetPlayerLoopHooks().animationUpdate = [] { GetAnimationManager().Update(); };
    s_NetworkProvider = ORVEX_NEW(AnimationStateNetworkProvider, kMemAnimation)();
    SetAnimationStateNetworkProvider(s_NetworkProvider);
}

void Animation::CleanupClass()
{
    // Clean-up unhooks before it deletes: the provider is unregistered and the player loop hook
    // cleared first, so neither can be called through a pointer to freed memory.
    SetAnimationStateNetworkProvider(nullptr);
    ORVEX_DELETE(s_NetworkProvider, kMemAnimation);
    s_NetworkProvider = nullptr;
    GetPlayerLoopHooks().animationUpdate = nullptr;
    ORVEX_DELETE(s_Manager, kMemAnimation);
    s_Manager = nullptr;
}

void InitializeClass_Animation()
{
    Animation::InitializeClass();
}

void CleanupClass_Animation()
{
    Animation::CleanupClass();
}

AnimationManager* GetAnimationManagerPtr()
{
    return s_Manager;
}

AnimationManager& GetAnimationManager()
{
    // Requires a living manager; callers that may run outside the class's lifetime need
    // GetAnimationManagerPtr and a null test.
    return *s_Manager;
}

// ---- settings -------------------------------------------------------------------------------------

void Animation::SetClips(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // The queue, the active list and the bound curves all refer to the old states or their clips,
    // so they are emptied together with them. The closing AddToManager finds no states and so
    // takes the component off its list until BuildAnimationStates runs again.
    Stop();
    m_Queued.clear();
    for (AnimationState* state : m_States)
        ORVEX_DELETE(state, kMemAnimation);
    m_States.clear();
    m_ActiveStateCount = 0;
    ClearBoundCurves();
    m_Animations = clips;
    AddToManager();
}

void Animation::SetAnimatePhysics(bool on)
{
    m_AnimatePhysics = on;
    // The two update rates use separate lists, so the component has to be relisted to move from
    // one to the other.
    AddToManager();
}

void Animation::SetCullingType(int type)
{
    // Every value except kCullAlwaysAnimate is stored as kCullBasedOnRenderers; 2 or 3, for
    // example, becomes 1.
    m_CullingType = type == kCullAlwaysAnimate ? kCullAlwaysAnimate : kCullBasedOnRenderers;
    ClearContainedRenderers();
    // With no states yet the renderer search can wait, because BuildAnimationStates does it once
    // the states exist.
    if (m_CullingType == kCullBasedOnRenderers && !m_States.empty())
        RecomputeContainedRenderers();
    AddToManager();
}

// ---- states ---------------------------------------------------------------------------------------

void Animation::BuildAnimationStates()
{
    // States are built lazily, and existing ones are left alone, so every query and play method
    // can call this first at little cost.
    if (!m_States.empty() || m_Animations.empty())
        return;
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (!clip)
            continue;
        if (!clip->IsLegacy())
        {
            const EngineString text =
                FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                             clip->GetName(), GetName());
            WarningStringObject(text.c_str(), clip);
            continue;
        }
        AnimationState* state = ORVEX_NEW(AnimationState, kMemAnimation)();
        // The clip's own wrap mode wins; a clip that leaves it at 0 takes the component's.
        state->Init(clip, clip->GetName(), clip->m_WrapMode != 0 ? clip->m_WrapMode : m_WrapMode, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kCullBasedOnRenderers)
        RecomputeContainedRenderers();
    // The new states have no curve slots yet, so the next sample has to bind them.
    m_DirtyMask |= AnimationState::kRebindCurves;
    AddToManager();
}

AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    // Lengths are compared before bytes, so "walk" does not match "walk2". With duplicate names
    // the first state in the current order wins. The name must not be null.
    const size_t length = std::strlen(name);
    for (AnimationState* state : m_States)
    {
        const EngineString& own = state->GetName();
        if (own.size() == length && std::memcmp(own.c_str(), name, length) == 0)
            return state;
    }
    return nullptr;
}

AnimationState* Animation::GetStateForClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

bool Animation::OwnsState(const AnimationState* state) const
{
    // Compares addresses only and never reads through the pointer, so it can also be asked about a
    // state of another component.
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

AnimationState* Animation::CloneAnimationState(AnimationState& source)
{
    AnimationState* clone = ORVEX_NEW(AnimationState, kMemAnimation)();
    const std::string name = std::string(source.GetName().c_str()) + " - Queued Clone";
    clone->Init(source.GetClip(), name.c_str(), source.GetWrapMode(), true, CurrentTime());
    // The clone's own name gets a suffix, so the source name is kept separately for IsPlaying to
    // match against.
    clone->SetParentName(source.GetName().c_str());
    clone->SetLayer(source.GetLayer());
    clone->SetBlendMode(source.GetBlendMode());
    clone->GetMixingTransforms() = source.GetMixingTransforms();
    // Same clip and mixing set: the same curve slots as the state it copies.
    clone->GetCurves() = source.GetCurves();
    // The append may reallocate the vector, which invalidates iterators into m_States but not
    // references to the states themselves, since the vector holds pointers.
    m_States.push_back(clone);
    m_DirtyMask |= AnimationState::kResortStates;
    return clone;
}

void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_States[index];
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    // Queue entries hold raw state pointers that UpdateQueuedAnimations reads, so those naming
    // this state go before it is deleted. After an erase the index stays put, because the next
    // entry has moved into its place.
    for (size_t i = 0; i < m_Queued.size();)
        i = m_Queued[i].state == state ? (m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i)), i) : i + 1;
    ORVEX_DELETE(state, kMemAnimation);
    m_DirtyMask |= AnimationState::kResortStates;
    // The active array may still hold the deleted pointer; a count of 0 keeps it from being read.
    m_ActiveStateCount = 0;
}

// ---- playing --------------------------------------------------------------------------------------

bool Animation::Play(const char* name, int mode)
{
    // Queueing is done as a cross-fade of length 0 that stops only the same layer. The result is
    // true on either path, so an unknown name shows up only as a logged error.
    if (mode == kQueueBehindPlaying)
        QueueCrossFade(name, 0.0f, 0, kStopSameLayer);
    else
        CrossFade(name, 0.0f, mode);
    return true;
}

bool Animation::Play(AnimationState& state, int mode)
{
    if (mode == kQueueBehindPlaying)
        QueueCrossFade(state, 0.0f, 0, kStopSameLayer);
    else
        CrossFade(state, 0.0f, mode, true);
    return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int mode)
{
    AnimationState* state = GetState(name);
    if (!state)
    {
        ErrorStringObject(FormatString(kNotFoundError, name, name).c_str(), this);
        return;
    }
    CrossFade(*state, fadeLength, mode, true);
}

void Animation::CrossFade(AnimationState& target, float fadeLength, int mode, bool clearQueued)
{
    BuildAnimationStates();
    // The mode is tested as a bit; without kStopAllLayers only states in the target's layer are
    // touched, and other layers keep playing.
    const bool allLayers = (mode & kStopAllLayers) != 0;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            // Fades of up to 0.001 count as a cut: the target jumps to full weight here, and the
            // states it replaces are stopped at weight 0 below instead of being faded.
            if (fadeLength <= 0.001f)
                state->SetWeight(1.0f);
            else
                state->Fade(1.0f, fadeLength, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength <= 0.001f)
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
        else
            state->Fade(0.0f, fadeLength, true);
    }
    // Queued entries in the affected layers are dropped, since an explicit play replaces what was
    // waiting. UpdateQueuedAnimations passes false, because starting one entry must keep the
    // others and must not erase from the vector it is walking.
    if (clearQueued)
    {
        for (size_t i = 0; i < m_Queued.size();)
        {
            AnimationState* queued = m_Queued[i].state;
            if (allLayers || queued->GetLayer() == target.GetLayer())
            {
                // Enabled first, so that the stop marks even a clone that never started.
                queued->SetDestroyWhenStopped(true);
                queued->SetEnabled(true);
                queued->Stop();
                // Only the entry goes here. The clone stays in m_States, marked, and
                // UpdateAnimation deletes it once ShouldDestroyNow says so.
                m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    // The target always passes its own layer test, so not finding it means that it does not belong
    // to this component.
    if (!found)
        ErrorStringObject(FormatString(kNotAttachedError, target.GetName().c_str()).c_str(), this);
}

AnimationState* Animation::QueueCrossFade(const char* name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (!state)
    {
        ErrorStringObject(FormatString(kNotFoundError, name, name).c_str(), this);
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, playMode);
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    BuildAnimationStates();
    // A foreign state is refused before cloning, because its copied curve slots would index
    // another component's bound curves.
    if (!OwnsState(&state))
    {
        ErrorStringObject(FormatString(kNotAttachedError, state.GetName().c_str()).c_str(), this);
        return nullptr;
    }
    // A clone is played instead of the state itself, so the same animation can wait behind its own
    // current run with a separate time and weight. It is marked to be destroyed when it stops,
    // which keeps the state list from growing.
    AnimationState* clone = CloneAnimationState(state);
    clone->SetDestroyWhenStopped(true);
    // Mode 0 waits in the queue; any other queue mode starts the clone at once and clears the
    // waiting entries it replaces.
    if (queueMode == 0)
        m_Queued.push_back(QueuedAnimation{playMode, fadeLength, clone});
    else
        CrossFade(*clone, fadeLength, playMode, true);
    return clone;
}

void Animation::Stop()
{
    // Queued clones never started: enabling them lets the stop mark them for destruction,
    // so that Play(name, 1) followed by Stop cannot grow the state list.
    for (const QueuedAnimation& queued : m_Queued)
        queued.state->SetEnabled(true);
    m_Queued.clear();
    for (AnimationState* state : m_States)
        state->Stop();
}

bool Animation::IsPlaying()
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        // A clone answers to the name of its source: "walk - Queued Clone" makes IsPlaying("walk")
        // true while it is enabled.
        const char* own = state->IsClone() ? state->GetParentName().c_str() : state->GetName().c_str();
        if (std::strcmp(own, name) == 0)
            return true;
    }
    return false;
}

// ---- the frame ------------------------------------------------------------------------------------

float Animation::QueueRemainingTime(bool allLayers, int layer) const
{
    // Starting at 0 means that with nothing enabled the queue need not wait, and that a state
    // already past its length counts as 0, not as negative.
    float remaining = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || (!allLayers && state->GetLayer() != layer))
            continue;
        const int wrap = state->GetWrapMode();
        // Other wrap modes have no end to wait for, so the infinite result holds back any entry
        // with a finite fade.
        if (wrap != kWrapModeDefault && wrap != kWrapModeOnce)
            return __builtin_huge_valf();
        remaining = std::max(remaining, float(state->GetLength() - state->GetWholeTime()));
    }
    return remaining;
}

bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    // Remaining times are never negative, so -1 can mark a cached value as not yet computed.
    float allRemaining = -1.0f;
    float layerRemaining = -1.0f;
    int cachedLayer = 0;
    for (size_t i = 0; i < m_Queued.size();)
    {
        QueuedAnimation& entry = m_Queued[i];
        float remaining;
        if ((entry.mode & kStopAllLayers) != 0)
        {
            if (allRemaining < 0)
                allRemaining = QueueRemainingTime(true, 0);
            remaining = allRemaining;
        }
        else
        {
            if (layerRemaining < 0 || cachedLayer != entry.state->GetLayer())
            {
                cachedLayer = entry.state->GetLayer();
                layerRemaining = QueueRemainingTime(false, cachedLayer);
            }
            remaining = layerRemaining;
        }
        // An entry starts early enough for its fade to overlap the end of what is playing. With a
        // length of 2 and a time of 1.75, 0.25 remains: a fade of 0.3 starts now, a fade of 0.2
        // waits. A fade of 0 waits until nothing remains.
        if (entry.fadeLength >= remaining)
        {
            // Copied before the erase, since the reference would then show the following entry or
            // lie past the end.
            const QueuedAnimation start = entry;
            m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i));
            CrossFade(*start.state, start.fadeLength, start.mode, false);
            started = true;
            // The started state now counts towards the remaining time, so both caches are dropped.
            // Of two entries with fade 0 in one layer, the first starts and the second then sees
            // the first one's full length and waits.
            allRemaining = layerRemaining = -1.0f;
        }
        else
            ++i;
    }
    return started;
}

void Animation::UpdateAnimation(double time)
{
    struct Stopped
    {
        AnimationState* state;
        float weight;
        float time;
    };
    dynamic_array<Stopped> stopped(kMemTempAlloc);
    bool needsSampling = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState& state = *m_States[i];
        // A state that reports true here and is not due for destruction gets one last sample
        // below, so that its end pose is written before it goes quiet.
        if (state.GetEnabled() && state.UpdateAnimationState(time, *this) && !state.ShouldDestroyNow())
            stopped.push_back(Stopped{&state, 0, 0});
        if (state.GetClip() && state.GetEnabled() && state.GetWeight() > kWeightEpsilon)
            needsSampling = true;
        // The bits are collected before a possible deletion, as a destroyed state can no longer
        // hand them over.
        m_DirtyMask |= state.TakeDirtyMask();
        if (state.ShouldDestroyNow())
        {
            // No entry may keep pointing at a state that is about to be deleted. The loop index is
            // not advanced afterwards, because the next state has shifted into this place.
            for (size_t s = 0; s < stopped.size(); ++s)
                if (stopped[s].state == &state)
                    stopped.erase(stopped.begin() + std::ptrdiff_t(s), stopped.begin() + std::ptrdiff_t(s) + 1);
            DestroyState(i);
            continue;
        }
        ++i;
    }
    // Runs after all states have advanced, so that the queue compares its fades with this update's
    // remaining times.
    if (UpdateQueuedAnimations())
        needsSampling = true;
    if (!stopped.empty())
    {
        for (Stopped& entry : stopped)
        {
            // Weight and time are saved only after the queue has run, so a weight that CrossFade
            // has just set is the one restored after the sample. For the sample itself the state
            // is enabled at its stopped time with a tiny weight.
            entry.weight = entry.state->GetWeight();
            entry.time = entry.state->GetTime();
            entry.state->SetWeight(kStoppedNowWeight);
            entry.state->SetTime(entry.state->GetStoppedTime());
            entry.state->SetEnabled(true);
        }
        needsSampling = true;
    }
    else if (!needsSampling)
        return;
    SampleInternal();
    for (Stopped& entry : stopped)
    {
        entry.state->SetWeight(entry.weight);
        entry.state->SetTime(entry.time);
        entry.state->SetEnabled(false);
    }
}

void Animation::WatchBoundTargets()
{
    UnwatchBoundTargets();
    for (const LegacyCurveTarget& target : m_BoundCurves)
    {
        // Neighbouring curves often share an object, so the last watched one is compared first,
        // and HasEvent catches the rest. Position, rotation and scale curves on one transform give
        // a single registration.
        Object* object = target.kind != kLegacyUnbound ? target.targetObject : nullptr;
        if (!object || (!m_WatchedTargets.empty() && m_WatchedTargets.back() == object) ||
            object->HasEvent(&Animation::OnBoundTargetEvent, this))
            continue;
        object->AddEvent(&Animation::OnBoundTargetEvent, this);
        m_WatchedTargets.push_back(object);
    }
}

void Animation::UnwatchBoundTargets()
{
    for (Object* object : m_WatchedTargets)
        object->RemoveEvent(&Animation::OnBoundTargetEvent, this);
    m_WatchedTargets.clear();
    // The watch list now holds nothing from the old binding, so a destruction seen earlier no
    // longer counts.
    m_BoundTargetDestroyed = false;
}

void Animation::OnBoundTargetEvent(void* userData, Object* sender, int eventType)
{
    if (eventType != kObjectEventWillDestroy)
        return;
    Animation& self = *static_cast<Animation*>(userData);
    // The dying object is taken out of the watch list as well, so UnwatchBoundTargets will not
    // call into it later. Order does not matter there, so the last element fills the gap.
    sender->RemoveEvent(&Animation::OnBoundTargetEvent, userData);
    dynamic_array<Object*>& watched = self.m_WatchedTargets;
    for (size_t i = 0; i < watched.size(); ++i)
        if (watched[i] == sender)
        {
            watched[i] = watched.back();
            watched.pop_back();
            break;
        }
    // Only a flag is set; the bound curves still hold the dead target until the next
    // SampleInternal sees the flag and clears them before anything is written.
    self.m_BoundTargetDestroyed = true;
}

void Animation::ClearBoundCurves()
{
    // The arrays indexed by bound curve are emptied together to keep their sizes in step, and the
    // rebind bit makes the next sample fill them again.
    UnwatchBoundTargets();
    m_BoundCurves.clear();
    m_BindPose.clear();
    m_WrittenThisSample.clear();
    m_AnimatedTransforms.clear();
    m_TransformChannelMask = 0;
    m_DirtyMask |= AnimationState::kRebindCurves;
}

void Animation::SortStates()
{
    // Higher layers come first, then names in descending byte order. For "walk" and "walk2" in one
    // layer the four common bytes are equal, so the longer "walk2" comes first. States equal in
    // both keep their order.
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        const EngineString& x = a->GetName();
        const EngineString& y = b->GetName();
        const size_t common = std::min(x.size(), y.size());
        const int order = std::memcmp(x.c_str(), y.c_str(), common);
        if (order != 0)
            return order > 0;
        // A prefix of another name sorts after it.
        return x.size() > y.size();
    });
}

void Animation::SampleInternal()
{
    // The order matters: a destroyed target clears the bindings, which sets the rebind bit tested
    // next, and both rebinding and sorting reset the active count before the active states are
    // rebuilt.
    if (!ValidateBoundCurves())
        ClearBoundCurves();
    if (m_DirtyMask & AnimationState::kRebindCurves)
        RebuildBoundCurves();
    if (m_DirtyMask & AnimationState::kResortStates)
    {
        SortStates();
        m_ActiveStateCount = 0;
        m_DirtyMask &= ~uint32_t(AnimationState::kResortStates);
    }
    // Still empty when there is no transform to bind to or no curve was bound, so there is nothing
    // to write.
    if (m_BoundCurves.empty())
        return;
    // The flags describe one sample only; left over from the last one, they would claim writes
    // that have not happened.
    std::fill(m_WrittenThisSample.begin(), m_WrittenThisSample.end(), uint8_t(0));
    if (!RebuildActiveStates())
        BlendGeneric();
    else if (m_ActiveStateCount > 0)
        BlendOptimized();
    BlendAdditive();
    const uint32_t mask = m_TransformChannelMask | (m_AnimatePhysics ? 0x10u : 0u);
    // Sent after the additive pass, so that whoever reacts sees the finished pose.
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(mask);
}

void Animation::RebuildBoundCurves()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject ? gameObject->GetTransformPtr() : nullptr;
    // The rebind bit stays set on this path, so a later sample tries again once there is a
    // transform.
    if (!root)
        return;
    LegacyCurveKeyTable table;
    table.Init();
    auto makeKey = [](const EngineString& path, int classID, const char* attribute, MonoScript* script) {
        LegacyCurveKey key;
        key.path = path.c_str();
        key.classID = classID;
        key.attribute = attribute;
        key.script = script;
        // The hash depends on the fields above, so it is updated last.
        key.UpdateHash();
        return key;
    };
    // Each clip's curves in one order: rotation, Euler, position, scale, float.
    auto forEachCurve = [&](AnimationClip& clip, auto&& visit) {
        for (const QuaternionCurve& c : clip.m_RotationCurves)
            visit(makeKey(c.path, ClassID(Transform), "m_LocalRotation", nullptr), &c, c.curve.GetKeyCount());
        for (const Vector3Curve& c : clip.m_EulerCurves)
            visit(makeKey(c.path, ClassID(Transform), "m_LocalEuler", nullptr), &c, c.curve.GetKeyCount());
        for (const Vector3Curve& c : clip.m_PositionCurves)
            visit(makeKey(c.path, ClassID(Transform), "m_LocalPosition", nullptr), &c, c.curve.GetKeyCount());
        for (const Vector3Curve& c : clip.m_ScaleCurves)
            visit(makeKey(c.path, ClassID(Transform), "m_LocalScale", nullptr), &c, c.curve.GetKeyCount());
        for (const FloatCurve& c : clip.m_FloatCurves)
            visit(makeKey(c.path, c.classID, c.attribute.c_str(), c.script), &c, c.curve.GetKeyCount());
    };
    // First pass: the keys of all clips go into one table, so clips that animate the same property
    // share one slot. Slots have to be final before any state's curve array can be filled.
    for (AnimationState* state : m_States)
        if (AnimationClip* clip = state->GetClip())
            forEachCurve(*clip, [&](const LegacyCurveKey& key, const void*, int) { table.Insert(key); });

    BindLegacyCurves(table, *root, m_BoundCurves, m_AnimatedTransforms, m_TransformChannelMask);
    // Compaction comes before watching, pose capture and the per-state arrays, since all of these
    // go by the final m_BoundCurves.
    CompactLegacyCurveTargets(table, m_BoundCurves);
    WatchBoundTargets();
    CaptureBindPose();

    for (AnimationState* state : m_States)
    {
        std::vector<const void*>& curves = state->GetCurves();
        // One entry per bound curve, where null means that this state does not drive that target.
        curves.assign(m_BoundCurves.size(), nullptr);
        state->SetOwnsCurves(true);
        AnimationClip* clip = state->GetClip();
        if (!clip)
            continue;
        std::map<int, bool>& mixing = state->GetMixingTransforms();
        forEachCurve(*clip, [&](const LegacyCurveKey& key, const void* curve, int keyCount) {
            if (keyCount == 0)
                return;
            const int32_t index = table.Insert(key);
            // The cast turns a negative index into a huge value, so this one test rejects both
            // negative and too large slots.
            if (size_t(index) >= curves.size())
                return;
            const LegacyCurveTarget& target = m_BoundCurves[size_t(index)];
            const uint32_t kind = target.kind & kLegacyKindMask;
            // Mixing transforms limit only the position-to-Euler range of kinds; other curves pass
            // regardless. An empty set means no limit, and only the presence of the instance ID
            // counts, not the bool stored with it.
            if (kind >= kLegacyPosition && kind <= kLegacyEulerRotation && !mixing.empty() &&
                mixing.find(target.targetObject ? target.targetObject->GetInstanceID() : 0) == mixing.end())
                return;
            curves[size_t(index)] = curve;
        });
    }
    m_ActiveStateCount = 0;
    m_DirtyMask &= ~uint32_t(AnimationState::kRebindCurves);
}

void Animation::CaptureBindPose()
{
    // Four floats per curve, so curve 2 starts at float 8. Position and scale fill three and leave
    // the fourth at 0; both rotation kinds copy a whole quaternion; other kinds stay all zero.
    m_BindPose.resize_uninitialized(m_BoundCurves.size() * 4);
    m_WrittenThisSample.resize_initialized(m_BoundCurves.size(), 0);
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const LegacyCurveTarget& target = m_BoundCurves[i];
        float* pose = &m_BindPose[i * 4];
        std::fill(pose, pose + 4, 0.0f);
        switch (target.kind & kLegacyKindMask)
        {
        case kLegacyPosition:
        case kLegacyScale:
            std::memcpy(pose, target.targetAddress, sizeof(Vector3f));
            break;
        case kLegacyRotation:
        case kLegacyEulerRotation:
            std::memcpy(pose, target.targetAddress, sizeof(Quaternionf));
            break;
        default:
            break;
        }
    }
}

// ---- manager membership and culling ---------------------------------------------------------------

void Animation::AddToManager()
{
    // Leaving first makes this a full re-evaluation: callers can repeat it after any change, and
    // the component ends up in the one list that fits or in none.
    m_ManagerNode.RemoveFromList();
    if (!s_Manager || !GetEnabled() || m_States.empty())
        return;
    // A component culled by its renderers is not advanced at all while none of them is visible.
    if (m_CullingType != kCullAlwaysAnimate && !m_Visible)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    (m_AnimatePhysics ? s_Manager->GetPhysicsList() : s_Manager->GetFrameList()).push_back(m_ManagerNode);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.RemoveFromList();
}

void Animation::Deactivate(int deactivateMode)
{
    // Stopping comes before the bindings are dropped, and the next sample after reactivation binds
    // afresh to whatever the hierarchy then holds.
    Stop();
    ClearBoundCurves();
    Super::Deactivate(deactivateMode);
}

void Animation::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ClearContainedRenderers();
    if (m_CullingType == kCullBasedOnRenderers && !m_States.empty())
        RecomputeContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    // Automatic play needs at least one of the bits 1, 4 or 8; an awake mode of 2 alone, for
    // example, starts nothing.
    if ((awakeMode & (1 | 4 | 8)) == 0 || !m_PlayAutomatically || !gameObject || !gameObject->IsActive())
        return;
    AnimationClip* clip = m_Animation;
    if (!clip)
        return;
    // The lookup builds the states if needed. A default clip missing from the clip list has no
    // state, so it is only logged and not played.
    if (AnimationState* state = GetStateForClip(clip))
        Play(*state, kStopAllLayers);
    else
        ORVEX_LOG_MODE("Default clip could not be found in attached animations list.", kLog, GetInstanceID());
}

void Animation::ClearContainedRenderers()
{
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_ContainedRenderers.clear();
}

void Animation::RecomputeContainedRenderers()
{
    ClearContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject ? gameObject->GetTransformPtr() : nullptr;
    if (!root)
        return;
    // Walks the hierarchy with an explicit stack, the component's own object included. Children
    // are pushed last to first, so child 0 is visited first.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(root);
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        GameObject& owner = current->GetGameObject();
        for (int i = 0; i < owner.GetComponentCount(); ++i)
        {
            Component& component = owner.GetComponentAtIndex(i);
            if (component.IsDerivedFrom(ClassID(Renderer)))
            {
                Renderer& renderer = static_cast<Renderer&>(component);
                renderer.AddEvent(&Animation::OnRendererEvent, this);
                m_ContainedRenderers.push_back(&renderer);
                // One renderer per game object is recorded, the first in component order.
                break;
            }
        }
        for (int i = current->GetChildrenCount() - 1; i >= 0; --i)
            pending.push_back(&current->GetChild(i));
    }
    RecomputeVisible();
}

void Animation::RecomputeVisible()
{
    bool visible = false;
    for (Renderer* renderer : m_ContainedRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    if (m_Visible == visible)
        return;
    m_Visible = visible;
    const bool wasIn = m_ManagerNode.IsInList();
    AddToManager();
    // A component that has just rejoined a list is advanced at once, so it does not show the pose
    // from when it was culled until the next pass. One that was listed all along gets no extra
    // update.
    if (!wasIn && m_ManagerNode.IsInList())
        UpdateAnimation(CurrentTime());
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventType)
{
    Animation& self = *static_cast<Animation*>(userData);
    switch (eventType)
    {
    case kObjectEventBecameVisible:
        self.SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        // One visible renderer is enough to be visible, but one going invisible proves nothing
        // about the others, so all are asked again.
        self.RecomputeVisible();
        break;
    case kObjectEventWillDestroy:
    {
        dynamic_array<Renderer*>& list = self.m_ContainedRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == sender)
            {
                // The renderer leaves the list so that ClearContainedRenderers will not call
                // RemoveEvent on a destroyed object.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        break;
    }
    default:
        break;
    }
}

// ---- the manager ----------------------------------------------------------------------------------

void AnimationManager::Update()
{
    TimeManager* time = GetTimeManagerPtr();
    const bool fixed = time && time->IsUsingFixedTimeStep();
    // Each call advances one list: the physics list inside a fixed step, otherwise the frame list,
    // including when there is no time manager.
    UpdateList(fixed ? m_Physics : m_Frame, CurrentTime());
}

void AnimationManager::UpdateList(List<Animation>& list, double time)
{
    List<Animation> pending;
    // The nodes move to a local list and return one by one, each before its update, so an update
    // may unlink or relist its own component. Components that join the list during the pass are
    // not picked up by this loop, which keeps it finite.
    list.SpliceAllTo(pending);
    while (ListNode<Animation>* node = pending.front())
    {
        list.push_back(*node);
        node->GetData()->UpdateAnimation(time);
    }
}
