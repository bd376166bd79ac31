// The enemy on a real navigation mesh, legacy Animation, audio source, emitter and Bullet
// scene: the speed roll, the target choice, the chase into attack, the melee clip choice and
// its single strike at half the clip (on a part and through a connector), the ranged throw,
// the death handlers with their notice, the wound's flight and later death, the shrink, and a
// death without a listener.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Managed/Game/Build/PartBody.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/EnemyWorldClasses.h"
#include "Managed/Game/Tests/PartsWorld.h"
#include "Managed/Game/World/Enemy.h"
#include "Managed/Game/World/Weapons.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/GridLevel.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
namespace L = GameLiterals;
using Game::Enemy;

// Handed to the base fixture through MoreClasses. The function below initializes a shorter list,
// and both names in it are registered here as well, so a class added there belongs here too.
void RegisterEnemyClasses()
{
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
    RegisterClass_TagManager();
    RegisterEnemyWorldClasses();
}

void InitializeEnemyClasses()
{
    InitializeClass_MonoBehaviour();
    InitializeEnemyWorldClasses();
}

/// The engine's null-reference error as the log takes it (with or without its type's name).
constexpr char kNullReference[] = "Object reference not set to an instance of an object.";

/// The clips of the enemy prefabs with their lengths: loops for standing and moving, the
/// attacks once, the deaths clamped.
struct ClipSpec
{
    // Passed to SetName, so it is the name under which the tests look up a clip's state or ask
    // whether it is playing.
    const char* name;
    // In seconds; SetUp turns it into the clip's range from 0 to this value.
    float length;
    int wrapMode;
};
// The strike and throw tests compare clip times with 0.5, which is half of the 1 second given here
// to kClipMelee1 and kClipThrow. Changing either length means changing those tests as well.
constexpr ClipSpec kClips[] = {
    {L::kClipIdle, 1, kWrapModeLoop},       {L::kClipWalk, 1, kWrapModeLoop},
    {L::kClipRun, 0.5f, kWrapModeLoop},     {L::kClipSprint, 0.4f, kWrapModeLoop},
    {L::kClipThrow, 1, kWrapModeOnce},      {L::kClipMelee1, 1, kWrapModeOnce},
    {L::kClipMelee2, 0.8f, kWrapModeOnce},  {L::kClipMelee3, 0.9f, kWrapModeOnce},
    {L::kClipMelee4, 1.2f, kWrapModeOnce},  {L::kClipDeath1, 1, kWrapModeClampForever},
    {L::kClipDeath2, 1.5f, kWrapModeClampForever},
};

// Fixture for the enemy tests. SetUp loads the navigation grid and makes the clips and the sound
// that MakeEnemy hands to each enemy; a test then places targets, runs frames and reads the
// script's fields directly. Components and objects are built through the base world's helpers, so
// the fixture itself owns just the assets and the navigation manager.
class EnemyTest : public PartsWorldTest
{
protected:
    /// Exact in binary, and short beside the scripts' waits, which end at the first frame due.
    static constexpr double kFrame = 1.0 / 64;

    ClassRegistration MoreClasses() const override { return &RegisterEnemyClasses; }
    ClassRegistration MoreInitialization() const override { return &InitializeEnemyClasses; }

