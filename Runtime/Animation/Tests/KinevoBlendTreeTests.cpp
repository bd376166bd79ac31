/*
 * Tests blend tree weighting at two levels. The one-dimensional and simple directional formulas
 * are called directly on small hand-filled tables, while the other tests build a whole controller
 * around one tree and evaluate it through TreeRun. Many of those then change a parameter value or
 * a node in place and evaluate again into the same output and workspace, so that anything left
 * over from the evaluation before would show in the weights.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Kinevo/BlendTree.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;
using namespace animatorbuilder;

namespace
{
std::vector<float> OneD(ChainedAllocator& allocator, std::vector<float> thresholds, float x)
{
    Blend1dDataConstant data;
    float* t = nullptr;
    ResizeOffsetPtrArray(data.m_ChildThresholdArray, data.m_ChildCount, uint32_t(thresholds.size()), allocator);
    t = data.m_ChildThresholdArray.Get();
    for (size_t i = 0; i < thresholds.size(); ++i)
        t[i] = thresholds[i];
    // Prefilled with -1, which no test expects as a weight, so a child the function fails to write
    // is noticed.
    std::vector<float> weights(thresholds.size(), -1.0f);
    ComputeBlend1dWeights(data, weights.data(), x);
    return weights;
}

std::vector<float> SimpleDirectional(ChainedAllocator& allocator, std::vector<Vector2f> positions, Vector2f p)
{
    Blend2dDataConstant data;
    ResizeOffsetPtrArray(data.m_ChildPositionArray, data.m_ChildPositionCount, uint32_t(positions.size()), allocator);
    for (size_t i = 0; i < positions.size(); ++i)
        data.m_ChildPositionArray[i] = positions[i];
    std::vector<float> weights(positions.size(), -1.0f);
    ComputeBlendSimpleDirectional2dWeights(data, weights.data(), p.x, p.y);
    return weights;
}

void ExpectWeights(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    // A fatal assertion returns from this helper only: it keeps the loop from reading past the
    // shorter vector, but the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " child " << i;
}

/// One state whose motion is the tree, evaluated at the parameter values given by name.
struct TreeRun
{
    // Turns the tree into a controller of one layer and one state, then sets up the evaluation
    // input from it. The value array starts as a copy of the controller's defaults, so each
    // parameter begins at the number in its ParameterDesc, and tests can overwrite values without
    // touching the constant. The capacity of 8 covers the largest tree used here, a root with five
    // children.
    explicit TreeRun(const BlendTreeDesc& tree, std::vector<ParameterDesc> parameters)
    {
        ControllerDesc d;
        d.parameters = std::move(parameters);
        LayerDesc layer;
        layer.name = "Base Layer";
        StateDesc state;
        state.name = "Blend";
        state.motion.tree = tree;
        layer.states = {state};
        d.layers = {layer};
        built = BuildControllerConstant(d, allocator);
        values = CreateValueArray(*built.constant->m_Values, allocator);
        CopyValueArray(*built.constant->m_DefaultValues, *values);
        input.m_Constant = built.constant->m_Values.Get();
        input.m_Values = values;
        output = CreateBlendTreeOutput(8, allocator);
        workspace = CreateBlendTreeWorkspace(8, allocator);
    }
    // Returns the live constant, not a copy, so edits to its nodes take effect at the next
    // Evaluate.
    BlendTreeConstant& Tree() { return *built.constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]; }
    void Evaluate() { EvaluateBlendTree(Tree(), input, *output, *workspace, ControllerClipTable{}); }
    /// Leaf weights by leaf number, 0 for leaves not listed.
    std::vector<float> LeafWeights(size_t leaves)
    {
        std::vector<float> w(leaves, 0.0f);
        // The list ends at the first clip index of -1 or at the capacity. Slots hold leaves in
        // list order, not by child, so the leaf number picks the place: a single entry with leaf
        // number 1 and weight 1 gives {0, 1}. The caller's count must exceed the highest leaf
        // number.
        for (uint32_t j = 0; j < output->m_LeafCapacity && output->m_Leaves[j].m_ClipIndex != -1; ++j)
            w[output->m_Leaves[j].m_LeafNumber] = output->m_Leaves[j].m_Weight;
        return w;
    }

    // Declared before the members that point into it, so it is destroyed after them.
    ChainedAllocator allocator{1024};
    BuiltController built;
    ValueArray* values = nullptr;
    BlendTreeInput input;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
};

BlendTreeDesc Direct(bool normalized)
{
    BlendTreeDesc tree;
    tree.blendType = 4;
    tree.children = {{0, 0, 0, 0, "A"}, {1, 0, 0, 0, "B"}};
    tree.normalizedBlendValues = normalized;
    return tree;
}
} // namespace

TEST(KinevoBlendTreeTest, OneDimensionalWeightsClampAndShareBetweenNeighbours)
{
    ChainedAllocator allocator(256);
    // Halfway between thresholds 0 and 1, so each neighbour gets 0.5 and the child at 2 gets
    // nothing. The next two inputs lie outside the range and give the end child everything.
    ExpectWeights(OneD(allocator, {0, 1, 2}, 0.5f), {0.5f, 0.5f, 0}, "0.5");
    ExpectWeights(OneD(allocator, {0, 1, 2}, -3), {1, 0, 0}, "-3");
    ExpectWeights(OneD(allocator, {0, 1, 2}, 5), {0, 0, 1}, "5");
    ExpectWeights(OneD(allocator, {0, 1, 2}, 1.5f), {0, 0.5f, 0.5f}, "1.5");
    // Both children sit exactly at x and both get 1, so the weights add up to 2 here, not 1.
    ExpectWeights(OneD(allocator, {1, 1}, 1), {1, 1}, "equal thresholds");
    // Without thresholds nothing is written.
    ExpectWeights(OneD(allocator, {}, 1), {}, "none");
}

TEST(KinevoBlendTreeTest, SimpleDirectionalSolvesThePairAndGivesTheRestToTheCentre)
{
    ChainedAllocator allocator(256);
    const std::vector<Vector2f> centred = {{0, 0}, {1, 0}, {0, 1}};
    ExpectWeights(SimpleDirectional(allocator, centred, {0.5f, 0.5f}), {0, 0.5f, 0.5f}, "on the pair");
    // The point is 0.25 of (1, 0) plus 0.25 of (0, 1), which leaves 1 - 0.5 = 0.5 for the child at
    // the origin.
    ExpectWeights(SimpleDirectional(allocator, centred, {0.25f, 0.25f}), {0.5f, 0.25f, 0.25f}, "inside");
    ExpectWeights(SimpleDirectional(allocator, centred, {0, 0}), {1, 0, 0}, "at the centre");
    // With two children at the origin every weight is 0, although the point has a direction to
    // follow.
    ExpectWeights(SimpleDirectional(allocator, {{0, 0}, {1, 0}, {0, 0}}, {0.5f, 0.5f}), {0, 0, 0}, "two centres");
    // Four directions without a centre child. (1, 1) solves to 1 and 1, a total of 2, and is
    // scaled to 0.5 each. (0.25, 0.25) leaves 0.5 over, so each child gains 0.125 and the pair
    // reaches 0.375.
    const std::vector<Vector2f> ring = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // Outside the spanning pair nothing is left over and the pair is normalised.
    ExpectWeights(SimpleDirectional(allocator, ring, {1, 1}), {0.5f, 0.5f, 0, 0}, "outside");
    // Inside it, without a centre child, the left-over half is spread over all four.
    ExpectWeights(SimpleDirectional(allocator, ring, {0.25f, 0.25f}), {0.375f, 0.375f, 0.125f, 0.125f}, "spread");
    // At the origin nothing goes to a pair, so the whole weight is shared out, a quarter each.
    ExpectWeights(SimpleDirectional(allocator, ring, {0, 0}), {0.25f, 0.25f, 0.25f, 0.25f}, "no centre at origin");
    // A lone child gets the full weight even when the point lies away from its direction.
    ExpectWeights(SimpleDirectional(allocator, {{3, 4}}, {-1, 0}), {1}, "one child");
}

// The parameters start at (1, 0), exactly on child 1, where both kinds must give that child
// everything. Between the children the two kinds may differ, so the second half checks only what
// both share: a sum of 1, and more weight for the child at (1, 0) than for the one at (-1, 0).
TEST(KinevoBlendTreeTest, FreeformKindsWeighTheNearestChildAndSumToOne)
{
    for (const uint32_t kind : {2u, 3u})
    {
        BlendTreeDesc tree;
        tree.blendType = kind;
        tree.parameter = "X";
        tree.parameterY = "Y";
        tree.children = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, -1, 0}};
        TreeRun run(tree, {{"X", ParameterKind::kFloat, 1}, {"Y", ParameterKind::kFloat, 0}});
        run.Evaluate();
        ExpectWeights(run.LeafWeights(4), {0, 1, 0, 0}, kind == 2 ? "directional on a child" : "cartesian on a child");
        // Float values are stored in the order of the parameter list, so index 0 is X and index 1
        // is Y.
        run.values->m_FloatValues[0] = 0.5f;
        run.values->m_FloatValues[1] = 0.25f;
        run.Evaluate();
        const std::vector<float> w = run.LeafWeights(4);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-5f) << kind;
        EXPECT_GT(w[1], w[3]) << kind;
        EXPECT_GT(w[1], 0.0f) << kind;
    }
}

// Normalising divides by the total only when it is above 1: 0.6 + 0.8 = 1.4 is scaled, while a
// total of 0.3 leaves the 0.8 as it is instead of raising it to about 2.67. A negative parameter
// counts as weight 0 for its own child.
TEST(KinevoBlendTreeTest, DirectWeightsNormaliseOnlyWhenAskedAndAboveOne)
{
    struct Case
    {
        bool normalized;
        float a, b;
        std::vector<float> want;
    } cases[] = {
        {true, 0.6f, 0.8f, {0.6f / 1.4f, 0.8f / 1.4f}},
        {false, 0.6f, 0.8f, {0.6f, 0.8f}},
        {true, -0.5f, 0.8f, {0, 0.8f}}, // the total 0.3 counts the negative value
    };
    for (const Case& c : cases)
    {
        TreeRun run(Direct(c.normalized), {{"A", ParameterKind::kFloat, c.a}, {"B", ParameterKind::kFloat, c.b}});
        run.Evaluate();
        ExpectWeights(run.LeafWeights(2), c.want, c.normalized ? "normalised" : "plain");
    }
    EXPECT_NEAR(0.6f / 1.4f, 0.4286f, 1e-4f);
}

TEST(KinevoBlendTreeTest, LeavesOfWeightZeroLeaveNoLeavesAndDurationOne)
{
    TreeRun run(Direct(false), {{"A", ParameterKind::kFloat, 0}, {"B", ParameterKind::kFloat, 0}});
    run.Evaluate();
    EXPECT_EQ(run.output->m_Leaves[0].m_ClipIndex, -1);
    EXPECT_EQ(run.output->m_Duration, 1.0f);

    // The second leaf alone keeps its leaf number; a duration factor of 0 gives speed factor 1.
    run.values->m_FloatValues[1] = 1;
    // Node 0 is the root and the leaves follow it, so node 2 is the child driven by B.
    run.Tree().m_NodeArray[2]->m_Duration = 0;
    run.Tree().m_NodeArray[2]->m_CycleOffset = 0.25f;
    run.Tree().m_NodeArray[2]->m_Mirror = true;
    run.Evaluate();
    // The leaf of weight 0 takes no slot, so B's leaf comes first in the list although its leaf
    // number is 1.
    const BlendTreeLeaf& leaf = run.output->m_Leaves[0];
    EXPECT_EQ(leaf.m_ClipIndex, 1);
    EXPECT_EQ(leaf.m_LeafNumber, 1u);
    EXPECT_EQ(leaf.m_SpeedFactor, 1.0f);
    EXPECT_EQ(leaf.m_CycleOffset, 0.25f);
    EXPECT_TRUE(leaf.m_Mirror);
    EXPECT_EQ(run.output->m_Leaves[1].m_ClipIndex, -1);
    // The one leaf has weight 1 and duration 0, which gives 0. The duration of 1 above belongs to
    // an empty list only.
    EXPECT_EQ(run.output->m_Duration, 0.0f);
}

TEST(KinevoBlendTreeTest, AnEvaluationWithFewerLeavesEndsTheListBeforeTheLastOnesLeaves)
{
    BlendTreeDesc tree;
    tree.parameter = "Speed";
    tree.children = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}};
    TreeRun run(tree, {{"Speed", ParameterKind::kFloat, 1.5f}});
    run.Evaluate();
    ExpectWeights(run.LeafWeights(3), {0, 0.5f, 0.5f}, "two leaves");
    // The same output: the leaves of the evaluation before lie past the one weighted now.
    for (const float x : {2.0f, 0.0f})
    {
        run.values->m_FloatValues[0] = x;
        run.Evaluate();
        ExpectWeights(run.LeafWeights(3), x == 0 ? std::vector<float>{1, 0, 0} : std::vector<float>{0, 0, 1}, "one");
        // Slot 1 still held leaf 2 at 0.5 from the first evaluation. Without a new end mark
        // LeafWeights would read on at x = 2 and replace the weight of 1 by that 0.5.
        EXPECT_EQ(run.output->m_Leaves[1].m_ClipIndex, -1) << x;
    }
}

TEST(KinevoBlendTreeTest, AMemoStandsOnlyWhileTheScratchHoldsItsEvaluation)
{
    BlendTreeDesc tree;
    tree.parameter = "Speed";
    tree.children = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}};
    TreeRun run(tree, {{"Speed", ParameterKind::kFloat, 1.5f}});
    BlendTreeMemo memo;
    // Passes the same memo each time, so a later call with unchanged parameters could reuse the
    // earlier result. Speed stays at 1.5 throughout, which means that comparing parameter values
    // alone would not reveal the lone clip's overwrite.
    const auto remembered = [&] {
        EvaluateBlendTree(run.Tree(), run.input, *run.output, *run.workspace, ControllerClipTable{}, memo);
    };
    remembered();
    ExpectWeights(run.LeafWeights(3), {0, 0.5f, 0.5f}, "first");
    // A lone clip weighed into the same scratch in between: the tree is weighed again.
    WeighLoneClip(*run.Tree().m_NodeArray[1], *run.output, *run.workspace, ControllerClipTable{});
    remembered();
    ExpectWeights(run.LeafWeights(3), {0, 0.5f, 0.5f}, "after a lone clip");
    // Node 1 is the leaf at threshold 0, which weighs nothing at 1.5. The workspace must hold the
    // tree's own weights again, not just the output.
    EXPECT_EQ(run.workspace->m_NodeWeights[1], 0.0f);

    // More values read than the memo holds: nothing is remembered, a change of the last one
    // is weighed.
    BlendTreeDesc direct;
    direct.blendType = 4;
    std::vector<ParameterDesc> parameters;
    for (uint32_t k = 0; k < 5; ++k)
    {
        const std::string name(1, char('A' + k));
        direct.children.push_back({k, 0, 0, 0, name});
        parameters.push_back({name, ParameterKind::kFloat, 0.125f});
    }
    TreeRun wide(direct, parameters);
    BlendTreeMemo wideMemo;
    // Only the fifth value changes between the passes. A memo that compared just the values it has
    // room for would see no difference and return 0.125 again.
    for (const float e : {0.125f, 0.5f})
    {
        wide.values->m_FloatValues[4] = e;
        EvaluateBlendTree(wide.Tree(), wide.input, *wide.output, *wide.workspace, ControllerClipTable{}, wideMemo);
        ExpectWeights(wide.LeafWeights(5), {0.125f, 0.125f, 0.125f, 0.125f, e}, "five values");
    }
}

TEST(KinevoBlendTreeTest, AMissingParameterReadsAsZeroNotAnEarlierNodesWeights)
{
    BlendTreeDesc tree;
    tree.parameter = "Speed";
    tree.children = {{0, 0.0f}, {1, 1.0f}};
    // Speed starts at 1 so that the outcomes differ: 1 selects the second child, while a missing
    // parameter read as 0 selects the first.
    TreeRun run(tree, {{"Speed", ParameterKind::kFloat, 1}});
    run.Evaluate();
    ExpectWeights(run.LeafWeights(2), {0, 1}, "found");
    // The same workspace, now with the parameter's ID unknown: x = 0, not the scratch of before.
    run.Tree().m_NodeArray[0]->m_BlendEventID = StringToHash("Nothing");
    run.Evaluate();
    ExpectWeights(run.LeafWeights(2), {1, 0}, "missing");
    // No value array at all reads as missing too.
    bool found = true;
    // The flag was preset to true, so the check below proves that the call itself clears it.
    EXPECT_EQ(ReadFloatParameter(run.input.m_Constant, nullptr, StringToHash("Speed"), &found), 0.0f);
    EXPECT_FALSE(found);
    // A kind past the direct one gives its children nothing.
    run.Tree().m_NodeArray[0]->m_BlendType = 5;
    run.Evaluate();
    EXPECT_EQ(run.output->m_Leaves[0].m_ClipIndex, -1);
}

TEST(KinevoBlendTreeTest, ChildIndicesAndTablesOutsideTheTreeCountAsNone)
{
    BlendTreeDesc tree;
    tree.blendType = 1;
    tree.parameter = "X";
    tree.parameterY = "Y";
    tree.children = {{0, 0, 1, 0}, {1, 0, 0, 1}};
    // The point (1, 1) solves to 1 for each child and is normalised to 0.5 each, which is what the
    // valid child keeps below.
    TreeRun run(tree, {{"X", ParameterKind::kFloat, 1}, {"Y", ParameterKind::kFloat, 1}});
    BlendTreeNodeConstant& root = *run.Tree().m_NodeArray[0];
    root.m_ChildIndices[1] = 40; // past the node array
    run.Evaluate();
    // The lost child's half is not handed to the other one, so the weights add up to 0.5.
    ExpectWeights(run.LeafWeights(2), {0.5f, 0}, "child out of range");
    // Made valid again, so that the short position table is the only thing wrong in the next
    // evaluation.
    root.m_ChildIndices[1] = 2;
    root.m_Blend2dData->m_ChildPositionCount = 1; // fewer positions than children
    run.Evaluate();
    // A short table leaves the whole node without leaves, even the child that still has a
    // position.
    EXPECT_EQ(run.output->m_Leaves[0].m_ClipIndex, -1);
}
