/*
 * Plays an animator controller inside a playable graph, owning its per-instance settings, memory
 * and workspace and the mixer tree they drive. The tree is one layer mixer under input 0 with a
 * two-input state mixer for each layer, and a table keyed by state machine and motion set hands
 * those mixers to the state machine evaluation. Preparing a frame steps the state machines and
 * sets the layer weights; evaluating it then writes curve-driven values back into the parameters
 * that the next step reads. Behaviour scripts can replace the controller in the middle of an
 * update, so whatever is replaced then is parked and freed once no update is running. Code that
 * calls scripts compares the memory pointer before it goes on.
 */
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>
#include <type_traits>

#include "Runtime/Animation/Binding/ClipSetBindings.h"
#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"

using namespace kinevo;

namespace
{
/// Behaviour clones stay out of the hierarchy, are not saved and are not unloaded.
constexpr int kBehaviourCloneHideFlags = 61;

// Gives null for an index past the count, a missing array or an empty entry. Code that runs only
// on a constant accepted by IsPlayableControllerConstant dereferences the result without a test.
const LayerConstant* LayerAt(const ControllerConstant& controller, uint32_t index)
{
    return index < controller.m_LayerCount && !controller.m_LayerArray.IsNull() ? controller.m_LayerArray[index].Get()
                                                                                 : nullptr;
}

// Follows the same null rules as LayerAt. The index often comes from a layer's own data, so it can
// be out of range until the constant has been checked.
const StateMachineConstant* MachineAt(const ControllerConstant& controller, uint32_t index)
{
    return index < controller.m_StateMachineCount && !controller.m_StateMachineArray.IsNull()
               ? controller.m_StateMachineArray[index].Get()
               : nullptr;
}

} // namespace

// Decides whether a constant may be given memory and played. The update and the tree building rely
// on it: after it passes, LayerAt and MachineAt are non-null for in-range indices, and a layer's
// motion set index is below its machine's count.
bool IsPlayableControllerConstant(const ControllerConstant& controller)
{
    if (!controller.m_Values.Get() || !controller.m_DefaultValues.Get())
        return false;
    for (uint32_t k = 0; k < controller.m_StateMachineCount; ++k)
    {
        const StateMachineConstant* machine = MachineAt(controller, k);
        // With 3 layers a machine may have up to 3 motion sets; a count of 4 refuses the whole
        // controller.
        if (!machine || machine->m_MotionSetCount > controller.m_LayerCount)
            return false;
    }
    for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
    {
        const LayerConstant* layer = LayerAt(controller, i);
        const StateMachineConstant* machine = layer ? MachineAt(controller, layer->m_StateMachineIndex) : nullptr;
        // A missing layer also ends up here, since it leaves machine null. For a machine with 2
        // motion sets, indices 0 and 1 pass and 2 is refused.
        if (!machine || layer->m_StateMachineMotionSetIndex >= machine->m_MotionSetCount)
            return false;
    }
    return true;
}

namespace
{
/// Script objects go inputs first.
void ReleaseTreeScriptObjects(Playable& playable)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (Playable* input = playable.GetInput(port))
            ReleaseTreeScriptObjects(*input);
    playable.ReleaseScriptObject();
}

// ID 0 marks a list entry without a usable behaviour, as CreateBehaviours stores it. An object of
// another type comes back as null through dynamic_cast.
MonoBehaviour* BehaviourFromID(int32_t instanceID)
{
    return instanceID ? dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID)) : nullptr;
}

// The position is the message's bit number: entry 2, OnStateUpdate, answers message 1 << 2 = 4.
// The first five are state messages and the last two state-machine messages, a split that
// CheckBehaviourMethod tests with Slot < 5, so the order must not change.
const char* const kMessageNames[] = {"OnStateEnter", "OnStateExit",         "OnStateUpdate",     "OnStateMove",
                                     "OnStateIK",    "OnStateMachineEnter", "OnStateMachineExit"};

/// The method of the message on the script class or a base below StateMachineBehaviour (whose
/// own empty methods never count). A state method of 3 or 4 parameters takes (Animator,
/// AnimatorStateInfo, int[, AnimatorControllerPlayable]), a state-machine one of 2 or 3
/// (Animator, int[, AnimatorControllerPlayable]); other counts are taken as they stand.
template <int Slot>
ScriptingMethodPtr CheckBehaviourMethod(ScriptingMethodPtr, intptr_t second, ScriptingClassPtr klass,
                                        Object* requester)
{
    const ScriptingMethodPtr method =
        FindScriptingMethodBelowClass(kMessageNames[Slot], klass, FindEngineScriptingClass("StateMachineBehaviour"));
    if (!method)
        return ScriptingMethodPtr();
    const bool state = Slot < 5;
    const int32_t count = GetScriptingMethodParameterCount(method);
    const int32_t withPlayable = state ? 4 : 3;
    // A state message expects 3 or 4 parameters and a state-machine message 2 or 3. A method with
    // another count skips the type check here and meets CheckArguments just before it would be
    // invoked.
    if (count != withPlayable && count != withPlayable - 1)
        return method;
    // Four is the longest signature: Animator, AnimatorStateInfo, int and the playable. A
    // state-machine method leaves out the state info, so n ends at 2 or 3 for it.
    ScriptingClassPtr expected[4];
    int n = 0;
    expected[n++] = FindEngineScriptingClass("Animator");
    if (state)
        expected[n++] = FindEngineScriptingClass("AnimatorStateInfo");
    ScriptingImagePtr core = GetScriptingCoreLibraryImage();
    expected[n++] = core ? GetScriptingClassFromImage(core, "System", "Int32") : nullptr;
    if (count == withPlayable)
    {
        const std::vector<ScriptingImagePtr>& images = GetScriptingAssemblyImages();
        expected[n++] = images.empty() || !images[0] ? nullptr
                                                     : GetScriptingClassFromImage(
                                                           images[0], "OrvexEngine.Experimental.Director",
                                                           "AnimatorControllerPlayable");
    }
    // A mismatch gives an empty method, the same result as a class that does not declare the
    // message.
    return CheckScriptMethodSignature(method, second, klass, expected, n, requester) ? method : ScriptingMethodPtr();
}