    void SetUp() override
    {
        PartsWorldTest::SetUp();
        TagManager& tags = *GetTagManager();
        // The three tags take the numbers kFirstUserTag + 2, + 3 and + 4, and the first two user
        // numbers are left alone. kTagBuildRoot, which the tests use too, is not registered in
        // this list.
        int tag = TagManager::kFirstUserTag + 2;
        for (const char* name : {L::kTagRunCamera, L::kTagMeleeTarget, L::kTagRangedTarget})
            tags.RegisterTag(tag++, name);
        // The manager has to exist before LoadData, and the grid is filled before it is loaded.
        // Both happen before a test can add an agent.
        CreateNavMeshManager();
        m_Mesh = static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        navtest::FillGrid(*m_Mesh);
        GetNavMeshManager()->LoadData(*m_Mesh);
        for (const ClipSpec& spec : kClips)
        {
            auto* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            clip->SetName(spec.name);
            clip->m_Legacy = true;
            clip->m_WrapMode = spec.wrapMode;
            // The clip gets no curves here, so its length is given by setting the range directly;
            // the 1.2 second melee clip, for example, gets {0, 1.2}.
            clip->m_CachedRange = {0, spec.length};
            m_Clips.push_back(clip);
        }
        // One clip with no data serves every sound field that MakeEnemy fills.
        m_Sound = static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The agents leave the crowd before the manager goes.
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, true);
        std::vector<GameObject*> live;
        for (Object* object : all)
            live.push_back(static_cast<GameObject*>(object));
        // The game objects go before the assets they refer to: the Animation components hold the
        // clips, the audio sources may hold the sound, and the loaded mesh is deleted after its
        // manager.
        physicsworld::DestroyGameObjects(live);
        DestroyNavMeshManager();
        DeleteObject(m_Mesh);
        for (AnimationClip* clip : m_Clips)
            DeleteObject(clip);
        DeleteObject(m_Sound);
        CleanupClass_Animation();
        PartsWorldTest::TearDown();
    }

    /// The player's frame: fixed steps, scripts, delayed calls, then navigation and animation.
    void Frame(double dt = kFrame)
    {
        PartsWorldTest::Frame(dt);
        GetNavMeshManager()->Update();
        // Navigation and animation advance after the scripts have run. A clip time read before
        // Frame is therefore the time the scripts see during that frame, and the strike and throw
        // tests depend on this.
        GetAnimationManager().Update();
    }
    void Frames(double seconds)
    {
        // Rounds to the nearest whole frame, so the time run can differ slightly from the time
        // asked for: 0.2 s is 12.8 frames and runs 13, 0.3 s is 19.2 and runs 19, 3.9 s is 249.6
        // and runs 250.
        for (long i = std::lround(seconds / kFrame); i > 0; --i)
            Frame();
    }

    struct Made
    {
        // A plain pointer that does not notice destruction. Tests that expect the enemy to vanish
        // take its instance ID first and ask Alive.
        GameObject* object;
        Enemy* enemy;
    };
    /// The pieces of an enemy a test may leave out.
    enum Piece
    {
        // The values are separate bits, so that several pieces can be combined in the mask that
        // MakeEnemy tests with &.
        kAgent = 1,
        kAnimation = 2,
        kVoice = 4,
        kHurtEffect = 8,
    };
    /// An enemy as the prefabs have it, facing +z, awoken with the given settings (and awoken
    /// only once, by the engine, when a piece is left out).
    Made MakeEnemy(const Vector3f& position, bool restrained = false, bool ranged = false, float sightRange = 100,
                   int without = 0)
    {
        // The name differs from kNameEnemy on purpose, because the speed test checks that Awake
        // has renamed the object.
        GameObject& object = MakeGameObject("Creature", position);
        if (!(without & kAgent))
            Add<NavMeshAgent>(object);
        CapsuleCollider& capsule = Add<CapsuleCollider>(object);
        // Centre 1 and height 2 put the capsule from y = 0 to y = 2 above the given position, so
        // the position is where the feet stand.
        capsule.SetCenter(Vector3f(0, 1, 0));
        capsule.SetHeight(2);
        capsule.SetRadius(0.5f);
        if (!(without & kVoice))
            Add<AudioSource>(object);
        if (!(without & kAnimation))
        {
            Animation& animation = Add<Animation>(object);
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            for (AnimationClip* clip : m_Clips)
                clips.push_back(PPtr<AnimationClip>(clip));
            animation.SetClips(clips);
        }
        if (!(without & kHurtEffect))
        {
            // This has to stay the first child of the enemy, since EmitterOf takes child 0.
            GameObject& hurt =
                MakeGameObject(L::kNameHurtEffect, position + Vector3f(0, 1.5f, 0), &object.GetTransform());
            // The emitter starts switched off because a wound is ignored while it is emitting.
            Add<EllipsoidParticleEmitter>(hurt).SetEmit(false);
        }
        // The script goes on last. Adding it already runs Awake, which logs an error if the agent
        // or the hurt effect is not there yet.
        Enemy* enemy = Script<Enemy>(AddScript(object, "Enemy"));
        enemy->restrained = restrained;
        enemy->ranged = ranged;
        enemy->sightRange = sightRange;
        // The strike and death lists share this array of one element, and the hurt and shrink
        // sounds wrap the same clip, so none of the four sound fields is left null.
        QuarnArray* sounds = quarn_array_new(QuarnClassOf<OrvexEngine::AudioClip>, 1);
        *static_cast<void**>(quarn_array_element_address(sounds, sizeof(void*), 0)) = Wrap(m_Sound);
        enemy->strikeSounds = enemy->deathSounds = sounds;
        enemy->hurtSound = enemy->shrinkSound = static_cast<OrvexEngine::AudioClip*>(Wrap(m_Sound));
        // The engine's own Awake ran before the settings above were written, so a complete enemy
        // is awoken again to roll its speed with them. With a piece left out the second call is
        // skipped, because it would log the same error twice and the missing-piece test expects
        // exactly one.
        if (!without)
            Game::Enemy_Awake(enemy);
        return {&object, enemy};
    }
    /// The enemy spawner, with the run-camera tag, as the death listener: full from the start,
    /// so that each notice only counts an enemy off.
    Game::EnemySpawner* MakeListener()
    {
        GameObject& listener = MakeGameObject("Spawner");
        listener.SetTag(uint16_t(GetTagManager()->StringToTag(L::kTagRunCamera)));
        m_Spawner = Script<Game::EnemySpawner>(AddScript(listener, "EnemySpawner"));
        // Notices counts down from this value. A test that wants a fresh count sets the field back
        // to kSpawned.
        m_Spawner->spawnedCount = kSpawned;
        m_Spawner->maxSpawned = 0;
        return m_Spawner;
    }
    struct Part
    {
        GameObject* object;
        Game::PartBody* body;
    };
    /// A part of the build standing alone: a kinematic body with a box (on itself, or on a
    /// connector child when given) and a PartBody of 100 hit points.
    Part MakePart(const Vector3f& position, bool onConnector = false, const char* tag = nullptr)
    {
        GameObject& part = MakeGameObject("Block", position);
        // A kinematic body does not fall or get pushed, so the box stays at the height and
        // distance where the enemy's probe meets it.
        Add<Rigidbody>(part).SetIsKinematic(true);
        // With the box on the child, the collider that is hit belongs to an object without a
        // PartBody, and the strike has to find its way to the parent.
        if (onConnector)
            Add<BoxCollider>(MakeGameObject(L::kNameConnector, position, &part.GetTransform()));
        else
            Add<BoxCollider>(part);
        if (tag)
            part.SetTag(uint16_t(GetTagManager()->StringToTag(tag)));
        auto* body = Script<Game::PartBody>(AddScript(part, "PartBody"));
        body->hitPoints = 100;
        return {&part, body};
    }
    GameObject& MakeTagged(const char* name, const char* tag, const Vector3f& position)
    {
        GameObject& object = MakeGameObject(name, position);
        object.SetTag(uint16_t(GetTagManager()->StringToTag(tag)));
        return object;
    }
    // Copies the managed string and frees the UTF-8 buffer. A null string becomes "<null>", so a
    // comparison fails with a readable message instead of reading through null.
    static std::string Text(QuarnString* text)
    {
        char* utf8 = text ? quarn_string_to_utf8(text) : nullptr;
        std::string s = utf8 ? utf8 : "<null>";
        quarn_free(utf8);
        return s;
    }
    static std::string StateOf(Enemy* enemy) { return Text(enemy->state); }
    static void SetState(Enemy* enemy, const char* state) { enemy->state = quarn_string_new(state); }
    static Animation& AnimationOf(GameObject& object)
    {
        return *static_cast<Animation*>(object.FindComponentOfExactClass(ClassID(Animation)));
    }
    // Works for an enemy that was made with its hurt effect; without it there is no child 0 to
    // take.
    static ParticleEmitter& EmitterOf(GameObject& object)
    {
        Transform& hurt = object.GetTransform().GetChild(0);
        return *static_cast<ParticleEmitter*>(
            hurt.GetGameObject().FindComponentOfExactClass(ClassID(EllipsoidParticleEmitter)));
    }
    // Looks the object up by number and never touches its memory, so it can be asked after the
    // object has been destroyed.
    static bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
    /// The live game objects of that name.
    static int CountNamed(const char* name)
    {
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, true);
        int count = 0;
        for (Object* object : all)
            count += static_cast<GameObject*>(object)->GetName() == std::string(name);
        return count;
    }
    /// The death notices the spawner counted off.
    int Notices() const { return m_Spawner ? kSpawned - m_Spawner->spawnedCount : 0; }
    // The handler has finished when this returns; the tests read state, notices and log right
    // after it without running a frame.
    static void Send(GameObject& object, const char* message) { Scripting::SendMessage(object, message, nullptr); }
    /// The live game object of that name, or null.
    static GameObject* FindNamed(const char* name)
    {
        // The whole name has to match, so "Rock(Clone)" finds the thrown copy and not the "Rock"
        // it was copied from. If several objects share the name, the first one listed is returned.
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, true);
        for (Object* object : all)
            if (static_cast<GameObject*>(object)->GetName() == std::string(name))
                return static_cast<GameObject*>(object);
        return nullptr;
    }
    /// The enemy's five effects: prefab objects named EffectA to EffectE.
    void GiveEffects(Enemy* enemy)
    {
        // The addresses of the fields let one loop fill all five, with i = 0 giving EffectA and i
        // = 4 giving EffectE. The prefabs are ordinary scene objects, so they are placed at y =
        // -50, far below the level.
        OrvexEngine::GameObject** fields[] = {&enemy->effectA, &enemy->effectB, &enemy->effectC, &enemy->effectD,
                                              &enemy->effectE};
        for (int i = 0; i < 5; ++i)
        {
            const std::string name = std::string("Effect") + char('A' + i);
            *fields[i] = static_cast<OrvexEngine::GameObject*>(Wrap(&MakeGameObject(name.c_str(), Vector3f(0, -50, 0))));
        }
    }
    /// The seconds of frames until the object is gone, at most the limit; -1 if it stays.
    double SecondsUntilGone(int instanceID, double limit)
    {
        // The check follows the frame, so the result includes the frame in which the object went:
        // gone after the first frame gives 1/64. A limit of 2 s allows 128 frames.
        for (int i = 1; i * kFrame <= limit; ++i)
        {
            Frame();
            if (!Alive(instanceID))
                return i * kFrame;
        }
        return -1;
    }

    // Just the starting number for the countdown; it has no link to the number of enemies in a
    // test.
    static constexpr int kSpawned = 10;
    Game::EnemySpawner* m_Spawner = nullptr;
    NavMeshData* m_Mesh = nullptr;
    std::vector<AnimationClip*> m_Clips;
    AudioClip* m_Sound = nullptr;
};

