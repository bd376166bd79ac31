// The weapons, hazards and effects through Bullet and the engine API: what each aims at, its
// timing, what it sends to enemies and parts, and the bounds that keep a frame finite.
#include <cmath>
#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Managed/Game/World/Weapons.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Random.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Renderers/LineRenderer.h"

namespace
{
namespace L = GameLiterals;
namespace M = OrvexEngine;

class Weapons : public PartsWorldTest
{
protected:
    void SetUp() override
    {
        PartsWorldTest::SetUp();
        TagManager& tags = *GetTagManager();
        int tag = TagManager::kFirstUserTag + 10;
        for (const char* name : {L::kTagZapTarget, L::kTagRunCamera})
            if (tags.StringToTag(name) < 0 || tags.StringToTag(name) == 0)
                tags.RegisterTag(tag++, name);
        ReceiverCalls().clear();
    }

    /// A static box (or a ball, which touches with a single contact) named as an enemy (or as
    /// given) that records what it is sent.
    GameObject& MakeTarget(const Vector3f& position, const char* name = L::kNameEnemy, bool ball = false)
    {
        GameObject& target = MakeGameObject(name, position);
        if (ball)
            Add<SphereCollider>(target).SetRadius(0.5f);
        else
            Add<BoxCollider>(target);
        AddScript(target, "HitRecorder", true);
        return target;
    }
    template <class T> T* Managed(Object& object) { return static_cast<T*>(Wrap(&object)); }
    static int CountNamed(const std::string& name)
    {
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, false);
        int count = 0;
        for (Object* object : all)
            count += static_cast<GameObject*>(object)->GetName() == name;
        return count;
    }
    static std::vector<GameObject*> Named(const std::string& name)
    {
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, false);
        std::vector<GameObject*> named;
        for (Object* object : all)
            if (static_cast<GameObject*>(object)->GetName() == name)
                named.push_back(static_cast<GameObject*>(object));
        return named;
    }
    /// A managed array of the objects' wrappers.
    template <class T> QuarnArray* ArrayOf(std::initializer_list<Object*> objects)
    {
        QuarnArray* array = quarn_array_new(QuarnClassOf<T>, int32_t(objects.size()));
        int32_t i = 0;
        for (Object* object : objects)
            *static_cast<void**>(quarn_array_element_address(array, sizeof(void*), i++)) = Wrap(object);
        return array;
    }
    static int LengthOf(Game::EnemySpawner* spawner)
    {
        return spawner->spawnPoints ? int(quarn_array_length(spawner->spawnPoints)) : 0;
    }
    static void Send(GameObject& to, const char* message, int amount = -1)
    {
        Scripting::SendMessage(to, message, amount < 0 ? nullptr : quarn_value_box(quarn_corlib().int32Class, &amount));
    }
    static int Calls(const std::string& line)
    {
        int count = 0;
        for (const std::string& call : ReceiverCalls())
            count += call == line;
        return count;
    }
    void Run(double seconds, double dt = 1.0 / 30.0)
    {
        for (double t = 0; t < seconds - 1e-9; t += dt)
            Frame(dt);
    }
    void ExpectNoErrors()
    {
        for (const GameLoggedMessage& entry : TakeLog())
            EXPECT_TRUE(entry.type != int(kLogTypeError) && entry.type != int(kLogTypeException)) << entry.message;
    }
};

const std::string kEnemy = L::kNameEnemy;

// The gun fires at an enemy straight ahead of its muzzle within 10 units, one shot and then
// none until its 3 s reload is over; behind it, past 10 units or not an enemy: no shot.
TEST_F(Weapons, GunFiresAtEnemiesAheadWithinRangeOnceEveryReload)
{
    GameObject& gun = MakeGameObject("Gun");
    GameObject& muzzle = MakeGameObject(L::kNameMuzzle, Vector3f(0, 0, 0.5f), &gun.GetTransform());
    (void)muzzle;
    Add<AudioSource>(gun);
    GameObject& shot = MakeGameObject("Shot", Vector3f(0, -50, 0));
    auto* script = Script<Game::RaycastGun>(AddScript(gun, "RaycastGun"));
    script->shotPrefab = Managed<M::GameObject>(shot);
    EXPECT_TRUE(script->ready);

    struct Case
    {
        const char* name;
        Vector3f at;
    } quiet[] = {{L::kNameEnemy, {0, 0, -5}}, {L::kNameEnemy, {0, 0, 11.2f}}, {L::kNameEnemy, {3, 0, 5}},
                 {"Rock", {0, 0, 5}}};
    for (const Case& c : quiet)
    {
        GameObject& target = MakeTarget(c.at, c.name);
        Run(0.1);
        EXPECT_EQ(CountNamed("Shot(Clone)"), 0) << c.name << " at z " << c.at.z;
        EXPECT_TRUE(script->ready);
        target.GetTransform().SetPosition(Vector3f(100, 0, 0));
    }

    MakeTarget(Vector3f(0, 0, 9.5f));
    Run(0.1);
    EXPECT_EQ(CountNamed("Shot(Clone)"), 1);
    EXPECT_FALSE(script->ready);
    Run(2.8);
    EXPECT_EQ(CountNamed("Shot(Clone)"), 1) << "reloading";
    Run(0.2);
    EXPECT_EQ(CountNamed("Shot(Clone)"), 2) << "fires again after 3 s";
    ExpectNoErrors();
}