// Builds one function per slot. The callback signature has no room for a slot number, so it is
// baked in as the template argument, and entry n of the table is CheckBehaviourMethod<n>.
template <int... Slots>
constexpr std::array<ScriptMethodCheck, 7> MakeBehaviourChecks(std::integer_sequence<int, Slots...>)
{
    return {&CheckBehaviourMethod<Slots>...};
}
constexpr std::array<ScriptMethodCheck, 7> kBehaviourChecks = MakeBehaviourChecks(std::make_integer_sequence<int, 7>());
} // namespace

// Accepts exactly one known bit. Message 8 gives the first slot plus 3, while 0, a combination
// such as 3, or a bit above the seventh gives -1.
int GetStateMachineMessageSlot(int32_t message)
{
    for (int slot = 0; slot < 7; ++slot)
        if (message == (1 << slot))
            return kStateMachineMessageFirstSlot + slot;
    return -1;
}

// The slot numbers must match those of GetStateMachineMessageSlot, because
// DispatchBehaviourMessage uses that function's result to fetch the method from the script cache.
void RegisterStateMachineMessageMethods()
{
    for (int slot = 0; slot < 7; ++slot)
        RegisterScriptMethodName(kStateMachineMessageFirstSlot + slot,
                                 kBehaviourChecks[size_t(slot)], kMessageNames[slot]);
}

// The initialiser is positional, so its order must follow the fields of the script struct. The IDs
// become signed on the way: 0xFFFFFFFF reaches a script as -1.
OrvexEngine::AnimatorStateInfo ToScriptStateInfo(const ControllerStateInfo& info)
{
    return {int32_t(info.m_NameID), int32_t(info.m_PathID), int32_t(info.m_FullPathID), info.m_Time,
            info.m_Duration,        info.m_Speed,           info.m_SpeedModifier,         int32_t(info.m_TagID),
            info.m_Loop};
}

// ---- Life cycle --------------------------------------------------------------------------------

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    m_Context.m_Playable = this;
    m_Context.m_Sender = &m_Sender;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // A non-zero counter would make FreeState park the state and ReleaseRetired return early, so
    // it is cleared to have both free at once.
    m_Updating = 0;
    FreeState();
    ReleaseRetired();
}

// Frees the controller state before the base class tears down the playable. The pointers are null
// and the retired lists empty afterwards, so the destructor does not free the same blocks again.
void AnimatorControllerPlayable::Destroy(memory::Allocator& allocator)
{
    m_Updating = 0;
    FreeState();
    ReleaseRetired();
    AnimationPlayable::Destroy(allocator);
}

// Drops the controller first, so that Rebind takes down the state and the input tree, including
// the script objects of the inputs, before this playable's own script object goes.
void AnimatorControllerPlayable::ReleaseScriptObject()
{
    if (IsMemoryReady() && m_Controller)
    {
        m_Controller = nullptr;
        Rebind();
    }
    AnimationPlayable::ReleaseScriptObject();
}

// Setting the same controller again keeps the running state. A different one starts from fresh
// memory, and null leaves the playable without state or tree.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    Rebind();
}

// Frees the pointer table only. The mixers it points to belong to the input tree, which BuildTree
// destroys or retires.
void AnimatorControllerPlayable::FreeStateMixers()
{
    for (uint32_t k = 0; m_StateMixers && k < m_StateMachineCount; ++k)
        FreeBlobPiece(m_StateMixers[k].m_MotionSets, m_Allocator);
    FreeBlobPiece(m_StateMixers, m_Allocator);
    m_StateMixers = nullptr;
    m_StateMachineCount = 0;
}

// Detaches the current state, freeing it at once or parking it while an update is on the stack.
// The update loop still holds references into these blocks, so freeing them there would leave it
// reading released memory.
void AnimatorControllerPlayable::FreeState()
{
    if (m_Updating)
    {
        // The parked memory stays allocated until the update ends, so newly created memory cannot
        // get the same address. That is what makes the pointer comparison in UpdateStateMachines a
        // reliable sign of a change.
        m_Retired.push_back(
            {m_State.m_Settings, m_State.m_Memory, m_State.m_Workspace, m_StateMixers, m_StateMachineCount});
        m_StateMixers = nullptr;
        m_StateMachineCount = 0;
    }
    else
    {
        DestroyControllerInput(m_State.m_Settings, m_Allocator);
        DestroyControllerMemory(m_State.m_Memory, m_Allocator);
        DestroyControllerWorkspace(m_State.m_Workspace, m_Allocator);
        FreeStateMixers();
    }
    // Both branches have handed the blocks over by now. Clearing the pointers keeps a later call
    // from freeing or parking them twice.
    m_State.m_Constant = nullptr;
    m_State.m_Settings = nullptr;
    m_State.m_Memory = nullptr;
    m_State.m_Workspace = nullptr;
    m_State.m_CompactSize = 0;
}

// Frees what FreeState and BuildTree parked. The counter can be above one when updates nest, and
// then the inner call returns here and the outermost one does the freeing.
void AnimatorControllerPlayable::ReleaseRetired()
{
    if (m_Updating)
        return;
    for (AnimationPlayable* tree : m_RetiredTrees)
        tree->DestroyTree(m_Allocator);
    m_RetiredTrees.clear();
    for (const Retired& r : m_Retired)
    {
        DestroyControllerInput(r.m_Settings, m_Allocator);
        DestroyControllerMemory(r.m_Memory, m_Allocator);
        DestroyControllerWorkspace(r.m_Workspace, m_Allocator);
        for (uint32_t k = 0; r.m_StateMixers && k < r.m_StateMachineCount; ++k)
            FreeBlobPiece(r.m_StateMixers[k].m_MotionSets, m_Allocator);
        FreeBlobPiece(r.m_StateMixers, m_Allocator);
    }
    m_Retired.clear();
}

