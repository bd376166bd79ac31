// Scene queries over a scene of twenty shapes: filters, query-only and trigger shapes, rays
// from inside, touch batches, triangle-mesh faces and barycentrics, sweeps, shared scaled
// meshes and flipped normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/Tests/KitTestScene.h"
#include "Runtime/Math/VertexWeld.h"

using namespace kittest;
using pkit::Transform;
using pkit::Vec3;

namespace
{
/// Triggers are invisible; every other shape answers the hit type; hits starting inside a
/// shape are dropped.
struct TestFilter : pkit::QueryFilterCallback
{
    pkit::QueryHitType::Enum type = pkit::QueryHitType::eBLOCK;
    int preCalls = 0, postCalls = 0;
    pkit::QueryHitType::Enum preFilter(const pkit::FilterData&, const pkit::Shape* shape,
                                       const pkit::RigidActor*, uint16_t&) override
    {
        ++preCalls;
        return (shape->getFlags() & pkit::ShapeFlag::eTRIGGER_SHAPE) != 0 ? pkit::QueryHitType::eNONE : type;
    }
    pkit::QueryHitType::Enum postFilter(const pkit::FilterData&, const pkit::QueryHit& hit) override
    {
        ++postCalls;
        return static_cast<const pkit::LocationHit&>(hit).distance > 0 ? type : pkit::QueryHitType::eNONE;
    }
};

constexpr uint16_t kAllHitFlags = 0xF;
const pkit::QueryFilterData kFiltered(pkit::QueryFlag::eSTATIC | pkit::QueryFlag::eDYNAMIC |
                                      pkit::QueryFlag::ePREFILTER | pkit::QueryFlag::ePOSTFILTER);
const Vec3 kAlongX(1, 0, 0);

struct BatchRecorder : pkit::RaycastCallback
{
    pkit::RaycastHit buffer[128];
    std::vector<uint32_t> batches;
    std::vector<pkit::RaycastHit> all;
    BatchRecorder() : pkit::RaycastCallback(buffer, 128) {}
    bool processTouches(const pkit::RaycastHit* hits, uint32_t n) override
    {
        batches.push_back(n);
        all.insert(all.end(), hits, hits + n);
        return true;
    }
};

class KitQueries : public KitScene
{
protected:
    void SetUp() override
    {
        KitScene::SetUp();
        cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *foundation,
                                        pkit::CookingParams(pkit::TolerancesScale()));
    }
    void TearDown() override
    {
        for (pkit::ConvexMesh* m : convexMeshes)
            m->release();
        for (pkit::TriangleMesh* m : triangleMeshes)
            m->release();
        cooking->release();
        KitScene::TearDown();
    }
    pkit::Shape* StaticShape(const pkit::Geometry& g, const Vec3& at, pkit::ShapeFlags flags = 0x3)
    {
        pkit::RigidStatic* a = physics->createRigidStatic(Transform(at));
        pkit::Shape* s = a->createShape(g, *material, flags);
        scene->addActor(*a);
        return s;
    }
    pkit::TriangleMesh* Cook(const std::vector<Vec3>& points, const std::vector<uint16_t>& indices,
                             uint16_t flags = 0)
    {
        ByteStream bytes;
        EXPECT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, indices, flags), bytes));
        triangleMeshes.push_back(physics->createTriangleMesh(bytes));
        return triangleMeshes.back();
    }
    pkit::RaycastHit Closest(const Vec3& from, const Vec3& dir, bool& found, TestFilter* filter = nullptr)
    {
        pkit::RaycastBuffer hit;
        found = scene->raycast(from, dir, 1000, hit, kAllHitFlags, kFiltered, filter);
        EXPECT_EQ(found, hit.hasBlock);
        return hit.block;
    }
    pkit::Cooking* cooking = nullptr;
    std::vector<pkit::ConvexMesh*> convexMeshes;
    std::vector<pkit::TriangleMesh*> triangleMeshes;
};
} // namespace

