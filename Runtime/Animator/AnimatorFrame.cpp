// The Animator's frame: all Animators of a director phase evaluate together, one job group per
// stage on the worker threads, while events, behaviour messages, root motion and the final
// writes into the scene stay on the main thread in a fixed order.
#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Binding/AnimatedValueWriting.h"
#include "Runtime/Animation/Kinevo/AvatarSteps.h"
#include "Runtime/Animation/Kinevo/ControllerMemory.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/AnimatorMoveBuiltin.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
using namespace kinevo;

/// The GameObject's supported-message bits of the two optional Animator callbacks.
constexpr uint32_t kSupportsAnimatorMove = 64, kSupportsAnimatorIK = 128;
constexpr uint32_t kPipelineMoving = 2;

/// One record per Animator of the list: on the stack while the array needs less than 2000
/// bytes, else from the temporary label.
class JobRecords
{
public:
    // The capacity is fixed here. Add does no bounds check, so at most this many records may go in
    // between two clears. ProcessAnimators passes the binding count, and one binding gives at most
    // one record per run.
    explicit JobRecords(size_t capacity)
    {
        if (capacity > kStackCount)
        {
            m_Heap.reserve(capacity);
            // The slots may stay uninitialized because Add writes a slot before m_Count makes it
            // part of the group.
            m_Heap.resize_uninitialized(capacity);
            m_Records = m_Heap.data();
        }
    }
    void Add(JobFunc function, Animator* animator) { m_Records[m_Count++] = JobListEntry{function, animator}; }
    void Clear() { m_Count = 0; }
    /// The records as one group, waited for; none schedules nothing.
    void RunAndWait()
    {
        if (m_Count == 0)
            return;
        // Without a job queue the records run on the calling thread in the order they were added.
        // Either way the work is finished on return.
        if (!GetJobQueue())
        {
            for (size_t i = 0; i < m_Count; ++i)
                m_Records[i].jobFunction(m_Records[i].userData);
        }
        else
        {
            JobGroupHandle group;
            ScheduleJobList(group, m_Records, int(m_Count), kJobImmediate);
            WaitForJobGroup(group);
        }
        // Back to zero, so that the next stage fills the same array from its start.
        m_Count = 0;
    }

private:
    // With records of 16 bytes, 1999 / 16 gives 124: a capacity of 124 stays on the stack and 125
    // goes to m_Heap.
    static constexpr size_t kStackCount = (2000 - 1) / sizeof(JobListEntry);
    JobListEntry m_Stack[kStackCount];
    dynamic_array<JobListEntry> m_Heap{kMemTempAlloc};
    JobListEntry* m_Records = m_Stack;
    size_t m_Count = 0;
};

/// Immediate destruction forbidden for the scope, the previous setting restored after.
class ForbidDestroyImmediate
{
public:
    // Saving the old value lets scopes nest: an inner scope puts back true, and the outer one
    // stays in force.
    ForbidDestroyImmediate() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
    ~ForbidDestroyImmediate() { SetDestroyImmediateForbidden(m_Previous); }

private:
    bool m_Previous;
};

// The first binding's graph stands for the whole list. An empty list or a missing graph counts as
// zero time, and with zero time ProcessAnimators leaves the avatar's first-evaluation marks as
// they are.
float GraphDelta(const dynamic_array<DirectorBinding>& bindings)
{
    if (bindings.empty() || !bindings[0].graph)
        return 0.0f;
    const DirectorFrameInfo& info = bindings[0].graph->frameInfo;
    return float(info.time - info.previousTime);
}

float4 ToFloat4(__m128 v)
{
    float4 f;
    math::Store(f, v);
    // The fourth lane carries nothing of use after the vector maths, so it is zeroed before the
    // value is kept.
    f.w = 0;
    return f;
}

Vector3f ToVector3(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

/// The binding's player when it is an Animator: the class table's check, not a C++ cast, on
/// a loop that meets every Animator twice a frame.
Animator* AnimatorOf(const DirectorBinding& binding)
{
    DirectorPlayer* player = binding.player;
    return player && player->IsDerivedFrom<Animator>() ? static_cast<Animator*>(player) : nullptr;
}

// How far ahead of a loop's Animator its own lines and then the objects they point at are
// fetched: far enough to cover a trip to memory, near enough to stay in the cache.
constexpr size_t kPrefetchOwnAhead = 8, kPrefetchPointedAhead = 4;

void PrefetchPlayer(const DirectorPlayer* player)
{
    const char* bytes = reinterpret_cast<const char*>(player);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}

/// Ahead of binding i of a loop over the list.
void PrefetchBindingsAhead(const dynamic_array<DirectorBinding>& bindings, size_t i)
{
    if (i + kPrefetchOwnAhead < bindings.size())
        PrefetchPlayer(bindings[i + kPrefetchOwnAhead].player);
    // AnimatorOf reads the player itself, so this distance has to be the shorter one. Binding 8
    // has its own lines fetched at i = 0 and is read here at i = 4, when they should have arrived.
    if (i + kPrefetchPointedAhead < bindings.size())
        if (const Animator* animator = AnimatorOf(bindings[i + kPrefetchPointedAhead]))
        {
            animator->PrefetchFrameState(0);
            animator->PrefetchFrameState(1);
        }
}

/// Ahead of Animator i of a loop over the update or write list.
void PrefetchListAhead(const dynamic_array<Animator*>& list, size_t i)
{
    // Entries need no null test, as ProcessAnimators pushes an Animator only after checking it.
    if (i + kPrefetchOwnAhead < list.size())
        list[i + kPrefetchOwnAhead]->PrefetchFrameState(0);
    if (i + kPrefetchPointedAhead < list.size())
        list[i + kPrefetchPointedAhead]->PrefetchFrameState(1);
}
} // namespace

