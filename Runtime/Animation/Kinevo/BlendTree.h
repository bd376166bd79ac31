#pragma once
// The scratch records of a blend-tree evaluation: its input, its weighted leaves and its
// per-node workspace, one of each per motion set of a state machine, sized by the largest
// node count of that state machine's trees.
#include <cstdint>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"
#include "Runtime/Math/Vector2.h"

namespace kinevo
{
struct BlendTreeConstant;
struct BlendTreeNodeConstant;
struct Blend1dDataConstant;
struct Blend2dDataConstant;
struct ClipBindingEntry;
struct StateConstant;

/// The controller's clips, indexed by a leaf's clip ID; an entry's clip may be null.
struct ControllerClipTable
{
    const ClipBindingEntry* m_Entries = nullptr;
    uint32_t m_Count = 0;
};

/// The parameters a tree reads; set before each evaluation.
struct BlendTreeInput
{
    const ValueArrayConstant* m_Constant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0;
    int32_t m_ClipIndex = 0; ///< −1 ends the used leaves
    float m_SpeedFactor = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    uint32_t m_LeafNumber = 0; ///< position among all leaves of the tree, weighted or not
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_LeafCapacity = 0;
    float m_Duration = 0;
    uint64_t m_Evaluations = 0; ///< counts the evaluations written here
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NeighborIndices = nullptr;
    Vector2f* m_ChildVectors = nullptr; ///< not initialised: each evaluation writes before it reads
    uint32_t m_NodeCapacity = 0;        ///< the length of every array above
    uint64_t m_Evaluations = 0;         ///< counts the evaluations written here
};

/// What one evaluation of a tree read, for a caller that keeps a tree's constant as it is
/// while it remembers it: while the output and workspace hold that evaluation and every value
/// and clip length read stands, evaluating again would write what they hold.
struct BlendTreeMemo
{
    static constexpr uint32_t kReadCapacity = 4;
    static constexpr uint32_t kLengthCapacity = 8;
    const BlendTreeConstant* m_Tree = nullptr; ///< null: nothing remembered
    const BlendTreeOutput* m_Output = nullptr;
    const BlendTreeWorkspace* m_Workspace = nullptr;
    uint64_t m_OutputEvaluation = 0;
    uint64_t m_WorkspaceEvaluation = 0;
    const ValueArrayConstant* m_Constant = nullptr;
    const ValueArray* m_Values = nullptr;
    const float* m_Floats = nullptr;
    uint32_t m_FloatCount = 0;
    const ClipBindingEntry* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    uint32_t m_ReadCount = 0;
    uint32_t m_ReadSlots[kReadCapacity] = {}; ///< a float's slot; past the floats: a missing one
    uint32_t m_ReadBits[kReadCapacity] = {};
    uint32_t m_LengthCount = 0; ///< one per weighted leaf, in leaf order
    uint32_t m_LengthBits[kLengthCapacity] = {};
};

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

/// The state's tree for a motion set, or null when it has none (or its index is out of range).
/// Inline: a playing state asks for it several times a frame.
inline const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[size_t(index)].Get();
}

/// Stop minus start time of the clip at the index; 0 when it or its constant is missing.
float GetClipTableLength(const ControllerClipTable& clips, uint32_t index);

/// The float value of the parameter with the ID, or 0 when the constant has no such float.
float ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool* found = nullptr);

/// The leaf of a tree that is one clip within the workspace's node capacity, most states'
/// tree; null for any other tree.
inline const BlendTreeNodeConstant* GetLoneClipLeaf(const BlendTreeConstant& tree,
                                                    const BlendTreeWorkspace& workspace)
{
    const uint32_t nodeCount = tree.m_NodeCount < workspace.m_NodeCapacity ? tree.m_NodeCount : workspace.m_NodeCapacity;
    const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.Get();
    const BlendTreeNodeConstant* root = nodeCount == 1 && nodes ? nodes[0].Get() : nullptr;
    return root && root->IsLeaf() ? root : nullptr;
}
/// EvaluateBlendTree of a tree whose GetLoneClipLeaf is leaf: that leaf at weight 1, without
/// the node walk.
void WeighLoneClip(const BlendTreeNodeConstant& leaf, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                   const ControllerClipTable& clips);
/// Node weights, the weighted leaves in node order (clip index −1 after the last) and the
/// blended duration. A node or child index outside the tree or the workspace counts as none.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipTable& clips);
/// EvaluateBlendTree, skipped where the memo shows that it would write what the output and
/// workspace hold; the memo then remembers this evaluation.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipTable& clips, BlendTreeMemo& memo);
/// The child weights of a 1D or 2D node at the parameter point (x, y).
void ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights,
                             float x, float y);
/// One weight per threshold; without thresholds nothing is written.
void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float x);
float ComputeBlend1dWeight(const float* thresholds, uint32_t count, uint32_t child, float x);
void ComputeBlendSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y);
/// The 2D rules write one weight per child position; neighbours and childVectors hold as many
/// entries. The per-pair arrays must hold n × n entries and the neighbour lists n.
void ComputeBlendFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                              Vector2f* childVectors, float x, float y);
void ComputeBlendFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                            Vector2f* childVectors, float x, float y);
/// The gradient value of child i against child j; childVectors hold (angle, radial) per child.
float ComputeBlendDirectionalPairValue(const Blend2dDataConstant& data, const Vector2f* childVectors, uint32_t i,
                                       uint32_t j, Vector2f point);
} // namespace kinevo
