// Cooking convex and triangle meshes, the checked reader, hull reduction, and bodies resting
// on mesh shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "Platform/PhysicsKit/Tests/KitTestScene.h"

using namespace kittest;
using pkit::Transform;
using pkit::Vec3;

namespace
{
class KitMeshes : public KitScene
{
protected:
    // The base goes first because cooking is created from its foundation.
    void SetUp() override
    {
        KitScene::SetUp();
        cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *foundation,
                                        pkit::CookingParams(pkit::TolerancesScale()));
    }
    void TearDown() override
    {
        // Released before the base drops the foundation and checks that no allocation is left.
        cooking->release();
        KitScene::TearDown();
    }
    ByteStream CookTriangles(const BoxMesh& box, uint16_t flags = 0)
    {
        ByteStream out;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. After a failure the caller gets whatever was written.
        EXPECT_TRUE(cooking->cookTriangleMesh(TriangleDesc(box.points, box.indices, flags), out));
        return out;
    }
    pkit::Cooking* cooking = nullptr;
};

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    // Copying works at any offset, aligned or not. The value is read in the machine's own byte
    // order, and four bytes must exist from at onwards.
    std::memcpy(&v, &b[at], 4);
    return v;
}
} // namespace

TEST_F(KitMeshes, CookedRoundTripOfBothKinds)
{
    // A cube's corners with points inside: the hull keeps the corners only.
    BoxMesh box(Vec3(1, 2, 3));
    std::vector<Vec3> cloud = box.points;
    cloud.push_back(Vec3(0, 0, 0));
    cloud.push_back(Vec3(0.5f, -1, 2));
    ByteStream convexBytes;
    ASSERT_TRUE(cooking->cookConvexMesh(ConvexDesc(cloud), convexBytes));
    EXPECT_EQ(std::string(convexBytes.bytes.begin(), convexBytes.bytes.begin() + 4), "PKCM");
    EXPECT_EQ(convexBytes.bytes[4] | convexBytes.bytes[5] << 8, 1); // version
    EXPECT_EQ(convexBytes.bytes[6], 1);                             // convex
    // Ten points went in and eight are stored; offset 8 holds the vertex count.
    EXPECT_EQ(ReadU32(convexBytes.bytes, 8), 8u);
    // A 16-byte header and three floats for each corner, 112 bytes in all: a convex mesh carries
    // no faces in its cooked form.
    EXPECT_EQ(convexBytes.bytes.size(), 16u + 8 * 12);
    pkit::ConvexMesh* convex = physics->createConvexMesh(convexBytes);
    ASSERT_NE(convex, nullptr);
    ASSERT_EQ(convex->getNbVertices(), 8u);
    EXPECT_FLOAT_EQ(convex->getLocalBounds().maximum.z, 3);
    EXPECT_FLOAT_EQ(convex->getLocalBounds().minimum.y, -2);

    // Triangles, flipped at cooking and from 32-bit indices too; the target platform is
    // stored only and the bytes stay the same.
    ByteStream flipped = CookTriangles(box, pkit::MeshFlag::eFLIPNORMALS);
    EXPECT_EQ(flipped.bytes[6], 2);
    EXPECT_EQ(flipped.bytes[7], 0x3); // 16-bit indices, flipped
    pkit::CookingParams params = cooking->getParams();
    params.targetPlatform = pkit::PlatformTarget::eARM;
    cooking->setParams(params);
    EXPECT_EQ(cooking->getParams().targetPlatform, pkit::PlatformTarget::eARM);
    std::vector<uint32_t> wide(box.indices.begin(), box.indices.end());
    pkit::TriangleMeshDesc desc = TriangleDesc(box.points, box.indices, pkit::MeshFlag::eFLIPNORMALS);
    // Overwriting the flags drops the 16-bit mark that TriangleDesc sets, so the indices are taken
    // as 32-bit, 12 bytes to a triangle.
    desc.flags = pkit::MeshFlag::eFLIPNORMALS;
    desc.triangles.stride = 12;
    desc.triangles.data = wide.data();
    ByteStream fromWide;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, fromWide));
    // Equal bytes mean small meshes are stored with 16-bit indices whatever width came in.
    EXPECT_EQ(fromWide.bytes, flipped.bytes);

    pkit::TriangleMesh* mesh = physics->createTriangleMesh(flipped);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbVertices(), 8u);
    ASSERT_EQ(mesh->getNbTriangles(), 12u);
    // The mesh reports the flip alone, although the cooked flags also carry the 16-bit mark.
    EXPECT_EQ(mesh->getTriangleMeshFlags(), pkit::MeshFlag::eFLIPNORMALS);
    // Flipping swaps the second and third index and leaves the triangle order alone, so the remap
    // is the identity. The first triangle, 0, 6, 2 in the box, comes back as 0, 2, 6.
    for (uint32_t t = 0; t < 12; ++t)
    {
        EXPECT_EQ(mesh->getTrianglesRemap()[t], t);
        EXPECT_EQ(mesh->getTriangles()[3 * t + 0], box.indices[3 * t + 0]);
        EXPECT_EQ(mesh->getTriangles()[3 * t + 1], box.indices[3 * t + 2]);
        EXPECT_EQ(mesh->getTriangles()[3 * t + 2], box.indices[3 * t + 1]);
    }
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(&mesh->getVertices()[i], &box.points[i], sizeof(Vec3)), 0);

    // Shared by reference: a shape keeps the mesh after its creator lets go.
    pkit::RigidStatic* holder = physics->createRigidStatic(Transform());
    pkit::Shape* shape = holder->createShape(pkit::TriangleMeshGeometry(mesh), *material);
    ASSERT_NE(shape, nullptr);
    // One reference belongs to the creator and one to the shape.
    EXPECT_EQ(mesh->getReferenceCount(), 2u);
    mesh->release();
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    pkit::TriangleMeshGeometry read;
    ASSERT_TRUE(shape->getTriangleMeshGeometry(read));
    EXPECT_EQ(read.triangleMesh, mesh);
    // This actor never joined the scene, so TearDown wouldn't find it. Its shape holds the last
    // reference to the mesh, which is why mesh isn't touched after this.
    holder->release();
    convex->release();
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(KitMeshes, BadCookedBytesAreRefusedWithTheirCheck)
{
    BoxMesh box(Vec3(1, 1, 1));
    const std::vector<uint8_t> good = CookTriangles(box).bytes;
    // Section offsets for 8 vertices and 12 triangles: vertices at 16, 16-bit indices at 112,
    // 32-bit remap entries at 184, end at 232. The patches below rely on them.
    const size_t vertices = 16, indices = vertices + 8 * 12, remap = indices + 12 * 3 * 2;
    ASSERT_EQ(good.size(), remap + 12 * 4);

    // Tries to create a mesh from the bytes and hands back the error text. Zero messages or more
    // than one give "(none)", so comparing the text also checks that exactly one was reported.
    auto refuse = [&](std::vector<uint8_t> bytes, bool convex)
    {
        errors.messages.clear();
        ByteStream in;
        in.bytes = std::move(bytes);
        const bool made =
            convex ? physics->createConvexMesh(in) != nullptr : physics->createTriangleMesh(in) != nullptr;
        EXPECT_FALSE(made);
        return errors.messages.size() == 1 ? errors.messages[0] : std::string("(none)");
    };
    const std::string prefix = "Cooked collision mesh data is invalid: ";
    // Tries each shorter length from 0 to 231 bytes. The wording depends on where the cut falls,
    // so only the prefix is compared; rfind from position 0 is a starts-with test.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        const std::string text = refuse(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), false);
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << "cut at " << cut << ": " << text;
    }

    // Overwrites bytes in a copy of the good data without growing it, so the replacement must fit
    // behind the offset.
    auto patched = [&](size_t at, std::vector<uint8_t> with)
    {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    const float nan = std::nanf("");
    std::vector<uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    // Each case breaks one rule, mostly by the smallest step: index 8 with 8 vertices, remap 12
    // with 12 triangles. Thirteen triangles would need 130 bytes where 120 are left. The patches
    // at offset 6 rewrite kind, flags and, in the longer ones, both counts. 257 vertices wouldn't
    // fit in the data either, so the expected text also fixes the order: the convex limit is
    // checked before the size.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool convex;
        const char* text;
    } cases[] = {
        {"magic", patched(0, {'P', 'K', 'C', 'X'}), false, "wrong magic"},
        {"version 2", patched(4, {2, 0}), false, "unsupported version"},
        {"kind 3", patched(6, {3}), false, "unknown mesh kind"},
        {"convex bytes as triangles", patched(6, {1}), false, "wrong mesh kind"},
        {"vertex count", patched(8, {0xFF, 0xFF, 0, 0}), false,
         "the vertex count is larger than the bytes left"},
        {"triangle count", patched(12, {13, 0, 0, 0}), false,
         "the triangle count is larger than the bytes left"},
        {"index at the vertex count", patched(indices + 4, {8, 0}), false,
         "an index is not below the vertex count"},
        {"remap at the triangle count", patched(remap + 8, {12, 0, 0, 0}), false,
         "a remap entry is not below the triangle count"},
        {"NaN vertex", patched(vertices + 16, nanBytes), false, "a vertex is not finite"},
        {"no triangles", patched(12, {0, 0, 0, 0}), false, "a triangle mesh needs vertices and triangles"},
        {"convex of 257", patched(6, {1, 0, 1, 1, 0, 0, 0, 0, 0, 0}), true,
         "a convex mesh needs 1 to 256 vertices"},
        {"convex of none", patched(6, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true,
         "a convex mesh needs 1 to 256 vertices"},
        {"convex with triangles", patched(6, {1, 0}), true, "a convex mesh has no triangles"},
    };
    for (Case& c : cases)
        EXPECT_EQ(refuse(c.bytes, c.convex), prefix + c.text) << c.name;
    // The last refusal left its message behind, and TearDown expects an empty list.
    errors.messages.clear();
}