TEST_F(EnemyTest, TheSpeedRollNeverWalksUnlessRestrainedAndTheAgentTakesTheSpeed)
{
    struct Case
    {
        bool restrained;
        // All the speeds the roll may give and must give. 1.5, 2 and 5 are exact as floats, so the
        // sets can be compared without a tolerance.
        std::set<float> speeds;
    } cases[] = {{false, {2, 5}}, {true, {1.5f, 2}}};
    for (const Case& c : cases)
    {
        Made made = MakeEnemy(Vector3f(5, 0, 5), c.restrained);
        auto& agent = *static_cast<NavMeshAgent*>(made.object->FindComponentOfExactClass(ClassID(NavMeshAgent)));
        std::set<float> seen;
        // Each direct call to Awake rolls again on the same enemy. Many rolls are needed because
        // the final comparison fails if one of the expected speeds never turns up, as well as when
        // an unexpected one does.
        for (int i = 0; i < 300; ++i)
        {
            Game::Enemy_Awake(made.enemy);
            seen.insert(made.enemy->moveSpeed);
            EXPECT_EQ(agent.GetSpeed(), made.enemy->moveSpeed);
            const std::string clip = Text(made.enemy->moveClip);
            const int roll = made.enemy->roll;
            // The clip follows the roll: 10 still walks, 11 to 20 runs, and from 21 on it sprints.
            EXPECT_EQ(clip, roll <= 10 ? L::kClipWalk : roll <= 20 ? L::kClipRun : L::kClipSprint) << roll;
        }
        EXPECT_EQ(seen, c.speeds) << (c.restrained ? "restrained" : "free");
        EXPECT_EQ(made.object->GetName(), std::string(L::kNameEnemy));
    }
}

