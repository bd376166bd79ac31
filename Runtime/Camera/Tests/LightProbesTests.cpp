// The light-probe asset: the cell walk and its weights, the outer-cell solves, the blend, the
// realtime attachment and probe-set lookup, the stored form and broken cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/LightProbeFixture/LightProbeFixture.h"

using namespace transfertest;

namespace
{
// With these corners the weights of a position inside are its own coordinates and the remainder:
// (x, y, z, 1 - x - y - z). The expected weights below can be read off the positions.
const Vector3f kCorners[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

class LightProbesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        // Another suite in the same program may have registered the class already. The derivation
        // table is rebuilt after registering so that it includes the new class.
        if (!Object::GetClassRTTI(ClassID(LightProbes)))
        {
            RegisterClass_LightProbes();
            Object::BuildDerivationTable();
        }
    }
    // Destroys every asset made through Make, so tests hold plain references and must not destroy
    // them themselves.
    void TearDown() override
    {
        for (LightProbes* p : m_Made)
            DestroyObjectImmediate(p);
    }
    // Creates an empty asset through the object system and records it for TearDown.
    LightProbes& Make()
    {
        m_Made.push_back(static_cast<LightProbes*>(
            Object::Produce(ClassID(LightProbes), 0, kMemBaseObject, kCreateObjectDefault)));
        return *m_Made.back();
    }
    /// The fixture tetrahedron; probe k lights red k + 1, green 10 (k + 1), blue 100 (k + 1).
    LightProbes& MakeTetrahedron()
    {
        LightProbes& probes = Make();
        SphericalHarmonicsL2 sh[4];
        for (int k = 0; k < 4; k++)
            sh[k] = ConstantColorProbe(float(k + 1), 10.0f * float(k + 1), 100.0f * float(k + 1));
        // The fixture builds five cells: the inner cell 0 and four outer cells, one per face. The
        // outer cell opposite probe k has index k + 1.
        EXPECT_TRUE(BuildTetrahedronLightProbes(probes, kCorners, sh));
        return probes;
    }
    /// Cell 0 the fixture's inner cell with the given neighbours; cells 1.. inner cells
    /// whose zero matrix holds every position (weights 0, 0, 0, 1).
    LightProbes& MakeInnerCells(int cellCount, const int32_t neighbors[4])
    {
        // Resizing drops or overwrites the outer cells, leaving a graph of inner cells whose links
        // the test chooses. Neighbours have to be below cellCount, since validation rejects
        // others.
        LightProbes& probes = MakeTetrahedron();
        dynamic_array<Tetrahedron>& cells = probes.GetData().m_Tetrahedralization.m_Tetrahedra;
        cells.resize_uninitialized(size_t(cellCount));
        for (int c = 1; c < cellCount; c++)
        {
            cells[c] = cells[0];
            // The first three weights become 0 and the fourth 1 - 0 = 1. None is negative, so a
            // walk that enters such a cell ends there.
            cells[c].matrix = Matrix3x4f();
            for (int k = 0; k < 4; k++)
                cells[c].neighbors[k] = 0;
        }
        for (int k = 0; k < 4; k++)
            cells[0].neighbors[k] = neighbors[k];
        // The cells were changed behind the asset's back, so their validity has to be worked out
        // again.
        probes.ValidateCells();
        return probes;
    }

    std::vector<LightProbes*> m_Made;
};

// What a walk returns. The hint goes in as the starting cell and comes out as the final one; steps
// counts the moves between cells, so 0 means that the first cell evaluated was kept.
struct Lookup
{
    int32_t hint;
    float w[4];
    float t = 0.0f;
    int32_t steps = 0;
};

// Runs the bare cell walk without blending, so that its weights and step count can be checked on
// their own.
Lookup Walk(const LightProbes& probes, const Vector3f& p, int32_t hint)
{
    Lookup r;
    r.hint = hint;
    probes.GetData().FindTetrahedron(p, r.hint, r.w, r.t, r.steps);
    return r;
}