TEST_F(KitMeshes, BadDescriptionsAreNotCooked)
{
    BoxMesh box(Vec3(1, 1, 1));
    ByteStream out;
    std::vector<uint16_t> outside = box.indices;
    // The corners are 0 to 7, so 8 is the first index out of range.
    outside[5] = 8;
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(box.points, outside), out));
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(box.points, {}), out));
    EXPECT_FALSE(cooking->cookConvexMesh(ConvexDesc({}), out));
    std::vector<Vec3> bad = box.points;
    bad[2].y = std::nanf("");
    EXPECT_FALSE(cooking->cookConvexMesh(ConvexDesc(bad), out));
    // All four attempts share this stream, so a refused cook must not leave even a header in it.
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(errors.messages.size(), 4u);
    errors.messages.clear();
}

TEST_F(KitMeshes, SphereCloudHullKeepsAtMost256VerticesCloseToEveryPoint)
{
    // Points filling a ball, and points on its surface only, which no 256 of them can hull
    // closer than about 0.95% of the radius. The reduction keeps both within 2%.
    const float radius = 3;
    struct Cloud
    {
        bool surface;
        float tolerance;
    } clouds[] = {{false, 0.02f}, {true, 0.02f}};
    for (const Cloud& c : clouds)
    {
        // The fixed seed repeats the same points on each run with a given standard library, and
        // both clouds start from the same state.
        std::mt19937 random(7);
        std::normal_distribution<float> normal;
        std::uniform_real_distribution<float> uniform(0, 1);
        std::vector<Vec3> cloud;
        for (int i = 0; i < 10000; ++i)
        {
            // Three normal values, once scaled to unit length, give directions spread evenly over
            // the sphere.
            Vec3 d(normal(random), normal(random), normal(random));
            // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a
            // draw of 0.125 lands at half the radius, 1.5. Without it points would crowd the
            // centre.
            const float r = radius * (c.surface ? 1 : std::cbrt(uniform(random)));
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            cloud.push_back(Vec3(d.x / len * r, d.y / len * r, d.z / len * r));
        }
        ByteStream bytes;
        ASSERT_TRUE(cooking->cookConvexMesh(ConvexDesc(cloud), bytes));
        pkit::ConvexMesh* hull = physics->createConvexMesh(bytes);
        ASSERT_NE(hull, nullptr);
        // Both clouds have far more outer points than the limit, so the reduction should use all
        // 256.
        EXPECT_EQ(hull->getNbVertices(), 256u);
        // How far each point lies outside the hull's face planes.
        float worst = 0;
        // Signed distance to each plane, positive outside. Starting from 0 ignores points inside
        // the hull. Near an edge or corner the true distance can be larger than this figure. The
        // limit is 0.02 * 3 = 0.06.
        for (const Vec3& p : cloud)
            for (const pkit::ConvexMesh::Plane& plane : hull->planes())
                worst = std::max(worst, plane.n.x * p.x + plane.n.y * p.y + plane.n.z * p.z - plane.d);
        EXPECT_LE(worst, c.tolerance * radius) << (c.surface ? "surface" : "ball");
        std::printf("%s cloud: %u hull vertices, worst point %.3f%% of the radius outside\n",
                    c.surface ? "surface" : "ball", hull->getNbVertices(), 100 * worst / radius);
        hull->release();
    }
}