TEST_F(EnemyTest, TheTargetIsARandomTaggedCandidateElseTheBuildRootAndIsKeptUntilDestroyed)
{
    // No object carries the melee tag yet, so the search falls through to the build root.
    GameObject& root = MakeTagged(L::kNameRoot, L::kTagBuildRoot, Vector3f(20, 0, 20));
    MakeTagged("Player", "Player", Vector3f(6, 0, 6));
    Made melee = MakeEnemy(Vector3f(5, 0, 5));
    Frame();
    ASSERT_NE(melee.enemy->target, nullptr);
    EXPECT_EQ(melee.enemy->target, Wrap(&root)) << "the build root, not the player";
    EXPECT_EQ(StateOf(melee.enemy), L::kEnemyStateIdle) << "the frame that finds a target does nothing else";

    GameObject& near = MakeTagged("Near", L::kTagMeleeTarget, Vector3f(8, 0, 5));
    GameObject& far = MakeTagged("Far", L::kTagMeleeTarget, Vector3f(30, 0, 30));
    GameObject& thrownAt = MakeTagged("Thrown At", L::kTagRangedTarget, Vector3f(9, 0, 9));
    Frame();
    EXPECT_EQ(melee.enemy->target, Wrap(&root)) << "kept while it exists";
    std::set<void*> chosen;
    // Clearing the target forces a new choice in each round. With even odds between the two
    // candidates, 40 rounds would miss one of them about once in 2^39 runs. Calling Update
    // directly keeps navigation and animation still meanwhile.
    for (int i = 0; i < 40; ++i)
    {
        melee.enemy->target = nullptr;
        Game::Enemy_Update(melee.enemy);
        chosen.insert(melee.enemy->target);
    }
    EXPECT_EQ(chosen, (std::set<void*>{Wrap(&near), Wrap(&far)}));
    Made ranged = MakeEnemy(Vector3f(6, 0, 5), false, true);
    Frame();
    EXPECT_EQ(ranged.enemy->target, Wrap(&thrownAt));
    EXPECT_NEAR(ranged.enemy->targetDistance, 0, 1e-6f) << "measured from the next frame on";
    Frame();
    // The offset is (3, 0, 4), so the distance is 5. The tolerance leaves room for the agent's own
    // placement and first movement.
    EXPECT_NEAR(ranged.enemy->targetDistance, Magnitude(Vector3f(9, 0, 9) - Vector3f(6, 0, 5)), 0.2f);
}

TEST_F(EnemyTest, AnIdleEnemyChasesWithinSightAndItsDistanceFalls)
{
    MakeTagged(L::kNameRoot, L::kTagBuildRoot, Vector3f(10, 0, 30));
    // The root is about 28.3 units from this enemy, well outside its sight of 5; the other enemy
    // has it 20 units away with a sight of 100.
    Made blind = MakeEnemy(Vector3f(30, 0, 10), false, false, 5);
    Made made = MakeEnemy(Vector3f(10, 0, 10));
    Frames(0.3);
    EXPECT_EQ(StateOf(blind.enemy), L::kEnemyStateIdle);
    EXPECT_TRUE(AnimationOf(*blind.object).IsPlaying(L::kClipIdle));
    ASSERT_EQ(StateOf(made.enemy), L::kEnemyStateChase);
    const float start = made.enemy->targetDistance;
    Frames(2);
    // Even the slower free speed of 2 would cover 4 units in two seconds; asking for 2.5 leaves
    // room for the agent to get up to speed.
    EXPECT_LT(made.enemy->targetDistance, start - 2.5f);
    EXPECT_TRUE(AnimationOf(*made.object).IsPlaying(Text(made.enemy->moveClip).c_str()));
}

