/*
 * Turns a tree of playables into one pose result: a parent evaluates its inputs, then sums them by
 * weight, stacks them as layers or, in the base class, lets them write straight into its own
 * output. Control runs from the root down through the virtual calls, and results come back through
 * the output record passed along. The layer mixer and the pose holder build their kept records in
 * AllocateMemory, which has to run before Evaluate can use them, while the weighted mixer builds
 * its scratch on first need. ReleaseScriptObject drops those records and clears m_MemoryReady, so
 * a later AllocateMemory starts again. Input changes set a byte on the playable and raise a shared
 * epoch, and PrepareLayerOutputs clears the bytes and takes pending pose captures.
 */
#include "Runtime/Animator/Playables/AnimationPlayable.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Animation/Kinevo/MotionBlending.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

using namespace kinevo;

namespace
{
/// Every body, goal and hand bit: a capture takes the whole pose.
const HumanPoseMask kFullHumanMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};

/// The layer's body mask (all of the body without one), less the hands the avatar lacks.
HumanPoseMask LayerBodyMask(const AnimationEvalConstant& constant, const LayerMixerLayer& layer)
{
    // Taken by value because the hand bits are cleared below; the layer's own mask must stay as it
    // is.
    HumanPoseMask mask = layer.m_HumanMask ? *layer.m_HumanMask : kFullHumanMask;
    const Human* human = constant.m_Avatar && !constant.m_Avatar->m_Human.IsNull() ? constant.m_Avatar->m_Human.Get() : nullptr;
    // Without a human avatar both hand bits go, so a layer without a mask then covers the body and
    // goals but no hands.
    if (!human || !human->m_HasLeftHand)
        HumanPoseMaskSet(mask, kMaskLeftHandBit, false);
    if (!human || !human->m_HasRightHand)
        HumanPoseMaskSet(mask, kMaskRightHandBit, false);
    return mask;
}

/// The input's human mask; without one the whole body, as the Animator evaluates its root.
const HumanPoseMask& MaskOf(const AnimationEvalInput& input)
{
    return input.m_HumanMask ? *input.m_HumanMask : kFullHumanMask;
}

/// An output with nothing written: no values, root motion at rest.
void ClearOutput(const AnimationEvalConstant& constant, PlayableEvaluationOutput& output)
{
    // Only the mask is cleared. The value arrays keep their old contents, so a reader has to
    // consult the mask before using them.
    ClearValueArrayMask(*output.m_ValueMask);
    if ((constant.m_Motion || constant.m_Human) && output.m_RootMotion.Get())
        ResetMotionOutput(*output.m_RootMotion);
}

/// Calls fn on every connected animation input in port order.
template <class Fn>
void ForEachAnimationInput(const AnimationPlayable& playable, Fn fn)
{
    // Empty ports and inputs that are not animation playables are skipped, but fn still gets the
    // real port number, so a weight looked up with it belongs to that input.
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (AnimationPlayable* input = playable.GetAnimationInput(port))
            fn(*input, port);
}
} // namespace

// ---- AnimationPlayable -----------------------------------------------------------------------

// Starts above 0, the count an owner that never walked its tree keeps.
PlayableChangeCounter AnimationPlayable::s_PrepareEpoch;

AnimationPlayable::AnimationPlayable() : Playable(ScriptingClassPtr(nullptr))
{
    // AsAnimationPlayable tests this byte before its static_cast, so it must be set for each
    // object of this class.
    m_IsAnimationPlayable = 1;
}

// Overrides free their own records before calling this. The layer mixer and the pose holder test
// m_MemoryReady to decide whether to free, and here it is cleared.
void AnimationPlayable::ReleaseScriptObject()
{
    m_MemoryReady = 0;
    Playable::ReleaseScriptObject();
}

// The change is recorded even when the connection fails, which costs at most a needless walk. The
// epoch must move together with the byte: an owner that sees an unchanged epoch may skip the walk
// that would find the byte.
bool AnimationPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = Playable::SetInputConnection(source, port);
    m_InputsChanged = 1;
    BumpPrepareEpoch();
    return connected;
}

// Marks this playable only and does not go down to the inputs, unlike the walks below.
void AnimationPlayable::AllocateMemory(const AnimationEvalConstant&)
{
    m_MemoryReady = 1;
}