// An aimed projectile flies toward where the build root stood at its start, named as a
// projectile, ignores other projectiles, and sticks where it hits: a connector passes the
// damage to its part, any other collider takes it itself; 3 s later it is gone.
TEST_F(Weapons, AimedProjectileDamagesThePartItHitsAndSticks)
{
    struct Case
    {
        bool connectorAhead;
        const char* damaged;
    } cases[] = {{true, "Wing"}, {false, "Wing"}};
    float x = 0;
    for (const Case& c : cases)
    {
        ReceiverCalls().clear();
        GameObject& root = MakeRoot(Vector3f(x, 0, 0));
        GameObject& wing = MakeGameObject("Wing", Vector3f(x, 0, 3), &root.GetTransform());
        Add<BoxCollider>(wing);
        AddScript(wing, "HitRecorder", true);
        GameObject* hit = &wing;
        if (c.connectorAhead)
        {
            hit = &MakeGameObject(L::kNameConnector, Vector3f(x, 0, 4.5f), &wing.GetTransform());
            Add<BoxCollider>(*hit).SetSize(Vector3f(0.8f, 0.8f, 0.8f));
        }
        // Another projectile on the way is passed through.
        GameObject& other = MakeGameObject(L::kNameProjectile, Vector3f(x, 0, 12));
        Add<BoxCollider>(other).SetIsTrigger(true);
        Add<Rigidbody>(other).SetIsKinematic(true);

        GameObject& projectile = MakeGameObject("Thrown", Vector3f(x, 0, 20));
        Add<Rigidbody>(projectile).SetIsKinematic(true);
        Add<BoxCollider>(projectile).SetSize(Vector3f(0.2f, 0.2f, 0.2f));
        static_cast<BoxCollider*>(projectile.FindComponentOfExactClass(ClassID(BoxCollider)))->SetIsTrigger(true);
        Add<AudioSource>(projectile);
        auto* script = Script<Game::AimedProjectile>(AddScript(projectile, "AimedProjectile"));
        Frame(1.0 / 60);
        EXPECT_EQ(projectile.GetName(), std::string(L::kNameProjectile));
        physicstest::ExpectNear(projectile.GetTransform().TransformDirection(Vector3f(0, 0, 1)), Vector3f(0, 0, -1), 1e-4f);
        // The root moving aside does not turn it.
        root.GetTransform().SetPosition(Vector3f(x + 0.3f, 0, 0));
        for (int frame = 0; frame < 60 && script->flying; ++frame)
            Frame(1.0 / 60);
        ASSERT_FALSE(script->flying);
        EXPECT_NEAR(projectile.GetTransform().GetPosition().x, x + 0.0f, 1e-3f) << "kept its direction";
        EXPECT_EQ(Calls(std::string(c.damaged) + " ApplyDamage 1"), 1) << c.connectorAhead;
        EXPECT_EQ(ReceiverCalls().size(), 1u);
        EXPECT_EQ(projectile.GetTransform().GetParent(), &hit->GetTransform()) << "sticks";
        const int id = projectile.GetInstanceID();
        Run(2.9);
        EXPECT_NE(Object::IDToPointer(id), nullptr);
        Run(0.2);
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "removed 3 s after the hit";
        root.SetTag(0); // the next case's root is the one with the tag
        x += 50;
    }
    ExpectNoErrors();
}