TEST_F(EnemyTest, AChasingEnemyAttacksABodyItsProbeFindsAndChasesAgainWhenItIsGone)
{
    // Stands 2.55 ahead of its enemy and 0.7 up, exactly as the part stands to the other enemy,
    // but has neither a Rigidbody nor a PartBody.
    Add<BoxCollider>(MakeGameObject("Bodiless", Vector3f(30, 0.7f, 12.55f)));
    Made blocked = MakeEnemy(Vector3f(30, 0, 10), true);
    Part part = MakePart(Vector3f(10, 0.7f, 12.55f), false, L::kTagMeleeTarget);
    // Not chosen while the tagged part exists. It is the target the enemy falls back on after the
    // part is destroyed.
    MakeTagged(L::kNameRoot, L::kTagBuildRoot, Vector3f(20, 0, 35));
    Made made = MakeEnemy(Vector3f(10, 0, 10), true);
    Frames(0.2);
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
    EXPECT_EQ(StateOf(blocked.enemy), L::kEnemyStateChase) << "a collider without a body is not attacked";
    const Vector3f at = made.object->GetTransform().GetPosition();
    Frames(0.5);
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
    EXPECT_LT(Magnitude(made.object->GetTransform().GetPosition() - at), 1e-3f) << "the agent stopped";
    // Two frames are needed from here: the first replaces the lost target and ends there, the
    // second probes, finds nothing and goes back to the chase.
    DestroyObjectImmediate(part.object);
    Frame();
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateAttack) << "the frame that looks for a new target does nothing else";
    Frame();
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateChase) << "the 0.5 probe finds nothing";
    // Losing the target in mid-attack must not make the script touch the destroyed part and log an
    // exception.
    for (const GameLoggedMessage& line : TakeLog())
        EXPECT_EQ(line.message.find("Exception"), std::string::npos) << line.message;
    EXPECT_FALSE(AnimationOf(*made.object).IsPlaying(L::kClipMelee1)) << "the attack clip stopped";
}

TEST_F(EnemyTest, ARestrainedEnemyAlwaysUsesTheFirstMeleeClipAndAFreeOneTheClipOfItsRoll)
{
    MakePart(Vector3f(10, 0.7f, 12.55f), false, L::kTagMeleeTarget);
    for (const bool restrained : {true, false})
    {
        Made made = MakeEnemy(Vector3f(10, 0, 10), restrained);
        Frames(0.2);
        ASSERT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
        std::set<std::string> clips;
        for (int i = 0; i < 80; ++i)
        {
            // Set by hand so that each Update starts a new attack at once instead of waiting for
            // the last one to finish.
            made.enemy->attackReady = true;
            Game::Enemy_Update(made.enemy);
            const std::string clip = Text(made.enemy->attackClip);
            clips.insert(clip);
            const int roll = made.enemy->roll;
            // A restrained enemy has the fixed roll 5, which falls in the range of the first clip.
            // For a free one 10 still gives clip 1, 11 to 20 clip 2, 21 to 30 clip 3, and anything
            // above clip 4.
            if (restrained)
                EXPECT_EQ(roll, 5);
            else
                EXPECT_EQ(clip, roll <= 10   ? L::kClipMelee1
                                : roll <= 20 ? L::kClipMelee2
                                : roll <= 30 ? L::kClipMelee3
                                             : L::kClipMelee4)
                    << roll;
        }
        const std::set<std::string> expected = restrained ? std::set<std::string>{L::kClipMelee1}
                                                          : std::set<std::string>{L::kClipMelee1, L::kClipMelee2,
                                                                                  L::kClipMelee3, L::kClipMelee4};
        EXPECT_EQ(clips, expected);
        // The next enemy is made at the same spot, so this one has to be gone first; the part
        // stays for both rounds.
        DestroyObjectImmediate(made.object);
    }
}

