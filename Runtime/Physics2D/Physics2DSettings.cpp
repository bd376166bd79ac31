/*
 * Keeps the 2D physics settings in range and hands them on to the solver. CheckConsistency clamps
 * the iteration counts and tuning floats, AwakeAfterLoad passes gravity to the live world, and
 * ApplyTuning copies the tuning values into one shared Box2DTuning. Angles are stored in degrees
 * here and in radians there. Changing a field does not reach the world or the tuning until one of
 * those two calls runs.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/MathTransfers.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Physics2DSettings)

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinimum = 0.0001f, kMaximum = 1000000.0f;

// Until ApplyTuning first runs this holds the struct's own initialisers, which differ from
// SetDefaults: maxTranslation is 2 here but becomes 100.
Box2DTuning g_Tuning;

float Clamped(float value, float maximum = kMaximum)
{
    // A stored NaN falls to the minimum: every comparison with it is false.
    if (!(value >= kMinimum))
        return kMinimum;
    // Positive infinity passes the test above and ends up at maximum.
    return std::min(value, maximum);
}
} // namespace

Box2DTuning& GetBox2DTuning()
{
    return g_Tuning;
}

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    SetDefaults();
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

// Leaves the layer matrix alone, so the constructor and Reset each fill it themselves. The angular
// values are degrees.
void Physics2DSettings::SetDefaults()
{
    m_Gravity = Vector2f(0, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8;
    m_MaxTranslationSpeed = 100;
    m_MaxRotationSpeed = 360;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaults();
    ApplyTuning();
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The upper bound is ours: a damaged count would stall every step in the solver's loops.
    m_VelocityIterations = std::clamp(m_VelocityIterations, 1, kMaxIterations);
    m_PositionIterations = std::clamp(m_PositionIterations, 1, kMaxIterations);
    // Zero and negative values rise to 0.0001, so a stored sleep time of 0 becomes 0.0001. The
    // penetration value is clamped separately because its ceiling is 1.
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *value = Clamped(*value);
    m_MinPenetrationForPenalty = Clamped(m_MinPenetrationForPenalty, 1.0f);
}

void Physics2DSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (b2World* world = GetPhysics2DWorld())
    {
        // Box2D's SetGravity wakes nothing, so without the loop below a sleeping body would ignore
        // the new gravity until something else woke it.
        world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
        // Zero gravity moves nothing, so sleeping bodies may stay asleep.
        if (m_Gravity.x != 0 || m_Gravity.y != 0)
            for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
                if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0)
                    body->SetAwake(true);
    }
    ApplyTuning();
}

void Physics2DSettings::ApplyTuning() const
{
    Box2DTuning& tuning = GetBox2DTuning();
    tuning.linearSlop = m_MinPenetrationForPenalty;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    tuning.maxTranslation = m_MaxTranslationSpeed;
    tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // Squares the value already in radians: 360 degrees gives about 6.283, and 39.48 squared.
    tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
    tuning.baumgarte = m_BaumgarteScale;
    tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // The unsigned casts catch negatives with the same comparison: -1 becomes 4294967295.
    if (uint32_t(layer1) >= uint32_t(kLayerCount) || uint32_t(layer2) >= uint32_t(kLayerCount))
    {
        ErrorString(FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d",
                                 kLayerCount - 1)
                        .c_str());
        return false;
    }
    // Reads row layer1 alone, so both argument orders agree only while the matrix is symmetric.
    // With row 3 at 0xFFFFFFDF, bit 5 is clear and (3, 5) is ignored. The unsigned 1u keeps the
    // shift valid for layer 31.
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << layer2)) == 0;
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return static_cast<Physics2DSettings*>(GetManagerByIndex(ManagerContext::kPhysics2DSettings));
}

void InitializeClass_Physics2DSettings()
{
    // Data holding the switch as m_DeleteStopsCallbacks is read into the field Transfer calls
    // m_ChangeStopsCallbacks.
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    InitializePhysics2DWorldAndHooks();
}

void CleanupClass_Physics2DSettings()
{
    CleanupPhysics2DWorldAndHooks();
}