// Replaces the state and the tree for the current controller, in that order, since BuildTree reads
// the new constant. Parameters and state machine progress are not carried over.
void AnimatorControllerPlayable::Rebind()
{
    FreeState();
    if (ControllerConstant* constant = m_Controller ? m_Controller->GetControllerConstant() : nullptr)
    {
        // A refused constant is still remembered, so that CheckController does not retry it.
        m_State.m_Constant = constant;
        if (IsPlayableControllerConstant(*constant))
        {
            m_State.m_Settings = CreateControllerInput(*constant, m_Allocator);
            m_State.m_Memory = CreateControllerMemory(*constant, m_Allocator);
            m_State.m_Workspace = CreateControllerWorkspace(*constant, m_Allocator);
            m_State.m_CompactSize = 0;
            // The three blocks are used together, so one failed allocation gives up the others
            // too.
            if (!m_State.m_Settings || !m_State.m_Memory || !m_State.m_Workspace)
            {
                FreeState();
                // FreeState has just cleared the constant. It is set again so that CheckController
                // sees no difference and does not repeat the failed allocation on each call.
                m_State.m_Constant = constant;
            }
        }
        else
            ErrorStringObject("The controller's state machines do not fit its layers; it is not played",
                              m_Controller);
    }
    // Runs even when nothing can be played, because the tree of the previous controller still has
    // to go.
    BuildTree();
}

// Removes the old input tree, then builds the layer mixer and the state mixers if there is a
// playable controller. It expects FreeState to have run, so that the mixer table is rebuilt along
// with the mixers it points to.
void AnimatorControllerPlayable::BuildTree()
{
    for (int32_t port = GetInputCount() - 1; port >= 0; --port)
    {
        AnimationPlayable* input = GetAnimationInput(port);
        if (!input)
            continue;
        DisconnectPlayable(this, port);
        // Script objects are released straight away, even if the native tree is only parked below.
        ReleaseTreeScriptObjects(*input);
        // During an update the evaluation may still be using these mixers, so the tree waits in
        // the retired list for ReleaseRetired.
        if (m_Updating)
            m_RetiredTrees.push_back(input);
        else
            input->DestroyTree(m_Allocator);
    }
    if (!m_Controller || !IsValid())
        return;
    const ControllerConstant& constant = *m_State.m_Constant;

    AnimationLayerMixerPlayable* layerMixer = NewAnimationPlayable<AnimationLayerMixerPlayable>(m_Allocator);
    if (!layerMixer)
        return;
    // An earlier build may have left a port behind, in which case port 0 is named explicitly. The
    // layer mixer has to sit at input 0, as PrepareFrame and GetLayerMixer look only there.
    ConnectPlayables(layerMixer, this, -1, GetInputCount() == 0 ? -1 : 0);

    if (!m_StateMixers)
    {
        m_StateMixers = NewBlobArray<StateMixers>(constant.m_StateMachineCount, m_Allocator);
        // A failed allocation leaves the count at 0, so the bounds checks on the table refuse
        // every index instead of following a null pointer.
        m_StateMachineCount = m_StateMixers ? constant.m_StateMachineCount : 0;
        for (uint32_t k = 0; k < m_StateMachineCount; ++k)
        {
            // No null test is needed, as IsPlayableControllerConstant has verified each machine
            // below the count.
            const uint32_t sets = MachineAt(constant, k)->m_MotionSetCount;
            m_StateMixers[k].m_MotionSets = NewBlobArray<Playable*>(sets, m_Allocator);
            m_StateMixers[k].m_Count = m_StateMixers[k].m_MotionSets ? sets : 0;
        }
    }
    // Layers are connected in index order because the weight and mask code treats input i of the
    // layer mixer as layer i.
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *LayerAt(constant, i);
        AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
        if (!mixer)
            continue;
        ConnectPlayables(mixer, layerMixer, -1, -1);
        // The current and the next state.
        ConnectPlayables(nullptr, mixer, 0, -1);
        ConnectPlayables(nullptr, mixer, 0, -1);
        mixer->ClearInputsChanged();
        // Files the mixer under the layer's machine and motion set. If layers 0 and 1 share
        // machine 0 with motion sets 0 and 1, their mixers become entries 0 and 1 of
        // m_StateMixers[0].
        if (layer.m_StateMachineIndex < m_StateMachineCount)
        {
            StateMixers& entry = m_StateMixers[layer.m_StateMachineIndex];
            if (layer.m_StateMachineMotionSetIndex < entry.m_Count)
                entry.m_MotionSets[layer.m_StateMachineMotionSetIndex] = mixer;
        }
    }
}

// Catches a controller whose constant has been replaced while the controller object stayed the
// same. Only the address is compared, so a refused constant is not tried again until a different
// one appears.
void AnimatorControllerPlayable::CheckController()
{
    const ControllerConstant* current = m_Controller ? m_Controller->GetControllerConstant() : nullptr;
    if (current != m_State.m_Constant)
        Rebind();
}

// ---- The frame -----------------------------------------------------------------------------------