TEST_F(EnemyTest, EachAttackClipStrikesOnceAtTheFirstFramePastHalfItsLengthAndAConnectorPassesItToItsPart)
{
    for (const bool onConnector : {false, true})
    {
        Part part = MakePart(Vector3f(10, 0.7f, 12.55f), onConnector, L::kTagMeleeTarget);
        Made made = MakeEnemy(Vector3f(10, 0, 10), true);
        Frames(0.2);
        ASSERT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
        Animation& animation = AnimationOf(*made.object);
        int strikes = 0, clips = 0;
        bool struck = false;
        // Below any clip time, so the first pass through the loop counts as the start of a clip.
        float last = -1;
        for (int frame = 0; frame * kFrame < 3; ++frame)
        {
            AnimationState* state = animation.GetState(L::kClipMelee1);
            ASSERT_NE(state, nullptr);
            const float time = state->GetTime();
            // Time running backwards means the clip was started again, which allows one more
            // strike.
            if (time < last || last < 0)
            {
                ++clips;
                struck = false;
            }
            last = time;
            const int before = part.body->hitPoints;
            Frame();
            const bool hit = part.body->hitPoints != before;
            // Checked in both directions: a strike must come on the first frame past half, and on
            // no other. In steps of 1/64 from 0, a time of 32/64 is not yet past half and 33/64
            // is.
            EXPECT_EQ(hit, time > 0.5f && !struck) << "frame " << frame << " at clip time " << time;
            if (hit)
            {
                struck = true;
                ++strikes;
                EXPECT_EQ(before - part.body->hitPoints, 1);
            }
        }
        EXPECT_GE(strikes, 3) << (onConnector ? "through the connector" : "on the part");
        // A clip is counted when it starts and its strike comes later, so the last clip may still
        // be without one.
        EXPECT_GE(clips, strikes);
        DestroyObjectImmediate(made.object);
        DestroyObjectImmediate(part.object);
    }
}

TEST_F(EnemyTest, ARangedEnemyTurnsToItsTargetThrowsAtHalfTheClipAndChasesOutOfRange)
{
    // Ten units along +x, while the enemy starts out facing +z, so it has to turn a quarter circle
    // before the throw.
    GameObject& target = MakeTagged("Thrown At", L::kTagRangedTarget, Vector3f(20, 0, 10));
    GameObject& projectile = MakeGameObject("Rock", Vector3f(0, -50, 0));
    Made made = MakeEnemy(Vector3f(10, 0, 10), false, true);
    made.enemy->projectilePrefab = static_cast<OrvexEngine::GameObject*>(Wrap(&projectile));
    Frames(0.2);
    ASSERT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
    float time = 0, before = 0;
    // Ends with the frame in which the copy appears. Then time is what the script saw in that
    // frame and before what it saw one frame earlier, so the two lie on either side of 0.5. The
    // limit of 2 s keeps a missing throw from looping forever.
    for (int frame = 0; !FindNamed("Rock(Clone)") && frame * kFrame < 2; ++frame)
    {
        AnimationState* state = AnimationOf(*made.object).GetState(L::kClipThrow);
        ASSERT_NE(state, nullptr);
        before = time;
        time = state->GetTime();
        Frame();
    }
    ASSERT_NE(FindNamed("Rock(Clone)"), nullptr);
    EXPECT_GT(time, 0.5f) << "after half the throw";
    EXPECT_LE(before, 0.5f);
    const Vector3f from = made.object->GetTransform().GetPosition();
    const Vector3f thrown = FindNamed("Rock(Clone)")->GetTransform().GetPosition();
    // One unit up and 1.5 ahead of the enemy. Ahead is +x here, so the position also proves that
    // the turn was complete.
    const Vector3f expected = from + Vector3f(0, 1, 0) + Vector3f(1.5f, 0, 0);
    EXPECT_LT(Magnitude(thrown - expected), 1e-3f) << thrown.x << " " << thrown.y << " " << thrown.z;
    Frames(1);
    EXPECT_EQ(CountNamed("Rock(Clone)"), 1) << "one per throw clip";
    // 35 units from where the enemy started, against 10 before: still within its sight of 100 but
    // too far to throw.
    target.GetTransform().SetPosition(Vector3f(10, 0, 45));
    Frame();
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateChase);
}

