#pragma once
// Playables that produce an animation result (values, root motion, human poses): the base
// with its tree walks, the weighted mixer, the layer mixer and the pose holder. The animator
// evaluates its tree's root once a frame with records it owns; blending playables have
// their inputs evaluate into temporary results.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimationLayerMixerPlayable;
class Object;
class UserList;

/// What the state-machine code keeps of the state that plays a clip; clip infos read it for
/// their event-time adjustment.
struct PlayableStateRecord
{
    float m_NormalizedTime = 0;
    float m_Offset = 0;
    bool m_OffsetIsAbsolute = false; ///< the offset is in seconds, not in clip lengths
};

/// The state's values, handed on unchanged to clip infos.
struct PlayableStateValues
{
    float m_NormalizedTime = 0;
    float m_TimeScale = 1;
    float m_Speed = 1;
    float m_SpeedParameterValue = 1;
    uint32_t m_FullPathHash = 0;
    uint32_t m_PathHash = 0;
    uint32_t m_ShortNameHash = 0;
    uint32_t m_TagHash = 0;
    float m_Length = 0;
    bool m_Loop = false;
};

/// One clip a tree plays this frame, for its animation events.
struct PlayableClipInfo
{
    AnimationClip* m_Clip = nullptr;
    float m_Time = 0;         ///< clip seconds
    float m_PreviousTime = 0; ///< clip seconds
    PlayableStateValues m_StateValues;
    int32_t m_InstanceID = 0;
    float m_Weight = 0;
    float m_Speed = 0;
};

/// The float eight steps above 1.0: a previous time just past a clip's end.
constexpr float kClipInfoAfterEnd = 1.00000095f;
constexpr float kClipInfoBeforeStart = -1e-6f;

/// Per animator, for one evaluation; every value array and mask is shaped by the value constant.
struct AnimationEvalConstant
{
    const kinevo::ValueArrayConstant* m_ValueConstant = nullptr;
    const kinevo::ValueArray* m_DefaultValues = nullptr;
    const kinevo::AvatarConstant* m_Avatar = nullptr;
    const kinevo::TransformValueIndex* m_TransformValueIndices = nullptr;
    const kinevo::ClipBindingEntry* m_ClipBindings = nullptr;
    uint32_t m_ClipBindingCount = 0;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_ObjectReferenceStride = 0;
    bool m_UseStoredCurveCounts = false;
    bool m_Motion = false;     ///< results carry root motion
    bool m_Human = false;      ///< results carry human poses
    bool m_SinglePose = false; ///< only one human pose
};

/// Per layer.
struct AnimationEvalInput
{
    const kinevo::AvatarInput* m_AvatarInput = nullptr;
    bool m_Additive = false;
    const kinevo::HumanPoseMask* m_HumanMask = nullptr;
    const kinevo::ValueArray* m_CurrentValues = nullptr; ///< the animator's, or null
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override = default;

    void ReleaseScriptObject() override;
    bool SetInputConnection(Playable* source, int32_t port) override;

