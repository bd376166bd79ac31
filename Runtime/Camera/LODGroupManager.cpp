/*
 * Chooses, for each camera and LOD group, which detail levels are visible and how far they are
 * faded. GetCameraLODData finds or creates the camera's arrays, ComputeLODs measures the groups,
 * and SelectLODForGroup writes a mask with one bit per level and a fade. CalculateLODFade later
 * turns these into the value for one renderer. The arrays persist between calls because an
 * animated fade continues from the previous mask. A single process-wide manager receives its bias
 * and maximum level through the settings hooks.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Utilities/HandleAllocator.h"
#include "Runtime/Player/SettingsHooks.h"

namespace
{
constexpr double kRecomputeInterval = 0.001;

LODGroupManager* s_Manager = nullptr;
HandleAllocator* s_DataSetHandles = nullptr;
uint32_t s_DataSetHandle = 0;
// Gives CollectLODGroupManagers the length of its list.
int s_DataSetsGivenOut = 0;

// Copies the bits, since reading an integer through a float pointer would break the aliasing
// rules.
inline float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

inline bool IsAnimatedCrossFade(uint32_t setting)
{
    return setting == kLODFadeAnimated || setting == kLODFadeAnimatedTwoWay;
}

void SetBiasFromQuality(float bias)
{
    if (s_Manager)
        s_Manager->SetLODBias(bias);
}

void SetMaximumLevelFromQuality(int level)
{
    if (s_Manager)
        s_Manager->SetMaximumLODLevel(level);
}

void CreateManagerCallback(void*)
{
    CreateLODGroupManager();
}

void DestroyManagerCallback(void*)
{
    DestroyLODGroupManager();
}

InitCleanupRegistrar s_Registrar(&CreateManagerCallback, &DestroyManagerCallback, 0);
} // namespace

// ---- camera data ------------------------------------------------------------------------
LODCameraData::LODCameraData(Camera* forCamera, size_t groupCount, MemLabelIdentifier label)
    : camera(forCamera), lastUpdate(-std::numeric_limits<double>::infinity()), masks(label), fades(label)
{
    // Indexed like the manager's groups; a zero mask means that no level is shown.
    masks.resize_initialized(groupCount, 0);
    fades.resize_initialized(groupCount, 0.0f);
}

bool LODCameraData::GetData(double now, LODDataRecord& out)
{
    out.masks = masks.data();
    out.fades = fades.data();
    out.count = masks.size();
    // Calls at 5.0000 and 5.0005 seconds share one result, while 5.0020 computes again. The
    // initial time of minus infinity makes the first call always due.
    if (!(now - lastUpdate > kRecomputeInterval))
        return false;
    lastUpdate = now;
    return true;
}

// ---- manager ----------------------------------------------------------------------------
LODGroupManager::LODGroupManager(int32_t index)
    : m_Index(index), m_Groups(kMemRenderer), m_CameraData(kMemRenderer), m_Clock(&GetSecondsSinceStartup)
{
    m_Groups.push_back(LODGroupData()); // group 0: reserved, so indices start at 1
}

LODGroupManager::~LODGroupManager()
{
    for (LODCameraData* data : m_CameraData)
        ORVEX_DELETE(data, kMemRenderer);
}

void LODGroupManager::SetClock(Clock clock)
{
    m_Clock = clock ? clock : &GetSecondsSinceStartup;
}

LODDataRecord LODGroupManager::GetCameraLODData(const SceneCullingParameters& parameters, Camera* camera,
                                                float deltaTime)
{
    LODCameraData* data = nullptr;
    for (LODCameraData* candidate : m_CameraData)
        if (candidate->camera == camera)
            data = candidate;
    if (data == nullptr)
    {
        data = ORVEX_NEW(LODCameraData, kMemRenderer)(camera, m_Groups.size(), kMemRenderer);
        m_CameraData.push_back(data);
    }
    LODDataRecord record;
    // The step is the share of a whole fade that has passed: 0.1 s of a 0.5 s fade is 0.2. The
    // record points into the camera's arrays, so it is valid only as long as that camera data
    // exists.
    if (data->GetData(Now(), record))
        ComputeLODs(parameters, data->masks.data(), data->fades.data(), deltaTime / m_FadeDuration);
    return record;
}

void LODGroupManager::ComputeLODs(const SceneCullingParameters& parameters, uint8_t* masks, float* fades,
                                  float fadeStep) const
{
    // For perspective this is the tangent of half the field of view in radians: 60 degrees gives
    // tan(0.5236), about 0.577.
    const float h = parameters.isOrthographic
                        ? parameters.orthographicSize
                        : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
    // The view's height per unit of distance, divided by the bias. At 60 degrees and bias 1 it is
    // about 1.155, so a group 10 units away measures 11.55; larger values select coarser levels,
    // and a bias of 2 halves them.
    const float k = 2.0f * h / m_LODBias;
    const int start = m_MaximumLODLevel;
    // From the limit on, the shift is avoided; SelectLODForGroup then treats the group as culled
    // and doesn't read the bit.
    const uint32_t startBit = start < kMaximumLODLevels ? 1u << start : 128u;
    for (size_t i = 1; i < m_Groups.size(); ++i)
    {
        const LODGroupData& group = m_Groups[i];
        const float v =
            parameters.isOrthographic ? k : k * Magnitude(parameters.lodPosition - group.referencePoint);
        SelectLODForGroup(group, start, startBit, masks[i], fades[i], v, fadeStep);
    }
}

template <typename Drop> void LODGroupManager::DropCameraData(Drop drop)
{
    // Kept entries move down over deleted ones in their old order.
    size_t kept = 0;
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (drop(*m_CameraData[i]))
            ORVEX_DELETE(m_CameraData[i], kMemRenderer);
        else
            m_CameraData[kept++] = m_CameraData[i];
    }
    m_CameraData.resize_uninitialized(kept);
}

void LODGroupManager::RemoveStaleCameraData()
{
    const double now = Now();
    DropCameraData([&](const LODCameraData& data) { return data.IsStale(now, m_FadeDuration); });
}

void LODGroupManager::RemoveCamera(Camera* camera)
{
    DropCameraData([&](const LODCameraData& data) { return data.camera == camera; });
}

float LODGroupManager::CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks,
                                        const float* fades)
{
    if (rendererMask == 0)
        return 0.0f;
    const uint32_t b = masks[groupIndex];
    const int bits = __builtin_popcount(b);
    // One level alone carries a percentage fade, if it has one; the sign sets it apart from the
    // positive cross-fade values.
    if (bits == 1)
        return fades[groupIndex] > 0.0f ? -fades[groupIndex] : 0.0f; // negative: a percentage fade
    // A renderer present in both levels stays fully drawn. An empty mask leaves here too, which
    // matters because __builtin_clz is undefined for 0.
    if (bits >= 3 || (rendererMask & b) == b)
        return 0.0f;
    // For b = 6 (levels 1 and 2) this is 8, so the finer bit is 2. The stored fade is the finer
    // level's weight: at 0.3 a level 1 renderer gets 0.3 and a level 2 renderer 0.7.
    const uint32_t above = 2u << (31 - __builtin_clz(b)); // the power of two above b
    const uint32_t finer = above / 4;
    float g = fades[groupIndex];
    if ((rendererMask & finer) == 0)
        g = 1.0f - g;
    // The two renderers of a cross-fade end up on opposite sides of 0.5; 0, 0.5 and 1 never occur.
    if (g <= 0.5f)
        return g < 0.0001f ? 0.0001f : (g > 0.4999f ? 0.4999f : g);
    return g < 0.5001f ? 0.5001f : (g > 0.9999f ? 0.9999f : g);
}

// ---- selection --------------------------------------------------------------------------
bool UpdateAnimatedCrossFade(uint32_t setting, uint32_t bit, uint8_t& mask, float& fade, float fadeStep)
{
    // True means that the mask and fade are settled for this call; on false the caller switches to
    // the level at once.
    if (fadeStep <= 0.0f)
        return false;
    // Just settings with this bit fade on the way from a finer level to a coarser one. The finer
    // level's weight runs from 1 down to 0, then its bit is dropped.
    if (setting & 2u)
    {
        const uint32_t finer = bit >> 1;
        if (mask == finer)
        {
            mask = static_cast<uint8_t>(bit | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == (bit | finer))
        {
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
            return true;
        }
    }
    // The mask has eight bits, so 128 has no coarser neighbour: 256 is cut to 0.
    const uint32_t coarser = (bit << 1) & 0xFFu;
    if (mask == coarser)
    {
        mask = static_cast<uint8_t>(bit | coarser);
        fade = 0.0f;
        return true;
    }
    if (mask == (bit | coarser))
    {
        // Here the new level is the finer one and its weight rises. With a step of 0.25 the fade
        // ends on the fourth call after the one that started it.
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void SelectLODForGroup(const LODGroupData& group, int level, uint32_t bit, uint8_t& mask, float& fade,
                       float size, float fadeStep)
{
    // A forced mask overrides distance and any fade in progress.
    if (group.forcedMask != 0)
    {
        mask = static_cast<uint8_t>(group.forcedMask);
        fade = 0.0f;
        return;
    }
    const int count = group.levelCount < kMaximumLODLevels ? group.levelCount : kMaximumLODLevels;
    if (level >= count || size > group.cullLimit)
    {
        uint32_t m = 0;
        if (count > 0 && IsAnimatedCrossFade(group.levelFadeSettings[count - 1]))
        {
            m = 1u << count; // above the last level: matches no renderer
            const uint32_t last = 1u << (count - 1);
            if (fadeStep > 0.0f)
            {
                // With three levels, mask 4 becomes 12 at fade 1, sinks step by step, and ends as
                // 8 alone. Keeping 8 instead of 0 lets UpdateAnimatedCrossFade see a coarser
                // neighbour and fade the last level in when the group returns.
                if (mask == last)
                {
                    mask = static_cast<uint8_t>(last | m);
                    fade = 1.0f;
                    return;
                }
                if (mask == static_cast<uint8_t>(last | m))
                {
                    fade -= fadeStep;
                    if (fade > 0.0f)
                        return;
                }
            }
        }
        mask = static_cast<uint8_t>(m);
        fade = 0.0f;
        return;
    }
    // With limits 10, 20 and 40, size 25 ends at level 2 with bit 4. A size equal to a limit
    // already belongs to the next level. Starting at the maximum level keeps finer ones from being
    // chosen.
    while (level < count && size >= group.levelLimits[level])
    {
        ++level;
        bit <<= 1;
    }
    if (level >= count)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const float limit = group.levelLimits[level];
    const uint32_t setting = group.levelFadeSettings[level];
    // The same 32 bits hold either a positive band width or a fade code. The float is tested
    // first, so a code must not read as a positive number.
    const float band = AsFloat(setting);
    if (band > 0.0f)
    {
        // With limit 20 and band 4, size 17 shows this level and the next at fade 0.75, while size
        // 15 shows this level alone.
        if (limit - size < band)
        {
            mask = static_cast<uint8_t>(bit | (bit << 1));
            fade = (limit - size) / band;
        }
        else
        {
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
        }
        return;
    }
    if (setting == kLODFadePercentage)
    {
        // The fade is the position inside the level's own range: from 10 to 20, size 15 gives 0.5,
        // which CalculateLODFade returns as -0.5.
        const float start = level == 0 ? group.level0Start : group.levelLimits[level - 1];
        mask = static_cast<uint8_t>(bit);
        fade = (size - start) / (limit - start);
        return;
    }
    if (IsAnimatedCrossFade(setting) && UpdateAnimatedCrossFade(setting, bit, mask, fade, fadeStep))
        return;
    mask = static_cast<uint8_t>(bit);
    fade = 0.0f;
}

// ---- the process's manager -------------------------------------------------------------
LODGroupManager* GetLODGroupManager()
{
    return s_Manager;
}

void CreateLODGroupManager()
{
    if (s_Manager)
        return;
    if (!s_DataSetHandles)
        s_DataSetHandles = ORVEX_NEW(HandleAllocator, kMemRenderer)(kMemRenderer);
    s_DataSetHandle = s_DataSetHandles->Allocate();
    ++s_DataSetsGivenOut;
    s_Manager = ORVEX_NEW(LODGroupManager,
                          kMemRenderer)(static_cast<int32_t>(HandleAllocator::GetIndex(s_DataSetHandle)) - 1);
    // The current hooks are read first and written back whole, so that the other entries survive.
    SettingsHooks hooks = GetSettingsHooks();
    hooks.setLODBias = &SetBiasFromQuality;
    hooks.setMaximumLODLevel = &SetMaximumLevelFromQuality;
    SetSettingsHooks(&hooks);
}

void DestroyLODGroupManager()
{
    if (!s_Manager)
        return;
    SettingsHooks hooks = GetSettingsHooks();
    // Cleared only if still ours; a hook that someone else installed since then is kept.
    if (hooks.setLODBias == &SetBiasFromQuality)
        hooks.setLODBias = nullptr;
    if (hooks.setMaximumLODLevel == &SetMaximumLevelFromQuality)
        hooks.setMaximumLODLevel = nullptr;
    SetSettingsHooks(&hooks);
    ORVEX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
    // The handle goes back while its allocator still exists.
    s_DataSetHandles->Free(s_DataSetHandle);
    --s_DataSetsGivenOut;
    ORVEX_DELETE(s_DataSetHandles, kMemRenderer);
    s_DataSetHandles = nullptr;
}

void CollectLODGroupManagers(Camera* /*camera*/, dynamic_array<LODGroupManager*>& list, uint32_t /*flags*/)
{
    // Empty without a manager, so slot 0 is written only when it exists.
    list.resize_initialized(static_cast<size_t>(s_DataSetsGivenOut), nullptr);
    if (!list.empty())
        list[0] = s_Manager;
    // A terrain service would add its managers here unless flags bit 0 is set; none exists.
}
