// The enemy spawner: from BeginSpawning on it keeps up to maxSpawned enemies alive, each
// spawned at a random point of its hierarchy within reach of the build, counted off by the
// enemies' death notices.
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Random.h"
#include "Managed/OrvexEngine/Renderer.h"

namespace Game::Weapons
{
namespace
{
// Carries the spawner through the loop's waits. The spawner may be destroyed in between, so
// SpawnLoop_MoveNext checks it on each resume.
struct SpawnLoopRoutine : ScriptRoutine
{
    EnemySpawner* owner;
};

QuarnStringLiteral s_SpawnLoop("SpawnLoop");

// spawnIdle has to begin true: the loop's first step takes false to mean another loop is running,
// and would end at once.
void EnemySpawner_ctor(EnemySpawner* self)
{
    self->spawnIdle = true;
}

// Collects what the loop draws on, so it must run before the first try: without spawn points or a
// build root that try raises a null reference.
void EnemySpawner_Start(EnemySpawner* self)
{
    self->buildRootObject = M::GameObject_FindGameObjectWithTag(Names().buildRootTag.Get());
    self->spawnPoints = M::Component_GetComponentsInChildren<M::Transform>(self, false);
    for (int32_t i = 0; i < LengthOf(self->spawnPoints); ++i)
    {
        // The points' own renderers are switched off so that they don't show in play; a point
        // without a renderer is left as it is.
        auto* renderer = M::Component_GetComponent<M::Renderer>(ElementAt<M::Transform>(self->spawnPoints, i));
        if (Exists(renderer))
            M::Renderer_set_enabled(renderer, false);
    }
}

void EnemySpawner_BeginSpawning(EnemySpawner* self)
{
    M::MonoBehaviour_StartCoroutine(self, s_SpawnLoop.Get(), nullptr);
}

// The loop ends once the count reaches maxSpawned, so a death both lowers the count and starts the
// loop again. If one is still running, the new start ends in its first step and the running loop
// sees the lower count.
void EnemySpawner_OnEnemyDied(EnemySpawner* self)
{
    if (self->spawnedCount < 0)
        return;
    --self->spawnedCount;
    M::MonoBehaviour_StartCoroutine(self, s_SpawnLoop.Get(), nullptr);
}

// Begin claims spawnIdle and falls through into Try; Try makes one attempt; AfterPause adds the
// retry wait to the pause that follows a spawn.
enum SpawnStep : int32_t
{
    kSpawnBegin,
    kSpawnTry,
    kSpawnAfterPause,
};

// One resume of the loop. With maxSpawned 3 and two alive, a try spawns one, sets the count to 3,
// waits kSpawnPause and then kSpawnRetry, finds 3 >= 3, sets spawnIdle and ends until a death
// starts it again.
bool SpawnLoop_MoveNext(SpawnLoopRoutine* self)
{
    EnemySpawner* spawner = self->owner;
    if (self->step < 0 || !Exists(spawner))
        return EndRoutine(self);
    if (self->step == kSpawnBegin)
    {
        // One loop at a time: a second start while one runs ends at once.
        if (!spawner->spawnIdle)
            return EndRoutine(self);
        spawner->spawnIdle = false;
    }
    if (self->step == kSpawnAfterPause)
        return YieldWait(self, kSpawnRetry, kSpawnTry);
    if (spawner->spawnedCount >= spawner->maxSpawned)
    {
        spawner->spawnIdle = true;
        return EndRoutine(self);
    }
    const int32_t points = LengthOf(spawner->spawnPoints), prefabs = LengthOf(spawner->enemyPrefabs);
    if (points == 0 || prefabs == 0)
    {
        // Nothing to spawn from or with: the loop ends as if full, and a later start tries again.
        spawner->spawnIdle = true;
        // Both marks are set before the raise, as nothing after it runs: this routine counts as
        // finished, while a new one can claim the loop.
        self->step = -1;
        quarn_throw_null_reference();
    }
    // Point and prefab are drawn afresh on each try, so one point out of reach does not hold up
    // the loop.
    M::Transform* point = ElementAt<M::Transform>(spawner->spawnPoints, M::Random_Range(0, points));
    spawner->chosenPrefab = ElementAt<M::GameObject>(spawner->enemyPrefabs, M::Random_Range(0, prefabs));
    Require(point);
    Require(spawner->buildRootObject);
    spawner->spawnPosition = M::Transform_get_position(point);
    const M::Vector3 root = M::Transform_get_position(M::GameObject_get_transform(spawner->buildRootObject));
    // Only a distance strictly below kSpawnReach passes. Otherwise nothing is counted, and after
    // the wait the count is tested again before another draw.
    if (!(M::Vector3_Distance(root, spawner->spawnPosition) < kSpawnReach))
        return YieldWait(self, kSpawnRetry, kSpawnTry);
    ++spawner->spawnedCount;
    Spawn(spawner->spawnEffect, spawner->spawnPosition, M::Quaternion_get_identity());
    Spawn(spawner->chosenPrefab, spawner->spawnPosition, M::Quaternion_get_identity());
    return YieldWait(self, kSpawnPause, kSpawnAfterPause);
}
} // namespace

// The routine is registered under the same text as s_SpawnLoop, the name StartCoroutine asks for;
// change both together. The array fields are given by offset with an explicit element type.
void DeclareEnemySpawner(QuarnImage* image)
{
    s_SpawnLoop.Declare();
    QuarnClass* objects = quarn_array_class(QuarnClassOf<M::GameObject>, 1);
    QuarnClass* spawner =
        QuarnDeclareClass<EnemySpawner>(image, "", "EnemySpawner")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("spawnEffect", &EnemySpawner::spawnEffect)
            .Field("enemyPrefabs", QUARN_OFFSETOF(EnemySpawner, enemyPrefabs), QuarnTypeRefOfClass(objects))
            .Field("maxSpawned", &EnemySpawner::maxSpawned)
            .Field("spawnedCount", &EnemySpawner::spawnedCount)
            .Field("spawnPoints", QUARN_OFFSETOF(EnemySpawner, spawnPoints),
                   QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Transform>, 1)))
            .Field("spawnPosition", &EnemySpawner::spawnPosition)
            .Field("chosenPrefab", &EnemySpawner::chosenPrefab)
            .Field("spawnIdle", &EnemySpawner::spawnIdle)
            .Field("buildRootObject", &EnemySpawner::buildRootObject)
            .Method(".ctor", &EnemySpawner_ctor, Parts::kCtorFlags)
            .Method("Start", &EnemySpawner_Start, kQuarnMethodPrivate)
            .Method("BeginSpawning", &EnemySpawner_BeginSpawning)
            .Method("OnEnemyDied", &EnemySpawner_OnEnemyDied);
    DeclareNamedRoutine<SpawnLoopRoutine, EnemySpawner>(image, spawner, "SpawnLoop", "<SpawnLoop>c__Iterator0",
                                                        &SpawnLoop_MoveNext);
}
} // namespace Game::Weapons
