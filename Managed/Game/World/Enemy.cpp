/*
 * Drives an enemy as a state machine whose state is a runtime string: idle, chase, attack, flee or
 * dead. Awake gathers components and rolls a gait; Update then finds a target and runs the branch
 * for the current state, with AttackStep timing the blows. Wounds and deaths arrive through
 * handlers registered under message names, and the corpse and effect handlers mark the enemy dead
 * before they tell anyone else. Delayed work runs in routines that keep a step number between
 * calls and act on the enemy through their owner pointer.
 */
#include "Managed/Game/World/Enemy.h"

#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Random.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;
namespace L = GameLiterals;
using S = QuarnStringLiteral;
using Parts::Require;

// Runtime strings for the states, clips, tags and messages used below. A string added as a member
// must also join the list in Declare, which registers them one by one.
struct EnemyNames
{
    S enemy{L::kNameEnemy}, hurtEffect{L::kNameHurtEffect}, connector{L::kNameConnector};
    S idle{L::kEnemyStateIdle}, chase{L::kEnemyStateChase}, attack{L::kEnemyStateAttack}, flee{L::kEnemyStateFlee},
        dead{L::kEnemyStateDead};
    S clipIdle{L::kClipIdle}, clipWalk{L::kClipWalk}, clipRun{L::kClipRun}, clipSprint{L::kClipSprint},
        clipThrow{L::kClipThrow}, clipDeath1{L::kClipDeath1}, clipDeath2{L::kClipDeath2};
    S melee[4]{S(L::kClipMelee1), S(L::kClipMelee2), S(L::kClipMelee3), S(L::kClipMelee4)};
    S meleeTag{L::kTagMeleeTarget}, rangedTag{L::kTagRangedTarget}, buildRootTag{L::kTagBuildRoot},
        runCameraTag{L::kTagRunCamera};
    S alarm{L::kMessageAlarm}, enemyDied{L::kMessageEnemyDied}, applyDamage{L::kMessageApplyDamage};
    S dieLater{L::kMessageDieLater}, sinkCorpse{L::kMessageSinkCorpse};

    void Declare()
    {
        for (S* s : {&enemy, &hurtEffect, &connector, &idle, &chase, &attack, &flee, &dead, &clipIdle, &clipWalk,
                     &clipRun, &clipSprint, &clipThrow, &clipDeath1, &clipDeath2, &melee[0], &melee[1], &melee[2],
                     &melee[3], &meleeTag, &rangedTag, &buildRootTag, &runCameraTag, &alarm, &enemyDied,
                     &applyDamage, &dieLater, &sinkCorpse})
            s->Declare();
    }
};
EnemyNames s_Names;

// Compares the text rather than the pointer, so an equal string stored in the state field by other
// means still matches.
bool InState(Enemy* self, const S& state)
{
    return quarn_string_equals(self->state, state.Get());
}

// Checks the index before forming the address. T must be a reference type, since the slot is read
// as a pointer.
template <class T> T* ElementAt(QuarnArray* array, int32_t index)
{
    quarn_array_check_index(array, index);
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}

/// A uniformly chosen element; an empty array raises as indexing it would.
template <class T> T* RandomElement(QuarnArray* array)
{
    if (!array)
        quarn_throw_null_reference();
    // With an empty array Random_Range(0, 0) gives 0, and the index check in ElementAt then
    // refuses it.
    return ElementAt<T>(array, M::Random_Range(0, int32_t(quarn_array_length(array))));
}

M::Transform* Own(Enemy* self)
{
    return M::Component_get_transform(self);
}

M::Vector3 Position(Enemy* self)
{
    return M::Transform_get_position(Own(self));
}

void PlayOneShot(Enemy* self, M::AudioClip* clip)
{
    Require(self->voice);
    M::AudioSource_PlayOneShot(self->voice, clip);
}

// Raises when the player has no state for the clip, so callers can read time and length without a
// test of their own.
M::AnimationState* State(Enemy* self, QuarnString* clip)
{
    Require(self->animationPlayer);
    M::AnimationState* state = M::Animation_GetState(self->animationPlayer, clip);
    if (!state)
        quarn_throw_null_reference();
    return state;
}

