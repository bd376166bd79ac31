// Box colliders on static actors of their own: 1,000 made on GameObjects spread over a grid,
// refit by one scale change each, and destroyed; against the same static boxes made, refit
// and removed directly in raw Bullet (a static body with a compound holding the box, as the
// kit builds it). The GameObjects live across iterations; only the colliders are timed, and
// one step of the emptied scene on each side, after which the kit has freed what it released.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "Runtime/Testing/PhysicsWorldSetup.h"

namespace
{
constexpr int kCount = 1000;

Vector3f GridPoint(int i)
{
    return Vector3f(float(i % 10) * 2, float(i / 10 % 10) * 2, float(i / 100) * 2);
}

/// The object model, messages and the kit started as the player starts them, with the
/// GameObjects the colliders go on.
struct ColliderWorld
{
    ColliderWorld() : managers(physicsworld::Start(0))
    {
        for (int i = 0; i < kCount; ++i)
            physicsworld::MakeGameObject(gameObjects, "box", GridPoint(i));
    }
    ~ColliderWorld()
    {
        physicsworld::DestroyGameObjects(gameObjects);
        physicsworld::Stop(managers);
    }
    physicsworld::Managers managers;
    std::vector<GameObject*> gameObjects;
};

void BM_ColliderCreate(benchmark::State& state)
{
    ColliderWorld world;
    std::vector<BoxCollider*> colliders(kCount);
    float scale = 1;
    for (auto _ : state)
    {
        scale = scale == 1 ? 2.0f : 1.0f;
        for (int i = 0; i < kCount; ++i)
        {
            auto* box = static_cast<BoxCollider*>(Object::Produce(ClassID(BoxCollider), 0, kMemBaseObject, kCreateObjectDefault));
            box->Reset();
            world.gameObjects[size_t(i)]->AddComponentInternal(box);
            colliders[size_t(i)] = box;
        }
        for (GameObject* gameObject : world.gameObjects)
            gameObject->GetTransform().SetLocalScale(Vector3f(scale, scale, scale));
        for (int i = 0; i < kCount; ++i)
        {
            BoxCollider* box = colliders[size_t(i)];
            benchmark::DoNotOptimize(box->GetShape());
            box->Cleanup();
            world.gameObjects[size_t(i)]->RemoveComponentAtIndex(1);
            DeleteObject(box);
        }
        // The kit frees released actors when a step's results come back.
        world.managers.physics->FixedUpdate();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ColliderCreate)->Unit(benchmark::kMillisecond);

void BM_ColliderCreate_Reference(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    struct Static
    {
        btCompoundShape* compound;
        btBoxShape* box;
        btRigidBody* body;
    };
    std::vector<Static> statics(kCount);
    float scale = 1;
    for (auto _ : state)
    {
        scale = scale == 1 ? 2.0f : 1.0f;
        for (int i = 0; i < kCount; ++i)
        {
            Static& s = statics[size_t(i)];
            s.box = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
            s.compound = new btCompoundShape();
            s.compound->addChildShape(btTransform::getIdentity(), s.box);
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s.compound);
            s.body = new btRigidBody(info);
            const Vector3f p = GridPoint(i);
            s.body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            world.addRigidBody(s.body);
        }
        for (Static& s : statics)
        {
            s.compound->removeChildShapeByIndex(0);
            delete s.box;
            s.box = new btBoxShape(btVector3(0.5f * scale, 0.5f * scale, 0.5f * scale));
            s.compound->addChildShape(btTransform::getIdentity(), s.box);
            world.updateSingleAabb(s.body);
        }
        for (Static& s : statics)
        {
            benchmark::DoNotOptimize(s.body);
            world.removeRigidBody(s.body);
            delete s.body;
            delete s.compound;
            delete s.box;
        }
        world.stepSimulation(0.02f, 1, 0.02f);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// reference: the same static boxes made, refit and removed in raw Bullet
BENCHMARK(BM_ColliderCreate_Reference)->Unit(benchmark::kMillisecond);
} // namespace