    virtual void AllocateMemory(const AnimationEvalConstant& constant);
    /// Writes into *output; a parent may point it at a temporary record.
    virtual void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                          kinevo::PlayableEvaluationOutput** output);
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    virtual void PrepareLayerOutputs(const AnimationEvalConstant& constant, kinevo::PlayableEvaluationOutput* output);
    virtual void CollectClipInfos(dynamic_array<PlayableClipInfo>& infos, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers);
    virtual void CreateBehaviours(void* animatorContext);
    virtual void DestroyBehaviours();
    virtual void ReleaseClipMemory();
    virtual void AddControllerUser(UserList& users);
    virtual bool HasInputsChanged() const;
    virtual Object* GetAsset() const { return nullptr; }
    virtual void SetClipFlags(int32_t) {}
    /// This playable when it plays a clip; cheaper than a cast on the per-frame paths (defined
    /// in AnimationClipPlayable.h).
    AnimationClipPlayable* AsClipPlayable();
    /// This playable when it mixes layers (or derives from the layer mixer); cheaper than a cast.
    AnimationLayerMixerPlayable* AsLayerMixer();
    /// The inputs' trees, then this playable, back to the allocator.
    virtual void DestroyTree(kinevo::memory::Allocator& allocator);
    virtual void Destroy(kinevo::memory::Allocator& allocator);

    /// Connects, then clears both inputs-changed bytes: rewiring done by the animation code
    /// itself is not a script's.
    static bool ConnectPlayables(Playable* source, Playable* destination, int32_t sourceOutputPort,
                                 int32_t destinationInputPort);
    static void DisconnectPlayable(Playable* playable, int32_t inputPort);
    /// ConnectPlayables of two playables whose final classes are known where it is called:
    /// the same steps, each resolved without dispatch.
    template <class Source, class Destination>
    static bool ConnectKnownPlayables(Source* source, Destination* destination, int32_t sourceOutputPort,
                                      int32_t destinationInputPort)
    {
        static_assert(std::is_final_v<Source> && std::is_final_v<Destination>,
                      "classes a subclass cannot change");
        const bool connected = destination->SetInputConnection(source, destinationInputPort) &&
                               source->SetOutputConnection(destination, sourceOutputPort);
        source->m_InputsChanged = 0;
        destination->m_InputsChanged = 0;
        return connected;
    }

    /// The input at the port when it is an animation playable.
    AnimationPlayable* GetAnimationInput(int32_t port) const;
    bool IsMemoryReady() const { return m_MemoryReady != 0; }
    void ClearInputsChanged() { m_InputsChanged = 0; }
    /// Counts every input change and every capture asked of a pose playable, in any tree. A
    /// root whose last PrepareLayerOutputs walk started at the same count has no inputs-changed
    /// byte set and nothing to capture below it: its owner may skip the walk.
    static uint64_t GetPrepareEpoch() { return s_PrepareEpoch.Read(); }
    kinevo::memory::KinevoAllocator& GetAllocator() { return m_Allocator; }

    bool IsParallelSafe() const override { return false; }

protected:
    static void BumpPrepareEpoch() { PlayableChangeBatch::Bump(s_PrepareEpoch); }

    uint8_t m_IsClipPlayable = 0;
    uint8_t m_IsLayerMixer = 0;
    uint8_t m_InputsChanged = 0;
    kinevo::memory::KinevoAllocator m_Allocator{kMemAnimation};
    uint8_t m_MemoryReady = 0;

private:
    static PlayableChangeCounter s_PrepareEpoch;
};

/// The playable when it is an animation playable, else null (scripts may connect others).
inline AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    return IsRealPlayable(playable) && playable->IsAnimationPlayable() ? static_cast<AnimationPlayable*>(playable)
                                                                        : nullptr;
}

inline AnimationPlayable* AnimationPlayable::GetAnimationInput(int32_t port) const
{
    return AsAnimationPlayable(GetInput(port));
}

/// Rebuilds what build makes from records as one block, so that a frame's walk meets one
/// allocation instead of one per array: a first build into a scratch chain measures it.
/// Whatever records held before is freed.
template <class Build>
void BuildRecordsInOneBlock(kinevo::memory::ChainedAllocator& records, Build build)
{
    size_t size = 0;
    {
        kinevo::memory::ChainedAllocator sizing(size_t(1) << 16);
        build(static_cast<kinevo::memory::Allocator&>(sizing));
        for (const auto* block = sizing.GetHead(); block && block != sizing.GetTail(); block = block->next)
            size += size_t(block->capacity);
        size += sizing.GetUsedInTail();
    }
    records.Reset();
    records.Reserve(size);
    build(static_cast<kinevo::memory::Allocator&>(records));
}

/// Block size past a reserved block: what a build measured wrongly still fits in little.
constexpr size_t kRecordSpillBlockSize = 512;

/// A playable of type T in memory from the allocator; freed by Destroy or DestroyTree.
template <class T, class... Args>
T* NewAnimationPlayable(kinevo::memory::Allocator& allocator, Args&&... args)
{
    void* p = allocator.Allocate(sizeof(T), alignof(T));
    return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}