/// The close-combat probe from above the feet along the enemy's forward axis.
bool CastProbe(Enemy* self, float distance)
{
    M::Transform* own = Own(self);
    const M::Vector3 origin =
        M::Vector3_op_Addition(Position(self), M::Vector3_op_Multiply(M::Transform_get_up(own), kEnemyProbeHeight));
    // The result lands in probeHit, which outlives the call: AttackStep strikes the collider found
    // here, and Update leaves the attack state when a cast has left no collider in it.
    return M::Physics_SphereCast(origin, kEnemyProbeRadius, M::Transform_get_forward(own), &self->probeHit, distance);
}

void SetState(Enemy* self, const S& state)
{
    self->state = state.Get();
}

// Clearing the velocity as well as stopping the agent keeps the enemy from sliding on with its
// remaining speed. The agent is not checked here; the chase branch has required it before calling.
void EnterAttack(Enemy* self)
{
    M::NavMeshAgent_set_velocity(self->agent, M::Vector3_get_zero());
    M::NavMeshAgent_Stop(self->agent);
    SetState(self, s_Names.attack);
}

// Both attack flags begin set, so the first AttackStep may start a clip and land its blow. canHurt
// stays true until Shrink clears it.
void Enemy_ctor(Enemy* self)
{
    self->state = s_Names.idle.Get();
    self->attackReady = true;
    self->strikePending = true;
    self->attackRange = kEnemyAttackRange;
    self->canHurt = true;
}

// Runs one frame of an attack. attackReady lets a clip start once and strikePending lets its blow
// fall once, past the clip's midpoint; both are set again when the player reports that nothing is
// playing. One run of a clip therefore gives at most one projectile or one blow, however many
// frames it spans.
void AttackStep(Enemy* self)
{
    Require(self->animationPlayer);
    if (self->ranged)
    {
        if (self->attackReady)
        {
            self->attackReady = false;
            self->attackClip = s_Names.clipThrow.Get();
            M::Animation_CrossFade(self->animationPlayer, self->attackClip);
        }
        M::AnimationState* state = State(self, self->attackClip);
        // For a 2-second clip the projectile leaves on the first frame whose clip time is above 1
        // second.
        if (M::AnimationState_get_time(state) > M::AnimationState_get_length(state) / 2 && self->strikePending)
        {
            self->strikePending = false;
            M::Transform* own = Own(self);
            // One unit along the enemy's up axis and kEnemyThrowAhead units along its forward
            // axis, so the spawn point turns with the enemy.
            const M::Vector3 at = M::Vector3_op_Addition(
                M::Vector3_op_Addition(Position(self), M::Transform_get_up(own)),
                M::Vector3_op_Multiply(M::Transform_get_forward(own), kEnemyThrowAhead));
            M::Object_Instantiate(self->projectilePrefab, at, M::Transform_get_rotation(own));
        }
    }
    else
    {
        if (self->attackReady)
        {
            self->attackReady = false;
            int clip = 0;
            // A restrained enemy always uses the first melee clip; 5 lies in the band that selects
            // it.
            if (self->restrained)
                self->roll = 5;
            else
            {
                self->roll = M::Random_Range(0, 40);
                // Rolls run from 0 to 39: 0 to 10 pick index 0, 11 to 20 index 1, 21 to 30 index 2
                // and 31 to 39 index 3. A roll of 15 gives index 1, and the odds are 11, 10, 10
                // and 9 in 40.
                clip = self->roll <= 10 ? 0 : self->roll <= 20 ? 1 : self->roll <= 30 ? 2 : 3;
            }
            self->attackClip = s_Names.melee[clip].Get();
            M::Animation_CrossFade(self->animationPlayer, self->attackClip);
        }
        M::AnimationState* state = State(self, self->attackClip);
        if (M::AnimationState_get_time(state) > M::AnimationState_get_length(state) / 2 && self->strikePending)
        {
            // Cleared before the collider is looked at, so a blow that meets nothing is still
            // spent for this clip.
            self->strikePending = false;
            // Update calls this step before its own cast, so the collider comes from the chase
            // probe on the first attack frame and from the previous frame's attack probe after
            // that.
            M::Collider* struck = self->probeHit.m_Collider;
            // A collider destroyed since the probe reads as none.
            if (M::Object_op_Implicit(struck))
            {
                PlayOneShot(self, RandomElement<M::AudioClip>(self->strikeSounds));
                // A shrunken enemy still sounds its blow but sends no damage.
                if (self->canHurt)
                {
                    M::GameObject* hit = M::Component_get_gameObject(struck);
                    // A connector passes the blow on to the part it belongs to.
                    if (quarn_string_equals(M::Object_get_name(hit), s_Names.connector.Get()))
                        hit = M::Component_get_gameObject(M::Transform_get_parent(M::Component_get_transform(struck)));
                    // The amount travels as a boxed int32 because the message carries an object.
                    // Struck things without a handler are passed over, as no receiver is required.
                    int32_t damage = 1;
                    M::GameObject_SendMessage(hit, s_Names.applyDamage.Get(),
                                              quarn_value_box(quarn_corlib().int32Class, &damage),
                                              M::kSendMessageDontRequireReceiver);
                }
            }
        }
    }
    // Once the clip has run out both flags are set together, so the next call begins a fresh
    // attack with a new roll.
    if (!M::Animation_get_isPlaying(self->animationPlayer))
    {
        self->attackReady = true;
        self->strikePending = true;
    }
}