void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameInfo& info)
{
    if (!m_Controller || GetInputCount() == 0 || !GetInput(0) || !IsValid())
        return;
    // This can rebuild or drop the state, which is why validity is tested again before the memory
    // is touched.
    CheckController();
    if (!IsValid() || m_State.m_Memory->m_InPlayback)
        return;
    const float delta = float(info.time - info.previousTime);
    // The flag stays 0 until time first moves. Frames at 0 and 0 give a delta of 0 and leave it; a
    // following frame at 0.02 sets it. SendStateMessages sends nothing before that.
    if (m_State.m_Memory->m_FirstEval == 0 && delta != 0)
        m_State.m_Memory->m_FirstEval = 1;
    UpdateStateMachines(delta);
}

// Steps each state machine, then clears consumed triggers and sets the layer weights. Scripts may
// run inside the evaluation, so C, M, W and settings are valid only until the abort test finds a
// change.
void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    if (!IsValid())
        return;
    const ControllerConstant& C = *m_State.m_Constant;
    ControllerMemory& M = *m_State.m_Memory;
    ControllerWorkspace& W = *m_State.m_Workspace;
    ControllerInput& settings = *m_State.m_Settings;
    ValueArray* values = M.m_Values.Get();
    // Triggers live in the bool array along with plain bools, so there is one reset flag per bool
    // value.
    const uint32_t flagCount = W.m_TriggerResetFlags && values ? values->m_BoolCount : 0;
    if (flagCount)
        std::memset(W.m_TriggerResetFlags, 0, flagCount);

    ControllerClipTable clips;
    if (const ClipBindingSet* set = GetClipSet())
        clips = {set->m_Entries, set->m_ClipCount};
    const float* layerWeights = M.m_LayerWeights.Get();

    bool gone = false;
    bool ikOnFeet = false;
    // From here until the decrement, FreeState and BuildTree park what they replace instead of
    // freeing it.
    ++m_Updating;
    for (uint32_t k = 0; k < C.m_StateMachineCount && k < W.m_StateMachineCount && k < M.m_StateMachineCount; ++k)
    {
        const StateMachineConstant& machine = *MachineAt(C, k);
        StateMachineMemory* memory = M.m_StateMachineMemory[k].Get();
        StateMachineWorkspace* workspace = W.m_StateMachineWorkspace[k];
        StateMachineOutput* output = W.m_StateMachineOutput[k];
        if (!memory || !workspace || !output)
            continue;

        // The base layer is the one using motion set 0 of this machine. It stays -1 if no layer
        // does, and then no state request is passed on.
        int32_t baseLayer = -1;
        // The weight buffer is shared by all machines, so the values of the previous one must be
        // cleared first.
        for (uint32_t m = 0; W.m_MotionSetWeights && m < machine.m_MotionSetCount; ++m)
            W.m_MotionSetWeights[m] = 0;
        for (uint32_t i = 0; W.m_MotionSetWeights && i < C.m_LayerCount; ++i)
        {
            const LayerConstant& layer = *LayerAt(C, i);
            if (layer.m_StateMachineIndex != k)
                continue;
            if (layer.m_StateMachineMotionSetIndex == 0)
            {
                W.m_MotionSetWeights[0] = 1.0f;
                baseLayer = int32_t(i);
            }
            else
                W.m_MotionSetWeights[layer.m_StateMachineMotionSetIndex] =
                    layer.m_SyncedLayerAffectsTiming && layerWeights ? layerWeights[i] : 0.0f;
        }

        // Gathers what this machine reads. The parameters are passed as the live array, not a
        // snapshot, so a value set by a script during the update is seen by the machines that
        // follow.
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_ClipTable = clips;
        input.m_Speed = settings.m_Speed;
        input.m_Parameters = values;
        input.m_MotionSetWeights = W.m_MotionSetWeights;
        // Requests are stored per layer, and only the base layer's one reaches the machine; layers
        // with other motion sets follow along.
        input.m_GotoStateRequest =
            baseLayer >= 0 && settings.m_GotoStateRequests ? &settings.m_GotoStateRequests[baseLayer] : nullptr;
        input.m_FirstEval = M.m_FirstEval;
        input.m_Sender = &m_Sender;
        input.m_LayerIndex = baseLayer < 0 ? 0 : baseLayer;
        input.m_Allocator = &m_Allocator;

        workspace->m_Values = C.m_Values.Get();
        // All machines share one flag array, and the triggers themselves are cleared after the
        // loop. A trigger marked by machine 0 is therefore still set when machine 1 is evaluated.
        workspace->m_TriggerResetFlags = W.m_TriggerResetFlags;
        workspace->m_TriggerResetFlagCount = flagCount;
        // The mixer table may be shorter than the machine count if its allocation failed.
        output->m_MotionSetPlayables = k < m_StateMachineCount ? m_StateMixers[k].m_MotionSets : nullptr;

        EvaluateStateMachine(machine, input, *output, *memory, *workspace);
        // A behaviour that changed the controller leaves nothing of this update to finish.
        if (IsEvaluationAborted(input) || m_State.m_Memory != &M)
        {
            gone = true;
            break;
        }
        // One machine asking for it is enough, so the flag is gathered over the loop and stored
        // once.
        ikOnFeet = ikOnFeet || output->m_IKOnFeet;
    }
    --m_Updating;
    if (gone)
    {
        // The update's references may point to freed blocks after this call, so nothing below may
        // run. If an outer update is still active, the blocks stay parked until that one finishes.
        ReleaseRetired();
        return;
    }
    W.m_IKOnFeet = ikOnFeet;

    for (uint32_t i = 0; i < flagCount; ++i)
        if (W.m_TriggerResetFlags[i])
            values->m_BoolValues[i] = false;

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    for (uint32_t i = 0; layerMixer && i < C.m_LayerCount && int32_t(i) < layerMixer->GetInputCount(); ++i)
    {
        const LayerConstant& layer = *LayerAt(C, i);
        // Layer 0 has full weight whatever its stored weight says.
        float weight = 1.0f;
        if (i != 0)
        {
            const StateMachineMemory* memory = layer.m_StateMachineIndex < M.m_StateMachineCount
                                                   ? M.m_StateMachineMemory[layer.m_StateMachineIndex].Get()
                                                   : nullptr;
            const float* autoWeights = memory ? memory->m_MotionSetAutoWeightArray.Get() : nullptr;
            // A missing machine memory, weight array or entry counts as 0, which silences the
            // layer instead of playing it at full weight.
            const float autoWeight = autoWeights && layer.m_StateMachineMotionSetIndex < memory->m_MotionSetCount
                                         ? autoWeights[layer.m_StateMachineMotionSetIndex]
                                         : 0.0f;
            // The state machine's own weight scales the one set for the layer: 0.5 from the
            // machine and 0.8 for the layer give 0.4.
            weight = autoWeight * (layerWeights && i < M.m_LayerCount ? layerWeights[i] : 0.0f);
        }
        layerMixer->SetInputWeight(int32_t(i), weight);
        if (i < layerMixer->GetLayerCount())
            layerMixer->GetLayer(i).m_Additive = layer.m_LayerBlendingMode == 1;
    }
    ReleaseRetired();
}

