/*
 * Creates particles for active emitters and hands them on for animation and drawing. Active
 * emitters sit in one global list; a step publishes the shared particle info, emits, lets the
 * animator on the same GameObject age the array, then flags the renderer. Emission turns a random
 * rate into a whole count, limits it by capacity, appends zeroed particles and leaves their setup
 * to the concrete emitter type. Emission and shape use separate generators shared between
 * emitters, so adding, removing or reordering a draw changes what later emitters produce.
 */
#include "Runtime/Particles/ParticleEmitter.h"

#include <cmath>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ParticleEmitter, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(ParticleEmitter)
ORVEX_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
ORVEX_IMPLEMENT_SERIALIZE_WITH(EllipsoidParticleEmitter)

namespace
{
constexpr float kMaxEnergy = 1e20f;
constexpr float kTwoPi = 6.2831855f;

XorShiftRandom s_EmissionRandom(5);
XorShiftRandom s_ShapeRandom(3);
// Emptied at exit by its destructor, after every emitter is gone.
List<ParticleEmitter> s_StepList;

// Maps negatives and not-a-number to 0 and infinity to kMaxEnergy, so lifetimes stay finite.
float ClampEnergy(float energy)
{
    if (!(energy > 0.0f))
        return 0.0f;
    return energy < kMaxEnergy ? energy : kMaxEnergy;
}

/// The unit vector, or 0 for one not longer than 0.00001.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Particles(kMemParticles)
{
}

ParticleEmitter::~ParticleEmitter() = default;

bool ParticleEmitter::IsActiveInHierarchy() const
{
    // The attachment test must come first, since GetGameObject is used only once a GameObject is
    // known to be there.
    return IsAttached() && GetGameObject().IsActive();
}

void ParticleEmitter::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    const bool active = IsActiveInHierarchy();
    if (active)
        ResetEmitterPosition();
    // An empty array is what lets a one-shot emitter fire, so clearing here makes it burst again
    // after activation.
    if (m_OneShot)
        ClearParticles();
    // Needed although ClearParticles does the same, because that call is made for one-shot
    // emitters only.
    SetInStepList(active);
}

void ParticleEmitter::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Otherwise a waiting auto-destruct could fire after reactivation on the strength of an
    // earlier run. The particles themselves are kept.
    m_Info.hadEverEmitted = false;
    m_StepListNode.RemoveFromList();
}

// ---- stepping ----

void ParticleEmitter::StepAll()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the delta is 0, which the other overload ignores.
    StepAll(time ? time->GetDeltaTime() : 0.0f);
}

void ParticleEmitter::StepAll(float deltaTime)
{
    // A paused or frozen frame neither emits nor ages.
    if (!(deltaTime >= 0.0001f))
        return;
    s_StepList.ForEach([deltaTime](ListNode<ParticleEmitter>& node) { node.GetData()->Step(deltaTime); });
}

// Safe to repeat with the same flag: the membership test prevents a second insertion.
void ParticleEmitter::SetInStepList(bool active)
{
    if (active && !m_StepListNode.IsInList())
        s_StepList.push_back(m_StepListNode);
    else if (!active)
        m_StepListNode.RemoveFromList();
}

size_t GetParticleStepListSize()
{
    return s_StepList.size();
}

// Fills m_Info before looking at the animator, because ShouldAutoDestruct reads hadEverEmitted and
// isEmitting from it. Emission precedes animation, so new particles are aged in the step that made
// them.
void ParticleEmitter::Step(float deltaTime)
{
    // List membership follows activity only, so a disabled emitter stays listed and is turned away
    // here.
    if (!IsActiveInHierarchy() || !m_Enabled)
        return;
    // InitNewParticles gets no delta time as an argument; the ellipsoid emitter reads it from this
    // field.
    m_StepDeltaTime = deltaTime;
    m_Info.maxEmitterParticleSize = maxSize;
    m_Info.maxParticleSize = maxSize;
    m_Info.maxEnergy = ClampEnergy(maxEnergy);
    m_Info.useWorldSpace = useWorldSpace;
    // Stays set when emission is switched off, until Deactivate resets it.
    if (m_Emit)
        m_Info.hadEverEmitted = true;
    m_Info.isEmitting = m_Emit;

    GameObject& gameObject = GetGameObject();
    auto* animator = static_cast<ParticleAnimator*>(gameObject.FindComponentDerivedFrom(ClassID(ParticleAnimator)));
    // A one-shot effect about to destroy itself emits no further burst.
    const bool holdBurst = animator && m_OneShot && m_Particles.empty() && animator->ShouldAutoDestruct(m_Info);
    if (m_Emit && !holdBurst)
        EmitForFrame(deltaTime);
    if (animator)
        animator->Animate(m_Particles, m_Info, deltaTime);
    if (auto* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(ClassID(ParticleRenderer))))
        renderer->SetPendingUpdate(true);
}