void AlarmNeighbours(Enemy* self)
{
    // The centre is one unit up the world's Y axis, whatever way the enemy is tilted.
    const M::Vector3 centre = M::Vector3_op_Addition(Position(self), M::Vector3{0, 1, 0});
    self->nearbyColliders = M::Physics_OverlapSphere(centre, kEnemyAlarmRadius);
    const int32_t count = int32_t(quarn_array_length(self->nearbyColliders));
    // The sphere returns colliders of every kind, so the message must not demand a receiver.
    for (int32_t i = 0; i < count; ++i)
        M::Component_SendMessage(ElementAt<M::Collider>(self->nearbyColliders, i), s_Names.alarm.Get(), nullptr,
                                 M::kSendMessageDontRequireReceiver);
}

/// The death notice; without a listener the engine's null-reference error ends the handler.
void SendDeathNotice(Enemy* self)
{
    Require(self->deathListener);
    M::GameObject_SendMessage(self->deathListener, s_Names.enemyDied.Get(), nullptr,
                              M::kSendMessageDontRequireReceiver);
}

/// What a corpse does before it sinks: no agent, no animation but the death clip (with effect
/// A left in its place by DieWithCorpse).
void LayDown(Enemy* self, const S& deathClip, bool withEffect)
{
    Require(self->agent);
    M::NavMeshAgent_set_velocity(self->agent, M::Vector3_get_zero());
    M::NavMeshAgent_Stop(self->agent);
    Require(self->animationPlayer);
    M::Animation_Stop(self->animationPlayer);
    // An agent left in place would hold the transform to the navigation mesh and work against
    // SinkCorpse, which lowers it by hand. Update has no branch for the dead state, so it does not
    // use the agent afterwards.
    M::Object_Destroy(self->agent);
    if (withEffect)
        M::Object_Instantiate(self->effectA, Position(self), M::Quaternion_get_identity());
    // Played after the stop above, which would otherwise cut the death clip off as well.
    M::Animation_Play(self->animationPlayer, deathClip.Get());
    M::MonoBehaviour_StartCoroutine(self, s_Names.sinkCorpse.Get(), nullptr);
}