// The shot kills an enemy it passes through once, with its own handler, and goes; other
// objects it passes leave it armed.
TEST_F(Weapons, ShotKillsTheFirstEnemyItTouches)
{
    MakeTarget(Vector3f(0, 0, 1), "Rock");
    MakeTarget(Vector3f(0, 0, 3));
    GameObject& shot = MakeGameObject("Shot");
    Add<Rigidbody>(shot).SetIsKinematic(true);
    Add<BoxCollider>(shot).SetSize(Vector3f(0.2f, 0.2f, 0.2f));
    static_cast<BoxCollider*>(shot.FindComponentOfExactClass(ClassID(BoxCollider)))->SetIsTrigger(true);
    auto* script = Script<Game::Projectile>(AddScript(shot, "Projectile"));
    script->projectileSpeed = 20;
    const int id = shot.GetInstanceID();
    Frame();
    Run(0.1);
    EXPECT_TRUE(script->armed) << "the rock is no enemy";
    Run(0.3);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(ReceiverCalls(), std::vector<std::string>{kEnemy + " " + L::kMessageDieWithEffectD});
}

// A bomb whose own body lands on bodiless ground stays armed; a body touching it takes 20
// damage and the blast, both explosion prefabs are spawned, and the bomb goes.
TEST_F(Weapons, BombExplodesOnlyOnBodies)
{
    GameObject& ground = MakeGameObject("Ground", Vector3f(0, -0.5f, 0));
    Add<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    GameObject& bomb = MakeGameObject("Mine", Vector3f(0, 0.6f, 0));
    Add<BoxCollider>(bomb);
    Rigidbody& bombBody = Add<Rigidbody>(bomb);
    GameObject& flashA = MakeGameObject("FlashA", Vector3f(0, -50, 0));
    GameObject& flashB = MakeGameObject("FlashB", Vector3f(0, -50, 0));
    auto* script = Script<Game::ContactBomb>(AddScript(bomb, "ContactBomb"));
    EXPECT_EQ(script->explosionForce, 500.0f);
    EXPECT_EQ(script->explosionRadius, 5.0f);
    script->explosionPrefabA = Managed<M::GameObject>(flashA);
    script->explosionPrefabB = Managed<M::GameObject>(flashB);
    const int id = bomb.GetInstanceID();
    Run(1.0, 1.0 / 60);
    ASSERT_NE(Object::IDToPointer(id), nullptr) << "bodiless ground leaves it armed";
    EXPECT_EQ(CountNamed("FlashA(Clone)"), 0);
    bombBody.SetIsKinematic(true);

    GameObject& crate = MakeGameObject("Crate", Vector3f(0, 2.5f, 0));
    Add<SphereCollider>(crate).SetRadius(0.5f);
    Rigidbody& crateBody = Add<Rigidbody>(crate);
    AddScript(crate, "HitRecorder", true);
    for (int frame = 0; frame < 120 && Object::IDToPointer(id); ++frame)
        Frame(1.0 / 60);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(CountNamed("FlashA(Clone)"), 1);
    EXPECT_EQ(CountNamed("FlashB(Clone)"), 1);
    EXPECT_EQ(Calls("Crate ApplyDamage 20"), 1);
    const float before = crate.GetTransform().GetPosition().y;
    Run(0.2, 1.0 / 60);
    EXPECT_GT(crateBody.GetVelocity().y, 1.0f) << "thrown up by the blast";
    EXPECT_GT(crate.GetTransform().GetPosition().y, before + 0.2f);
    ExpectNoErrors();
}

