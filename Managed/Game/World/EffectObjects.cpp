// The short-lived objects of the fights: a target that shows hits and goes at zero hit
// points, sounds that remove themselves, and effects that fade out or turn into another.
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Random.h"

namespace Game::Weapons
{
namespace
{
// Steps: 0 plays the owner's clip, 1 destroys its object, and a negative step means the routine is
// over.
struct PlayAndRemoveRoutine : ScriptRoutine
{
    PlaySoundThenDestroy* owner;
};

// Same two steps as PlayAndRemoveRoutine, but the clip is drawn at random and the wait is a
// constant.
struct PlayRandomOnceRoutine : ScriptRoutine
{
    RandomSoundThenDestroy* owner;
};

// Step 0 waits out the delay, step 1 spawns or strips the emitter, and step 2 is reached only when
// no prefab was spawned.
struct DelayRoutine : ScriptRoutine
{
    DelayedRemoval* owner;
};

QuarnStringLiteral s_PlayAndRemove("PlayAndRemove");
QuarnStringLiteral s_PlayRandomOnce("PlayRandomOnce");
QuarnStringLiteral s_DelayRoutine("DelayRoutine");

void EffectOnHit_Start(EffectOnHit* self)
{
    self->effectPoint = Parts::FindChild(self, Names().effectPoint);
}

// Shows the hit before subtracting it, so the killing blow has its effect too. With 3 hit points,
// hits of 2 and 1 leave 1 and then 0, and the second destroys the object.
void EffectOnHit_ApplyDamage(EffectOnHit* self, int32_t amount)
{
    // A missing or destroyed effect point falls back to the object's own position.
    const M::Vector3 at = Exists(self->effectPoint) ? M::Transform_get_position(self->effectPoint) : PositionOf(self);
    Spawn(self->hitEffect, at, M::Quaternion_get_identity());
    self->hitPoints -= amount;
    if (self->hitPoints <= 0)
        M::Object_Destroy(ObjectOf(self));
}

void PlaySoundThenDestroy_Start(PlaySoundThenDestroy* self)
{
    self->soundSource = M::Component_GetComponent<M::AudioSource>(self);
    // The routine is started by name, so this literal must equal the name passed to
    // DeclareNamedRoutine below.
    M::MonoBehaviour_StartCoroutine(self, s_PlayAndRemove.Get(), nullptr);
}

bool PlayAndRemove_MoveNext(PlayAndRemoveRoutine* self)
{
    PlaySoundThenDestroy* owner = self->owner;
    // The owner can be destroyed while the routine waits; the remaining step is then dropped
    // instead of touching it.
    if (self->step < 0 || !Exists(owner))
        return EndRoutine(self);
    if (self->step == 0)
    {
        Require(owner->soundSource);
        M::AudioClip* clip = M::AudioSource_get_clip(owner->soundSource);
        Require(clip);
        M::AudioSource_Play(owner->soundSource);
        // The wait is the clip's own length, so a 2.5-second clip has its object destroyed about
        // 2.5 seconds after it starts.
        return YieldWait(self, M::AudioClip_get_length(clip), 1);
    }
    M::Object_Destroy(ObjectOf(owner));
    return EndRoutine(self);
}

void RandomSoundThenDestroy_Start(RandomSoundThenDestroy* self)
{
    M::MonoBehaviour_StartCoroutine(self, s_PlayRandomOnce.Get(), nullptr);
}

bool PlayRandomOnce_MoveNext(PlayRandomOnceRoutine* self)
{
    RandomSoundThenDestroy* owner = self->owner;
    if (self->step < 0 || !Exists(owner))
        return EndRoutine(self);
    if (self->step == 0)
    {
        owner->soundSource = M::Component_GetComponent<M::AudioSource>(owner);
        Require(owner->soundSource);
        const int32_t count = LengthOf(owner->sounds);
        // The upper bound is exclusive: four sounds give indexes 0 to 3. An empty array gives no
        // clip, which Require rejects before anything plays.
        M::AudioClip* clip = count > 0 ? ElementAt<M::AudioClip>(owner->sounds, M::Random_Range(0, count)) : nullptr;
        Require(clip);
        M::AudioSource_PlayOneShot(owner->soundSource, clip, 1.0f);
        // Being constant, this wait makes the moment of removal the same whichever clip was drawn.
        return YieldWait(self, kRandomSoundTime, 1);
    }
    // Only the audio source and this component are destroyed, whereas PlayAndRemove passes
    // ObjectOf(owner).
    M::Object_Destroy(owner->soundSource);
    M::Object_Destroy(owner);
    return EndRoutine(self);
}

void DelayedRemoval_ctor(DelayedRemoval* self)
{
    self->delay = 1;
}

void DelayedRemoval_Start(DelayedRemoval* self)
{
    // The routine's first step reads only the delay, so childComponent may still be filled in
    // after the start.
    M::MonoBehaviour_StartCoroutine(self, s_DelayRoutine.Get(), nullptr);
    // Spawn mode never reads childComponent, so the search is skipped there.
    if (!self->spawnMode)
        self->childComponent = M::Component_GetComponentInChildren<M::ParticleEmitter>(self);
}

bool Delay_MoveNext(DelayRoutine* self)
{
    DelayedRemoval* owner = self->owner;
    if (self->step < 0 || !Exists(owner))
        return EndRoutine(self);
    switch (self->step)
    {
    case 0:
        return YieldWait(self, owner->delay, 1);
    case 1:
        if (owner->spawnMode)
        {
            // The position is taken while the owner still stands, raised along the world's up axis
            // by kRemovalSpawnHeight.
            const M::Vector3 at = M::Vector3_op_Addition(
                PositionOf(owner), M::Vector3_op_Multiply(M::Vector3_get_up(), kRemovalSpawnHeight));
            Spawn(owner->spawnPrefab, at, M::Quaternion_get_identity());
            M::Object_Destroy(ObjectOf(owner));
            return EndRoutine(self);
        }
        // Only the emitter goes now; the rest of the object stays for the grace time and is
        // destroyed in step 2.
        M::Object_Destroy(owner->childComponent);
        return YieldWait(self, kRemovalGrace, 2);
    default:
        M::Object_Destroy(ObjectOf(owner));
        return EndRoutine(self);
    }
}
} // namespace

// Registers the four behaviours and their routines. Each class that owns a routine is declared
// first, because its handle is passed on to DeclareNamedRoutine.
void DeclareEffectObjects(QuarnImage* image)
{
    for (QuarnStringLiteral* name : {&s_PlayAndRemove, &s_PlayRandomOnce, &s_DelayRoutine})
        name->Declare();
    QuarnDeclareClass<EffectOnHit>(image, "", "EffectOnHit")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("hitPoints", &EffectOnHit::hitPoints)
        .Field("hitEffect", &EffectOnHit::hitEffect)
        .Field("effectPoint", &EffectOnHit::effectPoint)
        .Method("Start", &EffectOnHit_Start, kQuarnMethodPrivate)
        .Method("ApplyDamage", &EffectOnHit_ApplyDamage);

    QuarnClass* playSound = QuarnDeclareClass<PlaySoundThenDestroy>(image, "", "PlaySoundThenDestroy")
                                .Parent(QuarnClassOf<M::MonoBehaviour>)
                                .Field("soundSource", &PlaySoundThenDestroy::soundSource)
                                .Method("Start", &PlaySoundThenDestroy_Start, kQuarnMethodPrivate);
    DeclareNamedRoutine<PlayAndRemoveRoutine, PlaySoundThenDestroy>(
        image, playSound, "PlayAndRemove", "<PlayAndRemove>c__Iterator0", &PlayAndRemove_MoveNext);

    // The array field needs its offset and element class spelled out, unlike soundSource, whose
    // member pointer is enough.
    QuarnClass* randomSound =
        QuarnDeclareClass<RandomSoundThenDestroy>(image, "", "RandomSoundThenDestroy")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("soundSource", &RandomSoundThenDestroy::soundSource)
            .Field("sounds", QUARN_OFFSETOF(RandomSoundThenDestroy, sounds),
                   QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::AudioClip>, 1)))
            .Method("Start", &RandomSoundThenDestroy_Start, kQuarnMethodPrivate);
    DeclareNamedRoutine<PlayRandomOnceRoutine, RandomSoundThenDestroy>(
        image, randomSound, "PlayRandomOnce", "<PlayRandomOnce>c__Iterator0", &PlayRandomOnce_MoveNext);

    QuarnClass* removal = QuarnDeclareClass<DelayedRemoval>(image, "", "DelayedRemoval")
                              .Parent(QuarnClassOf<M::MonoBehaviour>)
                              .Field("delay", &DelayedRemoval::delay)
                              .Field("childComponent", &DelayedRemoval::childComponent)
                              .Field("spawnMode", &DelayedRemoval::spawnMode)
                              .Field("spawnPrefab", &DelayedRemoval::spawnPrefab)
                              .Method(".ctor", &DelayedRemoval_ctor, Parts::kCtorFlags)
                              .Method("Start", &DelayedRemoval_Start, kQuarnMethodPrivate);
    DeclareNamedRoutine<DelayRoutine, DelayedRemoval>(image, removal, "DelayRoutine", "<DelayRoutine>c__Iterator0",
                                                      &Delay_MoveNext);
}
} // namespace Game::Weapons