// Each input gets the same output record, in port order and without its weight, so a later input
// can overwrite what an earlier one wrote.
void AnimationPlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                 PlayableEvaluationOutput** output)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.Evaluate(constant, input, output); });
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectClips(clips); });
}

// Clears this playable's byte and passes the same output on down, so that a pose playable anywhere
// below can capture from it.
void AnimationPlayable::PrepareLayerOutputs(const AnimationEvalConstant& constant, PlayableEvaluationOutput* output)
{
    m_InputsChanged = 0;
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.PrepareLayerOutputs(constant, output); });
}

// Weights multiply on the way down: called with 0.5, an input on a port of weight 0.4 receives
// 0.2. Ports of weight 0 are still visited, and pass on 0.
void AnimationPlayable::CollectClipInfos(dynamic_array<PlayableClipInfo>& infos, float weight)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t port) {
        p.CollectClipInfos(infos, weight * GetInputWeight(port));
    });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectControllerPlayables(controllers); });
}

void AnimationPlayable::CreateBehaviours(void* animatorContext)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CreateBehaviours(animatorContext); });
}

void AnimationPlayable::DestroyBehaviours()
{
    ForEachAnimationInput(*this, [](AnimationPlayable& p, int32_t) { p.DestroyBehaviours(); });
}

void AnimationPlayable::ReleaseClipMemory()
{
    ForEachAnimationInput(*this, [](AnimationPlayable& p, int32_t) { p.ReleaseClipMemory(); });
}

void AnimationPlayable::AddControllerUser(UserList& users)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.AddControllerUser(users); });
}

bool AnimationPlayable::HasInputsChanged() const
{
    bool changed = m_InputsChanged != 0;
    // The call stands before the ||, so the walk asks each input even after a change has been
    // found.
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { changed = p.HasInputsChanged() || changed; });
    return changed;
}

// Inputs go before their parent, because the walk reads this playable's ports and Destroy ends its
// life. The allocator must be the one the whole tree was made with, and the caller may not touch
// this playable afterwards.
void AnimationPlayable::DestroyTree(memory::Allocator& allocator)
{
    // Most inputs are clip playables without inputs of their own: their final class keeps the
    // base's DestroyTree and Destroy, so the same steps run without dispatch.
    static_assert(std::is_same_v<decltype(&AnimationClipPlayable::DestroyTree),
                                 decltype(&AnimationPlayable::DestroyTree)> &&
                      std::is_same_v<decltype(&AnimationClipPlayable::Destroy),
                                     decltype(&AnimationPlayable::Destroy)>,
                  "a clip playable destroys as the base does");
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) {
        AnimationClipPlayable* clip = p.AsClipPlayable();
        if (clip && clip->GetInputCount() == 0)
        {
            // The qualified call runs this destructor without virtual dispatch. Having no inputs,
            // the clip has no subtree to walk first.
            clip->AnimationClipPlayable::~AnimationClipPlayable();
            allocator.Deallocate(&p);
        }
        else
            p.DestroyTree(allocator);
    });
    Destroy(allocator);
}