void Enemy_DieWithCorpse(Enemy* self)
{
    // A repeated death message ends here, so this handler does not start a second corpse sequence
    // or send a second notice.
    if (InState(self, s_Names.dead))
        return;
    // Marked before any message goes out: a receiver that answers with another death message meets
    // the guard above.
    SetState(self, s_Names.dead);
    PlayOneShot(self, RandomElement<M::AudioClip>(self->deathSounds));
    AlarmNeighbours(self);
    SendDeathNotice(self);
    M::Object_Destroy(self->bodyCollider);
    LayDown(self, s_Names.clipDeath1, true);
}

/// The handlers that leave an effect in the enemy's place.
void DieWithEffect(Enemy* self, M::GameObject* effect, bool turned)
{
    if (InState(self, s_Names.dead))
        return;
    SetState(self, s_Names.dead);
    AlarmNeighbours(self);
    SendDeathNotice(self);
    M::Object_Destroy(self->bodyCollider);
    // The effect takes its place from the enemy, so it is spawned before the enemy's object is
    // destroyed.
    M::Object_Instantiate(effect, Position(self),
                          turned ? M::Transform_get_rotation(Own(self)) : M::Quaternion_get_identity());
    M::Object_Destroy(M::Component_get_gameObject(self));
}

void Enemy_DieWithEffectB(Enemy* self)
{
    DieWithEffect(self, self->effectB, false);
}
void Enemy_DieWithEffectC(Enemy* self)
{
    DieWithEffect(self, self->effectC, false);
}
// Effects D and E take over the enemy's rotation, while B and C appear unrotated.
void Enemy_DieWithEffectD(Enemy* self)
{
    DieWithEffect(self, self->effectD, true);
}
void Enemy_DieWithEffectE(Enemy* self)
{
    DieWithEffect(self, self->effectE, true);
}

// Removes the enemy without alarm, effect or corpse; the listener is still told.
void Enemy_Vanish(Enemy* self)
{
    SendDeathNotice(self);
    M::Object_Destroy(M::Component_get_gameObject(self));
}

void Enemy_Wound(Enemy* self)
{
    Require(self->hurtEmitter);
    // The emitter's emit flag doubles as the mark of a wounded enemy. It stays on until DieLater
    // clears it, so another wound in that time neither moves the flee point nor starts a second
    // countdown.
    if (M::ParticleEmitter_get_emit(self->hurtEmitter))
        return;
    PlayOneShot(self, self->hurtSound);
    SetState(self, s_Names.flee);
    // Local minus Z is straight behind the enemy. One standing at (10, 0, 0) and facing along plus
    // X gets a flee point at x = 10 - kEnemyFleeDistance.
    const M::Vector3 back = M::Transform_TransformDirection(Own(self), M::Vector3{0, 0, -1});
    self->fleePoint = M::Vector3_op_Addition(Position(self), M::Vector3_op_Multiply(back, kEnemyFleeDistance));
    M::ParticleEmitter_set_emit(self->hurtEmitter, true);
    M::MonoBehaviour_StartCoroutine(self, s_Names.dieLater.Get(), nullptr);
}

/// The alarm of a dying neighbour reaches every collider around it, this enemy's too.
void Enemy_OnAlarm(Enemy*)
{
}

// ---- the timed sequences -----------------------------------------------------------------------

struct EnemyRoutine : ScriptRoutine
{
    Enemy* owner;
};

// Sets only the owner. The MoveNext functions count on a new routine standing at step 0.
template <class R> QuarnObject* NewRoutine(Enemy* owner)
{
    auto* routine = static_cast<R*>(quarn_object_new(QuarnClassOf<R>));
    routine->owner = owner;
    return routine;
}

// Leaves the wait in current and the step to resume at in step; returning true tells the caller
// that the routine has more to do.
bool Yield(ScriptRoutine* self, int32_t next, float seconds)
{
    self->step = next;
    self->current = WaitSeconds(seconds);
    return true;
}

// None of the routines acts on step -1, so a further MoveNext call does no work and returns false
// again.
bool End(ScriptRoutine* self)
{
    self->step = -1;
    return false;
}

