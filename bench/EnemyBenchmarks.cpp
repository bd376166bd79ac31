// Fifty enemies chasing the build root over a baked 100 x 100 m floor, each with its agent,
// legacy Animation, capsule, audio source and emitter child; each iteration is one Update of
// every Enemy script (distance, the four state tests, the agent's destination and resume, the
// move clip's test and the forward sphere probe) through the bridge. Against the same
// destinations, resumes and sphere casts issued directly on the native agents and the physics
// query. Both count the probes that hit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Managed/Game/Tests/EnemyWorldClasses.h"
#include "Managed/Game/World/Enemy.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"
#include "bench/BenchBuildWorld.h"

namespace
{
constexpr int kEnemies = 50;
// Lies on the baked floor, which spans 0 to 100 in x and z, and beyond the enemy grid, whose last
// row is at z 25, so every enemy starts at least 70 m away.
const Vector3f kTarget(50, 0, 95);

/// The enemies' place: ten by five, five metres apart, so that no probe meets a neighbour.
Vector3f EnemyPosition(int i)
{
    // The remainder picks the column and the integer division the row: enemy 23 gets x = 5 + 5 * 3
    // = 20 and z = 5 + 5 * 2 = 15.
    return Vector3f(5 + 5 * float(i % 10), 0, 5 + 5 * float(i / 10));
}

// The world both benchmarks run in. The constructor bakes the floor, builds the enemies and runs
// their scripts until the chase is on; the destructor takes it all down, so each benchmark call
// starts from a fresh world.
struct Chase : BenchBuildWorld
{
    Chase() : BenchBuildWorld(&RegisterEnemyWorldClasses)
    {
        InitializeEnemyWorldClasses();
        GetMessageHandler().ResolveCallbacks();
        int tag = TagManager::kFirstUserTag + 2;
        for (const char* name : {GameLiterals::kTagRunCamera, GameLiterals::kTagMeleeTarget, GameLiterals::kTagRangedTarget})
            tags->RegisterTag(tag++, name);
        // The scripts chase the root, while the reference passes kTarget itself to SetDestination;
        // moving the root here keeps both heading for the same point.
        root->GetTransform().SetPosition(kTarget);

        NavMeshBakeGeometry floor;
        // The box's top face is at y 0, the height at which the enemies are placed.
        const float floorMin[3] = {0, -0.2f, 0}, floorMax[3] = {100, 0, 100};
        floor.AddBox(floorMin, floorMax);
        NavMeshBakeSettings settings;
        settings.cellSize = 0.2f;
        settings.cellHeight = 0.2f;
        NavMeshBakeResult baked;
        std::string error;
        // Without a mesh the timings would mean nothing, and a constructor has no benchmark state
        // to report through, so a failed bake ends the process.
        if (!BakeNavMesh(floor, settings, false, &baked, &error))
        {
            std::fprintf(stderr, "EnemyBenchmarks: the floor did not bake: %s\n", error.c_str());
            std::abort();
        }
        // The manager has to exist before LoadData is called on it, and the mesh is loaded before
        // the first agent is added below.
        CreateNavMeshManager();
        mesh = static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        StoreBakeInNavMeshData(baked, *mesh);
        GetNavMeshManager()->LoadData(*mesh);

        // One set of eleven looping clips is made once and its list handed to all fifty Animation
        // components.
        dynamic_array<PPtr<AnimationClip>> clipList(kMemTempAlloc);
        for (const char* name : {GameLiterals::kClipIdle, GameLiterals::kClipWalk, GameLiterals::kClipRun,
                                 GameLiterals::kClipSprint, GameLiterals::kClipThrow, GameLiterals::kClipMelee1,
                                 GameLiterals::kClipMelee2, GameLiterals::kClipMelee3, GameLiterals::kClipMelee4,
                                 GameLiterals::kClipDeath1, GameLiterals::kClipDeath2})
        {
            auto* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            clip->SetName(name);
            clip->m_Legacy = true;
            clip->m_WrapMode = kWrapModeLoop;
            clip->m_CachedRange = {0, 1};
            clips.push_back(clip);
            clipList.push_back(PPtr<AnimationClip>(clip));
        }
        ScriptingClassPtr klass = FindScriptingClass(kGameAssemblyName, "", "Enemy");
        for (int i = 0; i < kEnemies; ++i)
        {
            GameObject& object = physicsworld::MakeGameObject(made, "Creature", EnemyPosition(i));
            agents.push_back(&physicsworld::AddComponent<NavMeshAgent>(object));
            CapsuleCollider& capsule = physicsworld::AddComponent<CapsuleCollider>(object);
            // Centre 1 with height 2 makes the capsule reach from y 0 to y 2, standing on the
            // floor. With radius 0.5, neighbours 5 m apart keep a 4 m gap.
            capsule.SetCenter(Vector3f(0, 1, 0));
            capsule.SetHeight(2);
            capsule.SetRadius(0.5f);
            physicsworld::AddComponent<AudioSource>(object);
            physicsworld::AddComponent<Animation>(object).SetClips(clipList);
            GameObject& hurt = physicsworld::MakeGameObject(made, GameLiterals::kNameHurtEffect, EnemyPosition(i),
                                                            &object.GetTransform());
            physicsworld::AddComponent<EllipsoidParticleEmitter>(hurt).SetEmit(false);
            // The cast holds only because klass is the Enemy script; another class here would make
            // the field accesses below read the wrong layout.
            auto* enemy = reinterpret_cast<Game::Enemy*>(AddScriptComponent(object, klass).GetInstance());
            // The farthest enemy, at (5, 5), is about 101 m from the target, so this range covers
            // the whole grid.
            enemy->sightRange = 1000;
            enemies.push_back(enemy);
            transforms.push_back(&object.GetTransform());
        }
        // The first pass finds the target, the second starts the chase.
        for (int i = 0; i < 2; ++i)
            GetBehaviourManager().Update();
    }
    ~Chase()
    {
        // Collects every GameObject, not just those in made, so objects created elsewhere go too.
        // The list is cleared first because the search finds its entries again, and they would
        // otherwise be in it twice. Agents and Animations go with their objects before the
        // navigation manager, the mesh and the clips they use.
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, true);
        made.clear();
        for (Object* object : all)
            made.push_back(static_cast<GameObject*>(object));
        physicsworld::DestroyGameObjects(made);
        DestroyNavMeshManager();
        DeleteObject(mesh);
        for (AnimationClip* clip : clips)
            DeleteObject(clip);
        CleanupClass_Animation();
    }
    /// The enemies still chasing.
    int Chasing() const
    {
        int count = 0;
        for (Game::Enemy* enemy : enemies)
        {
            // The conversion returns a buffer that the caller must free; the comparison copies it
            // into a std::string so that contents, not pointers, are compared.
            char* state = quarn_string_to_utf8(enemy->state);
            count += std::string(state) == GameLiterals::kEnemyStateChase;
            quarn_free(state);
        }
        return count;
    }

