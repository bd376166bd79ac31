// The beam emitter: a short sphere cast ahead; held on an enemy for its required time in ticks
// of 0.1 s, it sends its hit message every frame after; moved off, it starts over. Its sound
// runs start, loop and stop clips.
#include <string>

#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/Game/World/WeaponsShared.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Time.h"

namespace Game::Weapons
{
namespace
{
// State of the sound coroutine. Step 0 plays the start clip, step 1 switches to the loop clip, and
// step 2 keeps it going until the emitter's onTarget drops, then plays the stop clip.
struct BeamSoundRoutine : ScriptRoutine
{
    BeamEmitter* owner;
};

QuarnStringLiteral s_BeamSound("BeamSound");

// Indices into beamClips, so the array has to hold its clips in this order.
enum BeamClip : int32_t
{
    kBeamStart,
    kBeamLoop,
    kBeamStop
};

M::AudioClip* Clip(BeamEmitter* self, int32_t which)
{
    M::AudioClip* clip = ElementAt<M::AudioClip>(self->beamClips, which);
    Require(clip);
    return clip;
}

void BeamEmitter_Start(BeamEmitter* self)
{
    self->beamAudio = M::Component_GetComponent<M::AudioSource>(self);
    self->beamParticles = M::Component_GetComponent<M::ParticleEmitter>(self);
}

void BeamEmitter_Update(BeamEmitter* self)
{
    M::Transform* own = M::Component_get_transform(self);
    const bool hit = M::Physics_SphereCast(M::Transform_get_position(own), kBeamRadius, M::Transform_get_forward(own),
                                           &self->beamHit, kBeamRange);
    // beamHit is read after a successful cast and not otherwise, so a miss cannot bring back the
    // collider of an earlier frame.
    M::Collider* target = hit ? M::RaycastHit_get_collider(&self->beamHit) : nullptr;
    // A miss and a hit on something not named as an enemy count the same: both lose all progress
    // and switch the particles off.
    if (!Exists(target) || !IsNamed(ObjectOf(target), Names().enemy))
    {
        self->onTarget = false;
        self->tickTimer = 0;
        self->timeOnTarget = 0;
        Require(self->beamParticles);
        M::ParticleEmitter_set_emit(self->beamParticles, false);
        return;
    }
    // onTarget turns true once per contact, which starts one sound routine for it instead of one
    // per frame.
    if (!self->onTarget)
    {
        self->onTarget = true;
        M::MonoBehaviour_StartCoroutine(self, s_BeamSound.Get(), nullptr);
    }
    Require(self->beamParticles);
    M::ParticleEmitter_set_emit(self->beamParticles, true);
    if (self->timeOnTarget < self->requiredTime)
    {
        self->tickTimer += M::Time_get_deltaTime();
        // The timer restarts from zero and drops the excess. At 0.04 s a frame it reads 0.04,
        // 0.08, 0.12, so a tick worth 0.1 s is credited after 0.12 s.
        if (self->tickTimer > kBeamTick)
        {
            self->tickTimer = 0;
            self->timeOnTarget += kBeamTick;
        }
        Log("BeamEmitter: " + std::to_string(self->timeOnTarget));
    }
    // Tested apart from the block above, so the frame whose tick completes the time also sends the
    // message. A requiredTime of 0 sends from the first frame on target.
    if (self->timeOnTarget >= self->requiredTime)
    {
        if (!self->hitMessage)
            quarn_throw_null_reference();
        SendTo(ObjectOf(target), self->hitMessage);
    }
}

bool BeamSound_MoveNext(BeamSoundRoutine* self)
{
    BeamEmitter* emitter = self->owner;
    if (self->step < 0 || !Exists(emitter))
        return EndRoutine(self);
    M::AudioSource* audio = emitter->beamAudio;
    Require(audio);
    if (self->step == 0)
    {
        // When the target is lost and regained between two polls, the earlier routine is still
        // looping and carries on with onTarget true again; this second one ends here and leaves
        // the source to it.
        if (M::AudioSource_get_isPlaying(audio))
            return EndRoutine(self);
        M::AudioClip* start = Clip(emitter, kBeamStart);
        M::AudioSource_set_clip(audio, start);
        M::AudioSource_Play(audio);
        // Waits out the start clip's length, so the loop clip follows it instead of cutting it
        // off.
        return YieldWait(self, M::AudioClip_get_length(start), 1);
    }
    // Step 1 just prepares the loop clip and falls through: the onTarget branch below starts it,
    // or, if the beam has already moved off, the stop clip replaces it unheard.
    if (self->step == 1)
    {
        M::AudioSource_set_clip(audio, Clip(emitter, kBeamLoop));
        M::AudioSource_set_loop(audio, true);
    }
    // onTarget is polled once per kBeamTick, so the stop clip can lag the loss of the target by
    // about that long.
    if (emitter->onTarget)
    {
        if (!M::AudioSource_get_isPlaying(audio))
            M::AudioSource_Play(audio);
        return YieldWait(self, kBeamTick, 2);
    }
    M::AudioSource_set_clip(audio, Clip(emitter, kBeamStop));
    // Looping was switched on for the previous clip and has to be cleared, or the stop clip would
    // repeat without end.
    M::AudioSource_set_loop(audio, false);
    if (!M::AudioSource_get_isPlaying(audio))
        M::AudioSource_Play(audio);
    return EndRoutine(self);
}
} // namespace

void DeclareBeamEmitter(QuarnImage* image)
{
    s_BeamSound.Declare();
    QuarnClass* beam = QuarnDeclareClass<BeamEmitter>(image, "", "BeamEmitter")
                           .Parent(QuarnClassOf<M::MonoBehaviour>)
                           .Field("hitMessage", &BeamEmitter::hitMessage)
                           .Field("requiredTime", &BeamEmitter::requiredTime)
                           .Field("tickTimer", &BeamEmitter::tickTimer)
                           .Field("timeOnTarget", &BeamEmitter::timeOnTarget)
                           .Field("beamHit", &BeamEmitter::beamHit)
                           .Field("beamParticles", &BeamEmitter::beamParticles)
                           .Field("onTarget", &BeamEmitter::onTarget)
                           .Field("beamAudio", &BeamEmitter::beamAudio)
                           .Field("beamClips", QUARN_OFFSETOF(BeamEmitter, beamClips),
                                  QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::AudioClip>, 1)))
                           .Method("Start", &BeamEmitter_Start, kQuarnMethodPrivate)
                           .Method("Update", &BeamEmitter_Update, kQuarnMethodPrivate);
    // The name "BeamSound" is the one BeamEmitter_Update passes to StartCoroutine, so the two have
    // to change together.
    DeclareNamedRoutine<BeamSoundRoutine, BeamEmitter>(image, beam, "BeamSound", "<BeamSound>c__Iterator0",
                                                       &BeamSound_MoveNext);
}
} // namespace Game::Weapons