struct DieLaterRoutine : EnemyRoutine
{
};
// Step 0 waits, and step 1 turns the wounded enemy into a corpse without alarming its neighbours.
bool DieLater_MoveNext(DieLaterRoutine* self)
{
    if (self->step == 0)
        return Yield(self, 1, kEnemyDieLaterDelay);
    if (self->step != 1)
        return End(self);
    // Ended before the work, so an error raised below cannot leave the routine at step 1 to run
    // the death again.
    End(self);
    Enemy* enemy = self->owner;
    // Another handler may have killed the enemy during the delay; its death then stands and
    // nothing is repeated.
    if (InState(enemy, s_Names.dead))
        return false;
    SetState(enemy, s_Names.dead);
    Require(enemy->hurtEmitter);
    M::ParticleEmitter_set_emit(enemy->hurtEmitter, false);
    SendDeathNotice(enemy);
    M::Object_Destroy(enemy->bodyCollider);
    LayDown(enemy, s_Names.clipDeath2, false);
    return false;
}

struct SinkCorpseRoutine : EnemyRoutine
{
};
// Step 0 waits, steps 1 to kEnemySinkSteps each lower the body by kEnemySinkStep, and the step
// after them destroys the object. If the count were 3, steps 1, 2 and 3 would move the body, 4
// would remove it, and the total drop would be three times kEnemySinkStep.
bool SinkCorpse_MoveNext(SinkCorpseRoutine* self)
{
    Enemy* enemy = self->owner;
    if (self->step == 0)
        return Yield(self, 1, kEnemySinkDelay);
    if (self->step < 1)
        return End(self);
    // The position is read once, after the first wait. Later steps lower this stored copy and
    // write it back, so any other movement of the body in between is overwritten.
    if (self->step == 1)
        enemy->sinkPosition = Position(enemy);
    if (self->step <= kEnemySinkSteps)
    {
        enemy->sinkPosition.y -= kEnemySinkStep;
        M::Transform_set_position(Own(enemy), enemy->sinkPosition);
        return Yield(self, self->step + 1, kEnemySinkInterval);
    }
    End(self);
    M::Object_Destroy(M::Component_get_gameObject(enemy));
    return false;
}

struct ShrinkRoutine : EnemyRoutine
{
};
// Step 0 scales the enemy down and disarms it, and step 1 kills it through the effect B handler.
bool Shrink_MoveNext(ShrinkRoutine* self)
{
    Enemy* enemy = self->owner;
    if (self->step == 0)
    {
        // canHurt is already false once an enemy has shrunk, so a second Shrink ends without
        // restarting the countdown.
        if (!enemy->canHurt)
            return End(self);
        M::Transform_set_localScale(Own(enemy), M::Vector3{kEnemyShrinkScale, kEnemyShrinkScale, kEnemyShrinkScale});
        PlayOneShot(enemy, enemy->shrinkSound);
        // PlayOneShot has just required the voice, so it is used here without another check.
        M::AudioSource_set_pitch(enemy->voice, kEnemyShrinkPitch);
        enemy->canHurt = false;
        return Yield(self, 1, kEnemyShrinkDelay);
    }
    // Read before End overwrites the step with -1.
    const bool due = self->step == 1;
    End(self);
    // The handler has its own guard for the dead state, so a death during the delay is not
    // repeated.
    if (due)
        Enemy_DieWithEffectB(enemy);
    return false;
}

// The starters do no work themselves: each returns a new routine, and the sequence advances only
// as MoveNext is called on it.
QuarnObject* Enemy_DieLater(Enemy* self)
{
    return NewRoutine<DieLaterRoutine>(self);
}
QuarnObject* Enemy_SinkCorpse(Enemy* self)
{
    return NewRoutine<SinkCorpseRoutine>(self);
}
QuarnObject* Enemy_Shrink(Enemy* self)
{
    return NewRoutine<ShrinkRoutine>(self);
}

// The starter returns a plain object pointer in C++, so the deduced signature is corrected to
// return the enumerator interface before the method is added. The method is thereby declared in
// the form of a coroutine starter.
void AddRoutineMethod(QuarnClass* klass, const char* name, QuarnObject* (*starter)(Enemy*))
{
    quarn_detail::MethodSignature signature = quarn_detail::InstanceSignature(starter);
    signature.returnType = QuarnTypeRefOfClass(quarn_corlib().enumeratorInterface);
    QuarnClassBuilder(klass).AddMethod(name, signature, kQuarnMethodPublic);
}