TEST_F(LightProbesTest, InsideACellTheWeightsSumToOneAndBlendTheFourProbes)
{
    const LightProbes& probes = MakeTetrahedron();
    int32_t hint = 0;
    float w[4], t = 0;
    SphericalHarmonicsL2 sh;
    probes.GetInterpolatedLightProbe(Vector3f(0.1f, 0.2f, 0.3f), hint, w, t, sh, 1.0f);
    EXPECT_EQ(hint, 0);
    const float expected[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(w[k], expected[k], 1e-5f);
    // Probe k is k + 1 in red, so the blend is 0.1 + 0.4 + 0.9 + 1.6 = 3. Green and blue are 10
    // and 100 times that.
    EXPECT_NEAR(sh.Get(0, 0), 0.1f * 1 + 0.2f * 2 + 0.3f * 3 + 0.4f * 4, 1e-4f);
    EXPECT_NEAR(sh.Get(1, 0), 30.0f, 1e-3f);
    EXPECT_NEAR(sh.Get(2, 0), 300.0f, 1e-2f);
    // The probes hold constant colours, so coefficients past the first stay zero.
    EXPECT_EQ(sh.Get(0, 1), 0.0f);
}

TEST_F(LightProbesTest, TheWalkEndsInTheContainingCell)
{
    const LightProbes& probes = MakeTetrahedron();
    // On a face the zero weight counts as inside.
    Lookup face = Walk(probes, Vector3f(0, 0.2f, 0.3f), 0);
    EXPECT_EQ(face.hint, 0);
    EXPECT_EQ(face.steps, 0);
    EXPECT_NEAR(face.w[0], 0.0f, 1e-6f);

    // Outside the hull: the outer cell over the face opposite probe 3, three weights and 0.
    Lookup outside = Walk(probes, Vector3f(2, 2, 2), 0);
    // In cell 0 the weights are (2, 2, 2, -5). Corner 3 has the smallest, so the walk crosses the
    // face opposite it into cell 4.
    EXPECT_EQ(outside.hint, 4);
    EXPECT_EQ(outside.steps, 1);
    EXPECT_NEAR(outside.w[0] + outside.w[1] + outside.w[2], 1.0f, 1e-5f);
    // The position lies on the diagonal, at equal distance from the three corners, so they share
    // the weight equally.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(outside.w[k], 1.0f / 3.0f, 1e-4f);
    EXPECT_EQ(outside.w[3], 0.0f);
    EXPECT_GT(outside.t, 0.0f) << "pushed outward";

    // From an outer cell for a position inside the hull: (0, 0, 0, -1), then the inner cell.
    float w[4], t = 0;
    const Tetrahedron& outer = probes.GetData().m_Tetrahedralization.m_Tetrahedra[4];
    const auto& positions = probes.GetData().m_Positions;
    // The fourth weight of an outer cell is a signal, not a share of light: -1 is the smallest
    // weight and sends the walk through the fourth neighbour, back to the inner cell.
    CalculateOuterCellWeights(positions[outer.indices[0]], positions[outer.indices[1]],
                              positions[outer.indices[2]], probes.GetData().m_Tetrahedralization.m_HullRays,
                              Vector3f(0.1f, 0.1f, 0.1f), outer, w, t);
    EXPECT_EQ(w[3], -1.0f);
    EXPECT_EQ(w[0] + w[1] + w[2], 0.0f);
    Lookup back = Walk(probes, Vector3f(0.1f, 0.1f, 0.1f), 4);
    EXPECT_EQ(back.hint, 0);
    EXPECT_EQ(back.steps, 1);

    // Only the outer cell's three probes light it.
    int32_t hint = 0;
    SphericalHarmonicsL2 sh;
    probes.GetInterpolatedLightProbe(Vector3f(2, 2, 2), hint, w, t, sh, 1.0f);
    EXPECT_NEAR(sh.Get(0, 0), (1.0f + 2.0f + 3.0f) / 3.0f, 1e-4f);
}

TEST_F(LightProbesTest, HintsOutsideTheCellsStartAtZeroAndAGoodHintCostsOneEvaluation)
{
    const LightProbes& probes = MakeTetrahedron();
    // The cells are 0 to 4, so 5 is the first index past the end. A lookup without cells leaves
    // -1, so a caller can pass that hint back in later.
    for (int32_t hint : {-1, 5, 1000})
    {
        const Lookup r = Walk(probes, Vector3f(0.1f, 0.1f, 0.1f), hint);
        EXPECT_EQ(r.hint, 0) << hint;
        EXPECT_EQ(r.steps, 0) << hint;
    }
    // Outer cells can be kept as well: starting in the right one takes no step.
    const Lookup kept = Walk(probes, Vector3f(2, 2, 2), 4);
    EXPECT_EQ(kept.hint, 4);
    EXPECT_EQ(kept.steps, 0);
}

TEST_F(LightProbesTest, TiesTakeTheLaterCornersNeighbour)
{
    // Each corner leads to a different cell, corner k to cell k + 1, so the final hint tells which
    // corner was picked. Hint 2 means corner 1, the later of the two that tie.
    const int32_t neighbors[4] = {1, 2, 3, 4};
    const LightProbes& probes = MakeInnerCells(5, neighbors);
    // Weights (-1, -1, 0.5, 2.5): corners 0 and 1 tie for the smallest.
    const Lookup r = Walk(probes, Vector3f(-1, -1, 0.5f), 0);
    EXPECT_EQ(r.hint, 2);
    EXPECT_EQ(r.steps, 1);
}

TEST_F(LightProbesTest, AWalkSentBackStopsWhereItCameFromAndTheStepLimitStopsAnother)
{
    // A -> B -> A: cell 1 (B) sends the walk back to 0 (A), which is evaluated again.
    {
        const int32_t neighbors[4] = {1, 1, 1, 1};
        // The third cell is not entered. It raises the cell count, which leaves room under the
        // step limit to evaluate cell 0 a second time.
        LightProbes& probes = MakeInnerCells(3, neighbors);
        Tetrahedron& b = probes.GetData().m_Tetrahedralization.m_Tetrahedra[1];
        // For x = -1 cell 1 now gives the weights (-3, 0, 0, 4), so it sends the walk back. Cell 0
        // gives (-1, 0.2, 0.2, 1.6).
        b.matrix.Get(0, 0) = 3.0f;
        for (int k = 0; k < 4; k++)
            b.neighbors[k] = 0;
        const Lookup r = Walk(probes, Vector3f(-1, 0.2f, 0.2f), 0);
        EXPECT_EQ(r.hint, 0);
        // One step to cell 1 and one back. The walk then stops in cell 0, although the position is
        // outside it, because going on would repeat the loop.
        EXPECT_EQ(r.steps, 2);
        EXPECT_NEAR(r.w[0], -1.0f, 1e-6f) << "cell A's weights";
    }
    // Two cells sending the walk to each other: it stops after two steps, about to enter
    // cell 0, with the weights of cell 1.
    {
        const int32_t neighbors[4] = {1, 1, 1, 1};
        LightProbes& probes = MakeInnerCells(2, neighbors);
        Tetrahedron& b = probes.GetData().m_Tetrahedralization.m_Tetrahedra[1];
        // Cell 1 gives (-2, 0, 0, 3) here, which tells its weights apart from those of cell 0,
        // whose first weight is -1.
        b.matrix.Get(0, 0) = 2.0f;
        for (int k = 0; k < 4; k++)
            b.neighbors[k] = 0;
        const Lookup r = Walk(probes, Vector3f(-1, 0.2f, 0.2f), 0);
        // With two cells the limit is reached after two steps, before cell 0 is evaluated again.
        // The hint and the weights therefore belong to different cells.
        EXPECT_EQ(r.steps, 2);
        EXPECT_EQ(r.hint, 0);
        EXPECT_NEAR(r.w[0], -2.0f, 1e-6f) << "cell B's weights";
    }
}

TEST_F(LightProbesTest, WithoutCellsTheHintIsMinusOneAndNoLight)
{
    LightProbes& probes = MakeTetrahedron();
    probes.GetData().m_Tetrahedralization.m_Tetrahedra.clear();
    int32_t hint = 3;
    // The outputs start with values of their own, to show which ones the failed lookup writes: the
    // weights and the light are cleared.
    float w[4] = {1, 1, 1, 1}, t = 7.0f;
    SphericalHarmonicsL2 sh;
    sh.Get(0, 0) = 5.0f;
    probes.GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), hint, w, t, sh, 1.0f);
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 0.0f);
    EXPECT_EQ(t, 7.0f) << "left as it was";
    EXPECT_EQ(sh.Get(0, 0), 0.0f);
}