// The destructor is virtual, so the derived class cleans up its records first. After that only the
// address is still used, to hand the memory back.
void AnimationPlayable::Destroy(memory::Allocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

// Connecting sets the destination's byte through SetInputConnection, so the clearing has to come
// after it. The epoch stays raised, and an owner comparing counts will still make one walk. Both
// bytes are cleared whether or not the connection succeeded.
bool AnimationPlayable::ConnectPlayables(Playable* source, Playable* destination, int32_t sourceOutputPort,
                                         int32_t destinationInputPort)
{
    const bool connected = Playable::Connect(source, destination, sourceOutputPort, destinationInputPort);
    if (AnimationPlayable* s = AsAnimationPlayable(source))
        s->m_InputsChanged = 0;
    if (AnimationPlayable* d = AsAnimationPlayable(destination))
        d->m_InputsChanged = 0;
    return connected;
}

// Only the playable whose input is cut has its byte cleared; the former source is left alone.
void AnimationPlayable::DisconnectPlayable(Playable* playable, int32_t inputPort)
{
    Playable::Disconnect(playable, inputPort);
    if (AnimationPlayable* p = AsAnimationPlayable(playable))
        p->m_InputsChanged = 0;
}

// ---- AnimationMixerPlayable ------------------------------------------------------------------

// The records free their block themselves.
AnimationMixerPlayable::~AnimationMixerPlayable() = default;

// The scratch is freed without testing m_MemoryReady, since Evaluate builds it on demand and not
// in AllocateMemory.
void AnimationMixerPlayable::ReleaseScriptObject()
{
    FreeScratch();
    AnimationPlayable::ReleaseScriptObject();
}

// Both pointers lead into m_Records, so they must be null once its block is gone; PrepareScratch
// takes non-null pointers as records it can reuse.
void AnimationMixerPlayable::FreeScratch()
{
    m_Weights = nullptr;
    m_Scratch = nullptr;
    m_Records.Reset();
}

// Returns true when m_Weights and m_Scratch fit the output, reusing them if the shape is
// unchanged. After a failed build one pointer is null, so the next call fails the reuse test and
// builds again.
bool AnimationMixerPlayable::PrepareScratch(const AnimationEvalConstant& constant, const PlayableEvaluationOutput& out)
{
    const ValueArray& values = *out.m_Values;
    // The flags count as part of the shape. Root motion is present for motion or human, so a human
    // without motion gives 1, 1 in the seventh and eighth entries.
    const uint32_t shape[] = {values.m_BoolCount,       values.m_IntCount,        values.m_FloatCount,
                              values.m_PositionCount,   values.m_QuaternionCount, values.m_ScaleCount,
                              uint32_t(constant.m_Motion || constant.m_Human), uint32_t(constant.m_Human),
                              uint32_t(constant.m_SinglePose)};
    static_assert(sizeof(shape) == sizeof(m_ScratchShape), "the kept shape");
    // The output is shaped by the same value constant: matching the shape the records were
    // made for, they fit. Kept here, so that the check reads none of them.
    if (m_Scratch && m_Weights && std::memcmp(shape, m_ScratchShape, sizeof(shape)) == 0)
        return true;
    FreeScratch();
    // The builder runs twice. The first pass leaves both members pointing into a measuring chain
    // that is then freed, and the second pass must overwrite them with pointers into m_Records.
    BuildRecordsInOneBlock(m_Records, [&](memory::Allocator& allocator) {
        m_Weights = CreateValueArrayWeight(*constant.m_ValueConstant, allocator);
        m_Scratch = NewPlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_Motion, constant.m_Human,
                                                constant.m_SinglePose, allocator);
    });
    if (!m_Weights || !m_Scratch)
        return false;
    // What both records hold; a count they differ on matches no output.
    const ValueArray& made = *m_Scratch->m_Values;
    const ValueArrayWeight& weights = *m_Weights;
    // If one record holds 12 floats and the other 10, the kept count becomes 0xFFFFFFFF. No real
    // count equals that, so the next frame rebuilds instead of blending with arrays of unequal
    // length.
    const auto both = [](uint32_t a, uint32_t b) { return a == b ? a : ~0u; };
    const uint32_t kept[] = {made.m_BoolCount,
                             both(made.m_IntCount, weights.m_IntCount),
                             both(made.m_FloatCount, weights.m_FloatCount),
                             both(made.m_PositionCount, weights.m_PositionCount),
                             both(made.m_QuaternionCount, weights.m_QuaternionCount),
                             both(made.m_ScaleCount, weights.m_ScaleCount),
                             uint32_t(!m_Scratch->m_RootMotion.IsNull()),
                             uint32_t(constant.m_Human),
                             uint32_t(constant.m_SinglePose)};
    // What is kept describes the records as made, not the output asked for. If root motion was
    // wanted but is missing from the scratch, 0 is stored against a wanted 1, and the records are
    // built again next time.
    std::memcpy(m_ScratchShape, kept, sizeof(kept));
    return true;
}