TEST_F(KitQueries, TwentyShapesAnswerRaysSweepsAndOverlaps)
{
    TestFilter filter;
    // Lane y = 0: a trigger, then a query-only box.
    pkit::Shape* trigger = StaticShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), Vec3(0, 0, 0),
                                       pkit::ShapeFlag::eTRIGGER_SHAPE | pkit::ShapeFlag::eSCENE_QUERY_SHAPE);
    pkit::Shape* queryOnly =
        StaticShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), Vec3(3, 0, 0), pkit::ShapeFlag::eSCENE_QUERY_SHAPE);
    // Lane y = 5: a box the ray starts in, and the one behind it.
    pkit::Shape* around = StaticShape(pkit::BoxGeometry(1, 1, 1), Vec3(0, 5, 0));
    pkit::Shape* behind = StaticShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), Vec3(4, 5, 0));
    // Lane y = 10: a welded grid of unwelded triangles, lying in y = 10.
    std::vector<Vec3> source;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const float x = float(i), z = float(j);
            for (const Vec3& p : {Vec3(x, 0, z), Vec3(x, 0, z + 1), Vec3(x + 1, 0, z + 1), Vec3(x, 0, z),
                                  Vec3(x + 1, 0, z + 1), Vec3(x + 1, 0, z)})
                source.push_back(p);
        }
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> welded;
    for (size_t i = 0; i < source.size(); ++i)
    {
        positions.push_back(Vector3f(source[i].x, source[i].y, source[i].z));
        welded.push_back(uint16_t(i));
    }
    dynamic_array<int> weldRemap;
    WeldVertexArray(positions, nullptr, welded, weldRemap);
    ASSERT_EQ(positions.size(), 25u);
    std::vector<Vec3> gridPoints;
    for (const Vector3f& p : positions)
        gridPoints.push_back(Vec3(p.x, p.y, p.z));
    pkit::TriangleMesh* grid = Cook(gridPoints, std::vector<uint16_t>(welded.begin(), welded.end()));
    pkit::Shape* gridShape = StaticShape(pkit::TriangleMeshGeometry(grid), Vec3(0, 10, 0));
    // Lane y = 20: a box and a sphere to sweep into; lane y = 30: one unit box mesh shared
    // by two shapes, one of them scaled by 2; lane y = 40: a mirrored box mesh, cooked with
    // and without flipped normals.
    pkit::Shape* sweepBox = StaticShape(pkit::BoxGeometry(1, 1, 1), Vec3(5, 20, 0));
    pkit::Shape* sweepSphere = StaticShape(pkit::SphereGeometry(1), Vec3(5, 25, 0));
    BoxMesh unit(Vec3(1, 1, 1));
    pkit::TriangleMesh* shared = Cook(unit.points, unit.indices);
    pkit::Shape* scaled =
        StaticShape(pkit::TriangleMeshGeometry(shared, pkit::MeshScale(Vec3(2, 2, 2))), Vec3(10, 30, 0));
    pkit::Shape* plain = StaticShape(pkit::TriangleMeshGeometry(shared), Vec3(10, 35, 0));
    EXPECT_EQ(shared->getReferenceCount(), 3u);
    BoxMesh mirrored(Vec3(1, 1, 1));
    for (Vec3& p : mirrored.points)
        p.x = -p.x; // now wound inwards
    pkit::Shape* flipped = StaticShape(
        pkit::TriangleMeshGeometry(Cook(mirrored.points, mirrored.indices, pkit::MeshFlag::eFLIPNORMALS)),
        Vec3(10, 40, 0));
    pkit::Shape* inward =
        StaticShape(pkit::TriangleMeshGeometry(Cook(mirrored.points, mirrored.indices)), Vec3(10, 45, 0));
    // Lane y = 50: a dynamic box; and filler far away, to twenty shapes.
    pkit::RigidDynamic* moving = DynamicBox(Vec3(5, 50, 0));
    for (int i = 0; i < 8; ++i)
        StaticShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), Vec3(float(i) * 3, 0, 40));
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC |
                                 pkit::ActorTypeSelection::eRIGID_DYNAMIC),
              20u);

    bool found = false;
    pkit::RaycastHit hit = Closest(Vec3(-5, 0, 0), kAlongX, found, &filter);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.shape, queryOnly);
    EXPECT_EQ(hit.actor, queryOnly->getActor());
    EXPECT_FLOAT_EQ(hit.distance, 7.5f);
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
    hit = Closest(Vec3(-5, 0, 0), kAlongX, found); // no filter: the trigger blocks
    EXPECT_EQ(hit.shape, trigger);

    hit = Closest(Vec3(0, 5, 0), kAlongX, found, &filter);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.shape, behind);
    EXPECT_FLOAT_EQ(hit.distance, 3.5f);
    EXPECT_GT(filter.postCalls, 1); // the box around the origin reached the post-filter
    hit = Closest(Vec3(0, 5, 0), kAlongX, found);
    EXPECT_EQ(hit.shape, around);
    EXPECT_EQ(hit.distance, 0);

    // Grid: the kit face maps to the source triangle, whose own vertices u, v rebuild the point.
    for (const Vec3& at : {Vec3(0.3f, 0, 0.6f), Vec3(2.7f, 0, 1.2f), Vec3(3.9f, 0, 3.05f)})
    {
        hit = Closest(Vec3(at.x, 15, at.z), Vec3(0, -1, 0), found, &filter);
        ASSERT_TRUE(found);
        EXPECT_EQ(hit.shape, gridShape);
        EXPECT_NEAR(hit.distance, 5, 1e-5);
        EXPECT_NEAR(hit.normal.y, 1, 1e-6);
        ASSERT_LT(hit.faceIndex, grid->getNbTriangles());
        const uint32_t t = grid->getTrianglesRemap()[hit.faceIndex];
        const Vec3 &p0 = source[3 * t], &p1 = source[3 * t + 1], &p2 = source[3 * t + 2];
        const float w = 1 - hit.u - hit.v;
        EXPECT_NEAR(w * p0.x + hit.u * p1.x + hit.v * p2.x, at.x, 1e-5);
        EXPECT_NEAR(w * p0.z + hit.u * p1.z + hit.v * p2.z, at.z, 1e-5);
        EXPECT_NEAR(hit.position.y, 10, 1e-5);
    }
    // Triangle meshes are one-sided: from below the grid is not there.
    Closest(Vec3(1.5f, 5, 1.5f), Vec3(0, 1, 0), found, &filter);
    EXPECT_FALSE(found);

    // Sweeps: a capsule along Y (radius 0.5, half height 1) meets the box's face x = 4 at
    // 3.5; a sphere of radius 0.5 meets the unit sphere at 5 − 1.5.
    const Transform upright(Vec3(0, 20, 0), pkit::Quat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    pkit::SweepBuffer swept;
    ASSERT_TRUE(scene->sweep(pkit::CapsuleGeometry(0.5f, 1), upright, kAlongX, 100, swept, kAllHitFlags,
                             kFiltered, &filter));
    EXPECT_EQ(swept.block.shape, sweepBox);
    EXPECT_NEAR(swept.block.distance, 3.5f, 2e-3f);
    EXPECT_NEAR(swept.block.normal.x, -1, 1e-3f);
    ASSERT_TRUE(scene->sweep(pkit::SphereGeometry(0.5f), Transform(Vec3(0, 25, 0)), kAlongX, INFINITY, swept,
                             kAllHitFlags, kFiltered, &filter));
    EXPECT_EQ(swept.block.shape, sweepSphere);
    EXPECT_NEAR(swept.block.distance, 3.5f, 2e-3f);
    // Inflation grows the swept shape; a start inside a shape is a hit at 0, dropped by the post-filter.
    ASSERT_TRUE(scene->sweep(pkit::SphereGeometry(0.5f), Transform(Vec3(0, 25, 0)), kAlongX, 100, swept,
                             kAllHitFlags, pkit::QueryFilterData(), nullptr, 0.25f));
    EXPECT_NEAR(swept.block.distance, 3.25f, 2e-3f);
    ASSERT_TRUE(scene->sweep(pkit::SphereGeometry(0.5f), Transform(Vec3(4.5f, 20, 0)), kAlongX, 100, swept));
    EXPECT_EQ(swept.block.shape, sweepBox);
    EXPECT_EQ(swept.block.distance, 0);
    EXPECT_FALSE(scene->sweep(pkit::SphereGeometry(0.5f), Transform(Vec3(4.5f, 20, 0)), kAlongX, 100, swept,
                              kAllHitFlags, kFiltered, &filter));

    // The shared mesh: scaled by 2 its face is at x = 8, unscaled at x = 9; the bounds follow.
    hit = Closest(Vec3(0, 30, 0), kAlongX, found, &filter);
    EXPECT_EQ(hit.shape, scaled);
    EXPECT_NEAR(hit.distance, 8, 1e-5);
    EXPECT_NEAR(hit.normal.x, -1, 1e-6);
    hit = Closest(Vec3(0, 35.5f, 0), kAlongX, found, &filter);
    EXPECT_EQ(hit.shape, plain);
    EXPECT_NEAR(hit.distance, 9, 1e-5);
    const pkit::Bounds3 b =
        pkit::GeometryQuery::getWorldBounds(scaled->getGeometry().any(), Transform(Vec3(10, 30, 0)), 1);
    EXPECT_FLOAT_EQ(b.minimum.x, 8);
    EXPECT_FLOAT_EQ(b.maximum.y, 32);

    // Mirrored: with flipped normals the near face is hit from outside with an outward
    // normal; without, the ray passes the inward near face and meets the far one.
    hit = Closest(Vec3(0, 40.5f, 0.25f), kAlongX, found, &filter);
    EXPECT_EQ(hit.shape, flipped);
    EXPECT_NEAR(hit.distance, 9, 1e-5);
    EXPECT_NEAR(hit.normal.x, -1, 1e-6);
    hit = Closest(Vec3(0, 45.5f, 0.25f), kAlongX, found, &filter);
    EXPECT_EQ(hit.shape, inward);
    EXPECT_NEAR(hit.distance, 11, 1e-5);

    // Query flags choose static or dynamic actors.
    pkit::RaycastBuffer none;
    EXPECT_FALSE(scene->raycast(Vec3(0, 50, 0), kAlongX, 100, none, kAllHitFlags,
                                pkit::QueryFilterData(pkit::QueryFlag::eSTATIC)));
    hit = Closest(Vec3(0, 50, 0), kAlongX, found, &filter);
    EXPECT_EQ(hit.actor, moving);

    // Overlap: the sphere touches the trigger and the query-only box; the filter drops the trigger.
    pkit::OverlapHit touchBuffer[8];
    pkit::OverlapBuffer touching(touchBuffer, 8);
    filter.type = pkit::QueryHitType::eTOUCH;
    const pkit::QueryFilterData overlapFlags(pkit::QueryFlag::eSTATIC | pkit::QueryFlag::eDYNAMIC |
                                             pkit::QueryFlag::ePREFILTER);
    ASSERT_TRUE(scene->overlap(pkit::SphereGeometry(1.2f), Transform(Vec3(1.5f, 0, 0)), touching,
                               overlapFlags, &filter));
    ASSERT_EQ(touching.nbTouches, 1u);
    EXPECT_EQ(touching.touches[0].shape, queryOnly);
    ASSERT_TRUE(
        scene->overlap(pkit::SphereGeometry(1.2f), Transform(Vec3(1.5f, 0, 0)), touching, overlapFlags));
    EXPECT_TRUE(touching.hasBlock); // unfiltered shapes block
    EXPECT_FALSE(
        scene->overlap(pkit::SphereGeometry(0.4f), Transform(Vec3(1.5f, 0, 0)), touching, overlapFlags));
    // The sphere dips into one triangle of the grid.
    ASSERT_TRUE(scene->overlap(pkit::SphereGeometry(0.1f), Transform(Vec3(0.2f, 10.05f, 0.7f)), touching,
                               overlapFlags, &filter));
    EXPECT_EQ(touching.touches[0].shape, gridShape);
    EXPECT_LT(touching.touches[0].faceIndex, grid->getNbTriangles());

    // No queries while a step runs.
    scene->simulate(0.02f);
    errors.messages.clear();
    EXPECT_FALSE(scene->raycast(Vec3(-5, 0, 0), kAlongX, 100, none));
    EXPECT_EQ(errors.messages.size(), 1u);
    errors.messages.clear();
    scene->fetchResults(true);
}