TEST_F(KitMeshes, BodiesRestOnMeshShapesAsOnTheBox)
{
    // Three slabs of the same size side by side: a box, a convex mesh on a static actor and a
    // triangle mesh on a kinematic body; a box dropped on each settles at the same height.
    const Vec3 half(2, 0.5f, 2);
    BoxMesh slab(half);
    ByteStream convexBytes, triangleBytes;
    ASSERT_TRUE(cooking->cookConvexMesh(ConvexDesc(slab.points), convexBytes));
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(slab.points, slab.indices), triangleBytes));
    pkit::ConvexMesh* convex = physics->createConvexMesh(convexBytes);
    pkit::TriangleMesh* triangles = physics->createTriangleMesh(triangleBytes);
    ASSERT_TRUE(convex != nullptr && triangles != nullptr);

    // Centred at -0.5 with half height 0.5, each slab has its top at y = 0. Centres 6 apart and
    // slabs 4 wide leave gaps of 2, so the three drops don't affect each other.
    pkit::RigidStatic* boxSlab = physics->createRigidStatic(Transform(Vec3(-6, -0.5f, 0)));
    AddBox(*boxSlab, half, Transform(), kGround);
    pkit::RigidStatic* convexSlab = physics->createRigidStatic(Transform(Vec3(0, -0.5f, 0)));
    convexSlab->createShape(pkit::ConvexMeshGeometry(convex), *material);
    pkit::RigidDynamic* meshSlab = physics->createRigidDynamic(Transform(Vec3(6, -0.5f, 0)));
    // Set before the shape is made and the actor joins the scene, so the mesh never sits on a body
    // that gravity moves.
    meshSlab->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    meshSlab->createShape(pkit::TriangleMeshGeometry(triangles), *material);
    for (pkit::RigidActor* a :
         {static_cast<pkit::RigidActor*>(boxSlab), static_cast<pkit::RigidActor*>(convexSlab),
          static_cast<pkit::RigidActor*>(meshSlab)})
    {
        pkit::Shape* s = nullptr;
        a->getShapes(&s, 1);
        // Gives all three slabs the same word0, replacing what AddBox wrote for the box slab. With
        // no bits from 8 up here or on the dropped boxes, the pairs are solved but ask for no
        // reports.
        s->setSimulationFilterData(pkit::FilterData(kGround, 0, 0, nextId++));
        if (a != boxSlab)
            scene->addActor(*a);
    }
    scene->addActor(*boxSlab);
    pkit::RigidDynamic* onBox = DynamicBox(Vec3(-6, 1, 0), 0.5f, 0);
    pkit::RigidDynamic* onConvex = DynamicBox(Vec3(0, 1, 0), 0.5f, 0);
    pkit::RigidDynamic* onMesh = DynamicBox(Vec3(6, 1, 0), 0.5f, 0);
    // 150 steps of 0.02 make 3 seconds. The boxes start 0.5 above the slabs and land after about
    // 0.32 seconds, which leaves the rest for settling.
    for (int i = 0; i < 150; ++i)
        Step();
    const float rest = onBox->getGlobalPose().p.y;
    EXPECT_NEAR(rest, 0.5f, 0.03f);
    EXPECT_NEAR(onConvex->getGlobalPose().p.y, rest, 0.02f);
    EXPECT_NEAR(onMesh->getGlobalPose().p.y, rest, 0.02f);
    // A tilted contact normal would push the box sideways even if its height came out right.
    EXPECT_NEAR(onConvex->getGlobalPose().p.x, 0, 0.01f);
    EXPECT_NEAR(onMesh->getGlobalPose().p.x, 6, 0.01f);
    // Drops only the creator's references; the slabs' shapes keep theirs until TearDown releases
    // the actors.
    convex->release();
    triangles->release();
}