// Takes one of three routes: no active input clears the output, one input at full weight writes
// straight into it, and anything else is blended through the scratch record.
void AnimationMixerPlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                      PlayableEvaluationOutput** output)
{
    PlayableEvaluationOutput& out = **output;
    const int32_t ports = GetInputCount();
    int32_t active = 0, only = -1;
    // An input is active when its weight is above zero and it is an animation playable. The
    // blending loops below use the same test, so they meet the same inputs.
    for (int32_t port = 0; port < ports; ++port)
        if (GetInputWeight(port) > 0.0f && GetAnimationInput(port))
        {
            ++active;
            only = port;
        }
    if (active == 0)
    {
        ClearOutput(constant, out);
        return;
    }
    // A lone input at 0.6 does not qualify, since the remaining 0.4 has to come from the defaults.
    // Weights of 1 and 0 do, because the second input is not active.
    if (active == 1 && GetInputWeight(only) == 1.0f)
    {
        GetAnimationInput(only)->Evaluate(constant, input, output);
        return;
    }
    if (!PrepareScratch(constant, out))
        return;

    const bool motion = (constant.m_Motion || constant.m_Human) && out.m_RootMotion.Get();
    HumanPose* pose = constant.m_Human ? out.m_HumanPose.Get() : nullptr;
    // Clips add their samples straight into the sums where they can; when every input is a
    // clip that writes every value, each value is touched by all with one weight sum, and the
    // sums need neither touched flags nor weights.
    bool sums = true;
    int32_t last = -1;
    float sumOfWeights = 0; // as the loop below adds them
    // The loop stops at the first input that rules sums out. By then last and sumOfWeights may be
    // incomplete, which does no harm because they are used only while sums holds.
    for (int32_t port = 0; port < ports && sums; ++port)
        if (AnimationPlayable* p = GetInputWeight(port) > 0.0f ? GetAnimationInput(port) : nullptr)
        {
            const AnimationClipPlayable* clip = p->AsClipPlayable();
            sums = clip && clip->CanAccumulate(constant, input) && clip->WritesEveryValue(*out.m_Values);
            last = port;
            sumOfWeights += GetInputWeight(port);
        }
    // Without a fill from the defaults the finish only normalises: the last input does it.
    bool finished = false;
    // With defaults, weights 0.25 and 0.5 add up to 0.75, so the missing quarter is filled in
    // after the loop. Weights 0.25 and 0.75 reach 1 and need no fill, so the last clip can finish
    // the sums while it adds its own samples.
    const bool lastFinishes = sums && (!constant.m_DefaultValues || !(sumOfWeights < 1.0f));
    // In the sums case the whole mask can be set at once, as each clip writes every value.
    // Otherwise it starts empty and gathers what the inputs write.
    SetValueArrayMask(*out.m_ValueMask, sums);
    if (motion)
        ClearMotionOutputForAccumulate(*out.m_RootMotion);
    if (pose)
        HumanPoseClearForBlend(*pose);
    ValueArrayWeight* weights = m_Weights;
    float total = 0;
    bool first = true;
    for (int32_t port = 0; port < ports; ++port)
    {
        const float w = GetInputWeight(port);
        AnimationPlayable* p = w > 0.0f ? GetAnimationInput(port) : nullptr;
        if (!p)
            continue;
        // Set afresh for each input, because Evaluate below receives its address and could change
        // it. The inputs share one scratch record, so all of its parts must be blended in before
        // the next input runs.
        PlayableEvaluationOutput* t = m_Scratch;
        AnimationClipPlayable* clip = p->AsClipPlayable();
        if (sums)
        {
            // The first input always starts the sums, even when it is also the last. A lone clip
            // at 0.6 therefore goes in as kFirst and is finished after the loop.
            finished = !first && port == last && lastFinishes;
            // The clip also gets the scratch record, since root motion and pose are not part of
            // the value sums and are blended from it below.
            clip->SumInto(constant, input, *t, *out.m_Values,
                          first ? ClipSum::kFirst : finished ? ClipSum::kLast : ClipSum::kAdd, w);
        }
        else if (!clip || !clip->AccumulateInto(constant, input, *t, *out.m_Values, *weights, *out.m_ValueMask, w))
        {
            // Reached by inputs that are not clips and by clips whose AccumulateInto returned
            // false: they evaluate in full into the scratch, which is then added in.
            p->Evaluate(constant, input, &t);
            AccumulateValueArray(*out.m_Values, *weights, *out.m_ValueMask, *t->m_Values, *t->m_ValueMask, w);
        }
        total += w;
        first = false;
        if (motion && t->m_RootMotion.Get())
            AccumulateMotionOutput(*out.m_RootMotion, *t->m_RootMotion, constant.m_Motion, constant.m_Human,
                                   MaskOf(input), w);
        if (pose && t->m_HumanPose.Get())
            HumanPoseBlendAccumulate(*pose, *t->m_HumanPose, w);
    }
    if (sums)
    {
        // Must not run after a kLast clip, whose call has already normalised the sums; dividing by
        // the total twice would scale them wrongly.
        if (!finished)
            FinishUniformValueArray(*out.m_Values, total, constant.m_DefaultValues);
    }
    else
        FinishValueArray(*out.m_Values, *out.m_ValueMask, *weights, constant.m_DefaultValues);
    if (motion)
        FinishMotionOutput(*out.m_RootMotion, constant.m_Motion, constant.m_Human, MaskOf(input), total);
    if (pose)
    {
        HumanPoseBlendFinish(*pose, &total);
        // The blend works on one pose only, so the second pose, where the output has one, receives
        // a copy of the finished result.
        if (HumanPose* second = out.m_SecondHumanPose.Get())
            *second = *pose;
    }
}