TEST_F(EnemyTest, TheDeathHandlersSendOneNoticeAndLeaveTheirEffectOrACorpseThatSinks)
{
    MakeListener();
    struct Case
    {
        const char* handler;
        const char* effect;
        bool turned;
        bool corpse;
    } cases[] = {{L::kMessageDieWithCorpse, "EffectA(Clone)", false, true},
                 {L::kMessageDieWithEffectB, "EffectB(Clone)", false, false},
                 {L::kMessageDieWithEffectC, "EffectC(Clone)", false, false},
                 {L::kMessageDieWithEffectD, "EffectD(Clone)", true, false},
                 {L::kMessageDieWithEffectE, "EffectE(Clone)", true, false}};
    for (const Case& c : cases)
    {
        m_Spawner->spawnedCount = kSpawned;
        Made made = MakeEnemy(Vector3f(10, 0, 10));
        GiveEffects(made.enemy);
        // The angle is in radians, so this is a turn of 1 about the y axis, whose quaternion has w
        // = cos(0.5), about 0.878.
        made.object->GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 1, 0)));
        const int id = made.object->GetInstanceID();
        Frame();
        Send(*made.object, c.handler);
        Send(*made.object, c.handler);
        EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateDead) << c.handler;
        EXPECT_EQ(Notices(), 1) << c.handler << ": a second death does nothing";
        GameObject* effect = FindNamed(c.effect);
        ASSERT_NE(effect, nullptr) << c.handler;
        EXPECT_LT(Magnitude(effect->GetTransform().GetPosition() - Vector3f(10, 0, 10)), 1e-3f) << c.handler;
        const Quaternionf rotation = effect->GetTransform().GetRotation();
        // An effect that takes over the enemy's rotation shows cos(0.5), an unturned one shows 1.
        // The absolute value is used because a quaternion and its negative are the same rotation.
        EXPECT_NEAR(std::abs(rotation.w), c.turned ? std::cos(0.5f) : 1.0f, 1e-4f) << c.handler;
        Frame();
        if (c.corpse)
        {
            ASSERT_TRUE(Alive(id));
            EXPECT_EQ(made.object->FindComponentOfExactClass(ClassID(CapsuleCollider)), nullptr);
            EXPECT_EQ(made.object->FindComponentOfExactClass(ClassID(NavMeshAgent)), nullptr);
            EXPECT_TRUE(AnimationOf(*made.object).IsPlaying(L::kClipDeath1));
            Frames(2.5);
            const float y = made.object->GetTransform().GetPosition().y;
            // At this point the sinking has lasted about 0.4 s of its full second, so the two
            // bounds catch one that starts late as well as one that runs too fast.
            EXPECT_LT(y, -0.25f) << "sinking from 2.1 s on";
            EXPECT_GT(y, -0.45f);
            // 2.1 s, then ten drops 0.1 s apart, each wait ending at the first frame due.
            const double gone = 2.5 + kFrame + SecondsUntilGone(id, 2);
            // The wait of 2.1 s and ten of 0.1 s make 3.1 s. Each wait is rounded up to a whole
            // frame, 0.1 s being 6.4 frames and taking 7, which the 12 extra frames allow for. If
            // the corpse stayed, the -1 would bring the sum down to about 1.5 and fail here.
            EXPECT_GE(gone, 3.1);
            EXPECT_LE(gone, 3.1 + 12 * kFrame);
        }
        else
            EXPECT_FALSE(Alive(id)) << c.handler;
        DestroyObjectImmediate(effect);
    }
    m_Spawner->spawnedCount = kSpawned;
    Made corpse = MakeEnemy(Vector3f(10, 0, 10));
    GiveEffects(corpse.enemy);
    Frame();
    Send(*corpse.object, L::kMessageDieWithCorpse);
    Send(*corpse.object, L::kMessageVanish);
    EXPECT_EQ(Notices(), 2) << "a vanishing corpse counts off again";
    const int id = corpse.object->GetInstanceID();
    Frame();
    EXPECT_FALSE(Alive(id));
}

TEST_F(EnemyTest, AWoundedEnemyFleesBackwardsIgnoresASecondWoundAndDiesFiveSecondsLater)
{
    MakeListener();
    MakeTagged(L::kNameRoot, L::kTagBuildRoot, Vector3f(10, 0, 30));
    Made made = MakeEnemy(Vector3f(20, 0, 20));
    const int id = made.object->GetInstanceID();
    Frames(0.3);
    ASSERT_EQ(StateOf(made.enemy), L::kEnemyStateChase);
    Send(*made.object, L::kMessageWound);
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateFlee);
    EXPECT_TRUE(EmitterOf(*made.object).IsEmitting());
    const Vector3f at = made.object->GetTransform().GetPosition();
    // No frame has run since the wound, so position and facing are still those the handler used to
    // place the flee point 30 units behind the enemy.
    const Vector3f back = made.object->GetTransform().TransformDirection(Vector3f(0, 0, -1));
    const Vector3f flee(made.enemy->fleePoint.x, made.enemy->fleePoint.y, made.enemy->fleePoint.z);
    EXPECT_LT(Magnitude(flee - (at + back * 30)), 1e-3f);
    Frames(1);
    // Sent one second into the flight. If it restarted the wait, death would come at six seconds
    // and the checks below would fail.
    Send(*made.object, L::kMessageWound);
    const Vector3f again(made.enemy->fleePoint.x, made.enemy->fleePoint.y, made.enemy->fleePoint.z);
    EXPECT_EQ(again, flee) << "no second wound while emitting";
    EXPECT_TRUE(AnimationOf(*made.object).IsPlaying(L::kClipSprint));
    // With the 64 frames above this makes 314 frames, or 4.91 s, just short of five seconds. The
    // 10 frames that follow bring it to 5.06 s.
    Frames(3.9);
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateFlee);
    EXPECT_EQ(Notices(), 0);
    Frames(0.15);
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateDead) << "five seconds after the first wound";
    EXPECT_FALSE(EmitterOf(*made.object).IsEmitting());
    EXPECT_EQ(Notices(), 1);
    Frame();
    EXPECT_TRUE(AnimationOf(*made.object).IsPlaying(L::kClipDeath2));
    EXPECT_EQ(made.object->FindComponentOfExactClass(ClassID(CapsuleCollider)), nullptr);
    EXPECT_GE(SecondsUntilGone(id, 4), 3.1) << "the corpse sinks away";
}

