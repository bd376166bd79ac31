/*
 * Keeps two clocks, the frame's and the fixed step's, and copies whichever is current into
 * m_Active, which the published getters read. Update samples the clock once per frame and decides
 * how far game time moves. StepFixedTime is then called in a loop until it returns false, and that
 * last call restores the frame's values. m_ZeroPoint links real and game time: it is moved after
 * each advance so that the clock reading minus it equals the game time. The end of the file offers
 * the same times to the delayed calls.
 */
#include "Runtime/Player/TimeManager.h"

#include <cmath>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Threads/PlatformTime.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TimeManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(TimeManager)

namespace
{
// Not owned: whoever sets a clock must keep it alive until it is replaced.
const HostClock* g_Clock = nullptr;

constexpr float kSkippedDelta = 0.02f;
constexpr double kMinimumDelta = 0.00001;

float FrameRateOf(float delta)
{
    // A delta of 0.02 gives 50. A zero delta, as at time scale 0, gives 1 instead of a division by
    // zero.
    return delta > kMinimumDelta ? 1.0f / delta : 1.0f;
}
} // namespace

void SetTimeManagerClock(const HostClock* clock)
{
    // An existing manager still holds start and zero points sampled from the previous clock, so it
    // needs ResetTime after a switch, or its spans would mix two different zeros.
    g_Clock = clock;
}

double GetTimeManagerClockSeconds()
{
    return g_Clock ? g_Clock->NowSeconds() : GetSecondsSinceStartup();
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The member initialisers have already set the fixed timestep to 0.02, so the division in
    // ResetTime is defined here.
    ResetTime(IsPlaying());
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTimestep = 0.02f;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = 1.0f / 3.0f;
}

void TimeManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loading writes the timestep directly and bypasses SetFixedDeltaTime, so the values derived
    // from it are refreshed here.
    m_Fixed.frameRate = 1.0f / m_FixedTimestep;
    m_Fixed.smoothDeltaTime = m_FixedTimestep;
    m_Fixed.deltaTime = m_FixedTimestep;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes
    // 0.0001.
    if (!(m_FixedTimestep >= 0.0001f))
        m_FixedTimestep = 0.0001f;
    if (m_FixedTimestep > 10.0f)
        m_FixedTimestep = 10.0f;
    // Must follow the limits above: a fixed step of 20 with a maximum of 5 becomes 10 first, and
    // the maximum then rises to 10.
    if (m_MaximumTimestep < m_FixedTimestep)
        m_MaximumTimestep = m_FixedTimestep;
}

void TimeManager::SetFixedDeltaTime(float step)
{
    m_FixedTimestep = step;
    // Comes before the division, so a step of 0 has become 0.0001 and gives a frame rate of 10000.
    CheckConsistency();
    m_Fixed.frameRate = 1.0f / m_FixedTimestep;
    m_Fixed.deltaTime = m_Fixed.smoothDeltaTime = m_FixedTimestep;
}