// ---- AnimationLayerMixerPlayable -------------------------------------------------------------

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
{
    // AsLayerMixer reads this byte in place of a cast; derived classes inherit it through this
    // constructor.
    m_IsLayerMixer = 1;
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    FreeLayerOutputs();
}

// The list holds pointers into m_Records, so both must be emptied together or the entries would
// dangle.
void AnimationLayerMixerPlayable::FreeLayerOutputs()
{
    m_LayerOutputs.clear();
    m_Records.Reset();
}

void AnimationLayerMixerPlayable::ReleaseScriptObject()
{
    // This test has to come before the base call, which clears m_MemoryReady.
    if (m_MemoryReady)
        FreeLayerOutputs();
    AnimationPlayable::ReleaseScriptObject();
}

// Keeps one layer record for each input, because Evaluate stops at the shorter of the two counts.
// With three inputs and one layer, two default layers are appended; existing settings stay, and a
// failed connection adds none.
bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(source, port);
    // A new layer takes part in root motion until its owner says otherwise.
    if (connected)
        while (m_Layers.size() < size_t(GetInputCount()))
            m_Layers.push_back(LayerMixerLayer());
    return connected;
}

// Does its work once until ReleaseScriptObject clears m_MemoryReady. Inputs connected after that
// have no kept output, and Evaluate uses a temporary record for them.
void AnimationLayerMixerPlayable::AllocateMemory(const AnimationEvalConstant& constant)
{
    if (m_KeepLayerOutputs && !m_MemoryReady)
    {
        const size_t count = size_t(GetInputCount());
        if (m_LayerOutputs.size() != count)
        {
            FreeLayerOutputs();
            BuildRecordsInOneBlock(m_Records, [&](memory::Allocator& allocator) {
                // The builder runs twice, so the list is emptied at the start of each pass.
                // Otherwise three layers would leave six entries, the first three pointing into
                // the freed measuring chain.
                m_LayerOutputs.clear();
                for (size_t i = 0; i < count; ++i)
                    m_LayerOutputs.push_back(NewPlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_Motion,
                                                                         constant.m_Human, constant.m_SinglePose,
                                                                         allocator));
            });
        }
        // Slots that a layer's input does not write then hold defaults when they are read, for
        // instance through m_CurrentValues.
        if (constant.m_DefaultValues)
            for (PlayableEvaluationOutput* output : m_LayerOutputs)
                CopyValueArray(*constant.m_DefaultValues, *output->m_Values);
    }
    m_MemoryReady = 1;
}

// Builds the input for one layer: the additive flag always comes from the layer, while the human
// mask replaces the incoming one only if the layer has its own.
AnimationEvalInput AnimationLayerMixerPlayable::LayerInput(const AnimationEvalInput& input,
                                                           const LayerMixerLayer& layer) const
{
    AnimationEvalInput layerInput = input;
    layerInput.m_Additive = layer.m_Additive != 0;
    if (layer.m_HumanMask)
        layerInput.m_HumanMask = layer.m_HumanMask;
    // Each layer gets the kept values of layer 0 here, whatever its own port, or null when no
    // outputs are kept.
    layerInput.m_CurrentValues = m_KeepLayerOutputs && !m_LayerOutputs.empty() ? m_LayerOutputs[0]->m_Values.Get() : nullptr;
    return layerInput;
}

void AnimationLayerMixerPlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                           PlayableEvaluationOutput** output)
{
    PlayableEvaluationOutput& out = **output;
    // With a single port the input evaluates directly into the output and nothing is blended. The
    // port's weight is not read on this route.
    AnimationPlayable* single = GetInputCount() == 1 ? GetAnimationInput(0) : nullptr;
    if (single && !m_Layers.empty())
    {
        const LayerMixerLayer& layer = m_Layers[0];
        const AnimationEvalInput layerInput = LayerInput(input, layer);
        single->Evaluate(constant, layerInput, output);
        // Values outside the layer's mask may have been written, but lose their mask bit and so
        // count as not written.
        if (layer.m_ValueMask)
            AndValueArrayMask(*out.m_ValueMask, *layer.m_ValueMask);
        if (constant.m_Human && layerInput.m_HumanMask && out.m_HumanPose.Get())
            HumanPoseApplyMask(*out.m_HumanPose, *layerInput.m_HumanMask);
        // Copied only after both masks were applied, so the kept output matches what the caller
        // receives.
        if (PlayableEvaluationOutput* kept = m_KeepLayerOutputs ? GetLayerOutput(0) : nullptr)
            CopyPlayableEvaluationOutput(out, *kept, constant.m_Motion, constant.m_Human, MaskOf(layerInput));
        return;
    }

    // The output's mask holds still-default flags only once a layer leaves values out: until
    // then every value is still default, or every value written, and a layer that writes every
    // value blends over one base for all.
    enum
    {
        kNoneWritten,
        kAllWritten,
        kFlagged,
    } written = kNoneWritten;
    const bool motion = (constant.m_Motion || constant.m_Human) && out.m_RootMotion.Get();
    if (motion)
        ResetMotionOutput(*out.m_RootMotion);
    HumanPose* pose = constant.m_Human ? out.m_HumanPose.Get() : nullptr;
    if (pose)
        HumanPoseReset(*pose);
    memory::KinevoAllocator temp(kMemTempAlloc);
    PlayableEvaluationOutput* scratch = nullptr;
    // A port without a layer record is not evaluated. Skipped ports leave the written state as it
    // was, so they do not affect how the next layer is blended.
    for (int32_t port = 0; port < GetInputCount() && size_t(port) < m_Layers.size(); ++port)
    {
        AnimationPlayable* p = GetAnimationInput(port);
        const float w = GetInputWeight(port);
        if (!p || w <= 0.0f)
            continue;
        // Null for a layer without a kept output. Such layers share one temporary record, made on
        // first need and freed after the loop.
        PlayableEvaluationOutput* t = m_KeepLayerOutputs ? GetLayerOutput(uint32_t(port)) : nullptr;
        if (!t)
        {
            if (!scratch)
                scratch = NewPlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_Motion, constant.m_Human,
                                                      constant.m_SinglePose, temp);
            t = scratch;
        }
        const LayerMixerLayer& layer = m_Layers[size_t(port)];
        const AnimationEvalInput layerInput = LayerInput(input, layer);
        // Evaluate takes the address of this pointer and may redirect it, so everything from here
        // on reads target and not t.
        PlayableEvaluationOutput* target = t;
        p->Evaluate(constant, layerInput, &target);
        if (layer.m_ValueMask)
            AndValueArrayMask(*target->m_ValueMask, *layer.m_ValueMask);
        // Tested after the layer's mask was applied: an input that writes every value still counts
        // as partial when the mask removes some.
        const bool whole = IsValueArrayMaskFull(*target->m_ValueMask);
        if (whole && written != kFlagged)
            BlendWholeValueArrayLayer(*constant.m_DefaultValues, *target->m_Values, layer.m_Additive != 0,
                                      written == kNoneWritten, *out.m_Values, w);
        else
        {
            // The flags are filled in when the first partial layer arrives: all set if nothing was
            // written yet, all clear if a whole layer came before. Once the state is kFlagged the
            // mask holds live flags, and filling it again would lose them.
            if (written != kFlagged)
                SetValueArrayMask(*out.m_ValueMask, written == kNoneWritten);
            BlendValueArrayLayer(*constant.m_DefaultValues, *target->m_Values, *target->m_ValueMask,
                                 layer.m_Additive != 0, *out.m_Values, *out.m_ValueMask, w);
        }
        // A layer that writes every value leaves none still default.
        written = whole ? kAllWritten : kFlagged;
        // Additive layers add no root motion. For the others, m_MotionLayer switches off only the
        // motion part; the human part is still blended.
        if (motion && !layer.m_Additive && target->m_RootMotion.Get())
            BlendMotionOutputLayer(*out.m_RootMotion, *target->m_RootMotion, constant.m_Motion && layer.m_MotionLayer,
                                   constant.m_Human, MaskOf(layerInput), w);
        if (pose && target->m_HumanPose.Get())
        {
            // Here the mask comes from the layer alone, whereas the root motion above falls back
            // to the evaluation input's mask.
            const HumanPoseMask mask = LayerBodyMask(constant, layer);
            if (layer.m_Additive)
                HumanPoseBlendAdditive(*pose, *target->m_HumanPose, mask, w);
            else
                HumanPoseBlendOverride(*pose, *target->m_HumanPose, mask, w);
        }
    }
    FreePlayableEvaluationOutput(scratch, temp);
    if (pose)
        if (HumanPose* second = out.m_SecondHumanPose.Get())
            *second = *pose;
    // Still-default flags mean the opposite of the written bits a caller expects. If the only
    // layer writes 8 of 10 values, 2 flags remain set, and inverting leaves the 8 written bits
    // set. In the other two states the mask was not maintained, so it is set as a whole.
    if (written == kFlagged)
        InvertValueArrayMask(*out.m_ValueMask);
    else
        SetValueArrayMask(*out.m_ValueMask, written == kAllWritten);
}