TEST_F(EnemyTest, AShrunkEnemyDealsNoDamageShrinksOnceAndDiesWithEffectBAfterSevenSeconds)
{
    MakeListener();
    Part part = MakePart(Vector3f(10, 0.7f, 12.55f), false, L::kTagMeleeTarget);
    Made made = MakeEnemy(Vector3f(10, 0, 10), true);
    GiveEffects(made.enemy);
    const int id = made.object->GetInstanceID();
    Frame();
    Send(*made.object, L::kMessageShrink);
    EXPECT_FALSE(made.enemy->canHurt);
    EXPECT_EQ(made.object->GetTransform().GetLocalScale(), Vector3f(0.9f, 0.9f, 0.9f));
    auto& voice = *static_cast<AudioSource*>(made.object->FindComponentOfExactClass(ClassID(AudioSource)));
    EXPECT_FLOAT_EQ(voice.GetPitch(), 1.7f);
    // A size that shrinking does not produce, so a second shrink that took effect would show as a
    // changed scale.
    made.object->GetTransform().SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    Frames(3);
    Send(*made.object, L::kMessageShrink);
    EXPECT_EQ(made.object->GetTransform().GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f)) << "shrinking twice does nothing";
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateAttack);
    // A normal enemy in this place takes a point about once a second, so three seconds of
    // attacking would have shown.
    EXPECT_EQ(part.body->hitPoints, 100) << "strikes without damage";
    // 192 and 250 frames make 6.91 s since the first shrink, and the next 10 bring it to 7.06 s,
    // so the death is pinned between the two.
    Frames(3.9);
    EXPECT_TRUE(Alive(id));
    Frames(0.15);
    EXPECT_FALSE(Alive(id)) << "seven seconds after the first shrink";
    EXPECT_NE(FindNamed("EffectB(Clone)"), nullptr);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(EnemyTest, WithoutADeathListenerTheDeathLogsTheNullReferenceAndTheEnemyStaysDead)
{
    Made made = MakeEnemy(Vector3f(10, 0, 10));
    GiveEffects(made.enemy);
    Frame();
    // Empties the log, so that the single line expected below can come from nothing but the death.
    TakeLog();
    Send(*made.object, L::kMessageDieWithCorpse);
    std::vector<GameLoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].message.find(kNullReference), std::string::npos) << log[0].message;
    EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateDead);
    Send(*made.object, L::kMessageDieWithCorpse);
    EXPECT_TRUE(TakeLog().empty()) << "the dead enemy does nothing more";
    const int id = made.object->GetInstanceID();
    Frames(4);
    // Four seconds is longer than a corpse takes to sink away. The enemy, its collider and the
    // absent effect together show that the error ended the handler at the notice, after the state
    // was set to dead but before the remaining steps.
    EXPECT_TRUE(Alive(id)) << "left dead, not removed";
    EXPECT_NE(made.object->FindComponentOfExactClass(ClassID(CapsuleCollider)), nullptr);
    EXPECT_EQ(FindNamed("EffectA(Clone)"), nullptr);
}
TEST_F(EnemyTest, AMissingPieceStopsAwakeOrTheFrameWithTheNullReferenceError)
{
    MakeListener();
    MakeTagged(L::kNameRoot, L::kTagBuildRoot, Vector3f(10, 0, 30));
    struct Case
    {
        int without;
        int stage; ///< where the first error comes: 0 Awake, 1 the frames, 2 the death
    } cases[] = {{kHurtEffect, 0}, {kAgent, 0}, {kAnimation, 1}, {kVoice, 2}};
    for (const Case& c : cases)
    {
        // Counts the null-reference lines since the previous call, because TakeLog empties the
        // log. It therefore has to be called right after each stage, or errors would be counted
        // for the wrong one.
        const auto errors = [] {
            int count = 0;
            for (const GameLoggedMessage& line : TakeLog())
                count += line.message.find(kNullReference) != std::string::npos;
            return count;
        };
        TakeLog();
        Made made = MakeEnemy(Vector3f(10, 0, 10), false, false, 100, c.without);
        GiveEffects(made.enemy);
        const int atAwake = errors();
        Frames(0.1);
        const int inFrames = errors();
        const std::string chasing = StateOf(made.enemy);
        Send(*made.object, L::kMessageDieWithCorpse);
        const int atDeath = errors();
        EXPECT_EQ(atAwake, c.stage == 0 ? 1 : 0) << c.without;
        // No exact number is asked for, since the error may come again in each of the six frames.
        if (c.stage == 1)
            EXPECT_GT(inFrames, 0) << c.without;
        if (c.stage == 2)
        {
            EXPECT_EQ(inFrames, 0);
            EXPECT_EQ(chasing, L::kEnemyStateChase) << "no voice is needed to chase";
            EXPECT_EQ(atDeath, 1) << "the death sound";
            EXPECT_EQ(StateOf(made.enemy), L::kEnemyStateDead);
        }
        DestroyObjectImmediate(made.object);
    }
}
} // namespace