void TimeManager::ResetTime(bool firstFrameDefaults)
{
    m_Dynamic.time = m_Dynamic.lastTime = 0;
    m_Dynamic.deltaTime = firstFrameDefaults ? 0.02f : 0.0f;
    m_Dynamic.frameRate = firstFrameDefaults ? 50.0f : 0.0f;
    m_Dynamic.smoothDeltaTime = 0;
    m_Dynamic.smoothingWeight = 0;
    m_Fixed.time = m_Fixed.lastTime = 0;
    m_Fixed.frameRate = 1.0f / m_FixedTimestep;
    m_Active = m_Dynamic;
    m_InFixedStep = false;
    m_FirstFrame = true;
    m_SkipNextDelta = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    // Both points come from one sample, so real time and game time start together at 0.
    m_ZeroPoint = m_StartTime = GetTimeManagerClockSeconds();
    m_RealtimeSinceStart = 0;
    m_UnscaledDelta = 0;
    m_LevelLoadOffset = 0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    const double now = GetTimeManagerClockSeconds();
    const double realtime = now - m_StartTime;
    // Measured before the early return below, so held frames still count in unscaled time.
    m_UnscaledDelta = realtime - m_RealtimeSinceStart;
    m_RealtimeSinceStart = realtime;

    // Game time and the published values stay as they are. Where this flag is set, m_SkipNextDelta
    // is set too, so the following frame adds the skipped delta and moves the zero point past the
    // held span.
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    double time;
    if (m_SkipNextDelta)
        time = m_Dynamic.time + double(m_TimeScale) * kSkippedDelta;
    else
    {
        // Real seconds since the last advance. If time became 0.02 at clock 0.5, the zero point is
        // 0.48, and at clock 0.6 this gives 0.12 - 0.02 = 0.1.
        const double elapsed = (now - m_ZeroPoint) - m_Dynamic.time;
        // Both limits apply to the real span and are scaled afterwards. The lower one also covers
        // a clock that stood still or went back. At scale 1 the time is taken straight from the
        // clock, so rounding errors do not add up over many frames.
        if (elapsed > m_MaximumTimestep)
            time = m_Dynamic.time + double(m_MaximumTimestep) * m_TimeScale;
        else if (elapsed < kMinimumDelta)
            time = m_Dynamic.time + double(m_TimeScale) * kMinimumDelta;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            time = now - m_ZeroPoint;
        else
            time = m_Dynamic.time + double(m_TimeScale) * elapsed;
    }

    m_Dynamic.lastTime = m_Dynamic.time;
    m_Dynamic.time = time;
    m_Dynamic.deltaTime = float(m_Dynamic.time - m_Dynamic.lastTime);
    m_Dynamic.frameRate = FrameRateOf(m_Dynamic.deltaTime);

    // The weight climbs from 0 towards 1, so early frames count for more: the first share is 0.2 /
    // 0.2 = 1, the second 0.2 / 0.36 = 0.56, and it settles at 0.2.
    m_Dynamic.smoothingWeight = m_Dynamic.smoothingWeight * 0.8f + 0.2f;
    const float share = 0.2f / m_Dynamic.smoothingWeight;
    m_Dynamic.smoothDeltaTime = (1.0f - share) * m_Dynamic.smoothDeltaTime + share * m_Dynamic.deltaTime;

    m_Active = m_Dynamic;
    // Drops whatever was skipped, clamped or scaled away, so the next frame measures only its own
    // span.
    m_ZeroPoint = now - m_Dynamic.time;

    if (m_SkipNextDelta)
    {
        m_SkipNextDelta = false;
        // With the weight at 0 the next frame's share is 1, so the made-up delta does not linger
        // in the smoothed value.
        m_Dynamic.smoothingWeight = 0;
    }
}

bool TimeManager::StepFixedTime()
{
    // No step is due yet. The first step after a reset runs anyway, at fixed time 0.
    if (m_Dynamic.time < m_Fixed.time + m_FixedTimestep)
    {
        if (!m_FirstFixedStep)
        {
            m_Active = m_Dynamic;
            m_InFixedStep = false;
            return false;
        }
        m_Fixed.lastTime = m_Fixed.time;
    }
    else
    {
        m_Fixed.lastTime = m_Fixed.time;
        // The first step stays at time 0 in this branch too, and later ones move by exactly one
        // timestep per call, so a long frame is caught up by repeated calls.
        if (!m_FirstFixedStep)
            m_Fixed.time += m_FixedTimestep;
    }
    m_Fixed.deltaTime = m_FixedTimestep;
    m_Fixed.smoothingWeight = 0;
    m_Active = m_Fixed;
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::DidChangeScene()
{
    // Cancels the current game time, so the time since level load restarts at 0 while game time
    // itself runs on.
    m_LevelLoadOffset = -m_Dynamic.time;
    m_FirstFrame = true;
    m_SkipNextDelta = true;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeManagerClockSeconds() - m_StartTime;
}

TimeManager* GetTimeManagerPtr()
{
    Object* manager = GetManagerByIndex(ManagerContext::kTimeManager);
    // The slot holds a plain Object, so the class is checked before the cast.
    return manager && manager->IsDerivedFrom(ClassID(TimeManager)) ? static_cast<TimeManager*>(manager) : nullptr;
}

TimeManager& GetTimeManager()
{
    // The manager must already be in its slot, as there is no null check here.
    return *GetTimeManagerPtr();
}

namespace
{
double ReadTime(double (TimeManager::*reader)() const)
{
    TimeManager* manager = GetTimeManagerPtr();
    return manager ? (manager->*reader)() : 0.0;
}

// Each entry looks the manager up when called, so the table can be installed before a manager
// exists and reads 0 until then.
const DelayedCallClock kTimeManagerClock = {
    [] { return ReadTime(&TimeManager::GetCurTime); },
    [] { return ReadTime(&TimeManager::GetFixedTime); },
    [] { return ReadTime(&TimeManager::GetDynamicTime); },
    [] {
        TimeManager* manager = GetTimeManagerPtr();
        return manager ? manager->GetFrameCount() : 0;
    },
};
void ClearDelayedCallClock(void*)
{
    SetDelayedCallClock(nullptr);
}

void InstallDelayedCallClock(void*)
{
    SetDelayedCallClock(&kTimeManagerClock);
}

// Set up with the file's start-up work: the class has no initialisation hooks of its own.
InitCleanupRegistrar s_DelayedCallClockRegistrar(&InstallDelayedCallClock, &ClearDelayedCallClock, 0);
} // namespace

void InstallTimeManagerDelayedCallClock()
{
    InstallDelayedCallClock(nullptr);
}