// Adds the owner pointer as a field to what DeclareScriptRoutine registers, so each routine type
// must derive from EnemyRoutine or have an owner of its own.
template <class R> void DeclareRoutine(QuarnImage* image, const char* name, QuarnClass* owner, bool (*moveNext)(R*))
{
    DeclareScriptRoutine<R>(image, name, owner, moveNext).Field("<>f__this", &R::owner, kQuarnFieldPrivate);
}
} // namespace

void Enemy_Awake(Enemy* self)
{
    self->voice = M::Component_GetComponent<M::AudioSource>(self);
    M::Transform* effect = M::Transform_Find(Own(self), s_Names.hurtEffect.Get());
    // The hurt effect child is mandatory: without it Awake stops here, before the agent and
    // animation player are fetched.
    Require(effect);
    self->hurtEmitter = M::Component_GetComponent<M::ParticleEmitter>(effect);
    self->deathListener = M::GameObject_FindGameObjectWithTag(s_Names.runCameraTag.Get());
    self->bodyCollider = M::Component_GetComponent<M::Collider>(self);
    self->agent = M::Component_GetComponent<M::NavMeshAgent>(self);
    self->animationPlayer = M::Component_GetComponent<M::Animation>(self);
    M::Object_set_name(M::Component_get_gameObject(self), s_Names.enemy.Get());
    self->moveClip = s_Names.clipWalk.Get();
    Require(self->agent);
    M::NavMeshAgent_set_speed(self->agent, kEnemyWalkSpeed);
    // The upper bounds are exclusive. A restrained enemy rolls 0 to 19, so it walks in 11 cases of
    // 20 and otherwise runs; any other rolls 11 to 29, so it runs in 10 cases of 19 and otherwise
    // sprints.
    self->roll = self->restrained ? M::Random_Range(0, 20) : M::Random_Range(11, 30);
    if (self->roll <= 10)
    {
        self->moveClip = s_Names.clipWalk.Get();
        self->moveSpeed = kEnemyWalkSpeed;
    }
    else if (self->roll <= 20)
    {
        self->moveClip = s_Names.clipRun.Get();
        self->moveSpeed = kEnemyRunSpeed;
    }
    else
    {
        self->moveClip = s_Names.clipSprint.Get();
        self->moveSpeed = kEnemySprintSpeed;
    }
    M::NavMeshAgent_set_speed(self->agent, self->moveSpeed);
}