TEST_F(LightProbesTest, OuterCellsSolveTheCubicOrTheQuadratic)
{
    struct Case
    {
        // A fourth index of -1 selects the cubic t³ + at² + bt + c; other negative values select
        // the quadratic at² + bt + c.
        int32_t fourth;
        float a, b, c;
        // The expected root is the largest real one. Equations without a usable root give 0: a = b
        // = 0 leaves nothing to solve, and t² + 1 has no real root.
        float t;
    };
    const Case cases[] = {
        {-1, -6, 11, -6, 3},  // (t-1)(t-2)(t-3): three real roots, the largest
        {-1, -2, 1, -2, 2},   // (t-2)(t^2+1): one real root
        {-2, 1, -3, 2, 2},    // (t-1)(t-2)
        {-2, 0, 0, 4, 0},     // a = b = 0
        {-2, 0, 2, -3, 1.5f}, // linear
        {-2, 1, 0, 1, 0},     // negative discriminant
        {-7, 1, -3, 2, 2},    // any other negative fourth index is the quadratic
    };
    // The three hull rays are the same, so pushing the triangle out by t shifts it along -z
    // without changing its shape.
    dynamic_array<Vector3f> rays;
    for (int k = 0; k < 3; k++)
        rays.push_back(Vector3f(0, 0, -1));
    const Vector3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    for (const Case& c : cases)
    {
        Tetrahedron cell = MakeConstantCubicCell(c.a, c.b, c.c);
        cell.indices[3] = c.fourth;
        // A starting value that no case expects, so a solve that forgets to write t fails.
        float w[4], t = -99;
        CalculateOuterCellWeights(p0, p1, p2, rays, Vector3f(0.2f, 0.2f, -1.0f), cell, w, t);
        EXPECT_NEAR(t, c.t, 1e-4f) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f);
        EXPECT_EQ(w[3], 0.0f);
    }
    // Pushed straight down, the triangle keeps the position's plane weights.
    Tetrahedron cell = MakeConstantCubicCell(0, 1, 1);
    cell.indices[3] = -2;
    float w[4], t;
    CalculateOuterCellWeights(p0, p1, p2, rays, Vector3f(0.2f, 0.2f, -1.0f), cell, w, t);
    // The position's x and y are 0.2 p1 + 0.2 p2, which leaves 1 - 0.4 = 0.6 for p0. Its z plays
    // no part, because the rays run along that axis.
    EXPECT_NEAR(w[0], 0.6f, 1e-5f);
    EXPECT_NEAR(w[1], 0.2f, 1e-5f);
    EXPECT_NEAR(w[2], 0.2f, 1e-5f);
}