// Stage 0 takes addresses inside the Animator and reads none of its members. Stage 1 reads the
// pointers kept in those members, so it pays off only after the lines of stage 0 have arrived.
// PrefetchListAhead therefore runs stage 0 eight entries ahead and stage 1 four.
void Animator::PrefetchFrameState(int stage) const
{
    if (stage == 0)
    {
        PrefetchPlayer(this);
        __builtin_prefetch(&m_AvatarBindings);
        __builtin_prefetch(&m_ControllerBindings);
        __builtin_prefetch(&m_PendingJob);
        __builtin_prefetch(&m_OwnedControllerPlayable);
        __builtin_prefetch(&m_DeferredEvents);
        return;
    }
    // Prefetches do not fault: null pointers need no test.
    const AvatarBindingSet& set = m_AvatarBindings;
    __builtin_prefetch(GetGameObjectPtr());
    __builtin_prefetch(set.input);
    __builtin_prefetch(set.memory);
    __builtin_prefetch(set.output);
    __builtin_prefetch(set.workspace);
    __builtin_prefetch(m_ControllerBindings.constant);
    __builtin_prefetch(m_OwnedControllerPlayable);
    __builtin_prefetch(m_CurrentControllerPlayable);
    __builtin_prefetch(m_ControllerPlayables.data());
    // The kept pointer may be stale until GetOwnTransform checks it: its bytes are fetched
    // without touching the object.
    const char* own = reinterpret_cast<const char*>(m_OwnTransform);
    // One fetch for each 64 bytes covers the whole Transform: a size of 160 bytes would take the
    // offsets 0, 64 and 128.
    for (size_t offset = 0; own && offset < sizeof(Transform); offset += 64)
        __builtin_prefetch(own + offset);
}

void Animator::UpdateStepCallback(dynamic_array<DirectorBinding>& bindings)
{
    // Unforced, so disabled Animators are passed over and the state machines are not advanced in
    // this call.
    ProcessAnimators(bindings, true, false, false);
}

void Animator::WriteStepCallback(dynamic_array<DirectorBinding>& bindings)
{
    ProcessAnimators(bindings, false, true, false);
}

