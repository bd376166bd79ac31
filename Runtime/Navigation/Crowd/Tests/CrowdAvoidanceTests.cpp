/*
 * Checks how an agent's velocity is chosen among nearby circles, walls and edges, with expected
 * values mostly worked out by hand. The usual path is Reset with the agent's position, then the
 * Add calls, then SampleVelocity, which writes the chosen velocity and returns how many candidates
 * it evaluated. Reset comes before the Add calls because a wall is kept or dropped by its place
 * relative to the agent. Penalty comes after SampleVelocity, since it takes no parameter set,
 * desired speed or horizon of its own. All motion lies in the x-z plane, with y left at 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdAvoidance.h"

using namespace nav;

namespace
{
const float kOrigin[3] = {0, 0, 0};
const float kStill[3] = {0, 0, 0};

CrowdAvoidanceParams Type(int type)
{
    CrowdAvoidanceParams sets[kCrowdAvoidanceTypes];
    GetDefaultCrowdAvoidanceParams(sets);
    return sets[type];
}

// Counts as a neighbour, so sampling does not take the shortcut for empty surroundings, yet at
// about 141 units away it is too distant to affect the penalties within the horizons used here.
void AddFarCircle(CrowdAvoidance& s)
{
    const float far[3] = {100, 0, 100};
    s.AddCircle(far, kStill, 0.5f, 0.5f);
}
} // namespace

TEST(CrowdAvoidance, TheFiveSetsShareTheirWeights)
{
    CrowdAvoidanceParams sets[kCrowdAvoidanceTypes];
    GetDefaultCrowdAvoidanceParams(sets);
    // Columns are divisions, rings and depth. One search level has divisions * rings + 1
    // candidates, so {5, 2, 1} gives 11 in its single level and {7, 3, 3} gives 22 in each of
    // three.
    const int shape[kCrowdAvoidanceTypes][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < kCrowdAvoidanceTypes; i++)
    {
        EXPECT_EQ(sets[i].velocityBias, 0.7f);
        EXPECT_EQ(sets[i].weightDesiredVelocity, 0.2f);
        EXPECT_EQ(sets[i].weightCurrentVelocity, 0.1f);
        EXPECT_EQ(sets[i].weightTimeOfImpact, 2.0f);
        EXPECT_EQ(sets[i].divisions, shape[i][0]);
        EXPECT_EQ(sets[i].rings, shape[i][1]);
        EXPECT_EQ(sets[i].depth, shape[i][2]);
    }
}

TEST(CrowdAvoidance, SamplingShortcuts)
{
    const float vdes[3] = {1, 0, 0.5f};
    struct Case
    {
        const char* name;
        bool neighbour;
        float desiredSpeed, horizon;
        const float* desired;
        bool keepsDesired;
    };
    // With nothing around or practically no horizon the desired velocity is returned unchanged.
    // With a neighbour present and almost no desired speed the result is zero, even when the
    // desired velocity itself is not, as the last case shows.
    const Case cases[] = {
        {"nothing around", false, 1.2f, 2, vdes, true},
        {"no horizon", true, 1.2f, 1e-6f, vdes, true},
        {"no desired speed among neighbours", true, 1e-6f, 2, kStill, false},
        {"no desired speed with a desired velocity", true, 1e-6f, 2, vdes, false},
    };
    for (const Case& c : cases)
    {
        CrowdAvoidance s;
        s.Reset(kOrigin, 0.5f, 2);
        if (c.neighbour)
        {
            const float near[3] = {1, 0, 0};
            s.AddCircle(near, kStill, 0.5f, 0.5f);
        }
        // Starts at values no case expects, so a shortcut that returned 0 without writing all
        // three components would fail.
        float out[3] = {9, 9, 9};
        EXPECT_EQ(s.SampleVelocity(kStill, c.desired, out, Type(3), c.desiredSpeed, c.horizon), 0) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(out[i], c.keepsDesired ? c.desired[i] : 0.0f) << c.name;
    }
}

TEST(CrowdAvoidance, WallsCountFromTheirFrontSideOrWhenTouched)
{
    // A wall along +x at z 1; its front side is toward -z.
    const float wall[6] = {-1, 0, 1, 1, 0, 1};
    struct Case
    {
        float z;
        int kept;
        bool touching;
    };
    // The wall is at z 1, so the distances are 1, 1, 0.06, 0.03 and 0.03. Behind the wall, 0.06 is
    // dropped while 0.03 is kept as touching, which puts the touch limit between the two, far
    // below the agent's radius of 0.5.
    const Case cases[] = {
        {0, 1, false}, {2, 0, false}, {1.06f, 0, false}, {1.03f, 1, true}, {0.97f, 1, true}};
    for (const Case& c : cases)
    {
        CrowdAvoidance s;
        const float p[3] = {0, 0, c.z};
        s.Reset(p, 0.5f, 2);
        s.AddSegment(wall);
        ASSERT_EQ(s.SegmentCount(), c.kept) << c.z;
        if (c.kept)
        {
            EXPECT_EQ(s.Segment(0).touching, c.touching) << c.z;
            EXPECT_EQ(s.Segment(0).weight, 0.5f);
        }
    }
}

TEST(CrowdAvoidance, EachKindHoldsAtMost104)
{
    CrowdAvoidance s;
    s.Reset(kOrigin, 0.5f, 2);
    const float wall[6] = {-1, 0, 1, 1, 0, 1};
    // Goes six past the limit for each kind; the surplus additions must be ignored without
    // disturbing the entries already stored.
    for (int i = 0; i < 110; i++)
    {
        AddFarCircle(s);
        s.AddSegment(wall);
        s.AddEdge(wall, wall + 3, kStill, 0.5f, 1);
    }
    EXPECT_EQ(s.CircleCount(), 104);
    EXPECT_EQ(s.SegmentCount(), 104);
    EXPECT_EQ(s.EdgeCount(), 104);
    // The stored radius is the sum of both radii, 0.5 + 0.5, so later tests can treat the agent as
    // a point.
    EXPECT_EQ(s.Circle(0).radius, 1.0f);
}

TEST(CrowdAvoidance, TypeOneEvaluatesElevenCandidates)
{
    const float vdes[3] = {1, 0, 0};
    CrowdAvoidance s;
    s.Reset(kOrigin, 0.5f, 2);
    AddFarCircle(s);
    float out[3];
    // One level of 5 * 2 + 1 candidates, all within reach. The outermost forward one is about (1,
    // -0.04), with speed 1.0008, which passes only because the speed limit has a slack of 0.001.
    EXPECT_EQ(s.SampleVelocity(vdes, vdes, out, Type(1), 1, 2), 11);
    // Slower than the desired velocity: it and the pattern's outer points are out of reach.
    const int fewer = s.SampleVelocity(vdes, vdes, out, Type(1), 0.9f, 2);
    EXPECT_GT(fewer, 0);
    EXPECT_LT(fewer, 11);
    EXPECT_LE(std::sqrt(out[0] * out[0] + out[2] * out[2]), 0.901f);
}

TEST(CrowdAvoidance, PenaltyWeighsDeviationAndTheEarliestImpact)
{
    const float horizon = 4;
    struct Case
    {
        const char* name;
        std::function<void(CrowdAvoidance&)> add;
        float v[3], vcur[3];
        float tmin; ///< the time of impact the penalty should see
    };
    const float ahead[3] = {4, 0, 0}, inside[3] = {0.5f, 0, 0};
    // The endpoint order matters: running from z 1 to z -1 turns the front side toward -x, where
    // the agent stands. In the opposite order the wall at x 3 would be dropped.
    const float facing[6] = {3, 0, 1, 3, 0, -1}, touched[6] = {0.02f, 0, 1, 0.02f, 0, -1};
    const float edgeA[3] = {3, 0, -1}, edgeB[3] = {3, 0, 1}, point[3] = {3, 0, 0};
    const Case cases[] = {
        {"nothing near", [](CrowdAvoidance& s) { AddFarCircle(s); }, {1, 0, 0}, {0, 0, 0}, horizon},
        // |s| 4, radius 0.5 + 0.5: contact after 3.
        {"a circle ahead",
         [&](CrowdAvoidance& s) { s.AddCircle(ahead, kStill, 0.5f, 0.5f); },
         {1, 0, 0},
         {0, 0, 0},
         3},
        // Overlapping: t0 -0.5, t1 1.5, counted as 2 * 0.5 / 1.5.
        {"an overlapped circle",
         [&](CrowdAvoidance& s) { s.AddCircle(inside, kStill, 0.5f, 0.5f); },
         {1, 0, 0},
         {0, 0, 0},
         1.0f / 1.5f},
        // Weight 0 takes this agent's own velocity as the other's: no relative motion.
        {"a circle of weight 0",
         [&](CrowdAvoidance& s) { s.AddCircle(ahead, kStill, 0.5f, 0); },
         {1, 0, 0},
         {1, 0, 0},
         horizon},
        // Within 0.5 of the edge at x 3 from t 2.5, hit at its middle: 2.5 * 0.5.
        {"a thick edge ahead",
         [&](CrowdAvoidance& s)
         {
             AddFarCircle(s);
             s.AddEdge(edgeA, edgeB, kStill, 0.5f, 1);
         },
         {1, 0, 0},
         {0, 0, 0},
         1.25f},
        {"a zero-length edge",
         [&](CrowdAvoidance& s)
         {
             AddFarCircle(s);
             s.AddEdge(point, point, kStill, 0.5f, 1);
         },
         {1, 0, 0},
         {0, 0, 0},
         2.5f},
        // Reached after 1.5 at speed 2, counted double.
        {"a wall ahead", [&](CrowdAvoidance& s) { s.AddSegment(facing); }, {2, 0, 0}, {0, 0, 0}, 3},
        {"into a touched wall", [&](CrowdAvoidance& s) { s.AddSegment(touched); }, {1, 0, 0}, {0, 0, 0}, 0},
        {"away from a touched wall",
         [&](CrowdAvoidance& s) { s.AddSegment(touched); },
         {-1, 0, 0},
         {0, 0, 0},
         horizon},
    };
    for (const Case& c : cases)
    {
        CrowdAvoidance s;
        s.Reset(kOrigin, 0.5f, 2);
        c.add(s);
        float out[3];
        const float desiredSpeed = std::fabs(c.v[0]);
        // Only there to set the parameters and horizon that Penalty then uses; the chosen velocity
        // is ignored.
        s.SampleVelocity(c.vcur, c.v, out, Type(1), desiredSpeed, horizon);
        const float dcur = std::sqrt((c.v[0] - c.vcur[0]) * (c.v[0] - c.vcur[0]));
        // The candidate equals the desired velocity, so that deviation term is 0 and only the
        // current-velocity and impact terms remain. For the circle ahead this is 0.1 * 1 / 1 + 2 /
        // (3 / 4 + 0.1), about 2.453; for the touched wall the impact term alone reaches 2 / 0.1 =
        // 20.
        const float expected = 0.1f * dcur / desiredSpeed + 2.0f / (c.tmin / horizon + 0.1f);
        EXPECT_NEAR(s.Penalty(c.v, kOrigin, c.vcur, c.v), expected, 1e-4f) << c.name;
    }
}

TEST(CrowdAvoidance, HeadOnAgentsDeviateByTheirShare)
{
    // Two agents 10 apart walk at each other; the first step at which each turns aside.
    auto firstTurns = [](float weightA, float weightB, int* turnA, int* turnB)
    {
        float pa[3] = {-5, 0, 0}, pb[3] = {5, 0, 0};
        float va[3] = {1, 0, 0}, vb[3] = {-1, 0, 0};
        const float da[3] = {1, 0, 0}, db[3] = {-1, 0, 0};
        *turnA = *turnB = -1;
        for (int step = 0; step < 100; step++)
        {
            // Both agents are set up and sampled from the state before the step, and only then are
            // velocities and positions updated, so neither gains from being handled first.
            CrowdAvoidance a, b;
            a.Reset(pa, 0.5f, 2);
            a.AddCircle(pb, vb, 0.5f, weightA);
            b.Reset(pb, 0.5f, 2);
            b.AddCircle(pa, va, 0.5f, weightB);
            float na[3], nb[3];
            a.SampleVelocity(va, da, na, Type(3), 1, 2);
            b.SampleVelocity(vb, db, nb, Type(3), 1, 2);
            std::memcpy(va, na, sizeof(va));
            std::memcpy(vb, nb, sizeof(vb));
            for (int i = 0; i < 3; i++)
            {
                pa[i] += va[i] * 0.1f;
                pb[i] += vb[i] * 0.1f;
            }
            // Records only the first step whose sideways speed exceeds 0.05; -1 remains if the
            // agent never turns.
            if (*turnA < 0 && std::fabs(va[2]) > 0.05f)
                *turnA = step;
            if (*turnB < 0 && std::fabs(vb[2]) > 0.05f)
                *turnB = step;
        }
    };
    int a = 0, b = 0;
    firstTurns(0.5f, 0.5f, &a, &b);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    // The first is the more important: it leaves the avoiding to the other.
    firstTurns(0, 1, &a, &b);
    EXPECT_GE(b, 0);
    // Either the first agent never turns, or it turns strictly later than the second.
    EXPECT_TRUE(a < 0 || a > b) << a << " " << b;
}

TEST(CrowdAvoidance, TheSameInputsGiveTheSameVelocity)
{
    auto sample = [](float* out)
    {
        CrowdAvoidance s;
        const float p[3] = {0.3f, 0, -0.2f}, vcur[3] = {0.8f, 0, 0.1f}, vdes[3] = {1, 0, 0.3f};
        s.Reset(p, 0.4f, 2);
        for (int i = 0; i < 6; i++)
        {
            const float q[3] = {1.0f + 0.3f * float(i), 0, -1.0f + 0.4f * float(i)},
                        v[3] = {-0.5f, 0, 0.1f * float(i)};
            s.AddCircle(q, v, 0.5f, 0.5f);
        }
        const float wall[6] = {-2, 0, 1.2f, 3, 0, 1.2f};
        s.AddSegment(wall);
        return s.SampleVelocity(vcur, vdes, out, Type(4), 1.1f, 2);
    };
    float first[3], second[3];
    EXPECT_EQ(sample(first), sample(second));
    // Compares bits rather than values, so even 0 and -0 would differ, and the y component must be
    // written as well.
    EXPECT_EQ(std::memcmp(first, second, sizeof(first)), 0);
}

TEST(CrowdAvoidance, CandidatesCutShortPickWhatFullPenaltiesPick)
{
    // Sampling stops tracing a candidate once it cannot win; the same search with every
    // penalty computed in full must choose the same velocity.
    uint32_t seed = 77;
    auto next = [&seed]()
    {
        // Unsigned overflow wraps by definition, so the sequence is the same on each platform. The
        // braced lists below evaluate their next() calls left to right, which keeps the trials
        // reproducible too.
        seed = seed * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, so the result is in [0, 1) and
        // never rounds up to 1.
        return float(seed >> 8) / float(1u << 24);
    };
    const CrowdAvoidanceParams params = Type(4);
    for (int trial = 0; trial < 200; trial++)
    {
        CrowdAvoidance s;
        s.Reset(kOrigin, 0.5f, 2);
        for (int i = 0; i < 6; i++)
        {
            const float p[3] = {next() * 6 - 3, 0, next() * 6 - 3},
                        v[3] = {next() * 2 - 1, 0, next() * 2 - 1};
            s.AddCircle(p, v, 0.4f, next());
        }
        for (int i = 0; i < 4; i++)
        {
            const float wall[6] = {next() * 6 - 3, 0, next() * 6 - 3, next() * 6 - 3, 0, next() * 6 - 3};
            s.AddSegment(wall);
        }
        const float speed = 0.5f + next() * 3;
        const float vdes[3] = {speed * (next() * 2 - 1), 0, speed * (next() * 2 - 1)};
        const float desiredSpeed = std::sqrt(vdes[0] * vdes[0] + vdes[2] * vdes[2]);
        const float vcur[3] = {vdes[0] * next(), 0, vdes[2] * next()};
        float out[3];
        s.SampleVelocity(vcur, vdes, out, params, desiredSpeed, 2);

        // The same adaptive search, every penalty in full.
        const int d = params.divisions, r = params.rings;
        // Unit-circle offsets, starting with the centre. Order matters, because on equal penalties
        // the earlier candidate wins.
        std::vector<float> pattern = {0, 0};
        const float heading = std::atan2(vdes[2], vdes[0]), pi = 3.14159265358979323846f;
        const float step = 2 * pi / float(d);
        for (int k = 0; k < r; k++)
        {
            // Rings run from the outermost inward, with radii 1, 2/3 and 1/3 for three rings. Odd
            // rings are turned by half a step so their points fall between those of the
            // neighbouring rings.
            const float start = heading + ((k & 1) ? pi / float(d) : 0.0f);
            for (int m = 0; m < d; m++)
            {
                const float a = start + float(m) * step;
                pattern.push_back(float(r - k) / float(r) * std::cos(a));
                pattern.push_back(float(r - k) / float(r) * std::sin(a));
            }
        }
        // The search starts at 0.7 of the desired velocity, shifted by 0.04 of it at right angles.
        // For (1, 0) the centre is (0.7, -0.04), so left and right are not exactly symmetric. The
        // arithmetic must follow the sampler's closely, as the results are compared exactly.
        float c[2] = {0.7f * vdes[0] + 0.04f * vdes[2], 0.7f * vdes[2] - 0.04f * vdes[0]};
        float cr = (1 - 0.7f) * desiredSpeed;
        for (int level = 0; level < params.depth; level++)
        {
            float best = std::numeric_limits<float>::max(), bv[2] = {0, 0};
            for (size_t m = 0; m < pattern.size() / 2; m++)
            {
                // The very first candidate is the desired velocity itself instead of the pattern's
                // centre. It is always within the speed limit here, so the first level has at
                // least one candidate to choose from.
                const float v[3] = {level == 0 && m == 0 ? vdes[0] : c[0] + cr * pattern[m * 2], 0,
                                    level == 0 && m == 0 ? vdes[2] : c[1] + cr * pattern[m * 2 + 1]};
                if (v[0] * v[0] + v[2] * v[2] > (desiredSpeed + 0.001f) * (desiredSpeed + 0.001f))
                    continue;
                const float penalty = s.Penalty(v, kOrigin, vcur, vdes);
                if (penalty < best)
                {
                    best = penalty;
                    bv[0] = v[0];
                    bv[1] = v[2];
                }
            }
            c[0] = bv[0];
            c[1] = bv[1];
            // Each level searches around the previous winner at half the radius: for a desired
            // speed of 1, 0.3, then 0.15, then 0.075.
            cr *= 0.5f;
        }
        EXPECT_EQ(out[0], c[0]) << trial;
        EXPECT_EQ(out[2], c[1]) << trial;
    }
}