// ---- emission ----

void ParticleEmitter::EmitForFrame(float deltaTime)
{
    const float limit = float(kMaxParticleCount);
    uint32_t capacity;
    if (m_OneShot)
        capacity = FloatToUnsignedSafe(std::fmin(maxEmission, limit) + 0.5f);
    else
    {
        // A whole product p of at least 1 gives p + 1: the rounding constant is one ulp below 1.
        const float product = maxEmission * maxEnergy;
        // Rate times lifetime estimates how many particles are alive at once; a product of 2.5
        // gives 3. Taking the minimum before the conversion keeps huge products in range.
        capacity = FloatToUnsignedSafe(std::fmin(product, limit) + 0.99999994f);
    }
    // Reserving up front avoids growing the array in small steps as the population builds up.
    m_Particles.reserve(capacity);

    // Particles per second for a continuous emitter, but the size of the whole burst for a
    // one-shot one.
    float rate = GetEmissionRandom().Range(minEmission, maxEmission);
    if (rate > float(capacity))
        rate = float(capacity);

    uint32_t count = 0;
    if (m_OneShot)
        count = m_Particles.empty() ? FloatToUnsignedSafe(rate + 0.5f) : 0;
    else
    {
        // Carries the fraction over so that low rates still emit: rate 40 with a step of 0.0625
        // gives 2.5, so 2 now with 0.5 kept, then 3 in the next step.
        const float accumulated = rate * deltaTime + emissionFraction;
        count = FloatToUnsignedSafe(accumulated);
        emissionFraction = accumulated - float(count);
    }
    // The array may already exceed a capacity that was lowered since, hence the guard against
    // unsigned wrap. Particles cut off here are dropped, not carried over, as the fraction is
    // already settled.
    const uint32_t spare = capacity > m_Particles.size() ? capacity - uint32_t(m_Particles.size()) : 0;
    if (count > spare)
        count = spare;

    if (useWorldSpace)
    {
        // Done even when nothing is emitted, so the distance between the two positions covers one
        // step and not the time since the last emission.
        prevEmitterPosition = emitterPosition;
        emitterPosition = GetGameObject().GetTransform().GetPosition();
    }
    else
        prevEmitterPosition = emitterPosition = Vector3f(0, 0, 0);

    if (count >= 1)
        EmitCount(count, SafeInverseDeltaTime(deltaTime));
}

void ParticleEmitter::EmitCount(uint32_t count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    // Makes both positions equal before the first emission, so a jump from a stale position adds
    // neither velocity nor a trail.
    if (firstFrame)
    {
        ResetEmitterPosition();
        firstFrame = false;
    }
    const size_t oldSize = m_Particles.size();
    // Summed in 64 bits so that a large count cannot wrap where size_t is 32 bits wide.
    const uint64_t wanted = uint64_t(oldSize) + count;
    const size_t newSize = size_t(wanted < kMaxParticleCount ? wanted : kMaxParticleCount);
    if (newSize <= oldSize)
        return;
    Particle zero{};
    m_Particles.resize_initialized(newSize, zero);
    Vector3f baseVelocity;
    Matrix3x3f emitterMatrix;
    ComputeBaseVelocity(inverseDeltaTime, baseVelocity, emitterMatrix);
    // oldSize is the first new index; older particles must be left untouched.
    InitNewParticles(m_Particles, baseVelocity, emitterMatrix, oldSize);
}