// Runs either half of the frame. The update half lists the Animators, evaluates them in one job
// group, then fires events, sends state messages and moves the roots on this thread. The write
// half retargets, solves IK and writes in job stages, then sets the remaining values on this
// thread. A forced call also takes disabled Animators and advances their state machines itself.
void Animator::ProcessAnimators(dynamic_array<DirectorBinding>& bindings, bool doUpdate, bool doWrite, bool forced)
{
    const float graphDelta = GraphDelta(bindings);
    dynamic_array<Animator*> list(kMemTempAlloc);
    list.reserve(bindings.size());
    JobRecords jobs(bindings.size());
    // Handlers can drop an Animator's bindings between two stages, so this is asked anew at later
    // stages instead of being remembered.
    auto bound = [](const Animator& a) { return a.m_AvatarBindings.built && a.m_ControllerBindings.constant; };

    if (doUpdate)
    {
        const TimeManager* time = GetTimeManagerPtr();
        // Main thread only: a count of update steps, to tell an Animator listed twice.
        static uint64_t s_UpdateCalls = 0;
        const uint64_t call = ++s_UpdateCalls;
        bool repeated = false;
        // Animators in the unscaled mode take the time manager's delta. If there is no time
        // manager they fall back to the graph's.
        auto deltaOf = [&](const Animator& animator) {
            const bool unscaled = animator.m_UpdateMode == kUpdateModeUnscaledDelta && time;
            return unscaled ? float(time->GetUnscaledDeltaTime()) : graphDelta;
        };
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            PrefetchBindingsAhead(bindings, i);
            DirectorBinding& binding = bindings[i];
            auto* animator = AnimatorOf(binding);
            if (!animator)
                continue;
            // Skinning jobs of the last frame still read the pose, which is stale from here on,
            // evaluated or not: a culled Animator's renderers fall back to the default pose.
            if (animator->m_PendingJob.IsValid())
                WaitForJobGroup(animator->m_PendingJob);
            if (AvatarMemory* memory = animator->m_AvatarBindings.memory)
                memory->m_SkeletonPoseOutputReady = false;
            // A binding without a root ends here, after its old pose has been marked stale.
            if (!binding.root)
                continue;
            animator->AdoptGraphRoot(binding.root);
            if (!forced && !animator->GetEnabled())
                continue;
            if (!animator->EnsureBindings())
                continue;
            const AvatarMemory* memory = animator->m_AvatarBindings.memory;
            // Missing memory counts as no first evaluation being due. With a culling mode other
            // than kCullingCullAll, the Animator is listed seen or unseen.
            if (animator->m_CullingMode != kCullingCullAll || (memory && memory->m_FirstEval) || animator->m_Visible)
            {
                list.push_back(animator);
                // Unforced, the second step calls out to nothing and the pose was just freed
                // above: it runs here, with the Animator's lines at hand, and so does the
                // evaluation job's record. An Animator met twice (bound by two graphs) may
                // have been rebound by its later binding: then both steps run again in order.
                if (!forced)
                {
                    // In call 7 the first meeting stores 7 in m_ListedInCall; a second one finds 7
                    // there and sets repeated. The number grows with each call, so marks from
                    // earlier calls need no reset.
                    repeated = repeated || animator->m_ListedInCall == call;
                    animator->m_ListedInCall = call;
                    animator->PrepareInput(deltaOf(*animator));
                    if (bound(*animator))
                        jobs.Add(&Animator::EvaluateJob, animator);
                }
            }
        }
        // After a repeat, the records gathered above are thrown away and built again, because a
        // later binding may have changed what they rely on. In a forced call none were added yet,
        // and this is where the inputs are first prepared.
        if (forced || repeated)
        {
            jobs.Clear();
            for (Animator* animator : list)
            {
                const float delta = deltaOf(*animator);
                animator->PrepareInput(delta);
                // A handler of the Animators before may have scheduled skinning since.
                if (animator->m_PendingJob.IsValid())
                    WaitForJobGroup(animator->m_PendingJob);
                if (AvatarMemory* memory = animator->m_AvatarBindings.memory)
                    memory->m_SkeletonPoseOutputReady = false;
                if (forced)
                    animator->AdvanceStateMachines(delta);
            }
            // A loop of its own: a handler that runs for a later Animator may still unbind an
            // earlier one, so bound is asked when the whole list has been prepared.
            for (Animator* animator : list)
                if (bound(*animator))
                    jobs.Add(&Animator::EvaluateJob, animator);
        }
        // The wait ends the parallel part of the update. The handlers below find finished poses
        // and complete event records, with no evaluation job of this group still running.
        jobs.RunAndWait();
        {
            // Events and behaviours run foreign code while the list holds plain Animator pointers,
            // so objects must not be destroyed at once inside this loop.
            ForbidDestroyImmediate forbid;
            for (size_t i = 0; i < list.size(); ++i)
            {
                PrefetchListAhead(list, i);
                Animator* animator = list[i];
                if (bound(*animator))
                {
                    animator->FireAnimationEvents();
                    animator->SendStateMachineMessages(kOnStateEnter | kOnStateExit | kOnStateUpdate);
                }
            }
        }
        // Roots move in a second loop, after the events and state messages of the whole list. An
        // event handler therefore does not find some Animators already moved by this step and
        // others still waiting.
        for (size_t i = 0; i < list.size(); ++i)
        {
            PrefetchListAhead(list, i);
            Animator* animator = list[i];
            if (!bound(*animator))
                continue;
            animator->DoAnimatorMove();
            // Unseen and culled whole, it is evaluated once for its first pose; becoming visible
            // marks it for a first evaluation again.
            AvatarMemory* memory = animator->m_AvatarBindings.memory;
            // A step of zero time keeps the mark, so it does not use up the one evaluation that a
            // culled Animator gets.
            if (animator->m_CullingMode == kCullingCullAll && !animator->m_Visible && graphDelta != 0 && memory)
                memory->m_FirstEval = false;
            for (AnimationPlayable* playable : animator->m_ControllerPlayables)
            {
                auto* controller = static_cast<AnimatorControllerPlayable*>(playable);
                ControllerMemory* memory = controller->GetControllerMemory();
                // In a forced call AdvanceStateMachines raises 0 to 1, and this raises 1 to 2
                // after the evaluation. Other values are left as they are.
                if (controller->IsMemoryReady() && memory && memory->m_FirstEval == 1)
                    memory->m_FirstEval = 2;
            }
        }
    }

    if (doWrite)
    {
        list.clear();
        dynamic_array<Animator*> humanoids(kMemTempAlloc);
        int32_t layers = 0;
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            PrefetchBindingsAhead(bindings, i);
            auto* animator = AnimatorOf(bindings[i]);
            if (!animator || (!forced && !animator->GetEnabled()))
                continue;
            // Unseen Animators stay out of the list, so the jobs below do not touch their
            // transforms.
            if (!animator->EnsureBindings() || !animator->m_Visible)
                continue;
            list.push_back(animator);
            animator->GetOwnTransform(); // kept here, on the main thread, for the write job
            AvatarOutput& output = *animator->m_AvatarBindings.output;
            if (animator->IsHuman())
            {
                humanoids.push_back(animator);
                // The first IK round runs for each listed humanoid, with hints and whatever its
                // layers ask for. The layer loop sets both flags anew afterwards.
                output.m_HintPass = output.m_IKPass = true;
            }
            // WriteJob clears this flag, which keeps the last round from writing a humanoid a
            // second time.
            output.m_WritePending = true;
        }
        // The largest layer count of the list bounds the IK passes, which only humanoids run.
        if (!humanoids.empty())
            for (const Animator* animator : list)
                layers = std::max(layers, animator->LargestLayerCount());
        // The wait after each stage is what orders the stages. IKJob works on what RetargetJob
        // left in the same Animator, and WriteJob on what IKJob left, so the three must not share
        // a group.
        auto runHumanoids = [&](void (*job)(void*)) {
            for (Animator* animator : humanoids)
                jobs.Add(job, animator);
            jobs.RunAndWait();
        };
        runHumanoids(&Animator::RetargetJob);
        runHumanoids(&Animator::IKJob);
        runHumanoids(&Animator::WriteJob);
        // With one controller of one layer and another of three there are three rounds. At layers
        // 1 and 2 the first Animator gets no pass, and both of its jobs return at once.
        for (int32_t layer = 0; layer < layers && !humanoids.empty(); ++layer)
        {
            for (Animator* animator : humanoids)
            {
                if (!animator->m_AvatarBindings.built || !animator->m_AvatarBindings.output)
                    continue;
                const bool pass = animator->LayerNeedsIKPass(layer);
                // The callbacks run on this thread between two rounds of jobs. The pose written so
                // far is in place when they start, and the solve and write that follow come after
                // whatever they changed.
                if (pass)
                    animator->DoAnimatorIK(layer);
                // A script may have dropped the bindings.
                if (AvatarOutput* output = animator->m_AvatarBindings.built ? animator->m_AvatarBindings.output : nullptr)
                {
                    // Hints count in the first round only. The write flag goes with the IK flag,
                    // so a layer without a pass is neither solved nor written again.
                    output->m_HintPass = false;
                    output->m_IKPass = output->m_WritePending = pass;
                }
            }
            runHumanoids(&Animator::IKJob);
            runHumanoids(&Animator::WriteJob);
        }
        // The whole list goes in, but a humanoid that has been written finds its flag cleared and
        // returns at once. The work left is that of the Animators without a human avatar.
        for (Animator* animator : list)
            jobs.Add(&Animator::WriteJob, animator);
        jobs.RunAndWait();
        ForbidDestroyImmediate forbid;
        for (size_t i = 0; i < list.size(); ++i)
        {
            PrefetchListAhead(list, i);
            Animator* animator = list[i];
            GameObject* gameObject = animator->GetGameObjectPtr();
            // IK callbacks, or the values written for Animators earlier in the list, may have
            // deactivated the object or dropped the bindings, so both are asked again.
            if (!gameObject || !gameObject->IsActive() || !bound(*animator))
                continue;
            const AnimationSetTargets& targets = *animator->m_ControllerBindings.constant;
            if (const ValueArray* values = animator->m_AvatarBindings.workspace->m_Values.Get())
            {
                // Floats and object references are set here on the main thread; the jobs before
                // dealt with transforms and matrices.
                WriteFloatValues(targets, *values);
                WriteObjectReferenceValues(targets, *values);
            }
            // The jobs stored transforms without announcing it. The pending changes are sent here,
            // where their receivers run on the main thread.
            SendPendingTransformChanges(animator->GetOwnTransform());
            if (graphDelta != 0)
                animator->m_AvatarBindings.memory->m_FirstEval = false;
        }
    }
}