// The states are tested one after another without else, so a change takes effect in the tests
// below it in the same frame: an idle enemy can begin the chase and enter the attack in one call.
// An attack that falls back to chase waits for the next frame, because the chase test has already
// passed.
void Enemy_Update(Enemy* self)
{
    // A destroyed target reads as none, so the enemy chooses again. The choice takes up the whole
    // frame, and the search repeats on the next one while there is no live target.
    if (!M::Object_op_Implicit(self->target))
    {
        self->targetCandidates =
            M::GameObject_FindGameObjectsWithTag((self->ranged ? s_Names.rangedTag : s_Names.meleeTag).Get());
        const int32_t count = int32_t(quarn_array_length(self->targetCandidates));
        // Any tagged candidate may be drawn, near or far; the build root is the fallback when
        // there are none.
        if (count > 0)
            self->target = ElementAt<M::GameObject>(self->targetCandidates, M::Random_Range(0, count));
        else
            self->target = M::GameObject_FindGameObjectWithTag(s_Names.buildRootTag.Get());
        return;
    }
    const M::Vector3 targetPosition = M::Transform_get_position(M::GameObject_get_transform(self->target));
    self->targetDistance = M::Vector3_Distance(Position(self), targetPosition);
    if (InState(self, s_Names.idle))
    {
        Require(self->animationPlayer);
        M::Animation_CrossFade(self->animationPlayer, s_Names.clipIdle.Get());
        // The comparison is strict: with a sight range of 10, a distance of 9.9 starts the chase
        // and 10 does not.
        if (self->targetDistance < self->sightRange)
            SetState(self, s_Names.chase);
    }
    if (InState(self, s_Names.chase))
    {
        Require(self->agent);
        // Set again on each chase frame, so the path follows a target that moves.
        M::NavMeshAgent_SetDestination(self->agent, targetPosition);
        // Undoes the Stop made by EnterAttack when the enemy returns to the chase.
        M::NavMeshAgent_Resume(self->agent);
        Require(self->animationPlayer);
        // Fading in only when the clip is not playing keeps the gait from being started anew on
        // each frame.
        if (!M::Animation_IsPlaying(self->animationPlayer, self->moveClip))
            M::Animation_CrossFade(self->animationPlayer, self->moveClip);
        if (self->ranged)
        {
            if (self->targetDistance < self->attackRange)
            {
                M::Animation_Stop(self->animationPlayer);
                EnterAttack(self);
            }
        }
        else if (CastProbe(self, kEnemyChaseProbe))
        {
            // The collider may belong to a part deep in a structure, so the Rigidbody is looked
            // for on the root of its hierarchy. Obstacles whose root has none do not trigger the
            // attack.
            M::Transform* root = M::Transform_get_root(M::Component_get_transform(self->probeHit.m_Collider));
            if (M::Object_op_Implicit(M::Component_GetComponent<M::Rigidbody>(root)))
            {
                M::NavMeshAgent_Stop(self->agent);
                EnterAttack(self);
            }
        }
    }
    if (InState(self, s_Names.flee))
    {
        Require(self->agent);
        // Replaces the speed rolled in Awake for as long as the enemy flees.
        M::NavMeshAgent_set_speed(self->agent, kEnemyFleeSpeed);
        Require(self->animationPlayer);
        M::Animation_CrossFade(self->animationPlayer, s_Names.clipSprint.Get());
        if (M::NavMeshAgent_get_hasPath(self->agent))
            M::NavMeshAgent_SetDestination(self->agent, self->fleePoint);
        else
        {
            M::NavMeshAgent_ResetPath(self->agent);
            M::NavMeshAgent_Resume(self->agent);
        }
    }
    if (InState(self, s_Names.attack))
    {
        if (self->ranged)
        {
            // Turned before the step, because the projectile takes its spawn point and rotation
            // from the enemy's own axes.
            M::Transform_LookAt(Own(self), targetPosition);
            AttackStep(self);
            // Attack begins below the range and ends above it: with a range of 8, 7.9 enters, 8.1
            // leaves and exactly 8 keeps the current state.
            if (self->targetDistance > self->attackRange)
            {
                M::Animation_Stop(self->animationPlayer);
                SetState(self, s_Names.chase);
            }
        }
        else
        {
            AttackStep(self);
            // Its return value is not needed, as the test below reads the collider from probeHit.
            // Unlike the chase, it asks for no Rigidbody, so whatever collider is in reach holds
            // the attack.
            CastProbe(self, kEnemyAttackProbe);
            if (!M::Object_op_Implicit(self->probeHit.m_Collider))
            {
                M::Animation_Stop(self->animationPlayer);
                SetState(self, s_Names.chase);
            }
        }
    }
}

