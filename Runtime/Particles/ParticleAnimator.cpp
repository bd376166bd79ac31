/*
 * Advances an emitter's particles by one step, in a single pass that compacts the array as
 * particles die. An empty array leads only to the auto-destruct test; otherwise the destruct state
 * is armed, and the pass runs unless simulation is stopped. The pass rebuilds the bounds from the
 * survivors and derives the largest size from the growth rate. One random generator is shared by
 * all animators, so the order in which they run affects their results.
 */
#include "Runtime/Particles/ParticleAnimator.h"

#include <cmath>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ParticleAnimator, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(ParticleAnimator)

namespace
{
XorShiftRandom s_AnimationRandom(2);

// In the order of colorAnimation, from birth to death: nearly transparent, opaque at mid-life,
// then faded again.
constexpr uint8_t kDefaultAlpha[ParticleAnimator::kColorKeyCount] = {10, 180, 255, 180, 10};
} // namespace

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    for (int i = 0; i < kColorKeyCount; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, kDefaultAlpha[i]);
}

ParticleAnimator::~ParticleAnimator() = default;

// Armed is enough by itself; the waiting state also needs an emitter that has emitted and is now
// off. Whether particles remain is left to the caller to check.
bool ParticleAnimator::ShouldAutoDestruct(const ParticleSharedInfo& info) const
{
    return autodestruct != kAutoDestructOff &&
           (autodestruct == kAutoDestructArmed || (info.hadEverEmitted && !info.isEmitting));
}

void ParticleAnimator::Animate(ParticleArray& particles, ParticleSharedInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        // At the next processing of delayed calls; asked again at every step it holds.
        if (ShouldAutoDestruct(info))
            DestroyObjectAfterDelay(GetGameObjectPtr(), -100.0f);
        return;
    }
    // Seeing one particle is enough to arm, so the next empty step destroys the object even if the
    // emitter is still on. This comes before the stopSimulation test, so a stopped effect is armed
    // too.
    if (autodestruct == kAutoDestructWaiting)
        autodestruct = kAutoDestructArmed;
    if (stopSimulation)
        return;
    // Drops the old extent, so the bounds can shrink as particles die.
    info.bounds.Init();
    AnimateParticles(particles, info, deltaTime);
    // A shrinking particle is never larger than at birth.
    info.maxParticleSize = sizeGrow < 0.0f
                               ? info.maxEmitterParticleSize
                               : info.maxEmitterParticleSize * std::pow(1.0f + sizeGrow, info.maxEnergy);
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, ParticleSharedInfo& info, float dt)
{
    const Transform& transform = GetGameObject().GetTransform();
    // Both axes are brought into the space the particles are stored in: world space for world
    // simulation, otherwise the transform's local space.
    Vector3f axis = info.useWorldSpace ? worldRotationAxis + transform.TransformDirection(localRotationAxis)
                                       : transform.InverseTransformDirection(worldRotationAxis) + localRotationAxis;
    axis *= dt;
    // The power makes damping independent of step length: with damping 0.25, two steps of 0.5 each
    // multiply by 0.5, the same as one step of 1.
    const float dampFactor = std::pow(damping, dt);
    const float growFactor = std::pow(1.0f + sizeGrow, dt);
    const Vector3f f = force * dt;
    const Vector3f g = rndForce * dt;
    // Life order: key 0 is the colour at death.
    uint32_t keys[kColorKeyCount];
    for (int k = 0; k < kColorKeyCount; ++k)
        keys[k] = colorAnimation[kColorKeyCount - 1 - k].GetUInt32();
    const bool animateColor = doesAnimateColor;
    // Local copies: stores to the particles may not alias them, so they stay in registers.
    XorShiftRandom random = s_AnimationRandom;
    MinMaxAABB bounds = info.bounds;

    size_t count = particles.size();
    Particle* data = particles.data();
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        p.energy -= dt;
        // The negated test also removes a particle whose energy is not a number.
        if (!(p.energy > 0.0f))
        {
            // The last one takes the slot and is aged in this same pass.
            p = data[count - 1];
            --count;
            continue;
        }
        if (animateColor)
        {
            // t runs from 4 at birth to 0 at death. The cap keeps keys[j + 1] inside the array,
            // also for a startEnergy of 0, where the division gives infinity.
            float t = p.energy * 4.0f / p.startEnergy;
            if (!(t < 3.99999f))
                t = 3.99999f;
            const uint32_t j = FloatToUnsignedSafe(t);
            // For energy 5 of 8, t is 2.5, so j = 2 and b = 128: about halfway between
            // colorAnimation[2] and colorAnimation[1].
            const uint32_t b = FloatToUnsignedSafe((t - float(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32::FromUInt32(BlendColorWords(keys[j], keys[j + 1], b));
        }
        // Three draws for every live particle, whatever the settings.
        Vector3f& v = p.velocity;
        const float ux = random.GetFloat(), uy = random.GetFloat(), uz = random.GetFloat();
        // The bracket equals g * (1 - 2u), spreading the push evenly to both sides of zero: g.x =
        // 2 and ux = 0.25 give 1.
        v.x = v.x * dampFactor + f.x + (g.x * (1.0f - ux) - g.x * ux);
        v.y = v.y * dampFactor + f.y + (g.y * (1.0f - uy) - g.y * uy);
        v.z = v.z * dampFactor + f.z + (g.z * (1.0f - uz) - g.z * uz);
        v += Cross(axis, v);
        // Uses the velocity just updated, so this step's forces already move the particle.
        p.position += v * dt;
        p.size *= growFactor;
        bounds.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    // Only ever shrinks, so no uninitialised element is exposed.
    particles.resize_uninitialized(count);
    // Without this store the next animator would repeat the same random sequence.
    s_AnimationRandom = random;
    info.bounds = bounds;
}

XorShiftRandom& ParticleAnimator::GetAnimationRandom()
{
    return s_AnimationRandom;
}

void ParticleAnimator::ReseedRandom()
{
    s_AnimationRandom.Seed(2);
}

void InitializeClass_ParticleAnimator()
{
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Register(&ParticleAnimator::ReseedRandom);
}

void CleanupClass_ParticleAnimator()
{
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Unregister(&ParticleAnimator::ReseedRandom);
}