TEST_F(LightProbesTest, RealtimeRecordsAddScaledAndAttachOnlyWithOnePerProbe)
{
    LightProbes& probes = MakeTetrahedron();
    // The baked array may be shorter than the list of positions; a probe past its end counts as
    // having no baked light. What probe 3 returns below therefore comes from its realtime record
    // alone.
    probes.GetBakedCoefficients().resize_uninitialized(3); // probe 3 has no baked lighting
    dynamic_array<RealtimeProbeRecord> records(4, RealtimeProbeRecord{});
    records[3].l1[0] = 2.0f; // red constant term
    // Three records for four probes, a count that must be refused.
    dynamic_array<RealtimeProbeRecord> wrong(3, RealtimeProbeRecord{});

    SphericalHarmonicsL2 alone;
    ConvertL1ToL2(records[3].l1, alone);
    // The asset keeps the pointer and not a copy, so the array has to stay alive for as long as it
    // is attached.
    probes.SetCachedLightProbes(&records);
    EXPECT_EQ(probes.GetCachedLightProbes(), &records);
    probes.SetCachedLightProbes(&wrong);
    EXPECT_EQ(probes.GetCachedLightProbes(), &records) << "a wrong-sized array keeps the old one";

    SphericalHarmonicsL2 sh;
    probes.GetProbeCoefficients(3, sh, 0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
        EXPECT_NEAR(sh.sh[i], 0.5f * alone.sh[i], 1e-6f) << i;
    // The earlier call left light in sh, so the zero shows that an index past both arrays clears
    // the output instead of skipping it.
    probes.GetProbeCoefficients(9, sh, 0.5f);
    EXPECT_EQ(sh.Get(0, 0), 0.0f) << "past both arrays";

    // Null detaches, unlike an array of the wrong size. It has to happen before the local records
    // go out of scope, since the asset lives on until TearDown.
    probes.SetCachedLightProbes(nullptr);
    EXPECT_EQ(probes.GetCachedLightProbes(), nullptr);
}

// Compares the lookup's own sum with a plain one built from GetProbeCoefficients, for inner and
// outer cells, with and without realtime records, and with baked arrays that end early.
TEST_F(LightProbesTest, TheLookupSumIsTheWeightedSumOfEachProbesCoefficients)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        size_t bakedCount;
        bool realtime;
    };
    const Case cases[] = {
        {"inner cell", Vector3f(0.2f, 0.3f, 0.1f), 4, false},
        {"inner cell, probe 3 not baked", Vector3f(0.2f, 0.3f, 0.1f), 3, false},
        {"inner cell with realtime records", Vector3f(0.2f, 0.3f, 0.1f), 4, true},
        {"outer cell, probe 2 not baked", Vector3f(2.0f, 1.5f, 1.0f), 2, true},
        {"outer cell", Vector3f(2.0f, 1.5f, 1.0f), 4, false},
    };
    dynamic_array<RealtimeProbeRecord> records(4, RealtimeProbeRecord{});
    // Twelve values per record, each different, so that swapped probes or coefficients change the
    // sum.
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 12; i++)
            records[k].l1[i] = 0.1f * float(k + 1) + 0.01f * float(i);
    for (const Case& c : cases)
    {
        LightProbes& probes = MakeTetrahedron();
        // Every coefficient of every probe differs, so a sum that mixes up coefficients shows.
        dynamic_array<SphericalHarmonicsL2>& baked = probes.GetBakedCoefficients();
        // Probe 1, coefficient 3 becomes 2 · 2.5 · -1 = -5. The alternating sign would expose an
        // error that equal signs might hide.
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
                baked[k].sh[i] = float(k + 1) * (1.0f + 0.5f * float(i)) * (i % 2 ? -1.0f : 1.0f);
        // Cut after filling, since the loop above writes all four probes.
        baked.resize_uninitialized(c.bakedCount);
        probes.SetCachedLightProbes(c.realtime ? &records : nullptr);

        int32_t hint = 0;
        float w[4], ray = 0.0f;
        SphericalHarmonicsL2 sh;
        probes.GetInterpolatedLightProbe(c.position, hint, w, ray, sh, 0.5f);
        ASSERT_GE(hint, 0) << c.name;
        const Tetrahedron& cell = probes.GetData().m_Tetrahedralization.m_Tetrahedra[size_t(hint)];
        SphericalHarmonicsL2 expected, probe;
        expected.SetZero();
        // The fourth index of an outer cell is negative and names no probe; converted to unsigned
        // it would be a huge index.
        for (int k = 0; k < (cell.IsOuterCell() ? 3 : 4); k++)
        {
            probes.GetProbeCoefficients(uint32_t(cell.indices[k]), probe, 0.5f);
            expected.AddWeighted(probe, w[k]);
        }
        // The tolerance grows with the expected value, because the coefficients range over more
        // than an order of magnitude and rounding errors grow with them.
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
            EXPECT_NEAR(sh.sh[i], expected.sh[i], 1e-4f * (1.0f + std::fabs(expected.sh[i]))) << c.name << " " << i;

        // sh still holds the lookup's result. This call adds the same cell sum without clearing
        // first, hence twice the expected value.
        probes.AccumulateCellCoefficients(hint, w, sh, 0.5f);
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
            EXPECT_NEAR(sh.sh[i], 2.0f * expected.sh[i], 2e-4f * (1.0f + std::fabs(expected.sh[i])))
                << c.name << ": the cell sum adds to what is there, " << i;
        // The asset outlives the local records, so they are detached before the next case.
        probes.SetCachedLightProbes(nullptr);
    }
}

