// Buoyancy's fixed step: a raft of 100 float parts (unit boxes of 8 sample points each) on one
// dynamic body, all points under the water; each iteration is one FixedUpdate pass of every
// part, which transforms its points, asks the body for each point's velocity and adds one force
// there through the bridge. Against the same 800 point transforms, point velocities and forces
// given to a raw Bullet body with applyForce, with the script's own bookkeeping: the water's
// height read per point, the measured velocity, the splash flag and the applied pairs kept.
// Both count the forces applied and sum their y.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Managed/Game/Build/FloatingBody.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "bench/BenchBuildWorld.h"
#include "bench/BulletReference.h"

namespace
{
constexpr int kParts = 100;
constexpr float kLevel = 100.0f;

/// The part's place on the raft: a 10 × 10 grid one unit apart.
Vector3f PartOffset(int i)
{
    return Vector3f(float(i % 10) - 4.5f, 0.0f, float(i / 10) - 4.5f);
}

struct Raft : BenchBuildWorld
{
    Raft() : BenchBuildWorld(nullptr)
    {
        GameObject& water = physicsworld::MakeGameObject(made, "Water", Vector3f(0, kLevel, 0));
        water.SetTag(uint16_t(tags->StringToTag(GameLiterals::kTagWater)));
        ScriptingClassPtr klass = FindScriptingClass(kGameAssemblyName, "", "FloatingBody");
        for (int i = 0; i < kParts; ++i)
        {
            GameObject& part = physicsworld::MakeGameObject(made, "Float", PartOffset(i), &root->GetTransform());
            physicsworld::AddComponent<BoxCollider>(part);
            physicsworld::MakeGameObject(made, GameLiterals::kNameSplash, PartOffset(i), &part.GetTransform());
            MonoBehaviour& script = AddScriptComponent(part, klass);
            floats.push_back(reinterpret_cast<Game::FloatingBody*>(script.GetInstance()));
        }
        RootBody().SetIsKinematic(false);
        RootBody().SetUseGravity(false);
        GetBehaviourManager().Update();
        Scripting::BroadcastMessage(*root, "OnRunStart", nullptr);
    }
    /// The forces of the last pass: their count and the sum of their y.
    std::pair<int64_t, double> Applied() const
    {
        int64_t count = 0;
        double sum = 0;
        for (Game::FloatingBody* body : floats)
            for (int32_t i = 0; i < quarn_list_count(body->appliedForces); ++i, ++count)
            {
                QuarnArray* pair = QuarnListGet<QuarnArray*>(body->appliedForces, i);
                sum += static_cast<OrvexEngine::Vector3*>(quarn_array_element_address(pair, 12, 1))->y;
            }
        return {count, sum};
    }
    std::vector<Game::FloatingBody*> floats;
};

void Label(benchmark::State& state, int64_t forces, double sum)
{
    state.SetLabel("forces per pass " + std::to_string(forces) + ", lift sum " + std::to_string(sum));
}

void BM_FloatingBodies(benchmark::State& state)
{
    Raft raft;
    for (auto _ : state)
        GetFixedBehaviourManager().Update();
    const auto [count, sum] = raft.Applied();
    Label(state, count, sum);
}

/// One float part of the reference: its points in body space and what a pass leaves behind,
/// as the script keeps them.
struct ReferencePart
{
    btVector3 offset;
    std::vector<btVector3> points;
    btVector3 previousPosition{0, 0, 0};
    btVector3 measuredVelocity{0, 0, 0};
    bool emit = false;
    std::vector<std::pair<btVector3, btVector3>> applied;
};

void BM_FloatingBodies_Reference(benchmark::State& state)
{
    // The same raft's points and per-point lift, measured once by the scripts.
    float pointLift = 0, halfHeight = 0, mass = 0;
    std::vector<ReferencePart> parts(kParts);
    {
        Raft raft;
        pointLift = raft.floats[0]->pointLift.y;
        halfHeight = raft.floats[0]->sampleHalfHeight;
        mass = raft.RootBody().GetMass();
        for (int i = 0; i < kParts; ++i)
        {
            const Vector3f offset = PartOffset(i);
            parts[i].offset = btVector3(offset.x, offset.y, offset.z);
            for (int32_t p = 0; p < quarn_list_count(raft.floats[i]->samplePoints); ++p)
            {
                const OrvexEngine::Vector3 local = QuarnListGet<OrvexEngine::Vector3>(raft.floats[i]->samplePoints, p);
                parts[i].points.emplace_back(offset.x + local.x, offset.y + local.y, offset.z + local.z);
            }
            parts[i].applied.reserve(parts[i].points.size());
        }
    }
    BulletWorld bullet(4);
    btBoxShape shape(btVector3(5, 0.5f, 5));
    btVector3 inertia;
    shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    btRigidBody body(info);
    bullet.world.addRigidBody(&body);
    // The water is an object of its own, its height read anew for every point as the script does.
    btTransform water(btQuaternion::getIdentity(), btVector3(0, kLevel, 0));
    const float dt = 0.02f;
    int64_t count = 0;
    double sum = 0;
    for (auto _ : state)
    {
        count = 0;
        sum = 0;
        const btTransform& pose = body.getWorldTransform();
        for (ReferencePart& part : parts)
        {
            part.applied.clear();
            const btVector3 position = pose * part.offset;
            part.measuredVelocity = (position - part.previousPosition) / dt;
            part.previousPosition = position;
            for (const btVector3& local : part.points)
            {
                const btVector3 w = pose * local;
                const float level = water.getOrigin().y();
                if (!(w.y() - halfHeight < level))
                    continue;
                float k = (level - w.y()) / (2.0f * halfHeight) + 0.5f;
                k = k > 1.0f ? 1.0f : k < 0.0f ? 0.0f : k;
                const btVector3 rel = w - body.getCenterOfMassPosition();
                const btVector3 force =
                    -body.getVelocityInLocalPoint(rel) * (0.1f * mass) + btVector3(0, pointLift * std::sqrt(k), 0);
                body.applyForce(force, rel);
                const bool inBand = position.y() < level + 1.0f && position.y() > level - 1.0f;
                part.emit = inBand && part.measuredVelocity.length() > 4.0f;
                part.applied.emplace_back(w, force);
                ++count;
                sum += force.y();
            }
        }
        benchmark::DoNotOptimize(parts.data());
    }
    bullet.world.removeRigidBody(&body);
    Label(state, count, sum);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_FloatingBodies);
// reference: the same 800 point transforms, point velocities and forces on a raw Bullet body through
// applyForce, with the same per-point water read, splash flag and applied pairs
BENCHMARK(BM_FloatingBodies_Reference);
