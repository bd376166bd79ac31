/*
 * Brings the kit up and down around each test and builds the boxes, ground and mesh descriptions
 * the tests share. SetUp creates foundation, physics, material and scene, each needing those
 * before it, and TearDown releases them in the opposite direction before checking for leaks and
 * stray errors. AddBox writes filter words that TestShader later reads while a step runs. The
 * shader logs each call in one process-wide list, which SetUp empties so that tests don't see each
 * other's calls.
 */
#include "Platform/PhysicsKit/Tests/KitTestScene.h"

namespace kittest
{
std::vector<ShaderCall>& ShaderCalls()
{
    static std::vector<ShaderCall> s_Calls;
    return s_Calls;
}

pkit::FilterFlags TestShader(pkit::FilterObjectAttributes a0, pkit::FilterData d0, pkit::FilterObjectAttributes a1,
                             pkit::FilterData d1, pkit::PairFlags& flags, const void*, uint32_t)
{
    // Logged before the ghost check, so suppressed pairs appear in the list too.
    ShaderCalls().push_back({d0.word3, d1.word3});
    if (((d0.word0 & kGhost) && (d1.word0 & kGround)) || ((d1.word0 & kGhost) && (d0.word0 & kGround)))
        return pkit::FilterFlag::eSUPPRESS;
    // The shift drops the ghost and ground marks, and the OR means one shape's request is enough
    // for the pair: kReportAll on the ground and 0 on a box still reports everything.
    flags = pkit::PairFlags((d0.word0 | d1.word0) >> 8);
    if (((a0 | a1) & pkit::FilterObjectFlag::eTRIGGER) != 0)
        flags |= pkit::PairFlag::eNOTIFY_TOUCH_FOUND | pkit::PairFlag::eNOTIFY_TOUCH_LOST;
    else
        flags |= pkit::PairFlag::eSOLVE_CONTACT | pkit::PairFlag::eDETECT_DISCRETE_CONTACT;
    return pkit::FilterFlag::eKEEP;
}

void KitScene::SetUp()
{
    ShaderCalls().clear();
    foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
    ASSERT_NE(physics, nullptr);
    material = physics->createMaterial(0.6f, 0.6f, 0);
    pkit::SceneDesc desc(physics->getTolerancesScale());
    desc.gravity = pkit::Vec3(0, -9.81f, 0);
    desc.filterShader = &TestShader;
    desc.cpuDispatcher = &dispatcher;
    desc.flags = pkit::SceneFlag::eENABLE_CCD;
    desc.simulationEventCallback = &recorder;
    scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
}

void KitScene::TearDown()
{
    // gtest runs TearDown even when an assertion in SetUp failed, so later pointers may still be
    // null.
    if (scene != nullptr)
    {
        const uint32_t all = pkit::ActorTypeSelection::eRIGID_DYNAMIC | pkit::ActorTypeSelection::eRIGID_STATIC;
        std::vector<pkit::Actor*> actors(scene->getNbActors(all));
        scene->getActors(all, actors.data(), uint32_t(actors.size()));
        for (pkit::Actor* a : actors)
            a->release();
        scene->release();
    }
    if (physics != nullptr)
        physics->release();
    if (foundation != nullptr)
        foundation->release();
    EXPECT_EQ(allocator.live, 0);
    // Tests that provoke errors must clear the list before they end. front() is evaluated only on
    // failure, when there is an entry to show.
    EXPECT_TRUE(errors.messages.empty()) << errors.messages.front();
}

pkit::Shape* KitScene::AddBox(pkit::RigidActor& actor, const pkit::Vec3& half, const pkit::Transform& local,
                              uint32_t word0)
{
    pkit::Shape* shape = actor.createShape(pkit::BoxGeometry(half), *material);
    shape->setLocalPose(local);
    // Ids start at 1 and follow creation order; shapes made without AddBox must take nextId++
    // themselves.
    shape->setSimulationFilterData(pkit::FilterData(word0, 0, 0, nextId++));
    return shape;
}

pkit::RigidDynamic* KitScene::DynamicBox(const pkit::Vec3& position, float half, uint32_t word0)
{
    pkit::RigidDynamic* body = physics->createRigidDynamic(pkit::Transform(position));
    AddBox(*body, pkit::Vec3(half, half, half), pkit::Transform(), word0);
    pkit::RigidBodyExt::setMassAndUpdateInertia(*body, 1);
    scene->addActor(*body);
    return body;
}

pkit::RigidStatic* KitScene::Ground(uint32_t word0)
{
    // A wide slab whose top face is the plane y = 0.
    pkit::RigidStatic* ground = physics->createRigidStatic(pkit::Transform(pkit::Vec3(0, -0.5f, 0)));
    groundShape = AddBox(*ground, pkit::Vec3(50, 0.5f, 50), pkit::Transform(), word0);
    scene->addActor(*ground);
    return ground;
}

void KitScene::Step(float dt)
{
    scene->simulate(dt);
    // A failed assertion here leaves Step only; the calling test carries on.
    ASSERT_TRUE(scene->fetchResults(true));
}
} // namespace kittest

namespace kittest
{
BoxMesh::BoxMesh(const pkit::Vec3& h)
{
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: corner 5 is (+x, -y, +z).
    for (int i = 0; i < 8; ++i)
        points.push_back(pkit::Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    // Each row walks round its face's edge, so cutting from the first corner gives two triangles
    // that don't overlap.
    const uint16_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
    {
        const uint16_t tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (const auto& t : tris)
        {
            // Wound counter-clockwise seen from outside: the normal points away from the centre.
            const pkit::Vec3 &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
            const pkit::Vec3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
            const pkit::Vec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            // The box is centred on the origin, so the corner sum points outward. For h = (1, 1,
            // 1), corners 0, 2, 6 give n = (4, 0, 0) and a sum with x = -3; the product is -12, so
            // 0, 6, 2 is stored.
            const bool outward = n.x * (a.x + b.x + c.x) + n.y * (a.y + b.y + c.y) + n.z * (a.z + b.z + c.z) > 0;
            indices.insert(indices.end(), {t[0], outward ? t[1] : t[2], outward ? t[2] : t[1]});
        }
    }
}

// The description points into both vectors, so they must outlive it unchanged.
pkit::TriangleMeshDesc TriangleDesc(const std::vector<pkit::Vec3>& points, const std::vector<uint16_t>& indices,
                                    uint16_t extraFlags)
{
    pkit::TriangleMeshDesc desc;
    desc.points.count = uint32_t(points.size());
    desc.points.stride = sizeof(pkit::Vec3);
    desc.points.data = points.data();
    desc.triangles.count = uint32_t(indices.size() / 3);
    // Three 16-bit indices; a caller using wider ones must change the stride, data and flags
    // together.
    desc.triangles.stride = 6;
    desc.triangles.data = indices.data();
    desc.flags = uint16_t(pkit::MeshFlag::e16_BIT_INDICES | extraFlags);
    return desc;
}

pkit::ConvexMeshDesc ConvexDesc(const std::vector<pkit::Vec3>& points)
{
    pkit::ConvexMeshDesc desc;
    desc.points.count = uint32_t(points.size());
    desc.points.stride = sizeof(pkit::Vec3);
    desc.points.data = points.data();
    desc.flags = pkit::ConvexFlag::eCOMPUTE_CONVEX;
    return desc;
}
} // namespace kittest