// Only marks the playable as ready. The controller's own blocks are created by Rebind,
// independently of the evaluation constant.
void AnimatorControllerPlayable::AllocateMemory(const AnimationEvalConstant&)
{
    m_MemoryReady = 1;
}

void AnimatorControllerPlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                          PlayableEvaluationOutput** output)
{
    // The base class has to evaluate the inputs first, since the loop below reads the finished
    // output values.
    AnimationPlayable::Evaluate(constant, input, output);
    const ClipBindingSet* set = m_Controller && IsValid() ? GetClipSet() : nullptr;
    ValueArray* out = set && output && *output ? (*output)->m_Values.Get() : nullptr;
    const ValueArrayConstant* bound = constant.m_ValueConstant;
    const ValueArrayConstant* parameters = m_State.m_Constant ? m_State.m_Constant->m_Values.Get() : nullptr;
    ValueArray* values = IsValid() ? m_State.m_Memory->m_Values.Get() : nullptr;
    if (!out || !bound || !parameters || !values)
        return;
    // The clip set and the controller each have their own parameter count, and the shorter one
    // bounds both arrays.
    const uint32_t count = std::min(parameters->m_ValueArrayCount, set->m_ParameterCount);
    for (uint32_t p = 0; p < count; ++p)
    {
        const int32_t slot = set->m_ParameterValueMap[p];
        // A negative slot means that no curve drives this parameter, so its value is left as it
        // was.
        if (slot < 0 || uint32_t(slot) >= bound->m_ValueArrayCount)
            continue;
        const ValueConstant& from = bound->m_ValueArray[uint32_t(slot)];
        const ValueConstant& to = parameters->m_ValueArray[p];
        if (from.m_Type != to.m_Type)
            continue;
        // The two sides number their values separately within each type. If a float parameter has
        // index 1 and its curve's bound value has index 3, output float 3 is copied to parameter
        // float 1.
        const uint32_t a = from.m_Index, b = to.m_Index;
        switch (to.m_Type)
        {
        case kFloatType:
            if (a < out->m_FloatCount && b < values->m_FloatCount)
                values->m_FloatValues[b] = out->m_FloatValues[a];
            break;
        case kIntType:
            if (a < out->m_IntCount && b < values->m_IntCount)
                values->m_IntValues[b] = out->m_IntValues[a];
            break;
        case kBoolType:
        // Bools and triggers share the same storage, but the type test above still keeps a bool
        // curve from driving a trigger.
        case kTriggerType:
            if (a < out->m_BoolCount && b < values->m_BoolCount)
                values->m_BoolValues[b] = out->m_BoolValues[a];
            break;
        case kPositionType:
            if (a < out->m_PositionCount && b < values->m_PositionCount)
                values->m_PositionValues[b] = out->m_PositionValues[a];
            break;
        case kQuaternionType:
            if (a < out->m_QuaternionCount && b < values->m_QuaternionCount)
                values->m_QuaternionValues[b] = out->m_QuaternionValues[a];
            break;
        case kScaleType:
            if (a < out->m_ScaleCount && b < values->m_ScaleCount)
                values->m_ScaleValues[b] = out->m_ScaleValues[a];
            break;
        default:
            break;
        }
    }
}

// Appends to the caller's list without clearing it. References that do not resolve are skipped,
// and a clip listed twice is added twice.
void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (!m_Controller || !IsValid())
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        if (AnimationClip* resolved = clip)
            clips.push_back(resolved);
}

void AnimatorControllerPlayable::PrepareLayerOutputs(const AnimationEvalConstant& constant,
                                                     PlayableEvaluationOutput*)
{
    AnimationLayerMixerPlayable* layerMixer = m_Controller && IsValid() ? GetLayerMixer() : nullptr;
    if (!layerMixer)
        return;
    ClearInputsChanged();
    layerMixer->ClearInputsChanged();
    const ControllerConstant& C = *m_State.m_Constant;
    for (uint32_t j = 0; j < C.m_LayerCount && int32_t(j) < layerMixer->GetInputCount(); ++j)
    {
        // Each layer's mixer gets that layer's own output from the layer mixer; the output passed
        // in by the caller is not used.
        if (AnimationPlayable* mixer = layerMixer->GetAnimationInput(int32_t(j)))
            mixer->PrepareLayerOutputs(constant, layerMixer->GetLayerOutput(j));
        // The mask pointer leads into the controller constant, not to a copy, so it must not be
        // used after the constant is gone.
        if (j < layerMixer->GetLayerCount())
            layerMixer->GetLayer(j).m_HumanMask = &LayerAt(C, j)->m_BodyMask;
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers)
{
    // Added before the base call, so this controller comes ahead of anything that call appends.
    controllers.push_back(this);
    AnimationPlayable::CollectControllerPlayables(controllers);
}

void AnimatorControllerPlayable::ReleaseClipMemory()
{
    // A replaced constant is picked up first, so that the base class works on the current tree and
    // not on one about to be discarded.
    CheckController();
    AnimationPlayable::ReleaseClipMemory();
}

void AnimatorControllerPlayable::AddControllerUser(UserList& users)
{
    if (m_Controller)
        users.AddUser(m_Controller->GetUsers());
    AnimationPlayable::AddControllerUser(users);
}

Object* AnimatorControllerPlayable::GetAsset() const
{
    return m_Controller;
}

// Gives null when the tree has not been built, so callers must test it even with a controller set.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    AnimationPlayable* input = GetInputCount() > 0 ? GetAnimationInput(0) : nullptr;
    return input ? input->AsLayerMixer() : nullptr;
}