// Registers the class, its fields and its handlers. The handlers take their names from the same
// GameLiterals constants as the strings in EnemyNames where both exist, so sender and receiver
// cannot drift apart.
void DeclareEnemy(QuarnImage* image)
{
    s_Names.Declare();
    // Array fields carry no element type that a member pointer could give, so their types are
    // built here and passed with an offset.
    const QuarnTypeRef gameObjects = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::GameObject>, 1));
    const QuarnTypeRef colliders = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Collider>, 1));
    const QuarnTypeRef clips = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::AudioClip>, 1));
    QuarnClass* klass =
        QuarnDeclareClass<Enemy>(image, "", "Enemy")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("state", &Enemy::state)
            .Field("targetDistance", &Enemy::targetDistance)
            .Field("sightRange", &Enemy::sightRange)
            .Field("targetCandidates", QUARN_OFFSETOF(Enemy, targetCandidates), gameObjects)
            .Field("target", &Enemy::target)
            .Field("probeHit", &Enemy::probeHit)
            .Field("agent", &Enemy::agent)
            .Field("animationPlayer", &Enemy::animationPlayer)
            .Field("moveSpeed", &Enemy::moveSpeed)
            .Field("bodyCollider", &Enemy::bodyCollider)
            .Field("sinkPosition", &Enemy::sinkPosition)
            .Field("moveClip", &Enemy::moveClip)
            .Field("roll", &Enemy::roll)
            .Field("attackClip", &Enemy::attackClip)
            .Field("attackReady", &Enemy::attackReady)
            .Field("strikePending", &Enemy::strikePending)
            .Field("restrained", &Enemy::restrained)
            .Field("ranged", &Enemy::ranged)
            .Field("attackRange", &Enemy::attackRange)
            .Field("projectilePrefab", &Enemy::projectilePrefab)
            .Field("effectA", &Enemy::effectA)
            .Field("effectB", &Enemy::effectB)
            .Field("effectC", &Enemy::effectC)
            .Field("effectD", &Enemy::effectD)
            .Field("effectE", &Enemy::effectE)
            .Field("deathListener", &Enemy::deathListener)
            .Field("nearbyColliders", QUARN_OFFSETOF(Enemy, nearbyColliders), colliders)
            .Field("hurtEmitter", &Enemy::hurtEmitter)
            .Field("fleePoint", &Enemy::fleePoint)
            .Field("canHurt", &Enemy::canHurt)
            .Field("voice", &Enemy::voice)
            .Field("strikeSounds", QUARN_OFFSETOF(Enemy, strikeSounds), clips)
            .Field("deathSounds", QUARN_OFFSETOF(Enemy, deathSounds), clips)
            .Field("hurtSound", &Enemy::hurtSound)
            .Field("shrinkSound", &Enemy::shrinkSound)
            .Method(".ctor", &Enemy_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
            .Method("Awake", &Enemy_Awake, kQuarnMethodPrivate)
            .Method("Update", &Enemy_Update, kQuarnMethodPrivate)
            .Method("AttackStep", &AttackStep)
            .Method("AlarmNeighbours", &AlarmNeighbours)
            .Method(L::kMessageVanish, &Enemy_Vanish)
            .Method(L::kMessageWound, &Enemy_Wound)
            .Method(L::kMessageDieWithCorpse, &Enemy_DieWithCorpse)
            .Method(L::kMessageDieWithEffectB, &Enemy_DieWithEffectB)
            .Method(L::kMessageDieWithEffectC, &Enemy_DieWithEffectC)
            .Method(L::kMessageDieWithEffectD, &Enemy_DieWithEffectD)
            .Method(L::kMessageDieWithEffectE, &Enemy_DieWithEffectE)
            .Method(L::kMessageAlarm, &Enemy_OnAlarm)
            .Get();
    // These three go through AddRoutineMethod rather than Method, so that their return type is
    // declared as an enumerator.
    AddRoutineMethod(klass, L::kMessageShrink, &Enemy_Shrink);
    AddRoutineMethod(klass, L::kMessageDieLater, &Enemy_DieLater);
    AddRoutineMethod(klass, L::kMessageSinkCorpse, &Enemy_SinkCorpse);
    // The routine classes take klass as their owner, so the enemy class has to be complete first.
    DeclareRoutine<ShrinkRoutine>(image, "<Shrink>c__Iterator0", klass, &Shrink_MoveNext);
    DeclareRoutine<DieLaterRoutine>(image, "<DieLater>c__Iterator1", klass, &DieLater_MoveNext);
    DeclareRoutine<SinkCorpseRoutine>(image, "<SinkCorpse>c__Iterator2", klass, &SinkCorpse_MoveNext);
}
} // namespace Game