TEST_F(LightProbesTest, FindProbeSetFindsEveryStoredHash)
{
    LightProbes& probes = Make();
    // The hashes share halves on purpose: three have 1 in the second half, and 5 and 1 each occur
    // twice in the first. A search that compared one half alone would return the wrong set. The
    // offsets 10 · i identify the entry that was found.
    const uint64_t halves[][2] = {{5, 1}, {1, 9}, {5, 0}, {~0ull, 2}, {1, 1}};
    for (int i = 0; i < 5; i++)
    {
        ProbeSetIndex set;
        set.m_Hash.u64[0] = halves[i][0];
        set.m_Hash.u64[1] = halves[i][1];
        set.m_Offset = 10 * i;
        probes.GetData().m_ProbeSets.push_back(set);
    }
    EXPECT_EQ(LightProbes::FindProbeSet(probes.GetProbeSetLookup(), probes.GetData().m_ProbeSets[0].m_Hash),
              -1)
        << "the lookup stays empty until rebuilt";
    // Adding to m_ProbeSets does not update the lookup; it has to be rebuilt after any change to
    // the sets.
    probes.RebuildCache();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(
            LightProbes::FindProbeSet(probes.GetProbeSetLookup(), probes.GetData().m_ProbeSets[i].m_Hash),
            10 * i);
    // Both halves occur among the stored hashes, 5 as a first half and 2 as a second, but not
    // together, so a partial match must still give -1.
    Hash128 absent;
    absent.u64[0] = 5;
    absent.u64[1] = 2;
    EXPECT_EQ(LightProbes::FindProbeSet(probes.GetProbeSetLookup(), absent), -1);
}