/// A weighted sum of its inputs; what the weights leave below 1 comes from the defaults.
class AnimationMixerPlayable final : public AnimationPlayable
{
public:
    /// Provided, not defaulted: NewAnimationPlayable's value-initialising new would otherwise
    /// zero the whole object before the member initialisers write every field again.
    AnimationMixerPlayable() {}
    ~AnimationMixerPlayable() override;

    void ReleaseScriptObject() override;
    void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                  kinevo::PlayableEvaluationOutput** output) override;

private:
    /// The blend's weights and an input's result, kept from frame to frame while they have
    /// the shape of the output they blend into.
    bool PrepareScratch(const AnimationEvalConstant& constant, const kinevo::PlayableEvaluationOutput& out);
    void FreeScratch();

    kinevo::memory::ChainedAllocator m_Records{kRecordSpillBlockSize}; ///< the weights and the scratch result
    kinevo::ValueArrayWeight* m_Weights = nullptr;
    kinevo::PlayableEvaluationOutput* m_Scratch = nullptr;
    /// The six slot counts, root motion, human poses and single pose the records were made for.
    uint32_t m_ScratchShape[9] = {};
};

struct LayerMixerLayer
{
    uint8_t m_MotionLayer = 1; ///< the layer's root motion takes part
    uint8_t m_Additive = 0;
    const kinevo::ValueArrayMask* m_ValueMask = nullptr; ///< null: no limit
    const kinevo::HumanPoseMask* m_HumanMask = nullptr;  ///< null: the evaluation input's
};

/// Layers in port order, each over what the layers before it wrote.
class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    void ReleaseScriptObject() override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void AllocateMemory(const AnimationEvalConstant& constant) override;
    void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                  kinevo::PlayableEvaluationOutput** output) override;

    virtual const LayerMixerLayer& GetLayer(uint32_t index) const { return m_Layers[index]; }
    virtual LayerMixerLayer& GetLayer(uint32_t index) { return m_Layers[index]; }

    uint32_t GetLayerCount() const { return uint32_t(m_Layers.size()); }
    /// Null before memory is bound or without kept layer outputs.
    kinevo::PlayableEvaluationOutput* GetLayerOutput(uint32_t index) const
    {
        return index < m_LayerOutputs.size() ? m_LayerOutputs[index] : nullptr;
    }

private:
    void FreeLayerOutputs();
    AnimationEvalInput LayerInput(const AnimationEvalInput& input, const LayerMixerLayer& layer) const;

    kinevo::memory::ChainedAllocator m_Records{kRecordSpillBlockSize}; ///< the kept layer outputs
    dynamic_array<kinevo::PlayableEvaluationOutput*> m_LayerOutputs{kMemDynamicArray};
    dynamic_array<LayerMixerLayer> m_Layers{kMemDynamicArray};
    uint8_t m_KeepLayerOutputs = 1;
};

inline AnimationLayerMixerPlayable* AnimationPlayable::AsLayerMixer()
{
    return m_IsLayerMixer ? static_cast<AnimationLayerMixerPlayable*>(this) : nullptr;
}

/// Holds one captured result and plays it back.
class AnimationPosePlayable : public AnimationPlayable
{
public:
    ~AnimationPosePlayable() override;

    void ReleaseScriptObject() override;
    void AllocateMemory(const AnimationEvalConstant& constant) override;
    void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                  kinevo::PlayableEvaluationOutput** output) override;
    void PrepareLayerOutputs(const AnimationEvalConstant& constant, kinevo::PlayableEvaluationOutput* output) override;

    void SetCapturePending(bool pending)
    {
        m_CapturePending = pending;
        if (pending)
            BumpPrepareEpoch();
    }
    bool IsCapturePending() const { return m_CapturePending != 0; }
    kinevo::PlayableEvaluationOutput* GetHeldOutput() const { return m_HeldOutput; }

private:
    uint8_t m_CapturePending = 0;
    kinevo::memory::ChainedAllocator m_Records{kRecordSpillBlockSize}; ///< the held output
    kinevo::PlayableEvaluationOutput* m_HeldOutput = nullptr;
};