void Animator::PrepareInput(float deltaTime)
{
    // EvaluateAvatar reads the delta back from this input, so it must be set before the job
    // starts. An Animator without an input is evaluated with zero time.
    if (AvatarInput* input = m_AvatarBindings.input)
    {
        input->m_DeltaTime = deltaTime;
        input->m_LinearVelocityBlending = m_LinearVelocityBlending;
    }
}

// Part of forced calls, before the evaluation jobs. Only the owned playable is driven; without one
// there is nothing to advance here.
void Animator::AdvanceStateMachines(float deltaTime)
{
    AnimatorControllerPlayable* playable = m_OwnedControllerPlayable;
    if (!playable)
        return;
    // Zero time does not start the first evaluation of an enabled Animator. A disabled one starts
    // even so, since a forced call may evaluate it without time passing.
    if (ControllerMemory* memory = playable->GetControllerMemory())
        if (memory->m_FirstEval == 0 && (deltaTime != 0 || !GetEnabled()))
            memory->m_FirstEval = 1;
    playable->UpdateStateMachines(deltaTime);
    playable->AllocateMemory(m_EvalConstant);
}

// Evaluates one Animator on a worker thread. Events are not fired here: the clips played are
// recorded in m_DeferredEvents, starting from a weight of 1, and FireAnimationEvents goes through
// the records on the main thread after the wait.
void Animator::EvaluateJob(void* userData)
{
    auto& animator = *static_cast<Animator*>(userData);
    // Read after the evaluation, fetched while it runs.
    __builtin_prefetch(animator.m_Clips.data());
    animator.EvaluateAvatar();
    // Without a clip that has events the walk would find nothing to fire.
    if (animator.m_CurrentControllerPlayable && animator.TreeMayFireEvents())
        animator.m_CurrentControllerPlayable->CollectClipInfos(animator.m_DeferredEvents, 1.0f);
}

// Answers true when in doubt, which costs a walk that may find nothing, whereas a wrong false
// would lose events. If m_Clips holds A and B and the tree plays A and C, then C is not listed,
// and the answer is true until a new check finds the tree covered.
bool Animator::TreeMayFireEvents()
{
    // Clips come into a tree only with a new connection, which moves the prepare count; the
    // list's own clips stay alive while the bindings that listed them do.
    AnimationPlayable* tree = m_CurrentControllerPlayable;
    const uint64_t epoch = AnimationPlayable::GetPrepareEpoch();
    if (tree != m_ClipCheckTree || epoch != m_ClipCheckEpoch)
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        tree->CollectClips(clips);
        // The binary search needs sorted pointers; the copy is sorted so that m_Clips keeps its
        // order.
        dynamic_array<AnimationClip*> listed(kMemTempAlloc);
        listed.assign(m_Clips.begin(), m_Clips.end());
        std::sort(listed.begin(), listed.end());
        m_TreeClipsListed = std::all_of(clips.begin(), clips.end(), [&](AnimationClip* clip) {
            return !clip || std::binary_search(listed.begin(), listed.end(), clip);
        });
        m_ClipCheckTree = tree;
        m_ClipCheckEpoch = epoch;
    }
    if (!m_TreeClipsListed)
        return true;
    // The event lists are looked at on each call and not cached, so events added to a listed clip
    // are noticed without a new connection.
    return std::any_of(m_Clips.begin(), m_Clips.end(),
                       [](const AnimationClip* clip) { return clip && !clip->m_Events.empty(); });
}

