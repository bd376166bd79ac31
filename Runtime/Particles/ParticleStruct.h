#pragma once
// The records the legacy particle components share: one live particle, the per-emitter
// state handed from the emitter to its animator and renderer, and the generator type of the
// module's three random sequences.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Random.h"

/// No emitter holds more particles than this; larger requests are cut.
constexpr uint32_t kMaxParticleCount = 16250;

/// One live particle, stored by value in its emitter's array.
struct Particle
{
    Vector3f position;      ///< simulation space: world, or the emitter's rigid local frame
    Vector3f velocity;      ///< units per second in simulation space
    float size;             ///< edge length of the quad
    float rotation;         ///< radians about the view axis (or the quad's normal)
    float angularVelocity;  ///< radians per second
    float energy;           ///< seconds of life left; removed when not above 0
    float startEnergy;      ///< seconds of life at birth
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "particles are packed records");

/// One per emitter: written by the emitter and the animator, read by the renderer.
struct ParticleSharedInfo
{
    MinMaxAABB bounds;                 ///< around the particle positions, simulation space
    float maxEmitterParticleSize = 0;  ///< the emitter's maxSize
    float maxParticleSize = 0;         ///< the largest size a particle reaches after growth
    float maxEnergy = 0;               ///< the emitter's maxEnergy in [0, 1e20]
    bool useWorldSpace = false;
    bool hadEverEmitted = false;       ///< m_Emit seen at a step since the last deactivation
    bool isEmitting = false;           ///< m_Emit at the latest step
};

/// Xorshift128 with the engine's seeding; GetFloat and Range are the shared generator's.
struct XorShiftRandom : GlobalRandom
{
    XorShiftRandom() : GlobalRandom{0, 0, 0, 0} {}
    explicit XorShiftRandom(uint32_t seed) : GlobalRandom{0, 0, 0, 0} { Seed(seed); }
    void Seed(uint32_t seed) { SetSeed(seed); }
    uint32_t Next() { return Get(); }
};

/// Truncation toward zero that gives 0 for negative values and for NaN (a plain cast of
/// those is undefined); values past the unsigned range give the largest.
inline uint32_t FloatToUnsignedSafe(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}
