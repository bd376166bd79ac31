// Character controllers walking: 100 CharacterControllers (height 2, radius 0.3, step offset
// 0.3, skin 0.08) on a level of 1,000 static unit boxes (a 40 x 25 floor of tiles, every
// seventh raised by 0.1), each iteration one CharacterController::Move each along +x and +z,
// pressed down. Against three raw Bullet convexSweepTest calls per controller with the same
// capsule grown by the skin (up by the step offset, along the motion, down by the step offset
// and the downward motion), each moving the capsule to its hit. Both label a hash of the
// controllers' final heights.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kTilesX = 40, kTilesZ = 25, kControllers = 100, kMoves = 300;
constexpr float kStand = 1.08f, kRadius = 0.3f, kSkin = 0.08f, kStep = 0.3f, kHalfHeight = 0.7f;
const Vector3f kMotion(0.02f, -0.02f, 0.01f);

float TileTop(int x, int z)
{
    return (x * kTilesZ + z) % 7 == 0 ? 0.1f : 0.0f;
}
Vector3f TileCentre(int x, int z)
{
    return Vector3f(float(x) + 0.5f, TileTop(x, z) - 0.5f, float(z) + 0.5f);
}
Vector3f ControllerStart(int i)
{
    return Vector3f(2.0f + float(i % 10) * 2, kStand + 0.1f, 2.0f + float(i / 10) * 2);
}

void RegisterController()
{
    RegisterClass_CharacterController();
}

void BM_CharacterControllerMove(benchmark::State& state)
{
    physicsworld::Managers managers = physicsworld::Start(0, &RegisterController, &InitializeClass_CharacterController);
    std::vector<GameObject*> gameObjects;
    for (int x = 0; x < kTilesX; ++x)
        for (int z = 0; z < kTilesZ; ++z)
            physicsworld::AddComponent<BoxCollider>(physicsworld::MakeGameObject(gameObjects, "tile", TileCentre(x, z)));
    std::vector<CharacterController*> controllers;
    for (int i = 0; i < kControllers; ++i)
        controllers.push_back(&physicsworld::AddComponent<CharacterController>(
            physicsworld::MakeGameObject(gameObjects, "walker", ControllerStart(i))));
    for (auto _ : state)
        for (CharacterController* controller : controllers)
            benchmark::DoNotOptimize(controller->Move(kMotion));
    double hash = 0;
    for (CharacterController* controller : controllers)
        hash += controller->GetGameObject().GetTransform().GetPosition().y;
    char label[64];
    std::snprintf(label, sizeof label, "height hash %.3f", hash);
    state.SetLabel(label);
    physicsworld::DestroyGameObjects(gameObjects);
    physicsworld::Stop(managers);
}
// target: <= 1.5x
BENCHMARK(BM_CharacterControllerMove)->Unit(benchmark::kMicrosecond)->Iterations(kMoves);

/// The capsule moved along dir by up to distance, to the closest hit of the sweep.
void Sweep(btCollisionWorld& world, btConvexShape& capsule, btVector3& at, const btVector3& dir, btScalar distance)
{
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(at);
    to.setOrigin(at + dir * distance);
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
    world.convexSweepTest(&capsule, from, to, result);
    at += dir * (distance * (result.hasHit() ? result.m_closestHitFraction : 1));
}

void BM_CharacterControllerMove_Reference(benchmark::State& state)
{
    BulletWorld bullet(6);
    btBoxShape tile(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btCollisionObject*> tiles;
    for (int x = 0; x < kTilesX; ++x)
        for (int z = 0; z < kTilesZ; ++z)
        {
            auto* object = new btCollisionObject();
            object->setCollisionShape(&tile);
            const Vector3f c = TileCentre(x, z);
            object->getWorldTransform().setOrigin(btVector3(c.x, c.y, c.z));
            bullet.world.addCollisionObject(object);
            tiles.push_back(object);
        }
    btCapsuleShape capsule(kRadius + kSkin, 2 * kHalfHeight);
    std::vector<btVector3> positions;
    for (int i = 0; i < kControllers; ++i)
    {
        const Vector3f p = ControllerStart(i);
        positions.emplace_back(p.x, p.y, p.z);
    }
    const btVector3 side(kMotion.x, 0, kMotion.z);
    const btScalar sideLength = side.length();
    for (auto _ : state)
        for (btVector3& at : positions)
        {
            Sweep(bullet.world, capsule, at, btVector3(0, 1, 0), kStep);
            Sweep(bullet.world, capsule, at, side / sideLength, sideLength);
            Sweep(bullet.world, capsule, at, btVector3(0, -1, 0), kStep - kMotion.y);
            benchmark::DoNotOptimize(at);
        }
    double hash = 0;
    for (const btVector3& at : positions)
        hash += at.y();
    char label[64];
    std::snprintf(label, sizeof label, "height hash %.3f", hash);
    state.SetLabel(label);
    for (btCollisionObject* object : tiles)
    {
        bullet.world.removeCollisionObject(object);
        delete object;
    }
}
// reference: three raw Bullet convexSweepTest calls per controller with the same capsule
BENCHMARK(BM_CharacterControllerMove_Reference)->Unit(benchmark::kMicrosecond)->Iterations(kMoves);
} // namespace