void Animator::EvaluateAvatar()
{
    // Cleared before the first return: otherwise an evaluation that stops early would leave the
    // last step's motion to be applied again.
    m_DeltaPosition = m_Velocity = m_AngularVelocity = float4();
    AvatarBindingSet& set = m_AvatarBindings;
    AvatarWorkspace* workspace = set.workspace;
    // The owned controller wins over the current one when both are set.
    AnimationPlayable* playable = m_OwnedControllerPlayable ? m_OwnedControllerPlayable : m_CurrentControllerPlayable;
    const AnimationEvalConstant& constant = m_EvalConstant;
    if (!playable || !workspace || workspace->m_Values.IsNull() || workspace->m_ValueMask.IsNull() ||
        !constant.m_ValueConstant || !constant.m_DefaultValues)
        return;

    PlayableEvaluationOutput output;
    // The output points into the workspace. What the playables write through it is what WriteJob
    // and the final value writes later read from there.
    output.m_Values.Set(workspace->m_Values.Get());
    output.m_ValueMask.Set(workspace->m_ValueMask.Get());
    output.m_RootMotion.Set(workspace->m_RootMotion.Get());
    output.m_HumanPose.Set(workspace->m_HumanPoseA.Get());
    output.m_SecondHumanPose.Set(workspace->m_HumanPoseB.Get());
    // With neither a motion part nor a human, motion stays null, and the root-motion work further
    // down is skipped.
    MotionOutput* motion = (constant.m_Motion || constant.m_Human) ? workspace->m_RootMotion.Get() : nullptr;

    // The walk clears the inputs-changed bytes and takes pending captures; with neither since
    // the last one it would only touch every playable of the tree again.
    const uint64_t epoch = AnimationPlayable::GetPrepareEpoch();
    // The count kept is the one read before the walk. Should the walk itself move it, the next
    // evaluation prepares again.
    if (playable != m_PreparedTree || epoch != m_PreparedEpoch)
    {
        playable->PrepareLayerOutputs(constant, &output);
        m_PreparedTree = playable;
        m_PreparedEpoch = epoch;
    }
    // Entries start as unwritten, and the playables mark what they write. If four values end with
    // the marks 1, 0, 1, 0, the inverted mask is 0, 1, 0, 1, and the second and fourth take their
    // defaults.
    SetValueArrayMask(*output.m_ValueMask, false);
    if (motion)
        ResetMotionOutput(*motion);
    if (constant.m_Human && !output.m_HumanPose.IsNull())
        HumanPoseReset(*output.m_HumanPose);
    AnimationEvalInput input;
    input.m_AvatarInput = set.input;
    PlayableEvaluationOutput* target = &output;
    playable->Evaluate(constant, input, &target);
    // The mask now names the values left unwritten, which take their defaults.
    InvertValueArrayMaskAndCopyMasked(*constant.m_DefaultValues, *output.m_Values, *output.m_ValueMask);

    const float dt = set.input ? set.input->m_DeltaTime : 0.0f;
    if (motion)
    {
        motion->m_DeltaTime = dt;
        if (!m_LinearVelocityBlending)
        {
            // Without linear velocity blending the playables deliver motion per step, which
            // becomes motion per second here: 0.1 in a step of 0.02 gives 5. A step of zero time
            // gives zero velocity and avoids the division.
            const __m128 perSecond = _mm_set1_ps(dt == 0.0f ? 0.0f : 1.0f / dt);
            math::Store(motion->m_Velocity, _mm_mul_ps(math::Load(motion->m_Velocity), perSecond));
            math::Store(motion->m_AngularVelocity, _mm_mul_ps(math::Load(motion->m_AngularVelocity), perSecond));
        }
    }

    const AvatarConstant* avatar = set.avatar;
    AvatarMemory* memory = set.memory;
    if (!avatar || !memory || !set.input || !set.output)
        return;
    avatar::ComputePivotAndRootX(*avatar, *set.input, *memory, *set.output, *workspace);
    const bool humanoid = IsHumanoidAvatar(*avatar);
    // Root motion needs a source: a humanoid, a root motion bone or a motion part. The pivot and
    // root transform have been computed by now either way.
    const bool rootMotion = humanoid || avatar->m_RootMotionBoneIndex != -1 || (constant.m_Motion && motion != nullptr);
    if (!rootMotion || !motion)
        return;
    // This refers to the memory that ApplyRootMotionToAvatarX receives at the end. The delta and
    // the velocities are therefore worked out first, with the orientation from before this step.
    const xform& x = memory->m_AvatarX;
    const float k = humanoid ? avatar->m_Human->m_Scale : 1.0f;
    // The humanoid clip's body comes in units of the human scale.
    if (humanoid)
        math::Store(motion->m_PrevBodyX.t, _mm_mul_ps(math::Load(motion->m_PrevBodyX.t), _mm_set1_ps(k)));
    const __m128 r = math::Normalize(math::Load(x.q));
    // The velocity is scaled in the avatar's own axes and then rotated by its orientation. A speed
    // of 2 along one axis, with scale 1, human scale 0.9 and a step of 0.5, gives a velocity of
    // 1.8 and a delta of 0.9. The angular velocity is rotated but not scaled.
    const __m128 scaledV = _mm_mul_ps(_mm_mul_ps(math::Load(motion->m_Velocity), math::Load(x.s)), _mm_set1_ps(k));
    m_DeltaPosition = ToFloat4(math::Rotate(r, _mm_mul_ps(scaledV, _mm_set1_ps(dt))));
    m_Velocity = ToFloat4(math::Rotate(r, scaledV));
    m_AngularVelocity = ToFloat4(math::Rotate(r, math::Load(motion->m_AngularVelocity)));
    avatar::ApplyRootMotionToAvatarX(*avatar, *set.input, *workspace, *memory, *set.output);
}