// The static_cast relies on BuildTree, which stores nothing but AnimationMixerPlayable objects in
// this table.
AnimationMixerPlayable* AnimatorControllerPlayable::GetStateMixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (stateMachine >= m_StateMachineCount || motionSet >= m_StateMixers[stateMachine].m_Count)
        return nullptr;
    return static_cast<AnimationMixerPlayable*>(m_StateMixers[stateMachine].m_MotionSets[motionSet]);
}

const ClipBindingSet* AnimatorControllerPlayable::GetClipSet() const
{
    const ClipSetBindings* bindings = m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr;
    return bindings ? bindings->clipSet : nullptr;
}

// ---- Parameters ----------------------------------------------------------------------------------

int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, bool setter, uint32_t typeA, uint32_t typeB,
                                                  uint32_t& index) const
{
    // The checks run from general to specific, and the first failure decides the code returned.
    // The index is written only on success.
    if (!IsValid())
        return kParameterNoController;
    const ValueArrayConstant* parameters = m_State.m_Constant->m_Values.Get();
    const ValueArray* values = m_State.m_Memory->m_Values.Get();
    const uint32_t p = FindValueIndex(parameters, id);
    if (p == kNoValueIndex || !values)
        return kParameterDoesNotExist;
    // Only writers are refused here. Evaluate would overwrite the value on the next frame anyway,
    // while reading a curve-driven parameter is fine.
    if (setter)
    {
        const ClipBindingSet* set = GetClipSet();
        if (set && p < set->m_ParameterCount && set->m_ParameterValueMap[p] != -1)
            return kParameterIsControlledByCurve;
    }
    const ValueConstant& value = parameters->m_ValueArray[p];
    // Two accepted types let the bool accessors take triggers as well; the float and integer
    // accessors pass the same type twice.
    if (value.m_Type != typeA && value.m_Type != typeB)
        return kParameterTypeMismatch;
    const uint32_t count = value.m_Type == kFloatType ? values->m_FloatCount
                           : value.m_Type == kIntType ? values->m_IntCount
                                                      : values->m_BoolCount;
    // The index comes from the controller's data and is checked against the array it will address,
    // so GetParameter and SetParameter can use it without another test.
    if (value.m_Index >= count)
        return kParameterDoesNotExist;
    index = value.m_Index;
    return kParameterSucceeded;
}

namespace
{
// Picks the array by C++ type. Anything other than float and int32_t falls through to the bools,
// so a new value type needs its own branch.
template <class T>
T* ParameterValues(ValueArray& values)
{
    if constexpr (std::is_same_v<T, float>)
        return values.m_FloatValues.Get();
    else if constexpr (std::is_same_v<T, int32_t>)
        return values.m_IntValues.Get();
    else
        return values.m_BoolValues.Get();
}
} // namespace

// The output is written in every case: a failed lookup gives 0 or false along with the error code,
// never a stale value.
template <class T>
int32_t AnimatorControllerPlayable::GetParameter(uint32_t id, uint32_t typeA, uint32_t typeB, T* value) const
{
    uint32_t index = 0;
    const int32_t result = FindParameter(id, false, typeA, typeB, index);
    *value = result == kParameterSucceeded ? ParameterValues<T>(*m_State.m_Memory->m_Values)[index] : T();
    return result;
}

