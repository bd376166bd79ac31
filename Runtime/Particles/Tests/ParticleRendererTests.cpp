// The renderer: the texture-sheet frames, the six geometry modes with the size limit and
// rotation, the sorted mode's order, bounds and scene registration, checks of stored
// settings, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Particles/Tests/ParticleTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace particletest
{
namespace
{
class ParticleRendererTest : public ParticleTest
{
protected:
    // The renderer has no GameObject; the quad tests need just its settings, which Reset puts at
    // their defaults.
    ParticleRenderer& MakeRenderer()
    {
        auto& renderer = Track(*static_cast<ParticleRenderer*>(
            Object::Produce(ClassID(ParticleRenderer), 0, kMemBaseObject, kCreateObjectDefault)));
        renderer.Reset();
        return renderer;
    }
    /// A perspective view of far plane 1000 whose far-plane width is 1000, identity matrix.
    static ParticleDrawContext Perspective(float maxParticleSize = 0.25f)
    {
        ParticleDrawContext context;
        // The default gives 1000 x 0.25 = 250, the longest edge at the far plane; at depth 20 that
        // shrinks to 20 x 250 / 1000 = 5.
        context.sizeLimit = 1000.0f * maxParticleSize;
        context.farPlane = 1000;
        return context;
    }
    // Returns four vertices a particle, in array order. The array is taken by non-const reference
    // because the sorted mode reorders it, and callers look at the new order.
    std::vector<ParticleVertex> Quads(const ParticleRenderer& renderer, const ParticleDrawContext& context,
                                      ParticleArray& particles)
    {
        std::vector<ParticleVertex> vertices(particles.size() * 4);
        EXPECT_EQ(renderer.WriteQuads(context, particles, vertices.data()), uint32_t(vertices.size()));
        return vertices;
    }
    static ParticleArray One(const Particle& p)
    {
        ParticleArray array(kMemParticles);
        array.push_back(p);
        return array;
    }
};

// Corners come as top left, top right, bottom right, bottom left, which the uv checks below rely
// on.
TEST_F(ParticleRendererTest, FramesRunLeftToRightThenDownAndFollowTheLife)
{
    ParticleRenderer& renderer = MakeRenderer();
    // Four columns, two rows and one cycle make 8 frames, each 0.25 wide and 0.5 high.
    renderer.m_UVAnimation = {4, 2, 1};
    renderer.BuildUVFrames();
    ASSERT_EQ(renderer.GetFrameCount(), 8);
    const Rectf& first = renderer.GetFrames()[0];
    const Rectf& sixth = renderer.GetFrames()[5];
    // v grows upwards, so the top row starts at 0.5. Index 5 is one past the row of four: column 1
    // of the lower row, at (0.25, 0).
    EXPECT_EQ(Vector4f(first.x, first.y, first.width, first.height), Vector4f(0, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(Vector4f(sixth.x, sixth.y, sixth.width, sixth.height), Vector4f(0.25f, 0, 0.25f, 0.5f));

    // Energy 1 of 2 means half the life is over, and 0.5 x 8 frames picks index 4, the first tile
    // of the lower row.
    ParticleArray half = One(MakeParticle({0, 0, -10}, 1, 2));
    const std::vector<ParticleVertex> v = Quads(renderer, Perspective(), half);
    const Rectf& fifth = renderer.GetFrames()[4];
    EXPECT_EQ(v[0].uv, Vector2f(fifth.x, fifth.y + fifth.height)) << "t = 0.5 plays frame 4";
    EXPECT_EQ(v[2].uv, Vector2f(fifth.x + fifth.width, fifth.y));

    struct Case
    {
        int x, y;
        float cycles;
        int frames;
    };
    // One tile: no table; tiles below 1 raised; a sheet past the cap (a damaged file's counts
    // asked for gigabytes): none, and said.
    for (const Case& c : {Case{1, 1, 1, 0}, Case{0, -3, 1, 0}, Case{-1, 5, 1, 5}, Case{256, 256, 1, 65536},
                          Case{257, 256, 1, 0}, Case{0x7FFFFFFF, 0x7FFFFFFF, 1, 0}})
    {
        renderer.m_UVAnimation = {c.x, c.y, c.cycles};
        // A new capture for each case, so one case's message can't satisfy the next.
        LogCapture log;
        renderer.BuildUVFrames();
        EXPECT_EQ(renderer.GetFrameCount(), c.frames) << c.x << " x " << c.y;
        // Read after BuildUVFrames, which has raised the tiles to at least 1; a negative count
        // would turn huge in the unsigned cast below.
        const UVAnimation& uv = renderer.m_UVAnimation;
        // The product is taken in 64 bits, since two counts of 0x7FFFFFFF overflow 32. The cap
        // itself is allowed: 256 x 256 = 65536 is silent, 257 x 256 = 65792 is reported.
        EXPECT_EQ(log.Contains("the whole texture is used"), uint64_t(uv.xTile) * uint64_t(uv.yTile) > 65536)
            << c.x << " x " << c.y;
        EXPECT_GE(renderer.m_UVAnimation.xTile, 1);
        EXPECT_GE(renderer.m_UVAnimation.yTile, 1);
    }
    renderer.m_UVAnimation = {1, 1, 1};
    renderer.BuildUVFrames();
    ParticleArray plain = One(MakeParticle({0, 0, -10}, 1, 2));
    const std::vector<ParticleVertex> whole = Quads(renderer, Perspective(), plain);
    // With no frame table the four corners span the full 0..1 range.
    EXPECT_EQ(whole[0].uv, Vector2f(0, 1));
    EXPECT_EQ(whole[1].uv, Vector2f(1, 1));
    EXPECT_EQ(whole[2].uv, Vector2f(1, 0));
    EXPECT_EQ(whole[3].uv, Vector2f(0, 0));

    // Cycles that are not finite play no frames: every particle on frame 0.
    renderer.m_UVAnimation = {2, 2, std::numeric_limits<float>::infinity()};
    renderer.BuildUVFrames();
    // Energy 0.1 of 2 is t = 0.95, which with one finite cycle over four frames would give 0.95 x
    // 4 = 3.8, frame 3. Expecting frame 0 thus tells the two apart.
    ParticleArray old = One(MakeParticle({0, 0, -10}, 0.1f, 2));
    const std::vector<ParticleVertex> endless = Quads(renderer, Perspective(), old);
    // Corner 3 is the bottom left, so its uv is the frame's own x and y with nothing added.
    EXPECT_EQ(endless[3].uv, Vector2f(renderer.GetFrames()[0].x, renderer.GetFrames()[0].y));
}

// The edge is the smaller of the particle's size and the limit, where a perspective view scales
// the limit by depth over far plane and an orthographic one takes it as it is.
TEST_F(ParticleRendererTest, TheSizeLimitFollowsDepthAndAFarPlaneAtZeroUsesTheOrthographicLimit)
{
    ParticleRenderer& renderer = MakeRenderer();
    struct Case
    {
        float depth, farPlane;
        bool orthographic;
        float edge;
    };
    // Size 10 against a limit of 250: depth 20 allows 5 and cuts the quad, depth 100 allows 25 and
    // leaves 10. The other three take the unscaled 250, so 10 stays; a far plane of 0 or -5 must
    // not reach the division.
    const Case cases[] = {{-20, 1000, false, 5},  {-100, 1000, false, 10}, {-20, 1000, true, 10},
                          {-20, 0, false, 10},    {-20, -5, false, 10}};
    for (const Case& c : cases)
    {
        ParticleDrawContext context = Perspective();
        context.farPlane = c.farPlane;
        context.orthographic = c.orthographic;
        ParticleArray particles = One(MakeParticle({3, 4, c.depth}, 1, 1, 10));
        const std::vector<ParticleVertex> v = Quads(renderer, context, particles);
        EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, c.edge) << c.depth << " far " << c.farPlane;
        // For the first case the corners are (0.5, 6.5) and (5.5, 1.5), centred on (3, 4) with the
        // depth unchanged.
        EXPECT_EQ(v[0].position, Vector3f(3 - c.edge / 2, 4 + c.edge / 2, c.depth));
        EXPECT_EQ(v[2].position, Vector3f(3 + c.edge / 2, 4 - c.edge / 2, c.depth));
        // In camera space +z points back at the viewer.
        EXPECT_EQ(v[0].normal, Vector3f(0, 0, 1));
    }
}

TEST_F(ParticleRendererTest, StretchedModesAtRestOrStraightAtTheCameraDegenerate)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_StretchParticles = kStretchLeading;
    // MakeParticle zero-initialises the particle, so its velocity is zero and gives no direction
    // to stretch along.
    ParticleArray resting = One(MakeParticle({1, 2, -10}, 1, 1, 2));
    const std::vector<ParticleVertex> lead = Quads(renderer, Perspective(), resting);
    EXPECT_EQ(lead[0].position, Vector3f(1, 3, -10)) << "zero length, width 2h across (1, 0)";
    EXPECT_EQ(lead[1].position, Vector3f(1, 3, -10));
    EXPECT_EQ(lead[2].position, Vector3f(1, 1, -10));
    EXPECT_EQ(lead[3].position, Vector3f(1, 1, -10));

    renderer.m_StretchParticles = kStretchTrailing;
    renderer.m_LengthScale = 1;
    Particle toward = MakeParticle({0, 0, -10}, 1, 1, 2);
    // Camera space looks down -z, so this velocity points straight at the viewer and has no
    // direction on screen from which to take a width.
    toward.velocity = Vector3f(0, 0, 4);
    ParticleArray streak = One(toward);
    const std::vector<ParticleVertex> trail = Quads(renderer, Perspective(), streak);
    EXPECT_EQ(trail[0].position, trail[3].position) << "zero width";
    EXPECT_EQ(trail[0].position, Vector3f(0, 0, -10));
    // The tail is length scale 1 x size 2 behind the particle, -10 - 2 = -12; the speed of 4 adds
    // nothing under these settings.
    EXPECT_EQ(trail[1].position, Vector3f(0, 0, -12)) << "length scale x size back along the velocity";

    // A sideways streak in the leading mode: from the particle forward along its velocity.
    renderer.m_StretchParticles = kStretchLeading;
    Particle sideways = MakeParticle({0, 0, -10}, 1, 1, 2);
    sideways.velocity = Vector3f(2, 0, 0);
    ParticleArray moving = One(sideways);
    const std::vector<ParticleVertex> across = Quads(renderer, Perspective(), moving);
    // The quad starts at the particle's x of 0, ends at 2, and reaches half the size, 1, to either
    // side in y.
    EXPECT_EQ(across[0].position, Vector3f(0, 1, -10));
    EXPECT_EQ(across[1].position, Vector3f(2, 1, -10));
    EXPECT_EQ(across[2].position, Vector3f(2, -1, -10));
}

// Three equal particles, with rotation on the middle one alone, show the draw before, at and after
// the switch.
TEST_F(ParticleRendererTest, ARotatedParticleSwitchesTheRestOfTheDrawToTheRotatedForm)
{
    ParticleRenderer& renderer = MakeRenderer();
    ParticleArray particles(kMemParticles);
    particles.push_back(MakeParticle({0, 0, -10}, 1, 1, 2));
    particles.push_back(MakeParticle({0, 0, -10}, 1, 1, 2));
    particles.push_back(MakeParticle({0, 0, -10}, 1, 1, 2));
    particles[1].rotation = 0.5f;
    const std::vector<ParticleVertex> v = Quads(renderer, Perspective(), particles);
    EXPECT_EQ(v[0].position, Vector3f(-1, 1, -10));
    // Corner (-1, 1) turned clockwise by 0.5 radians: x = -0.878 + 0.479 = -0.398 and y = 0.479 +
    // 0.878 = 1.357.
    const float co = std::cos(0.5f), si = std::sin(0.5f);
    EXPECT_FLOAT_EQ(v[4].position.x, -co + si);
    EXPECT_FLOAT_EQ(v[4].position.y, si + co);
    // Vertex 8 is the first corner of the third particle, at 2 x 4.
    EXPECT_EQ(v[8].position, v[0].position) << "the rotated form of rotation 0 is the same quad";

    renderer.m_StretchParticles = kHorizontalBillboard;
    ParticleArray flat = One(MakeParticle({0, 0, -10}, 1, 1, 2));
    const std::vector<ParticleVertex> h = Quads(renderer, Perspective(), flat);
    // The quad lies flat: the corner offset that was +1 in y is now +1 in z, so corner 0 is nearer
    // the viewer at -9 and corner 2 farther at -11.
    EXPECT_EQ(h[0].position, Vector3f(-1, 0, -9)) << "in the x-z plane";
    EXPECT_EQ(h[2].position, Vector3f(1, 0, -11));

    renderer.m_StretchParticles = 6;
    // Room for one quad is still supplied, though the count returned must be 0.
    std::vector<ParticleVertex> none(4);
    EXPECT_EQ(renderer.WriteQuads(Perspective(), flat, none.data()), 0u) << "an unknown mode draws nothing";
}

/// The gnome sort the sorted mode's order is defined by.
void GnomeSort(std::vector<float>& depths, std::vector<int>& tags)
{
    // The index walks forward while neighbours are in order and back after a swap: {3, 1, 2}
    // becomes {1, 3, 2}, then {1, 2, 3}.
    size_t i = 0;
    // The size test comes first because size() - 1 wraps round to a huge value for an empty list.
    while (depths.size() > 1 && i < depths.size() - 1)
    {
        // Strictly greater, so equal depths are not swapped and keep their first order; this is
        // what makes the sort stable.
        if (depths[i] > depths[i + 1])
        {
            std::swap(depths[i], depths[i + 1]);
            std::swap(tags[i], tags[i + 1]);
            // After a swap the value moved left may still be too large a step for its new
            // neighbour, so the index goes back one; at 0 there is no neighbour and it moves on to
            // 1.
            i = i == 0 ? 1 : i - 1;
        }
        else
            ++i;
    }
}

TEST_F(ParticleRendererTest, SortingGivesTheGnomeSortsOrderAndPutsNotANumberFirst)
{
    // The fixed seed repeats the same depths on each run. With 21 possible values for 200
    // particles, repeats are certain.
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> depth(-20, 0); // repeats, to show stability
    for (const char* shape : {"random", "sorted", "reversed"})
    {
        SCOPED_TRACE(shape);
        std::vector<float> depths(200);
        for (float& d : depths)
            d = float(depth(engine));
        if (std::string(shape) == "sorted")
            std::sort(depths.begin(), depths.end());
        if (std::string(shape) == "reversed")
            std::sort(depths.begin(), depths.end(), std::greater<float>());
        ParticleArray particles(kMemParticles);
        std::vector<int> tags;
        for (size_t i = 0; i < depths.size(); ++i)
        {
            // The size field carries the particle's first index, so the order after sorting can be
            // read back from the particles.
            particles.push_back(MakeParticle({0, 0, 0}, 1, 1, float(i)));
            tags.push_back(int(i));
        }
        // Copied before either sort, since both reorder the depths they are given; the test
        // compares depths as well as tags.
        std::vector<float> sorted = depths;
        SortParticlesByDepth(particles, sorted.data());
        GnomeSort(depths, tags);
        EXPECT_EQ(sorted, depths);
        for (size_t i = 0; i < tags.size(); ++i)
            ASSERT_EQ(particles[i].size, float(tags[i])) << i;
    }
    ParticleArray withNaN(kMemParticles);
    for (int i = 0; i < 3; ++i)
        withNaN.push_back(MakeParticle({0, 0, 0}, 1, 1, float(i)));
    // Sizes 0, 1 and 2 mark these three. Expected is 1, 2, 0: the NaN, then -5, then -1. A NaN
    // fails both < and >, so it needs a rule of its own for the order to be well defined.
    float depths[3] = {-1, std::nanf(""), -5};
    SortParticlesByDepth(withNaN, depths);
    EXPECT_EQ(withNaN[0].size, 1.0f) << "not a number first";
    EXPECT_EQ(withNaN[1].size, 2.0f);
    EXPECT_EQ(withNaN[2].size, 0.0f);

    // The mode sorts the emitter's array by camera-space depth, farthest first.
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_StretchParticles = kSortedBillboard;
    ParticleArray scene(kMemParticles);
    // Listed nearest first, so the expected order can't come about without a sort. Ascending z is
    // farthest first here, because depths are negative.
    scene.push_back(MakeParticle({0, 0, -2}, 1, 1, 1));
    scene.push_back(MakeParticle({0, 0, -9}, 1, 1, 1));
    const std::vector<ParticleVertex> v = Quads(renderer, Perspective(), scene);
    EXPECT_EQ(scene[0].position.z, -9.0f);
    EXPECT_EQ(v[0].position.z, -9.0f);
}

// Follows one effect through its life: a step queues the renderer, the pending update computes
// bounds and registers it, and after the last particle dies another update takes it out.
TEST_F(ParticleRendererTest, BoundsGrowByTheLargestSizeAndTrailingEndsAndTheRendererLeavesTheSceneWhenAllDied)
{
    Effect effect = MakeEffect(true, true, Vector3f(5, 0, 0));
    EllipsoidParticleEmitter& emitter = *effect.emitter;
    ParticleRenderer& renderer = *effect.renderer;
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 3;
    // Energy 0.03 lasts for a few steps of 0.01, long enough to check the bounds before the
    // particles die.
    emitter.minEnergy = emitter.maxEnergy = 0.03f;
    // A zero ellipsoid puts the three particles at one point, so the x extent comes from the
    // particle size alone.
    emitter.m_Ellipsoid = Vector3f(0, 0, 0);
    emitter.minSize = emitter.maxSize = 2;
    emitter.localVelocity = Vector3f(0, 0, 1);
    emitter.Step(0.01f);
    EXPECT_TRUE(renderer.IsPendingUpdate()) << "every step queues the renderer";
    ProcessPendingRendererUpdates(true);
    EXPECT_TRUE(renderer.IsInScene());
    const AABB& world = renderer.GetWorldAABB();
    // Half the diagonal of a 2 x 2 square, 1.414, which covers the quad at any rotation.
    const float grow = 2 * 0.70710677f;
    EXPECT_NEAR(world.GetExtent().x, grow, 1e-5f);
    // World bounds sit at the GameObject's x of 5, while the local box has that position taken out
    // again and is centred on 0.
    EXPECT_NEAR(world.GetCenter().x, 5.0f, 1e-5f);
    EXPECT_NEAR(renderer.GetCachedTransform().localAABB.GetCenter().x, 0.0f, 1e-5f) << "into the rigid frame";

    renderer.m_StretchParticles = kStretchTrailing;
    renderer.m_LengthScale = 1;
    // Called by hand, since changing the fields directly does not recompute the bounds.
    renderer.BoundsChanged();
    const AABB& trailing = renderer.GetWorldAABB();
    // Velocity is along +z, so tails point to -z: from the lowest particle take length scale 1 x
    // size 2, then the half diagonal.
    EXPECT_NEAR(trailing.GetMin().z, emitter.GetInfo().bounds.m_Min.z - 2 - grow, 1e-4f) << "the trailing end";

    // The count stops the loop if particles fail to die; the assertion after it then reports them.
    for (int i = 0; i < 5 && !emitter.GetParticles().empty(); ++i)
    {
        // Switched off so that no further burst refills the array.
        emitter.m_Emit = false;
        emitter.Step(0.01f);
    }
    ASSERT_TRUE(emitter.GetParticles().empty());
    ProcessPendingRendererUpdates(true);
    EXPECT_FALSE(renderer.IsInScene()) << "no particles: out of the scene";
    EXPECT_FALSE(renderer.IsDrawable());
}

TEST_F(ParticleRendererTest, WithoutAnEmitterTheRendererLeavesThePendingListAndKeepsItsRegistration)
{
    GameObject& gameObject = MakeGameObject("Lonely");
    ParticleRenderer& renderer = Add<ParticleRenderer>(gameObject);
    // Queued by hand, as there is no emitter whose step would do it.
    renderer.SetPendingUpdate(true);
    ProcessPendingRendererUpdates(true);
    EXPECT_FALSE(renderer.IsPendingUpdate());
    EXPECT_FALSE(renderer.IsInScene()) << "constructed not drawable";
    EXPECT_TRUE(renderer.GetWorldAABB().IsEmpty());
}

/// Version-1 data: one row of frames.
struct StoredRendererVersion1
{
    int32_t animatedTextureCount = 4;
    float maxParticleSize = 0.5f;
    template <class T>
    void Transfer(T& transfer)
    {
        // Marks the written data as the older version, which the reader has to convert.
        transfer.SetVersion(1);
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        // The current form has no field of this name; its count becomes the number of columns.
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

TEST_F(ParticleRendererTest, StoredFormRoundTripsReadsOlderFrameCountsAndChecksItsSettings)
{
    ParticleRenderer& written = MakeRenderer();
    ParticleRenderer& scratch = MakeRenderer();
    written.m_StretchParticles = kVerticalBillboard;
    // Three different values, so the yTile check below can't pass with a neighbouring field's
    // value.
    written.m_UVAnimation = {3, 5, 2};
    written.m_CameraVelocityScale = 0.5f;
    ExpectRoundTrips(written, scratch);
    EXPECT_EQ(scratch.m_UVAnimation.yTile, 5);
    const TypeTree tree = transfertest::TreeOf(written, "ParticleRenderer");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // FieldsFrom starts at the named field and so leaves out what the base class stores before it.
    // The last entry's 12 bytes are the two tile counts and the cycles, 4 bytes each.
    const std::vector<std::string> expected = {"m_CameraVelocityScale float 4 0", "m_StretchParticles int 4 800",
                                               "m_LengthScale float 4 800",      "m_VelocityScale float 4 0",
                                               "m_MaxParticleSize float 4 0",    "UV Animation UVAnimation 12 0"};
    EXPECT_EQ(FieldsFrom(tree, "m_CameraVelocityScale"), expected);

    ParticleRenderer& old = MakeRenderer();
    // Set to 3 beforehand, so that finding 1 after the read proves the value was replaced.
    old.m_UVAnimation.yTile = 3;
    StoredRendererVersion1 stored;
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "ParticleRenderer", old));
    EXPECT_EQ(old.m_UVAnimation.xTile, 4);
    EXPECT_EQ(old.m_UVAnimation.yTile, 1) << "Reset before the read; the old data has no rows";
    EXPECT_EQ(old.m_MaxParticleSize, 0.5f);

    // A NaN fails comparisons, so a plain range test can let it through; it has to end as 0.
    old.m_MaxParticleSize = std::nanf("");
    // The tile count of -4 is raised to 1 and the negative cycles to 0, while the valid 1 stays.
    old.m_UVAnimation = {-4, 1, -1};
    old.CheckConsistency();
    EXPECT_EQ(old.m_MaxParticleSize, 0.0f);
    EXPECT_EQ(old.m_UVAnimation.xTile, 1);
    EXPECT_EQ(old.m_UVAnimation.cycles, 0.0f);
}
} // namespace
} // namespace particletest