void Animator::FireAnimationEvents()
{
    // The built flag is asked on each turn, since a handler may drop the bindings in the middle of
    // the list. The records that remain are then discarded below.
    if (m_CurrentControllerPlayable)
        for (size_t i = 0; i < m_DeferredEvents.size() && m_AvatarBindings.built; ++i)
        {
            const PlayableClipInfo& record = m_DeferredEvents[i];
            AnimationClip* clip = record.m_Clip;
            // The clip may have been destroyed since the job recorded it, so its pointer counts
            // only while the recorded ID still resolves to the same object.
            if (!clip || Object::IDToPointer(record.m_InstanceID) != clip)
                continue;
            const PlayableStateValues& values = record.m_StateValues;
            AnimatorStateInfo state;
            state.nameHash = int32_t(values.m_ShortNameHash);
            state.pathHash = int32_t(values.m_PathHash);
            state.fullPathHash = int32_t(values.m_FullPathHash);
            state.normalizedTime = values.m_NormalizedTime;
            state.length = values.m_Length;
            state.speed = values.m_Speed;
            state.speedMultiplier = values.m_SpeedParameterValue;
            state.tagHash = int32_t(values.m_TagHash);
            state.loop = values.m_Loop ? 1 : 0;
            AnimatorClipInfo clipInfo;
            clipInfo.clipInstanceID = record.m_InstanceID;
            clipInfo.weight = record.m_Weight;
            // Copies: a handler may change the clip's list.
            const AnimationClip::Events events = clip->m_Events;
            // The span runs from the previous clip time to the present one, and a negative speed
            // marks it as played backwards. The bindings are tested again for each event, so once
            // a handler has dropped them the rest of this clip's events are passed over.
            ForEachAnimationEventToFire(events, record.m_Speed < 0, record.m_PreviousTime, record.m_Time,
                                        [&](const AnimationEvent& event) {
                                            if (!m_AvatarBindings.built)
                                                return;
                                            AnimationEvent copy = event;
                                            FireAnimationEvent(copy, *this, nullptr, &state, &clipInfo);
                                        });
        }
    // Cleared even if nothing was fired, as records left behind would fire in a later frame.
    m_DeferredEvents.clear();
}

// Tells the behaviours of the bound controllers and returns whether one ran, which DoAnimatorMove
// takes as the move being handled.
bool Animator::SendStateMachineMessages(int32_t mask)
{
    // Looking first spares the copy of the list when no controller has behaviours.
    bool any = false;
    for (AnimationPlayable* playable : m_ControllerPlayables)
        any = any || static_cast<AnimatorControllerPlayable*>(playable)->HasBehaviours();
    if (!any)
        return false;
    // A behaviour may rebind the Animator and change the list under the loop.
    const dynamic_array<AnimationPlayable*> playables(m_ControllerPlayables);
    bool ran = false;
    for (AnimationPlayable* playable : playables)
    {
        // Once a behaviour has dropped the bindings, the playables still named in the copy must
        // not be called.
        if (!m_AvatarBindings.built || !m_ControllerBindings.constant)
            break;
        auto* controller = static_cast<AnimatorControllerPlayable*>(playable);
        // The call stands to the left of the ||, so controllers after one that ran still get their
        // message.
        ran = controller->SendStateMessages(mask) || ran;
    }
    return ran;
}