TEST_F(LightProbesTest, TheStoredFormRoundTripsInEveryKindWithItsLayout)
{
    // The asset gets at least one entry in every stored array, since an empty one would not
    // exercise its element layout.
    LightProbes& written = MakeTetrahedron();
    written.SetName("Probes");
    ProbeSetIndex set;
    set.m_Hash.u64[0] = 0x0102030405060708ull;
    set.m_Size = 4;
    written.GetData().m_ProbeSets.push_back(set);
    written.GetData().m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(set.m_Hash, 7));
    LightProbes& scratch = Make();
    // Leaves the last data read in the scratch asset, which the next checks look at.
    ExpectByteExactRoundTrips(written, scratch);
    EXPECT_EQ(scratch.GetData().m_ProbeSets[0].m_Hash, set.m_Hash) << "hashes are never swapped";
    EXPECT_TRUE(scratch.IsValid());

    // Name, then 5 cells of 80 bytes, 4 rays, 1 set of 24 bytes, 4 positions, 1 map entry
    // of 20 bytes and 4 probes of 27 floats.
    const size_t name = 4 + 8;
    // Each array starts with a 4-byte count. A cell is 16 bytes of corners, 16 of neighbours and
    // 48 of matrix, together 80; a set is a 16-byte hash and two integers. The total is 1008
    // bytes.
    EXPECT_EQ(Write(written).size(),
              name + 4 + 5 * 80 + 4 + 4 * 12 + 4 + 24 + 4 + 4 * 12 + 4 + 20 + 4 + 4 * 108);
    // The tree describes the layout by node names, so these names are part of the stored form and
    // renaming one changes it.
    const TypeTree tree = TreeOf(written, "LightProbes");
    const std::string dump = Dump(tree);
    for (const char* node :
         {"m_Tetrahedralization", "indices[3]", "neighbors[0]", "e23", "m_HullRays", "m_Hash", "bytes[15]",
          "m_NonTetrahedralizedProbeSetIndexMap", "sh[ 0]", "sh[26]"})
        EXPECT_NE(dump.find(node), std::string::npos) << node;
    EXPECT_NE(dump.find("m_NonTetrahedralizedProbeSetIndexMap map"), std::string::npos) << dump;
}