// The build ramming an enemy: a connector kills above 4, a kind-0 part above 3; kind 3 runs
// both its rules (slow: two kills; fast without spin: a wound); kind 4 shrinks with the part;
// a part without a kind sends nothing.
TEST_F(Weapons, RammingFollowsTheStruckPartsKind)
{
    struct Case
    {
        int kind; ///< -1 a connector, -2 no DamageKind
        float speed;
        std::vector<std::string> calls;
        float spin = 0;
    };
    const std::string e = kEnemy + " ";
    const Case cases[] = {
        {-1, 3.6f, {}},
        {-1, 4.6f, {e + L::kMessageDieWithCorpse}},
        {0, 2.6f, {}},
        {0, 3.6f, {e + L::kMessageDieWithCorpse}},
        {3, 1.0f, {e + L::kMessageDieWithCorpse, e + L::kMessageDieWithCorpse}},
        {3, 6.0f, {e + L::kMessageWound}},
        {3, 3.0f, {e + L::kMessageDieWithEffectC, e + L::kMessageDieWithEffectC}, 5.0f},
        {4, 5.0f, {e + L::kMessageShrink + " Bumper"}},
        {-2, 8.0f, {}},
    };
    float x = 0;
    for (const Case& c : cases)
    {
        ReceiverCalls().clear();
        GameObject& root = MakeGameObject(L::kNameRoot, Vector3f(x, 0, 0));
        Rigidbody& body = Add<Rigidbody>(root);
        body.SetUseGravity(false);
        GameObject& part = MakeGameObject(c.kind == -1 ? L::kNameConnector : "Bumper", Vector3f(x, 0, 0.5f),
                                          &root.GetTransform());
        Add<BoxCollider>(part).SetSize(Vector3f(0.5f, 0.5f, 0.5f));
        if (c.kind >= 0)
            Script<Game::DamageKind>(AddScript(part, "DamageKind"))->kind = c.kind;
        AddScript(root, "CollisionDamage");
        // A light enemy barely slows the build: the kind-3 rules read the build's own motion.
        Rigidbody& enemyBody = Add<Rigidbody>(MakeTarget(Vector3f(x, 0, 2.5f), L::kNameEnemy, true));
        enemyBody.SetMass(0.01f);
        enemyBody.SetUseGravity(false);
        Frame(1.0 / 60);
        body.SetVelocity(Vector3f(0, 0, c.speed));
        body.SetAngularVelocity(Vector3f(0, c.spin, 0));
        for (int frame = 0; frame < 90; ++frame)
            Frame(1.0 / 60);
        EXPECT_EQ(ReceiverCalls(), c.calls) << "kind " << c.kind << " at " << c.speed;
        root.GetTransform().SetPosition(Vector3f(x, 50, 0));
        x += 20;
    }
    ExpectNoErrors();
}

// The zapper picks the first target in range, arcs at it for 0.1 s and zaps it; the arc's
// walk ends near the goal, and a wild jitter ends within the frame at the vertex bound.
TEST_F(Weapons, ArcZapperZapsTheTargetInRangeAndBoundsItsArc)
{
    GameObject& zapper = MakeGameObject("Zapper");
    Add<AudioSource>(zapper);
    LineRenderer& line = Add<LineRenderer>(zapper);
    GameObject& far = MakeTarget(Vector3f(0, 0, 12));
    far.SetTag(uint16_t(GetTagManager()->StringToTag(L::kTagZapTarget)));
    auto* script = Script<Game::ArcZapper>(AddScript(zapper, "ArcZapper"));
    script->jitter = 0;
    Run(0.5);
    EXPECT_EQ(script->zapTarget, nullptr) << "12 is out of range";
    EXPECT_FALSE(script->arcing);

    GameObject& near = MakeTarget(Vector3f(0, 0, 8));
    near.SetTag(far.GetTag());
    for (int frame = 0; frame < 120 && !script->arcing; ++frame)
        Frame(1.0 / 30);
    ASSERT_TRUE(script->arcing);
    ASSERT_EQ(script->zapTarget, Managed<M::GameObject>(near));
    EXPECT_EQ(Calls(kEnemy + " " + L::kMessageDieWithEffectE), 0) << "zapped after the flash";
    Frame(0.01);
    ASSERT_GT(line.GetVertexCount(), 1u);
    const Vector3f end = line.GetPositions()[line.GetVertexCount() - 1];
    EXPECT_LT(Magnitude(end - Vector3f(0, 1.5f, 8)), 0.5f + 1e-4f) << "ends within reach of the goal";
    physicstest::ExpectNear(line.GetPositions()[0], Vector3f(0, 0, 0));
    Run(0.2);
    EXPECT_FALSE(script->arcing);
    EXPECT_EQ(Calls(kEnemy + " " + L::kMessageDieWithEffectE), 1);
    EXPECT_EQ(line.GetVertexCount(), 1u);

    // A jitter of 100 never finds the goal: the frame still ends, at the bound.
    near.GetTransform().SetPosition(Vector3f(0, 0, 9.9f));
    script->jitter = 100;
    for (int frame = 0; frame < 240 && !script->arcing; ++frame)
        Frame(1.0 / 30);
    ASSERT_TRUE(script->arcing);
    Frame(0.01);
    EXPECT_EQ(line.GetVertexCount(), uint32_t(Game::kArcMaxVertices));
    ExpectNoErrors();
}

