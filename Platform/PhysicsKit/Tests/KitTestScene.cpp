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
    ShaderCalls().push_back({d0.word3, d1.word3});
    if (((d0.word0 & kGhost) && (d1.word0 & kGround)) || ((d1.word0 & kGhost) && (d0.word0 & kGround)))
        return pkit::FilterFlag::eSUPPRESS;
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
    EXPECT_TRUE(errors.messages.empty()) << errors.messages.front();
}

pkit::Shape* KitScene::AddBox(pkit::RigidActor& actor, const pkit::Vec3& half, const pkit::Transform& local,
                              uint32_t word0)
{
    pkit::Shape* shape = actor.createShape(pkit::BoxGeometry(half), *material);
    shape->setLocalPose(local);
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
    ASSERT_TRUE(scene->fetchResults(true));
}
} // namespace kittest