// ---- AnimationPosePlayable -------------------------------------------------------------------

AnimationPosePlayable::~AnimationPosePlayable() = default;

void AnimationPosePlayable::ReleaseScriptObject()
{
    if (m_MemoryReady)
    {
        // Evaluate and PrepareLayerOutputs test this pointer before use, so it must not outlive
        // the block it points into.
        m_HeldOutput = nullptr;
        m_Records.Reset();
    }
    AnimationPlayable::ReleaseScriptObject();
}

void AnimationPosePlayable::AllocateMemory(const AnimationEvalConstant& constant)
{
    // A record that is already held is kept, along with the pose in it. The builder runs twice,
    // and its second assignment, into m_Records, is the one that stays.
    if (!m_MemoryReady && !m_HeldOutput)
        BuildRecordsInOneBlock(m_Records, [&](memory::Allocator& allocator) {
            m_HeldOutput = NewPlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_Motion, constant.m_Human,
                                                       constant.m_SinglePose, allocator);
        });
    m_MemoryReady = 1;
}

void AnimationPosePlayable::Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                                     PlayableEvaluationOutput** output)
{
    // Without a held record the output is marked as unwritten, so a blending parent does not take
    // in leftovers from an earlier evaluation.
    if (m_HeldOutput)
        CopyPlayableEvaluationOutput(*m_HeldOutput, **output, constant.m_Motion, constant.m_Human, MaskOf(input));
    else
        ClearOutput(constant, **output);
}

void AnimationPosePlayable::PrepareLayerOutputs(const AnimationEvalConstant& constant, PlayableEvaluationOutput* output)
{
    // The request stays pending until there is both a held record and an output to copy from, so
    // one made before AllocateMemory is not lost. SetCapturePending raises the epoch, which keeps
    // the owner from skipping this walk.
    if (m_CapturePending && m_HeldOutput && output)
    {
        // Copies in the opposite direction to Evaluate, and with the full mask: the held pose is
        // complete, and the mask of a later evaluation is applied when it is played back.
        CopyPlayableEvaluationOutput(*output, *m_HeldOutput, constant.m_Motion, constant.m_Human, kFullHumanMask);
        m_CapturePending = 0;
    }
    // Still needed after a capture, as the base clears the inputs-changed byte and carries the
    // walk on to the inputs.
    AnimationPlayable::PrepareLayerOutputs(constant, output);
}