// Passes true for setter, so a parameter driven by a curve is refused and stays unchanged.
template <class T>
int32_t AnimatorControllerPlayable::SetParameter(uint32_t id, uint32_t typeA, uint32_t typeB, T value)
{
    uint32_t index = 0;
    const int32_t result = FindParameter(id, true, typeA, typeB, index);
    if (result == kParameterSucceeded)
        ParameterValues<T>(*m_State.m_Memory->m_Values)[index] = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float* value) const
{
    return GetParameter(id, kFloatType, kFloatType, value);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return SetParameter(id, kFloatType, kFloatType, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t* value) const
{
    return GetParameter(id, kIntType, kIntType, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return SetParameter(id, kIntType, kIntType, value);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool* value) const
{
    // A trigger reads as true from the moment it is set until an update consumes it.
    return GetParameter(id, kBoolType, kTriggerType, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return SetParameter(id, kBoolType, kTriggerType, value);
}

// ---- State queries -------------------------------------------------------------------------------

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    // Without a valid controller this fails silently; the warning is kept for a wrong index on a
    // playable controller.
    if (!IsValid())
        return false;
    if (layer >= 0 && uint32_t(layer) < m_State.m_Constant->m_LayerCount)
        return true;
    LogMessage(FormatString("Invalid Layer Index '%d'", layer).c_str(), 0, "", __LINE__, kScriptingWarning,
               m_Controller ? m_Controller->GetInstanceID() : 0);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? int32_t(m_State.m_Constant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    // Callers validate the layer with its warning first.
    if (layer < 0 || layer >= GetLayerCount())
        return false;
    const uint32_t k = LayerAt(*m_State.m_Constant, uint32_t(layer))->m_StateMachineIndex;
    // The memory has its own machine count, so the layer's machine index is checked against that
    // too.
    const StateMachineMemory* memory =
        k < m_State.m_Memory->m_StateMachineCount ? m_State.m_Memory->m_StateMachineMemory[k].Get() : nullptr;
    return memory && memory->m_InTransition;
}

// Fills info for one state of the layer: which is 0 for the current state, 1 for the next and 2
// for the one being left. When it returns false, info is untouched.
bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, int32_t which, ControllerStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const ControllerConstant& C = *m_State.m_Constant;
    const uint32_t k = LayerAt(C, uint32_t(layer))->m_StateMachineIndex;
    const StateMachineConstant* machine = MachineAt(C, k);
    const StateMachineMemory* memory =
        k < m_State.m_Memory->m_StateMachineCount ? m_State.m_Memory->m_StateMachineMemory[k].Get() : nullptr;
    if (!machine || !memory)
        return false;
    // An unknown which, or asking for the next state outside a transition, leaves this value in
    // place for the lookup below.
    uint32_t index = kNoTransition;
    float time = 0, duration = 0, speedModifier = 0;
    switch (which)
    {
    case 0:
        index = memory->m_CurrentStateIndex;
        time = memory->m_CurrentStatePreviousTime;
        duration = memory->m_CurrentStateDuration;
        speedModifier = memory->m_CurrentStateSpeedModifier;
        break;
    case 1:
        // Only the index depends on the transition. The times are read regardless, but they are
        // not reported unless a state is found.
        if (memory->m_InTransition)
            index = memory->m_NextStateIndex;
        time = memory->m_NextStatePreviousTime;
        duration = memory->m_NextStateDuration;
        speedModifier = memory->m_NextStateSpeedModifier;
        break;
    case 2:
        index = memory->m_ExitStateIndex;
        // The state being left is reported at normalised time 1, as no time is read from memory
        // for it.
        time = 1.0f;
        duration = memory->m_ExitStateDuration;
        speedModifier = memory->m_ExitStateSpeedModifier;
        break;
    default:
        break;
    }
    const StateConstant* state = GetState(*machine, index);
    if (!state)
        return false;
    info.m_NameID = state->m_NameID;
    info.m_PathID = state->m_PathID;
    info.m_FullPathID = state->m_FullPathID;
    info.m_Time = time;
    info.m_Duration = duration;
    info.m_Speed = state->m_Speed;
    info.m_SpeedModifier = speedModifier;
    info.m_TagID = state->m_TagID;
    info.m_Loop = state->m_Loop;
    return true;
}

// ---- Behaviours ----------------------------------------------------------------------------------

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourRanges() const
{
    return m_Controller ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

// Fills m_Behaviours once; a list that is already filled makes this return early until
// DestroyBehaviours empties it. Non-shared behaviours are cloned, so each playable keeps its own
// script fields.
void AnimatorControllerPlayable::CreateBehaviours(void* animatorContext)
{
    if (!m_Controller || !m_Behaviours.empty() || !m_Controller->GetControllerConstant())
        return;
    const RuntimeAnimatorController::StateMachineBehaviourVector& list = m_Controller->GetStateMachineBehaviours();
    m_Behaviours.reserve(list.size());
    // The pointer arrives as void, so the caller must have converted it from an Object pointer;
    // the cast cannot adjust or verify it.
    m_Context.m_Animator = static_cast<Object*>(animatorContext);
    m_Context.m_Playable = this;
    for (const PPtr<MonoBehaviour>& entry : list)
    {
        // Every entry keeps its place: the controller's index list counts positions in the list.
        int32_t id = 0;
        MonoBehaviour* behaviour = entry;
        MonoScriptCache* cache = behaviour ? behaviour->GetScriptCache() : nullptr;
        if (cache && cache->klass)
        {
            // A shared behaviour is used directly through its own ID, and DestroyBehaviours has to
            // leave it alone for that reason.
            if (cache->sharedBetweenAnimators)
                id = behaviour->GetInstanceID();
            else if (Object* clone = CloneObject(*behaviour))
            {
                clone->SetHideFlags(kBehaviourCloneHideFlags);
                if (dynamic_cast<MonoBehaviour*>(clone))
                    id = clone->GetInstanceID();
                else
                    DestroyObjectImmediate(clone);
            }
        }
        // Unusable entries are stored as 0. If the second of three does not resolve, the list is
        // A, 0, C, and position 2 still finds C.
        m_Behaviours.push_back(id);
    }
    AnimationPlayable::CreateBehaviours(animatorContext);
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    for (int32_t id : m_Behaviours)
    {
        MonoBehaviour* behaviour = BehaviourFromID(id);
        MonoScriptCache* cache = behaviour ? behaviour->GetScriptCache() : nullptr;
        // Only the clones are destroyed. A shared behaviour belongs to the controller and may be
        // in use by other animators.
        if (cache && cache->klass && !cache->sharedBetweenAnimators)
            DestroyObjectImmediate(behaviour);
    }
    // Assigning a new array leaves the list empty, which is what allows CreateBehaviours to run
    // again.
    m_Behaviours = dynamic_array<int32_t>(kMemDynamicArray);
}

bool AnimatorControllerPlayable::SendStateMessage(const ControllerStateInfo& info, int32_t layer, int32_t message)
{
    OrvexEngine::AnimatorStateInfo scriptInfo = ToScriptStateInfo(info);
    ScriptingArguments arguments;
    arguments.AddObject(m_Context.m_Animator ? GetScriptingWrapperForInstanceID(m_Context.m_Animator->GetInstanceID())
                                             : nullptr);
    arguments.AddStruct(&scriptInfo);
    arguments.AddInt(layer);
    // Behaviours are looked up by full path and layer together, so the same state can have
    // different behaviours on different layers.
    return DispatchBehaviourMessage(arguments, StateKey{info.m_FullPathID, layer}, message, true);
}

// The script receives only the animator and the path hash. The layer takes part in the lookup but
// is not passed as an argument.
bool AnimatorControllerPlayable::SendStateMachineMessage(uint32_t pathHash, int32_t layer, int32_t message)
{
    ScriptingArguments arguments;
    arguments.AddObject(m_Context.m_Animator ? GetScriptingWrapperForInstanceID(m_Context.m_Animator->GetInstanceID())
                                             : nullptr);
    arguments.AddInt(int32_t(pathHash));
    return DispatchBehaviourMessage(arguments, StateKey{pathHash, layer}, message, false);
}

// Calls the message on each behaviour registered for the key, in index order. Returns true if at
// least one call finished without an exception; one that throws does not stop the rest.
bool AnimatorControllerPlayable::DispatchBehaviourMessage(ScriptingArguments& arguments, const StateKey& key,
                                                          int32_t message, bool withPlayable)
{
    const StateMachineBehaviourVectorDescription* ranges = GetBehaviourRanges();
    if (!ranges || !IsValid())
        return false;
    const StateRangeMap& map = ranges->m_StateMachineBehaviourRanges;
    // The binary search needs the ranges sorted by key, with the same ordering that the comparison
    // here uses.
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<StateKey, StateRange>& entry, const StateKey& wanted) {
                                            return entry.first < wanted;
                                        });
    // The search returns the first entry not below the key, which may be a different one, so
    // equality is tested separately.
    if (found == map.end() || !(found->first == key))
        return false;
    const StateRange range = found->second;
    const ControllerMemory* memory = m_State.m_Memory;
    const dynamic_array<uint32_t>& indices = ranges->m_StateMachineBehaviourIndices;
    const int32_t animatorID = m_Context.m_Animator ? m_Context.m_Animator->GetInstanceID() : 0;
    bool ran = false;
    // A range starting at 4 with a count of 3 visits index entries 4, 5 and 6. The sum is 64-bit
    // so that a start near the 32-bit limit cannot wrap round and end the loop early.
    for (uint64_t i = range.m_StartIndex; i < uint64_t(range.m_StartIndex) + range.m_Count; ++i)
    {
        // A script removed or replaced the controller: its ranges and behaviours are not ours.
        if (!IsValid() || m_State.m_Memory != memory)
            break;
        if (i >= indices.size())
            break;
        const uint32_t index = indices[size_t(i)];
        if (index >= m_Behaviours.size())
            continue;
        // Looked up by ID for each call, because a script that ran earlier in the loop may have
        // destroyed this behaviour.
        MonoBehaviour* behaviour = BehaviourFromID(m_Behaviours[index]);
        if (!behaviour || !behaviour->GetInstance() || !behaviour->GetEnabled() || !behaviour->GetScriptCache())
            continue;
        const int slot = GetStateMachineMessageSlot(message);
        if (slot < 0)
        {
            LogMessage(FormatString("Unknow Message ID: %x", message).c_str(), 0, "", __LINE__, kScriptingWarning,
                       animatorID);
            continue;
        }
        ScriptingMethodPtr method = behaviour->GetScriptCache()->GetMethod(slot);
        if (!method)
            continue;
        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        invocation.arguments = arguments;
        const int32_t parameters = GetScriptingMethodParameterCount(method);
        // The playable is the optional last parameter: the fourth for a state message, the third
        // for a state-machine one. A state method with 3 parameters gets none.
        if ((parameters == 4 && withPlayable) || (parameters == 3 && !withPlayable))
            invocation.arguments.AddObject(Playable::GetScriptObject(this));
        if (!invocation.CheckArguments())
            continue;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        ran = ran || exception == nullptr;
    }
    return ran;
}

// Sends the messages recorded by the last update, limited to the bits in mask. Layers are visited
// grouped by state machine, so layers sharing one are handled one after another.
bool AnimatorControllerPlayable::SendStateMessages(int32_t mask)
{
    if (!IsValid() || !HasBehaviours() || m_State.m_Memory->m_FirstEval == 0)
        return false;
    const ControllerMemory* memory = m_State.m_Memory;
    const ControllerConstant& C = *m_State.m_Constant;
    bool ran = false;
    for (uint32_t k = 0; k < C.m_StateMachineCount; ++k)
        for (uint32_t j = 0; j < C.m_LayerCount; ++j)
        {
            // A script from the previous layer may have replaced the controller, and then C and
            // memory no longer describe the current state.
            if (m_State.m_Memory != memory)
                return ran;
            if (LayerAt(C, j)->m_StateMachineIndex != k || k >= m_State.m_Workspace->m_StateMachineCount)
                continue;
            const StateMachineOutput* output = m_State.m_Workspace->m_StateMachineOutput[k];
            if (!output)
                continue;
            const int32_t first = output->m_CurrentStateMessages, second = output->m_NextStateMessages;
            // An exit message means the machine has already moved on. The old state is then read
            // as the exit state (2) and the new one as current (0); otherwise they are current (0)
            // and next (1).
            const bool exiting = (first & kOnStateExit) != 0;
            ControllerStateInfo info;
            // The call stands before the || so that it runs even when ran is already true.
            if ((first & mask) && GetStateInfo(int32_t(j), exiting ? 2 : 0, info))
                ran = SendStateMessage(info, int32_t(j), first & mask) || ran;
            // The first message may have changed the controller, so the second must not be sent
            // with a state read from another one.
            if (m_State.m_Memory != memory)
                return ran;
            if ((second & mask) && GetStateInfo(int32_t(j), exiting ? 0 : 1, info))
                ran = SendStateMessage(info, int32_t(j), second & mask) || ran;
        }
    return ran;
}