    // Made with Object::Produce and belonging to no GameObject, so the destructor deletes it
    // explicitly, as it does the clips.
    NavMeshData* mesh = nullptr;
    std::vector<AnimationClip*> clips;
    // Filled in step with transforms and enemies, so one index means the same enemy in all three.
    // None of them owns its entries, which die with the GameObjects.
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> transforms;
    std::vector<Game::Enemy*> enemies;
};

void BM_EnemiesChase(benchmark::State& state)
{
    Chase chase;
    int hits = 0;
    for (auto _ : state)
        GetBehaviourManager().Update();
    // Reads the hit each script stored, after timing has ended, so the count describes the
    // enemies' latest probes rather than a sum over iterations.
    for (Game::Enemy* enemy : chase.enemies)
        hits += enemy->probeHit.m_Collider != nullptr;
    state.SetLabel("chasing " + std::to_string(chase.Chasing()) + ", probe hits " + std::to_string(hits));
}

void BM_EnemiesChase_Reference(benchmark::State& state)
{
    Chase chase;
    PhysicsQuery& query = GetPhysicsManager().GetQuery();
    int hits = 0;
    for (auto _ : state)
    {
        // Reset on each pass so that the label shows one pass's hits, at most fifty, comparable
        // with the count of the script run.
        hits = 0;
        for (int i = 0; i < kEnemies; ++i)
        {
            NavMeshAgent& agent = *chase.agents[size_t(i)];
            agent.SetDestination(kTarget);
            agent.Resume();
            const Transform& transform = *chase.transforms[size_t(i)];
            // The height offset is turned by the enemy's rotation before being added, so the probe
            // starts along its own up axis.
            const Vector3f origin =
                transform.GetPosition() + transform.TransformDirection(Vector3f(0, Game::kEnemyProbeHeight, 0));
            RaycastHit hit;
            // With both end points equal the capsule has no length, which makes this a sphere
            // swept along the enemy's forward direction.
            hits += query.CapsuleCast(origin, origin, Game::kEnemyProbeRadius,
                                      transform.TransformDirection(Vector3f(0, 0, 1)), hit, Game::kEnemyChaseProbe,
                                      -5, 0);
        }
    }
    // No script runs in this loop, so the chasing count is the state left by the two updates in
    // the constructor.
    state.SetLabel("chasing " + std::to_string(chase.Chasing()) + ", probe hits " + std::to_string(hits));
}
} // namespace

// target: <= 1.5x
BENCHMARK(BM_EnemiesChase);
// reference: the same agent destinations, resumes and forward sphere casts on the native agents and the physics query
BENCHMARK(BM_EnemiesChase_Reference);
