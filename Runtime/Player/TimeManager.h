#pragma once
// Game time: turns the platform clock into the frame's time and delta with the time scale,
// the maximum allowed timestep and the skipped pause gap, keeps a smoothed delta and runs
// the fixed-step clock of the player loop. Readers see the published values: the frame's,
// or the fixed step's while one runs. Main thread only.
#include <cstdint>

#include "Runtime/Objects/GameManager.h"

class HostClock;

/// The clock game time follows: the given host clock (the virtual clock of headless runs and
/// tests), or with null the monotonic GetSecondsSinceStartup. Both read from their own zero.
void SetTimeManagerClock(const HostClock* clock);
/// Seconds on that clock.
double GetTimeManagerClockSeconds();

class TimeManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeAfterLoad(int awakeMode) override;
    /// Fixed timestep into 0.0001..10; the maximum allowed timestep at least the fixed one.
    void CheckConsistency() override;
    void Reset() override;

    // ---- added operation ----
    virtual void Update();

    /// Back to time 0; with the flag the first frame's delta reads 0.02 (50 fps).
    void ResetTime(bool firstFrameDefaults);
    /// One test of the fixed-step loop: true while a fixed step is due (and then publishes it).
    bool StepFixedTime();
    void SetSkipNextDelta() { m_SkipNextDelta = true; }
    void DidChangeScene();

    double GetRealtimeSinceStartup() const;

    // ---- published readers ----
    double GetCurTime() const { return m_Active.time; }
    double GetLastTime() const { return m_Active.lastTime; }
    float GetDeltaTime() const { return m_Active.deltaTime; }
    float GetSmoothDeltaTime() const { return m_Active.smoothDeltaTime; }
    float GetFrameRate() const { return m_Active.frameRate; }
    double GetTimeSinceLevelLoad() const { return m_Active.time + m_LevelLoadOffset; }
    double GetUnscaledTime() const { return m_RealtimeSinceStart; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDelta; }
    double GetFixedTime() const { return m_Fixed.time; }
    double GetDynamicTime() const { return m_Dynamic.time; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }

    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetFixedDeltaTime() const { return m_FixedTimestep; }
    void SetFixedDeltaTime(float step);
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float step) { m_MaximumTimestep = step; }

    int GetTargetFrameRate() const { return m_TargetFrameRate; }
    void SetTargetFrameRate(int rate) { m_TargetFrameRate = rate; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    struct TimeHolder
    {
        double time = 0;
        double lastTime = 0;
        float deltaTime = 0;
        float smoothDeltaTime = 0;
        float smoothingWeight = 0;
        float frameRate = 0;
    };

    TimeHolder m_Fixed;
    float m_FixedTimestep = 0.02f;
    TimeHolder m_Dynamic;
    TimeHolder m_Active;
    bool m_FirstFrame = true;
    bool m_SkipNextDelta = true;
    bool m_FirstFixedStep = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    double m_ZeroPoint = 0;
    double m_StartTime = 0;
    double m_LevelLoadOffset = 0;
    double m_RealtimeSinceStart = 0;
    double m_UnscaledDelta = 0;
    bool m_InFixedStep = false;
    float m_TimeScale = 1;
    float m_MaximumTimestep = 1.0f / 3.0f;
    int32_t m_TargetFrameRate = -1;
};

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTimestep, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

/// The manager in its slot; null before the global managers are loaded.
TimeManager* GetTimeManagerPtr();
TimeManager& GetTimeManager();

/// 1 / deltaTime, or 1 for a step too small to invert safely.
inline float SafeInverseDeltaTime(float deltaTime) { return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f; }

void RegisterClass_TimeManager();
/// Gives the delayed calls the time manager's clocks; done by the start-up registry, and
/// again by whoever installed other clocks in between.
void InstallTimeManagerDelayedCallClock();
