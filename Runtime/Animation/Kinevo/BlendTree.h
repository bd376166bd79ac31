#pragma once
// The scratch records of a blend-tree evaluation: its input, its weighted leaves and its
// per-node workspace, one of each per motion set of a state machine, sized by the largest
// node count of that state machine's trees.
#include <cstdint>

#include "Runtime/Animation/Kinevo/ValueArray.h"
#include "Runtime/Math/Vector2.h"

namespace kinevo
{
struct BlendTreeConstant;
struct StateConstant;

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
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NeighborIndices = nullptr;
    Vector2f* m_ChildVectors = nullptr; ///< not initialised: each evaluation writes before it reads
};

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

/// The state's tree for a motion set, or null when it has none.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
} // namespace kinevo