TEST_F(KitMeshes, ContactNormalsPointTowardsThePairsFirstShapeWhicheverOrderItsBodiesCameIn)
{
    // A box on a box slab or a triangle-mesh slab, each pair made and added in its own order:
    // Bullet holds a box and a mesh the other way round from two boxes.
    const Vec3 half(1.5f, 0.5f, 1.5f);
    const BoxMesh slabMesh(half);
    ByteStream bytes = CookTriangles(slabMesh);
    pkit::TriangleMesh* triangles = physics->createTriangleMesh(bytes);
    ASSERT_NE(triangles, nullptr);
    for (int variant = 0; variant < 8; ++variant)
    {
        // Centres run from -14 to 14 in steps of 4 and the slabs are 3 wide, so each box can touch
        // only its own slab.
        const float x = -14 + 4.0f * float(variant);
        // The three bits cover all eight combinations: variant 5 is a mesh slab made before its
        // box, with the box added first.
        const bool meshSlab = (variant & 1) != 0, boxMadeFirst = (variant & 2) != 0, boxAddedFirst = (variant & 4) != 0;
        // DynamicBox won't do here because it adds the body to the scene at once, and the adding
        // order has to vary. The box starts with its underside exactly on the slab's top, so three
        // steps are enough for contacts.
        const auto makeBox = [&] {
            pkit::RigidDynamic* box = physics->createRigidDynamic(Transform(Vec3(x, 0.5f, 0)));
            AddBox(*box, Vec3(0.5f, 0.5f, 0.5f), Transform());
            pkit::RigidBodyExt::setMassAndUpdateInertia(*box, 1);
            return box;
        };
        pkit::RigidDynamic* box = boxMadeFirst ? makeBox() : nullptr;
        pkit::RigidStatic* slab = physics->createRigidStatic(Transform(Vec3(x, -0.5f, 0)));
        // This shape doesn't come from AddBox, so it needs its report flags and test id set by
        // hand.
        if (meshSlab)
            slab->createShape(pkit::TriangleMeshGeometry(triangles), *material)
                ->setSimulationFilterData(pkit::FilterData(kReportAll, 0, 0, nextId++));
        else
            AddBox(*slab, half, Transform());
        if (box == nullptr)
            box = makeBox();
        // Casting one branch gives the conditional a common base type; the two actor classes don't
        // convert to each other.
        scene->addActor(boxAddedFirst ? static_cast<pkit::RigidActor&>(*box) : *slab);
        scene->addActor(boxAddedFirst ? static_cast<pkit::RigidActor&>(*slab) : *box);
    }
    for (int i = 0; i < 3; ++i)
        Step();
    std::set<uint32_t> pairsWithPoints;
    for (const ContactRecord& r : recorder.contacts)
    {
        // About 1 when the first shape is the box and about -1 when it is the slab. The normal
        // should point up in the first case and down in the second, so the product is near 1
        // either way and near -1 if the normal is reversed.
        const float above = r.s0->getActor()->getGlobalPose().p.y - r.s1->getActor()->getGlobalPose().p.y;
        for (const pkit::ContactPairPoint& p : r.points)
        {
            EXPECT_GT(p.normal.y * above, 0.5f) << "shape " << r.s0->getSimulationFilterData().word3;
            pairsWithPoints.insert(r.s0->getSimulationFilterData().word3);
        }
    }
    // Guards against passing with no contacts at all. Each shape has a single partner, so the
    // first shape's id stands for its pair; a pair that swapped its order between steps would add
    // a ninth id.
    EXPECT_EQ(pairsWithPoints.size(), 8u);
    triangles->release();
}