// Moves the root of one Animator. The GameObject's handlers are told first and the state
// behaviours second, even when the first have handled it. The built-in move is the fallback when
// neither did. At the end the transform is read back as it then stands, whoever moved it.
void Animator::DoAnimatorMove()
{
    // Set for the whole move, handlers included, and cleared at the single exit below. A return
    // added in between would leave it set.
    m_PipelineFlags |= kPipelineMoving;
    GameObject& gameObject = GetGameObject();
    bool handled = false;
    if (gameObject.GetSupportedMessages() & kSupportsAnimatorMove)
    {
        MessageData none;
        SendMessageToGameObject(kAnimatorMove, none);
        handled = true;
    }
    {
        ForbidDestroyImmediate forbid;
        if (SendStateMachineMessages(kOnStateMove))
            handled = true;
    }
    // A handled move switches off the built-in one even if the handler left the root where it was.
    if (!handled && m_AvatarBindings.built)
    {
        if (m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        const AnimationSetTargets* targets = m_ControllerBindings.constant;
        const ValueArray* values = m_AvatarBindings.workspace ? m_AvatarBindings.workspace->m_Values.Get() : nullptr;
        // The test and the write get the same m_ApplyRootMotion, so they agree on which of the
        // root's values count.
        if (targets && values && RootHasTransformValues(*targets, m_ApplyRootMotion))
            WriteRootTransformValues(*targets, *values, GetOwnTransform(), m_ApplyRootMotion);
    }
    if (m_AvatarBindings.built && m_AvatarBindings.memory)
    {
        Vector3f position;
        Quaternionf rotation;
        // m_AvatarX takes the position and rotation that the root really ended with, since a
        // handler may have put it elsewhere than computed. The next evaluation goes on from there.
        // Scale and t.w are left alone.
        GetOwnTransform().GetPositionAndRotation(position, rotation);
        xform& x = m_AvatarBindings.memory->m_AvatarX;
        x.t = {position.x, position.y, position.z, x.t.w};
        x.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    }
    m_PipelineFlags &= ~kPipelineMoving;
}

// Offers the motion to the GameObject's components first, and sets the transform itself only if no
// receiver marked it as handled.
void Animator::ApplyBuiltinRootMotion()
{
    AnimatorMoveBuiltinData motion;
    motion.deltaPosition = ToVector3(m_DeltaPosition);
    const AvatarMemory* memory = m_AvatarBindings.built ? m_AvatarBindings.memory : nullptr;
    if (memory)
    {
        float4 q;
        math::Store(q, math::Normalize(math::Load(memory->m_AvatarX.q)));
        motion.rotation = Quaternionf(q.x, q.y, q.z, q.w);
    }
    const MotionOutput* output = m_AvatarBindings.workspace ? m_AvatarBindings.workspace->m_RootMotion.Get() : nullptr;
    motion.gravityWeight = output ? output->m_GravityWeight : 0.0f;
    motion.handled = false;
    MessageData data;
    // The message points to a local. A receiver may read it and set handled during the send, but
    // must not keep the pointer.
    data.SetData(&motion, kMessageParamAnimatorRootMotion);
    SendMessageToGameObject(kAnimatorMoveBuiltin, data);
    if (motion.handled || !memory)
        return;
    const AnimationSetTargets* targets = m_ControllerBindings.constant;
    // The comparison with zero is exact, so even the slightest velocity still moves the root.
    const bool still = m_Velocity.x == 0 && m_Velocity.y == 0 && m_Velocity.z == 0 && m_AngularVelocity.x == 0 &&
                       m_AngularVelocity.y == 0 && m_AngularVelocity.z == 0;
    // A layout change costs more than it shows when nothing moves.
    if (targets && targets->useChangeChecks && still)
        return;
    // The target is the absolute position that EvaluateAvatar left in m_AvatarX, not the present
    // position plus the delta.
    GetOwnTransform().SetPositionAndRotation(ToVector3(memory->m_AvatarX.t), motion.rotation);
}

void Animator::RetargetJob(void* userData)
{
    auto& animator = *static_cast<Animator*>(userData);
    AvatarBindingSet& set = animator.m_AvatarBindings;
    if (!set.avatar || !set.input || !set.memory || !set.output || !set.workspace)
        return;
    const AnimatorControllerPlayable* owned = animator.m_OwnedControllerPlayable;
    const ControllerConstant* controller = owned ? owned->GetMemory().m_Constant : nullptr;
    // True with m_CarriedFlag, without a controller, or with a single layer. A controller of
    // several layers without that flag gets false.
    const bool refresh = set.input->m_CarriedFlag || !animator.GetRuntimeAnimatorController() || !controller ||
                         controller->m_LayerCount == 1;
    avatar::RetargetHumanPose(*set.avatar, *set.input, *set.workspace, *set.memory, *set.output, refresh);
}

void Animator::IKJob(void* userData)
{
    auto& animator = *static_cast<Animator*>(userData);
    AvatarBindingSet& set = animator.m_AvatarBindings;
    // Without m_IKPass the pose from the round before stands. With it the solve comes first, since
    // the skeleton pose is then written from its result.
    if (!set.avatar || !set.input || !set.memory || !set.output || !set.workspace || !set.output->m_IKPass)
        return;
    avatar::SolveHumanIK(*set.avatar, *set.input, *set.workspace, *set.memory, *set.output, set.output->m_HintPass);
    avatar::WriteHumanSkeletonPose(*set.avatar, *set.input, *set.workspace, *set.memory, *set.output);
}

// A controller without a constant counts as zero layers. Counts of 1, 4 and 2 give 4.
int32_t Animator::LargestLayerCount() const
{
    int32_t layers = 0;
    for (const AnimationPlayable* playable : m_ControllerPlayables)
    {
        const auto* controller = static_cast<const AnimatorControllerPlayable*>(playable);
        if (const ControllerConstant* constant = controller->GetMemory().m_Constant)
            layers = std::max(layers, int32_t(constant->m_LayerCount));
    }
    return layers;
}

bool Animator::LayerNeedsIKPass(int32_t layer) const
{
    for (const AnimationPlayable* playable : m_ControllerPlayables)
    {
        if (!m_AvatarBindings.built)
            return false;
        const auto* controller = static_cast<const AnimatorControllerPlayable*>(playable);
        const ControllerConstant* constant = controller->GetMemory().m_Constant;
        // The bounds test has to precede the array access: layer 2 of a controller with two layers
        // fails 2 < 2, and the next controller is asked. One controller that wants the pass is
        // enough.
        if (controller->IsValid() && constant && uint32_t(layer) < constant->m_LayerCount &&
            !constant->m_LayerArray[uint32_t(layer)].IsNull() && constant->m_LayerArray[uint32_t(layer)]->m_IKPass)
            return true;
    }
    return false;
}

void Animator::DoAnimatorIK(int32_t layer)
{
    // The GameObject's handlers are told the layer index and come before the state behaviours.
    if (GetGameObject().GetSupportedMessages() & kSupportsAnimatorIK)
    {
        MessageData data;
        data.SetData(int(layer));
        SendMessageToGameObject(kAnimatorIK, data);
    }
    ForbidDestroyImmediate forbid;
    SendStateMachineMessages(kOnStateIK);
}

// Writes one Animator's pose in one of two ways. With a transform hierarchy the values go straight
// into the Transforms. Without one they are composed into a matrix pose for skinning, and only the
// exposed transforms are stored.
void Animator::WriteJob(void* userData)
{
    auto& animator = *static_cast<Animator*>(userData);
    AvatarBindingSet& set = animator.m_AvatarBindings;
    if (!set.output || !set.output->m_WritePending)
        return;
    // Cleared before the checks below, so one request gives at most one attempt even when
    // something is missing.
    set.output->m_WritePending = false;
    const AnimationSetTargets* targets = animator.m_ControllerBindings.constant;
    const ValueArray* values = set.workspace ? set.workspace->m_Values.Get() : nullptr;
    if (!targets || !values)
        return;
    if (animator.m_HasTransformHierarchy)
    {
        // Node 0 is left to root motion.
        const SkeletonPose* pose = set.workspace->m_AvatarLocalPose.Get();
        if (set.avatar && IsHumanoidAvatar(*set.avatar) && set.skeleton && pose)
            WriteSkeletonPoseToTransforms(*set.skeleton, *pose, 1);
        WriteTransformValues(*targets, *values, &animator.GetOwnTransform());
        return;
    }
    const AvatarConstant* avatar = set.avatar;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    MatrixPose* pose = set.workspace->m_AvatarMatrixPose.Get();
    // The loop below writes one matrix per skeleton node, so the pose must have room for as many
    // as the skeleton has.
    if (!skeleton || skeleton->m_Count == 0 || !pose || pose->m_Count < skeleton->m_Count || !set.memory)
        return;
    const SkeletonPose* defaults = avatar->m_AvatarSkeletonPose.Get();
    const TransformValueIndex* map = targets->poseBinding ? targets->poseBinding->nodeMap : nullptr;
    // A humanoid's bones, and its node 0, hold what the human skeleton wrote.
    const bool humanoid = IsHumanoidAvatar(*avatar);
    dynamic_array<uint8_t> human(kMemTempAlloc);
    if (humanoid)
    {
        // One byte per node spares a search of the index array in the loop below. Indices outside
        // the skeleton, such as -1, are ignored.
        human.resize_initialized(skeleton->m_Count, 0);
        for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
            if (const int32_t node = avatar->m_HumanSkeletonIndexArray[i]; node >= 0 && uint32_t(node) < skeleton->m_Count)
                human[uint32_t(node)] = 1;
    }
    for (uint32_t node = 1; node < skeleton->m_Count; ++node)
    {
        if (humanoid && human[node])
            continue;
        // The node starts from its default, or from identity if there is none. Bound slots then
        // replace single components: position index 3 with rotation index -1 takes stored position
        // 3 and keeps the default rotation.
        xform local = defaults && node < defaults->m_Count ? defaults->m_X[node] : math::IdentityXForm();
        if (map)
        {
            const TransformValueIndex& slot = map[node];
            if (slot.m_PositionIndex >= 0 && uint32_t(slot.m_PositionIndex) < values->m_PositionCount)
                local.t = values->m_PositionValues[uint32_t(slot.m_PositionIndex)];
            if (slot.m_RotationIndex >= 0 && uint32_t(slot.m_RotationIndex) < values->m_QuaternionCount)
                local.q = values->m_QuaternionValues[uint32_t(slot.m_RotationIndex)];
            if (slot.m_ScaleIndex >= 0 && uint32_t(slot.m_ScaleIndex) < values->m_ScaleCount)
                local.s = values->m_ScaleValues[uint32_t(slot.m_ScaleIndex)];
        }
        math::XFormToMatrix(local, pose->m_X[node]);
    }
    // The root takes m_AvatarX, which places the whole skeleton where the Animator stands once the
    // matrices are made global.
    if (!humanoid)
        math::XFormToMatrix(set.memory->m_AvatarX, pose->m_X[0]);
    // The conversion is done in place: the local matrices are gone afterwards, and
    // WriteExposedTransforms needs the global ones.
    LocalToGlobalMatrixPose(*skeleton, *pose, *pose);
    animator.WriteExposedTransforms();
    // Set last, when the matrices are complete. The next update clears it before the pose is
    // evaluated again.
    set.memory->m_SkeletonPoseOutputReady = true;
}

void Animator::WriteExposedTransforms()
{
    const AvatarBindingSet& set = m_AvatarBindings;
    const SkeletonTransformBinding* binding = set.skeleton;
    const MatrixPose* pose = set.workspace ? set.workspace->m_AvatarMatrixPose.Get() : nullptr;
    const AnimationSetTargets* targets = m_ControllerBindings.constant;
    if (!binding || !pose || pose->m_Count == 0)
        return;
    // Children are stored relative to node 0, so the Animator's own place cancels out. With an
    // unturned, unscaled root at 10 and a node at 12 on one axis, the child gets 2.
    const AffineMatrix& root = pose->m_X[0];
    for (uint64_t i = 0; i < binding->rendererCount; ++i)
    {
        const SkeletonRendererBinding& entry = binding->renderers[i];
        // Entries without a child, or with a node outside the pose, are passed over and keep their
        // transform.
        if (!entry.child || entry.pathNode < 0 || uint32_t(entry.pathNode) >= pose->m_Count)
            continue;
        AffineMatrix relative;
        math::MatrixInvMul(root, pose->m_X[uint32_t(entry.pathNode)], relative);
        const Vector3f x = ToVector3(relative.m_Col[0]), y = ToVector3(relative.m_Col[1]),
                       z = ToVector3(relative.m_Col[2]);
        const Vector3f yOrtho = y - x * Dot(x, y);
        const float xLength = Magnitude(x), yLength = Magnitude(yOrtho);
        Vector3f ax(1, 0, 0), ay(0, 1, 0);
        // An axis of almost no length has no usable direction, and dividing by its length would
        // give huge or invalid numbers. The rotation then falls back to the unit axes.
        if (xLength > 1e-6f && yLength > 1e-6f)
        {
            ax = x / xLength;
            ay = yOrtho / yLength;
        }
        // The third axis is built from the first two and not taken from the matrix, so mirroring
        // ends up in the scale. With x (1, 0, 0), y (0, 1, 0) and z (0, 0, -2), az is (0, 0, 1)
        // and the z scale is -2.
        const Vector3f az = Cross(ax, ay);
        Matrix3x3f axes;
        axes.SetColumn(0, ax);
        axes.SetColumn(1, ay);
        axes.SetColumn(2, az);
        Transform& transform = *entry.child;
        // The stores are deferred because this runs in a job; ProcessAnimators sends the pending
        // changes later from the main thread.
        transform.StoreLocalPositionDeferred(ToVector3(relative.m_Col[3]));
        transform.StoreLocalRotationDeferred(Normalize(RotationMatrixToQuaternion(axes)));
        // Only renderers flagged for it get a scale; the others keep the one they have.
        if (targets && targets->rendererScaleFlags && targets->rendererScaleFlags[i])
            transform.StoreLocalScaleDeferred(Vector3f(Dot(x, ax), Dot(y, ay), Dot(z, az)));
    }
}