void ParticleEmitter::ComputeBaseVelocity(float inverseDeltaTime, Vector3f& baseVelocity, Matrix3x3f& emitterMatrix)
{
    const Transform& transform = GetGameObject().GetTransform();
    if (useWorldSpace)
    {
        emitterPosition = transform.GetPosition();
        QuaternionToMatrix3x3(transform.GetRotation(), emitterMatrix);
        // Adds a share of the emitter's own speed: a move of 0.5 in a step of 0.1 is a speed of 5,
        // and a scale of 0.05 passes on 0.25.
        baseVelocity = emitterMatrix.MultiplyVector3(localVelocity) + worldVelocity +
                       (emitterPosition - prevEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    else
    {
        // Particles stored in local space already turn with the transform, so only worldVelocity
        // needs converting.
        emitterMatrix.SetIdentity();
        baseVelocity = localVelocity + transform.InverseTransformDirection(worldVelocity);
    }
}

// Draws from the caller's generator. With startEnergy 2 and a step of 0.1 the energy is 2.101, and
// about 2.001 is left after the first ageing; the small surplus lets even a zero lifetime get
// through that first step.
void ParticleEmitter::InitParticleEnergy(XorShiftRandom& random, Particle& particle, float deltaTime) const
{
    particle.startEnergy = ClampEnergy(random.Range(minEnergy, maxEnergy));
    // The animator takes this step's time off at once: the particle lives its full startEnergy.
    particle.energy = particle.startEnergy + deltaTime + 0.001f;
}

// Leaves emissionFraction and the bounds alone. A one-shot emitter that is still on can burst
// again at its next step.
void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    SetInStepList(IsActiveInHierarchy());
}

void ParticleEmitter::ResetEmitterPosition()
{
    if (useWorldSpace)
        emitterPosition = prevEmitterPosition = GetGameObject().GetTransform().GetPosition();
    else
        emitterPosition = prevEmitterPosition = Vector3f(0, 0, 0);
}

void ParticleEmitter::SetEmit(bool emit)
{
    // Repeating the current value must not reset the position, which would lose the movement of
    // the current step.
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    SetInStepList(IsActiveInHierarchy());
    // Movement made while emission was off must not count as velocity or as a path to spread
    // births along.
    if (emit)
        ResetEmitterPosition();
}

XorShiftRandom& ParticleEmitter::GetEmissionRandom()
{
    return s_EmissionRandom;
}

void ParticleEmitter::ReseedRandom()
{
    s_EmissionRandom.Seed(5);
}

// Asks for the base class, so a derived emitter such as the ellipsoid one is found. Returns null
// for a null GameObject.
ParticleEmitter* FindParticleEmitter(const GameObject* gameObject)
{
    return gameObject ? static_cast<ParticleEmitter*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleEmitter)))
                      : nullptr;
}

// ---- EllipsoidParticleEmitter ----

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() = default;