// A beam on an enemy (cast from inside the emitter's own collider, as a part's is) counts its
// time in 0.1 s ticks and sends its message only once the required time is reached, every
// frame then; moved off before that, it starts over.
TEST_F(Weapons, BeamMovedOffBeforeItsTimeStartsOver)
{
    GameObject& beam = MakeGameObject("Beam");
    Add<BoxCollider>(beam);
    Add<AudioSource>(beam);
    ParticleEmitter& particles = Add<EllipsoidParticleEmitter>(beam);
    GameObject& enemy = MakeTarget(Vector3f(0, 0, 4));
    auto* script = Script<Game::BeamEmitter>(AddScript(beam, "BeamEmitter"));
    script->hitMessage = quarn_string_new(L::kMessageWound);
    script->requiredTime = 0.5f;
    Object* clips[3];
    for (Object*& clip : clips)
        clip = Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault);
    script->beamClips = ArrayOf<M::AudioClip>({clips[0], clips[1], clips[2]});
    const std::string wound = kEnemy + " " + L::kMessageWound;

    Run(0.3);
    EXPECT_TRUE(script->onTarget);
    EXPECT_TRUE(particles.IsEmitting());
    EXPECT_GT(script->timeOnTarget, 0.15f);
    EXPECT_EQ(Calls(wound), 0);
    enemy.GetTransform().SetPosition(Vector3f(0, 0, 9)); // past 6 + the radius
    Frame(1.0 / 30);
    EXPECT_FALSE(script->onTarget);
    EXPECT_EQ(script->timeOnTarget, 0.0f);
    EXPECT_EQ(script->tickTimer, 0.0f);
    EXPECT_FALSE(particles.IsEmitting());

    enemy.GetTransform().SetPosition(Vector3f(0, 0, 4));
    Run(0.4);
    EXPECT_EQ(Calls(wound), 0) << "the earlier 0.3 s do not count";
    Run(0.3);
    const int sent = Calls(wound);
    EXPECT_GE(sent, 1);
    Frame(1.0 / 30);
    EXPECT_EQ(Calls(wound), sent + 1) << "every frame once the time is reached";
    ExpectNoErrors();
}

// The spawner keeps maxSpawned enemies alive from BeginSpawning on (a second start adds no
// loop), only at points of its hierarchy within 100 of the build, and spawns anew after a
// death notice.
TEST_F(Weapons, SpawnerKeepsItsCountAndItsReach)
{
    // The spawn points are drawn at random and one of the three is out of reach: a fixed seed
    // keeps the first in-reach draw within the first second in every run.
    GetGlobalRandom().SetSeed(7);
    MakeRoot();
    GameObject& spawner = MakeGameObject("Spawner", Vector3f(10, 0, 0));
    MakeGameObject("Near", Vector3f(-20, 0, 5), &spawner.GetTransform());
    MakeGameObject("Far", Vector3f(150, 0, 0), &spawner.GetTransform());
    GameObject& grunt = MakeGameObject("Grunt", Vector3f(0, -30, 0));
    GameObject& puff = MakeGameObject("Puff", Vector3f(0, -30, 0));
    auto* script = Script<Game::EnemySpawner>(AddScript(spawner, "EnemySpawner"));
    script->enemyPrefabs = ArrayOf<M::GameObject>({&grunt});
    script->spawnEffect = Managed<M::GameObject>(puff);
    script->maxSpawned = 3;
    Frame();
    EXPECT_EQ(LengthOf(script), 3) << "the spawner and its two children";
    Send(spawner, L::kMessageBeginSpawning);
    Send(spawner, L::kMessageBeginSpawning);
    auto check = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.1)
        {
            Frame(0.1);
            const std::vector<GameObject*> spawned = Named("Grunt(Clone)");
            ASSERT_LE(spawned.size(), 3u) << t;
            for (GameObject* enemy : spawned)
                EXPECT_LT(Magnitude(enemy->GetTransform().GetPosition()), 100.0f) << t;
        }
    };
    check(1.0);
    EXPECT_EQ(Named("Grunt(Clone)").size(), 1u) << "2.1 s between spawns";
    check(8.0);
    EXPECT_EQ(Named("Grunt(Clone)").size(), 3u);
    EXPECT_EQ(Named("Puff(Clone)").size(), 3u);
    EXPECT_EQ(script->spawnedCount, 3);
    EXPECT_TRUE(script->spawnIdle);

    DestroyObjectImmediate(Named("Grunt(Clone)").front());
    Send(spawner, L::kMessageEnemyDied);
    check(3.0);
    EXPECT_EQ(Named("Grunt(Clone)").size(), 3u) << "one spawned for the one that died";
    ExpectNoErrors();
}