TEST_F(LightProbesTest, MatrixElementsAreStoredInRowOrder)
{
    // Each element encodes its own place: row 1, column 2 holds 12.
    Matrix3x4f m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            m.Get(r, c) = float(10 * r + c);
    const Bytes bytes = Write(m);
    ASSERT_EQ(bytes.size(), 48u);
    float stored[12];
    std::memcpy(stored, bytes.data(), 48);
    EXPECT_EQ(stored[1], 1.0f);  // e01
    EXPECT_EQ(stored[4], 10.0f); // e10
    // Memory has row 1, column 0 in second place where the stored form has row 0, column 1.
    // Copying the matrix as one block would therefore store its transpose.
    EXPECT_EQ(m.m_Data[1], 10.0f) << "column order in memory";
}

TEST_F(LightProbesTest, BrokenCellsMarkTheAssetInvalidWithOneErrorAndGiveNoLight)
{
    struct Case
    {
        const char* what;
        void (*breakIt)(LightProbeData&);
    };
    // Each case breaks one rule of the fixture, which has probes 0 to 3, cells 0 to 4 and four
    // hull rays. Corner 4 and neighbour 5 are the first values out of range, and a negative corner
    // is allowed in the fourth place alone, where it marks an outer cell.
    const Case cases[] = {
        {"corner past the probes",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[1] = 4; }},
        {"negative corner not fourth",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[2].indices[0] = -1; }},
        {"neighbour outside",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[3].neighbors[2] = 5; }},
        {"negative neighbour",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = -1; }},
        {"no hull rays",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.resize_uninitialized(2); }},
    };
    for (const Case& c : cases)
    {
        LightProbes& good = MakeTetrahedron();
        good.SetName("Broken");
        c.breakIt(good.GetData());
        // Writing does not stop at the broken cells, so the bytes carry the damage to the reader.
        const Bytes bytes = Write(good);
        LightProbes& read = Make();
        // Starts after the setup, so the single error counted comes from reading. Reading itself
        // still succeeds; the asset is marked invalid instead.
        LogCapture log;
        ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, read)) << c.what;
        EXPECT_FALSE(read.IsValid()) << c.what;
        ASSERT_EQ(log.Count(), 1u) << c.what;
        EXPECT_NE(log.Get()[0].find("'Broken'"), std::string::npos) << c.what;
        int32_t hint = 0;
        float w[4], t = 0;
        SphericalHarmonicsL2 sh;
        // An invalid asset answers like one without cells, so its broken indices are not followed.
        read.GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), hint, w, t, sh, 1.0f);
        EXPECT_EQ(hint, -1) << c.what;
        EXPECT_EQ(sh.Get(0, 0), 0.0f) << c.what;
    }
}
} // namespace
