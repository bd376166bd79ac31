#pragma once
// ParticleEmitter: the legacy particle component that creates and owns the particles of one
// effect; its ParticleAnimator ages, moves and kills them and its ParticleRenderer draws
// them. EllipsoidParticleEmitter is its one concrete form and decides where new particles
// appear. Emitters whose GameObject is active sit in the module's step list, which StepAll
// walks once a frame. Main thread only.
//
// Index: the class (operations, stepping, emission, fields) · the transfer · module functions.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Particles/ParticleStruct.h"
#include "Runtime/Serialize/TransferFlags.h"

typedef dynamic_array<Particle, 16> ParticleArray;

class ParticleEmitter : public Component
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(ParticleEmitter, Component)

    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeAfterLoad(int awakeMode) override;
    /// Clears info.hadEverEmitted and leaves the step list.
    void Deactivate(int deactivateMode) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// Fills particles[firstIndex..] as newly born; emitterMatrix turns the emitter's axes
    /// into simulation space.
    virtual void InitNewParticles(ParticleArray& particles, const Vector3f& baseVelocity,
                                  const Matrix3x3f& emitterMatrix, size_t firstIndex) = 0;

    // ---- stepping ----
    /// Every listed emitter, in the order it joined, with the TimeManager's delta time;
    /// nothing below 0.0001 s.
    static void StepAll();
    static void StepAll(float deltaTime);
    /// One step: emission, then the animator, then the renderer's pending update.
    void Step(float deltaTime);
    /// Appends to the step list when active and not listed; unlinks when not active.
    void SetInStepList(bool active);
    bool IsInStepList() const { return m_StepListNode.IsInList(); }

    // ---- emission ----
    void EmitForFrame(float deltaTime);
    void EmitCount(uint32_t count, float inverseDeltaTime);
    /// Base velocity of new particles and the emitter matrix, in simulation space.
    void ComputeBaseVelocity(float inverseDeltaTime, Vector3f& baseVelocity, Matrix3x3f& emitterMatrix);
    /// startEnergy from the shape generator, and energy that outlives this step's ageing.
    void InitParticleEnergy(XorShiftRandom& random, Particle& particle, float deltaTime) const;
    /// Empties the particle array, then refreshes the step-list membership.
    void ClearParticles();
    /// Both emitter positions at the Transform's world position (0 in local simulation).
    void ResetEmitterPosition();
    /// The script setter: nothing when unchanged.
    void SetEmit(bool emit);
    bool IsEmitting() const { return m_Emit; }

    /// The emission generator (seed 5), seeded again at every integrated scene load.
    static XorShiftRandom& GetEmissionRandom();
    static void ReseedRandom();

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    ParticleSharedInfo& GetInfo() { return m_Info; }
    const ParticleSharedInfo& GetInfo() const { return m_Info; }
    /// Whether the GameObject exists and is active in the hierarchy.
    bool IsActiveInHierarchy() const;

    // ---- fields, in declaration order ----
    Vector3f emitterPosition{0, 0, 0};
    Vector3f prevEmitterPosition{0, 0, 0};
    float emissionFraction = 0;
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3, maxEnergy = 3;
    float minEmission = 50, maxEmission = 50;
    float emitterVelocityScale = 0.05f;
    Vector3f worldVelocity{0, 0, 0};
    Vector3f localVelocity{0, 0, 0};
    Vector3f tangentVelocity{0, 0, 0};
    Vector3f rndVelocity{0, 0, 0};
    bool useWorldSpace = true;
    bool rndRotation = false;
    float rndAngularVelocity = 0;
    float angularVelocity = 0;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
    bool firstFrame = true;

protected:
    /// The delta time of the step running: the frame's time at which new particles are born.
    float m_StepDeltaTime = 0;

private:
    ParticleArray m_Particles;
    ParticleSharedInfo m_Info;
    ListNode<ParticleEmitter> m_StepListNode{this};
};

template <class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kShown = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagInternal);
    transfer.Transfer(m_Emit, "m_Emit", kShown);
    transfer.Align();
    transfer.Transfer(minSize, "minSize", kShown);
    transfer.Transfer(maxSize, "maxSize", kShown);
    transfer.Transfer(minEnergy, "minEnergy", kShown);
    transfer.Transfer(maxEnergy, "maxEnergy", kShown);
    transfer.Transfer(minEmission, "minEmission", kShown);
    transfer.Transfer(maxEmission, "maxEmission", kShown);
    transfer.Transfer(worldVelocity, "worldVelocity", kShown);
    transfer.Transfer(localVelocity, "localVelocity", kShown);
    transfer.Transfer(rndVelocity, "rndVelocity", kShown);
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    // Version 1 stored the scale forty times larger.
    if (transfer.IsVersion(1))
        emitterVelocityScale /= 40.0f;
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity", kShown);
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity", kShown);
    transfer.Transfer(rndRotation, "rndRotation", kShown);
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

class EllipsoidParticleEmitter : public ParticleEmitter
{
    ORVEX_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)

    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    void InitNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& emitterMatrix,
                          size_t firstIndex) override;
    /// One new particle: 11 draws of the shape generator, 12 with rndRotation.
    void InitParticle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& emitterMatrix,
                      float deltaTime);

    /// The shape generator (seed 3), seeded again at every integrated scene load.
    static XorShiftRandom& GetShapeRandom();
    static void ReseedRandom();

    Vector3f m_Ellipsoid{1, 1, 1};
    float m_MinEmitterRange = 0;
};

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 0x800);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

/// The first component of the GameObject deriving from ParticleEmitter; null without one.
ParticleEmitter* FindParticleEmitter(const GameObject* gameObject);
/// How many emitters the step list holds.
size_t GetParticleStepListSize();

void RegisterClass_ParticleEmitter();
void InitializeClass_ParticleEmitter();
void CleanupClass_ParticleEmitter();
void RegisterClass_EllipsoidParticleEmitter();
void InitializeClass_EllipsoidParticleEmitter();
void CleanupClass_EllipsoidParticleEmitter();
