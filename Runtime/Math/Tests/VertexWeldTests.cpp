/*
 * Checks that WeldVertexArray merges positions with equal bits in place and rewrites the indices,
 * the remap table and an optional extra channel to match. The table test runs small hand-made
 * cases and works out from remap which input vertex each survivor came from. The grid test welds
 * 8192 positions down to 4096 and passes no extra channel.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "Runtime/Math/VertexWeld.h"

namespace
{
struct WeldCase
{
    const char* name;
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    std::vector<Vector3f> weldedPositions;
    // One entry per input vertex: its position in the welded array.
    std::vector<int> remap;
    std::vector<uint16_t> weldedIndices;
};

// Copies into a std::vector, which EXPECT_EQ can compare and print element by element.
template <class T>
std::vector<T> ToVector(const dynamic_array<T>& a)
{
    return std::vector<T>(a.begin(), a.end());
}
} // namespace

TEST(WeldVertexArray, MergesBitEqualPositionsIntoTheirFirstOccurrence)
{
    // A NaN never equals itself as a float, so two of these merge only if the comparison is made
    // on bits.
    const float nan = std::bit_cast<float>(0x7FC00001u);
    // In the quad case vertex 3 repeats 2 and vertex 5 repeats 0, so vertex 4 moves down to 3 and
    // the indices 0 1 2 3 4 5 become 0 1 2 2 3 0.
    const WeldCase cases[] = {
        {"no two equal: unchanged",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {0, 1, 2},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {0, 1, 2},
         {0, 1, 2}},
        {"a quad's shared corners, order of first occurrence kept",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
         {0, 1, 2, 3, 4, 5},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0, 1, 2, 2, 3, 0},
         {0, 1, 2, 2, 3, 0}},
        {"bit-exact: -0 stays apart from +0, equal NaN patterns merge",
         {{0, 0, 0}, {-0.0f, 0, 0}, {nan, 1, 2}, {nan, 1, 2}},
         {3, 2, 1, 0},
         {{0, 0, 0}, {-0.0f, 0, 0}, {nan, 1, 2}},
         {0, 1, 2, 2},
         {2, 2, 1, 0}},
        {"every position equal", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {2, 1, 0}, {{5, 5, 5}}, {0, 0, 0}, {0, 0, 0}},
        {"empty", {}, {}, {}, {}, {}},
    };
    for (const WeldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions, extra;
        positions.assign(c.positions.data(), c.positions.data() + c.positions.size());
        // Tags each vertex with its input index in x, so the survivors show where they came from.
        for (size_t i = 0; i < c.positions.size(); ++i)
            extra.push_back(Vector3f(float(i), 0, 0));
        dynamic_array<uint16_t> indices;
        indices.assign(c.indices.data(), c.indices.data() + c.indices.size());
        dynamic_array<int> remap;
        WeldVertexArray(positions, &extra, indices, remap);

        ASSERT_EQ(positions.size(), c.weldedPositions.size());
        // Compares bytes because Vector3f equality would treat -0 and +0 as equal and a NaN as
        // different from itself.
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(std::memcmp(&positions[i], &c.weldedPositions[i], sizeof(Vector3f)), 0) << i;
        EXPECT_EQ(ToVector(remap), c.remap);
        EXPECT_EQ(ToVector(indices), c.weldedIndices);
        // The extra channel keeps the values of the first occurrences, beside their positions.
        ASSERT_EQ(extra.size(), positions.size());
        // Lowest input index that maps to each welded vertex; the quad case gives 0, 1, 2, 4.
        std::vector<int> first(positions.size(), -1);
        for (size_t i = 0; i < c.remap.size(); ++i)
            if (first[c.remap[i]] == -1)
                first[c.remap[i]] = int(i);
        for (size_t k = 0; k < extra.size(); ++k)
            EXPECT_EQ(extra[k].x, float(first[k])) << k;
    }
}

TEST(WeldVertexArray, ManyVerticesInTheirBucketsWithoutAnExtraChannel)
{
    // A grid of 64 x 64 points, each listed twice: collisions in the table still merge only equals.
    dynamic_array<Vector3f> positions;
    // Within a pass x and y differ from point to point, so only the copy from the other pass can
    // merge.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                positions.push_back(Vector3f(float(x), float(y), float(x ^ y)));
    dynamic_array<uint16_t> indices;
    // Index 65 is x = 1, y = 1 (1 * 64 + 1), with z = 1 ^ 1 = 0; adding 4096 selects its copy in
    // the second pass.
    indices.push_back(4096 + 65);
    indices.push_back(65);
    dynamic_array<int> remap;
    WeldVertexArray(positions, nullptr, indices, remap);
    ASSERT_EQ(positions.size(), 4096u);
    EXPECT_EQ(positions[65], Vector3f(1, 1, 0));
    EXPECT_EQ(remap[4096 + 65], 65);
    EXPECT_EQ(indices[0], 65);
    EXPECT_EQ(indices[1], 65);
}