void EllipsoidParticleEmitter::InitNewParticles(ParticleArray& particles, const Vector3f& baseVelocity,
                                                const Matrix3x3f& emitterMatrix, size_t firstIndex)
{
    ParticleSharedInfo& info = GetInfo();
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        InitParticle(particles[i], baseVelocity, emitterMatrix, m_StepDeltaTime);
        // These bounds hold until the animator rebuilds them, and they remain in use when its
        // simulation is stopped.
        info.bounds.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::InitParticle(Particle& p, const Vector3f& baseVelocity, const Matrix3x3f& m, float dt)
{
    XorShiftRandom& random = s_ShapeRandom;
    // 1-4: energy, then a birth moment inside the frame along the emitter's path.
    InitParticleEnergy(random, p, dt);
    p.position = prevEmitterPosition;
    // Offsets the birth by a random part of the step's travel, so particles of one step do not
    // start in a single clump.
    p.position += baseVelocity * random.Range(0.0f, dt);
    // A separate draw picks the point between the previous and current emitter positions, which
    // fills the gap a fast emitter would leave.
    p.position += (emitterPosition - prevEmitterPosition) * random.GetFloat();

    // 5-6: a point of the ellipsoid shell.
    const float c = random.Range(-1.0f, 1.0f);
    // A uniform height c with a uniform angle gives directions spread evenly over the unit sphere,
    // without crowding at the poles.
    const float phi = random.Range(0.0f, kTwoPi);
    // The cube root spreads points evenly by volume. The range limit applies before the root:
    // m_MinEmitterRange 0.125 gives radii from 0.5 to 1.
    const float r = std::pow(random.Range(m_MinEmitterRange, 1.0f), 0.33333334f);
    // Radius of the circle at height c: for c = 0.6 it is 0.8.
    const float s = std::sqrt(1.0f - c * c);
    const Vector3f offset(s * std::cos(phi) * m_Ellipsoid.x * r, s * std::sin(phi) * m_Ellipsoid.y * r,
                          c * m_Ellipsoid.z * r);
    p.position += m.MultiplyVector3(offset);

    // 7-8: a random velocity uniform in the rndVelocity ellipsoid.
    p.velocity = baseVelocity;
    const float c2 = random.Range(-1.0f, 1.0f);
    const float phi2 = random.Range(0.0f, kTwoPi);
    // Same method as for the position, but starting from 0, so the velocities fill the ellipsoid
    // to its centre.
    const float r2 = std::pow(random.GetFloat(), 0.33333334f);
    const float s2 = std::sqrt(1.0f - c2 * c2);
    p.velocity += m.MultiplyVector3(Vector3f(s2 * std::cos(phi2) * r2 * rndVelocity.x,
                                             s2 * std::sin(phi2) * r2 * rndVelocity.y, c2 * r2 * rndVelocity.z));

    // 9-10: rotation and spin.
    p.rotation = rndRotation ? random.Range(0.0f, kTwoPi) : 0.0f;
    // Converts degrees to radians: 90 becomes about 1.571.
    p.angularVelocity =
        (angularVelocity + random.Range(-rndAngularVelocity, rndAngularVelocity)) / 360.0f * 2.0f * 3.1415927f;

    // 11-12: velocity along the shape's tangent directions.
    const Vector3f t1 = NormalizeOrZero(Vector3f(offset.z, 0, -offset.x));
    const Vector3f t2 = NormalizeOrZero(Vector3f(offset.x, 0, -offset.y));
    // Points from the centre out through the birth point, so a positive tangentVelocity.z pushes
    // particles outwards.
    const Vector3f t3 = NormalizeOrZero(offset);
    p.velocity += m.MultiplyVector3(t1 * tangentVelocity.x);
    p.velocity += m.MultiplyVector3(t2 * tangentVelocity.y);
    p.velocity += m.MultiplyVector3(t3 * tangentVelocity.z);

    // 13-14.
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = random.Range(minSize, maxSize);
}

XorShiftRandom& EllipsoidParticleEmitter::GetShapeRandom()
{
    return s_ShapeRandom;
}

void EllipsoidParticleEmitter::ReseedRandom()
{
    // The same seed as at construction, so the shape sequence starts over identically.
    s_ShapeRandom.Seed(3);
}

// ---- class callbacks ----

void InitializeClass_ParticleEmitter()
{
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Register(&ParticleEmitter::ReseedRandom);
}

void CleanupClass_ParticleEmitter()
{
    // Must name the same function that was registered.
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Unregister(&ParticleEmitter::ReseedRandom);
}

void InitializeClass_EllipsoidParticleEmitter()
{
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Register(&EllipsoidParticleEmitter::ReseedRandom);
}

void CleanupClass_EllipsoidParticleEmitter()
{
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Unregister(&EllipsoidParticleEmitter::ReseedRandom);
}

// Explicit instantiations emit these Transfer bodies here, so other sources can link against them;
// a further transfer type needs its own line.
template void ParticleEmitter::Transfer(StreamedBinaryWriter&);
template void ParticleEmitter::Transfer(StreamedBinaryReader&);
template void ParticleEmitter::Transfer(PPtrRemapper&);
template void ParticleEmitter::Transfer(TypeTreeGenerator&);
template void ParticleEmitter::Transfer(SwappingStreamedBinaryReader&);
template void ParticleEmitter::Transfer(SafeBinaryReader&);
