#pragma once
// The global game manager of 2D physics: gravity, solver iterations, the solver's tuning
// values, the query and callback switches and the 2D layer collision matrix. Its class
// initialisation also makes the 2D world. Main thread only.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

/// No 2D material class is registered in this engine: the reference keeps its instance ID
/// and never resolves.
struct PhysicsMaterial2D
{
    static constexpr ClassIDType kClassIDStatic = 62;
    static const char* GetClassStringStatic() { return "PhysicsMaterial2D"; }
};

/// The solver's tuning values as run-time variables. Box2D as Debian packages it compiles its
/// own in; of these only the velocity threshold reaches it, as each fixture's restitution
/// threshold. The rest are kept for the screen-ray offset and for a build that reads them.
struct Box2DTuning
{
    float linearSlop = 0.005f;
    float velocityThreshold = 1;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    float maxTranslation = 2, maxTranslationSquared = 4;
    float maxRotation = 0.5f * 3.14159265f, maxRotationSquared = 0.25f * 3.14159265f * 3.14159265f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
};
Box2DTuning& GetBox2DTuning();

class Physics2DSettings : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)

    static constexpr int kLayerCount = 32;
    static constexpr int32_t kMaxIterations = 1000;

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    /// True when bit layer2 of entry layer1 is clear; both in 0..31, else an error and false.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    /// Writes the tuning values into Box2DTuning, in the solver's order.
    void ApplyTuning() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity) { m_Gravity = gravity; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool on) { m_QueriesStartInColliders = on; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool on) { m_ChangeStopsCallbacks = on; }
    int GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.GetInstanceID(); }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    std::vector<uint32_t>& GetLayerCollisionMatrix() { return m_LayerCollisionMatrix; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void SetDefaults();

    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    std::vector<uint32_t> m_LayerCollisionMatrix;
};

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", 0x200000);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if (transfer.IsReading())
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu); // missing rows collide with all
}

/// The manager in ManagerContext slot 16; null before the global managers are loaded.
Physics2DSettings* GetPhysics2DSettingsPtr();

void RegisterClass_Physics2DSettings();
/// The field rename, the 2D world and the player-loop and unload hooks.
void InitializeClass_Physics2DSettings();
/// Destroys the 2D world.
void CleanupClass_Physics2DSettings();
