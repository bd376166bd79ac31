#pragma once
// ParticleAnimator: makes the particles of the ParticleEmitter on its GameObject live. At
// every emitter step it ages them and removes the dead, colours them from five keys over
// their life, applies damping, forces and a rotation about an axis, moves, grows and spins
// them, refreshes the emitter's bounds and largest size, and destroys its GameObject once
// the effect is over (auto-destruction). It has no per-frame hook of its own.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Particles/ParticleEmitter.h"

class ParticleAnimator : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS(ParticleAnimator, Component)

    /// autodestruct states: off, on and waiting for particles, on after particles existed.
    enum AutoDestruct : int32_t
    {
        kAutoDestructOff = 0,
        kAutoDestructWaiting = 1,
        kAutoDestructArmed = 2,
    };
    static constexpr int kColorKeyCount = 5;

    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    /// damping is clamped to [0, 1] after every kind, the reference remap included.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// One emitter step's animation of its particles.
    void Animate(ParticleArray& particles, ParticleSharedInfo& info, float deltaTime);
    /// Ageing, removal, colour, forces, motion, growth, bounds and spin in one pass.
    void AnimateParticles(ParticleArray& particles, ParticleSharedInfo& info, float deltaTime);
    bool ShouldAutoDestruct(const ParticleSharedInfo& info) const;

    /// The animation generator (seed 2), seeded again at every integrated scene load.
    static XorShiftRandom& GetAnimationRandom();
    static void ReseedRandom();

    // ---- fields, in declaration order ----
    Vector3f worldRotationAxis{0, 0, 0};
    Vector3f localRotationAxis{0, 0, 0};
    Vector3f rndForce{0, 0, 0};
    Vector3f force{0, 0, 0};
    float damping = 1;
    float sizeGrow = 0;
    ColorRGBA32 colorAnimation[kColorKeyCount];
    int32_t autodestruct = kAutoDestructOff;
    bool doesAnimateColor = true;
    bool stopSimulation = false;
};

/// The integer blend of two 32-bit colours by b/256 (b in 0..255), per byte.
inline uint32_t BlendColorWords(uint32_t c0, uint32_t c1, uint32_t b)
{
    constexpr uint32_t m = 0x00FF00FFu;
    const uint32_t even = ((c0 & m) + ((b * ((c1 & m) - (c0 & m))) >> 8)) & m;
    const uint32_t odd = ((c0 & 0xFF00FF00u) + b * (((c1 >> 8) & m) - ((c0 & 0xFF00FF00u) >> 8))) & 0xFF00FF00u;
    return even | odd;
}

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kShown = 0x800;
    static const char* const kKeyNames[kColorKeyCount] = {"colorAnimation[0]", "colorAnimation[1]",
                                                          "colorAnimation[2]", "colorAnimation[3]",
                                                          "colorAnimation[4]"};
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < kColorKeyCount; ++i)
        transfer.Transfer(colorAnimation[i], kKeyNames[i], kShown);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow", kShown);
    transfer.Transfer(rndForce, "rndForce", kShown);
    transfer.Transfer(force, "force", kShown);
    transfer.Transfer(damping, "damping", kShown);
    transfer.Transfer(stopSimulation, "stopSimulation", kMetaFlagInternal);
    bool destruct = autodestruct != kAutoDestructOff;
    transfer.Transfer(destruct, "autodestruct");
    if (transfer.IsReading())
    {
        if (!destruct)
            autodestruct = kAutoDestructOff;
        else if (autodestruct != kAutoDestructWaiting && autodestruct != kAutoDestructArmed)
            autodestruct = kAutoDestructWaiting;
    }
    // Not a number becomes 0 with the negatives.
    if (!(damping >= 0.0f))
        damping = 0.0f;
    else if (damping > 1.0f)
        damping = 1.0f;
}

void RegisterClass_ParticleAnimator();
void InitializeClass_ParticleAnimator();
void CleanupClass_ParticleAnimator();