// A hit target shows each hit at its effect point and goes at 0 hit points; the delayed
// removal takes the emitter first and the object a second later, or turns into its prefab;
// the random sound leaves the object but not its source and script; the messenger passes
// Touched to what it touches.
TEST_F(Weapons, EffectObjectsEndThemselves)
{
    GameObject& spark = MakeGameObject("Spark", Vector3f(0, -30, 0));
    GameObject& target = MakeGameObject("Target", Vector3f(5, 0, 0));
    MakeGameObject(L::kNameEffectPoint, Vector3f(5, 2, 0), &target.GetTransform());
    auto* hit = Script<Game::EffectOnHit>(AddScript(target, "EffectOnHit"));
    hit->hitPoints = 3;
    hit->hitEffect = Managed<M::GameObject>(spark);
    const int targetID = target.GetInstanceID();
    Frame();
    Send(target, L::kMessageApplyDamage, 2);
    ASSERT_EQ(Named("Spark(Clone)").size(), 1u);
    physicstest::ExpectNear(Named("Spark(Clone)").front()->GetTransform().GetPosition(), Vector3f(5, 2, 0));
    Frame();
    EXPECT_NE(Object::IDToPointer(targetID), nullptr);
    Send(target, L::kMessageApplyDamage, 1);
    Frame();
    EXPECT_EQ(Object::IDToPointer(targetID), nullptr);

    GameObject& smoke = MakeGameObject("Smoke");
    GameObject& plume = MakeGameObject("Plume", Vector3f(0, 0, 0), &smoke.GetTransform());
    const int emitterID = Add<EllipsoidParticleEmitter>(plume).GetInstanceID();
    Script<Game::DelayedRemoval>(AddScript(smoke, "DelayedRemoval"))->delay = 0.5f;
    GameObject& ember = MakeGameObject("Ember", Vector3f(3, 0, 0));
    GameObject& ash = MakeGameObject("Ash", Vector3f(0, -30, 0));
    auto* turning = Script<Game::DelayedRemoval>(AddScript(ember, "DelayedRemoval"));
    turning->spawnMode = true;
    turning->spawnPrefab = Managed<M::GameObject>(ash);
    GameObject& bell = MakeGameObject("Bell");
    const int bellSource = Add<AudioSource>(bell).GetInstanceID();
    Object* clip = Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault);
    Script<Game::RandomSoundThenDestroy>(AddScript(bell, "RandomSoundThenDestroy"))->sounds =
        ArrayOf<M::AudioClip>({clip});
    const int smokeID = smoke.GetInstanceID(), emberID = ember.GetInstanceID();
    Run(0.4);
    EXPECT_NE(Object::IDToPointer(emitterID), nullptr);
    Run(0.2);
    EXPECT_EQ(Object::IDToPointer(emitterID), nullptr) << "the emitter after the delay";
    EXPECT_NE(Object::IDToPointer(smokeID), nullptr);
    EXPECT_NE(Object::IDToPointer(emberID), nullptr) << "the default delay is 1 s";
    Run(0.5);
    EXPECT_EQ(Object::IDToPointer(emberID), nullptr);
    ASSERT_EQ(Named("Ash(Clone)").size(), 1u);
    physicstest::ExpectNear(Named("Ash(Clone)").front()->GetTransform().GetPosition(), Vector3f(3, 1.5f, 0));
    Run(0.6);
    EXPECT_EQ(Object::IDToPointer(smokeID), nullptr) << "the object a second after the emitter";
    EXPECT_NE(Object::IDToPointer(bellSource), nullptr);
    Run(0.5);
    EXPECT_EQ(Object::IDToPointer(bellSource), nullptr) << "the source after 2 s";
    EXPECT_EQ(bell.GetComponentCount(), 1) << "only the transform is left";

    GameObject& plate = MakeGameObject("Plate", Vector3f(0, -10, 0));
    Add<BoxCollider>(plate).SetSize(Vector3f(10, 1, 10));
    AddScript(plate, "ContactMessenger");
    GameObject& ball = MakeTarget(Vector3f(0, -8.8f, 0), "Ball", true);
    Add<Rigidbody>(ball);
    Run(0.5, 1.0 / 60);
    EXPECT_EQ(Calls(std::string("Ball ") + L::kMessageTouched), 1);
    DestroyObjectImmediate(clip);
}
} // namespace