TEST_F(KitQueries, TwoHundredTouchesComeInBatchesOfTheBuffer)
{
    std::vector<pkit::Shape*> boxes;
    for (int i = 0; i < 200; ++i)
        boxes.push_back(StaticShape(pkit::BoxGeometry(0.25f, 0.25f, 0.25f), Vec3(float(i), 0, 0)));
    TestFilter filter;
    filter.type = pkit::QueryHitType::eTOUCH;
    BatchRecorder recorder;
    EXPECT_TRUE(scene->raycast(Vec3(-1, 0, 0), kAlongX, 1000, recorder, kAllHitFlags, kFiltered, &filter));
    EXPECT_EQ(recorder.batches, (std::vector<uint32_t>{128, 72}));
    EXPECT_FALSE(recorder.hasBlock);
    std::vector<pkit::Shape*> seen;
    for (const pkit::RaycastHit& h : recorder.all)
    {
        seen.push_back(h.shape);
        EXPECT_NEAR(h.distance, h.shape->getActor()->getGlobalPose().p.x + 1 - 0.25f, 1e-5);
    }
    std::sort(seen.begin(), seen.end());
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(seen, boxes);

    // A block among them cuts the touches behind it (here all fit one buffer).
    std::vector<pkit::RaycastHit> room(256);
    pkit::RaycastBuffer cut(room.data(), 256);
    pkit::Shape* blocker = StaticShape(pkit::BoxGeometry(0.1f, 1, 1), Vec3(9.5f, 0, 0));
    struct BlockOne : TestFilter
    {
        const pkit::Shape* blocker;
        pkit::QueryHitType::Enum preFilter(const pkit::FilterData& d, const pkit::Shape* s,
                                           const pkit::RigidActor* a, uint16_t& f) override
        {
            type = s == blocker ? pkit::QueryHitType::eBLOCK : pkit::QueryHitType::eTOUCH;
            return TestFilter::preFilter(d, s, a, f);
        }
        pkit::QueryHitType::Enum postFilter(const pkit::FilterData&, const pkit::QueryHit& hit) override
        {
            return hit.shape == blocker ? pkit::QueryHitType::eBLOCK : pkit::QueryHitType::eTOUCH;
        }
    } blockOne;
    blockOne.blocker = blocker;
    EXPECT_TRUE(scene->raycast(Vec3(-1, 0, 0), kAlongX, 1000, cut, kAllHitFlags, kFiltered, &blockOne));
    ASSERT_TRUE(cut.hasBlock);
    EXPECT_EQ(cut.block.shape, blocker);
    EXPECT_EQ(cut.nbTouches, 10u); // the boxes at x = 0 .. 9
    for (uint32_t i = 0; i < cut.nbTouches; ++i)
        EXPECT_LT(cut.touches[i].distance, cut.block.distance);
}
