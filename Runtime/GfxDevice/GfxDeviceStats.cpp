/*
 * Collects one frame's draw, batch and upload counters beside the screen's memory figure and two
 * running times. ResetFrame and CopyFrameStatsFrom work on the frame data and leave the screen
 * group alone. BeginTiming and EndTiming form a pair around a measured stretch.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

void GfxDeviceStats::SetScreenParams(int width, int height, int backBufferBytes, int frontBufferBytes,
                                     int depthBytes, int samples)
{
    m_Screen.screenWidth = width;
    m_Screen.screenHeight = height;
    if (backBufferBytes >= 0)
        m_Screen.backBufferBytesPerPixel = backBufferBytes;
    if (frontBufferBytes >= 0)
        m_Screen.frontBufferBytesPerPixel = frontBufferBytes;
    if (depthBytes >= 0)
        m_Screen.depthBytesPerPixel = depthBytes;
    if (samples >= 0)
        m_Screen.antiAliasingSamples = samples;
    // Zero samples count as one, or the back and depth buffers would drop out of the sum. The
    // front buffer is not multiplied: 64 x 64 at 4 bytes each gives 4096 * (4 + 1 * 8) = 49152,
    // and with 4 samples 4096 * (4 + 4 * 8) = 147456.
    const int s = m_Screen.antiAliasingSamples > 0 ? m_Screen.antiAliasingSamples : 1;
    m_Screen.screenBytes = width * height *
                           (m_Screen.frontBufferBytesPerPixel +
                            s * (m_Screen.backBufferBytesPerPixel + m_Screen.depthBytesPerPixel));
}

void GfxDeviceStats::ResetFrame()
{
    m_Device = DeviceCounters();
    m_Draw = DrawCounters();
    m_Dynamic = BatchCounters();
    m_Static = BatchCounters();
    m_SetPassCalls = 0;
    m_DynamicBatchingTime = 0;
    std::memset(m_FurtherCounters, 0, sizeof(m_FurtherCounters));
}

void GfxDeviceStats::CopyFrameStatsFrom(const GfxDeviceStats& other)
{
    m_Device = other.m_Device;
    m_Draw = other.m_Draw;
    m_Dynamic = other.m_Dynamic;
    m_Static = other.m_Static;
    m_SetPassCalls = other.m_SetPassCalls;
    m_DynamicBatchingTime = other.m_DynamicBatchingTime;
    std::memcpy(m_FurtherCounters, other.m_FurtherCounters, sizeof(m_FurtherCounters));
    // The start time and timing flag stay behind, so a measurement running in this object keeps
    // its own start.
    m_AccumulatedTime = other.m_AccumulatedTime;
    m_RenderThreadTime = other.m_RenderThreadTime;
}

void GfxDeviceStats::AddStaticBatch(int triangles, int vertices, int draws)
{
    ++m_Static.batches;
    m_Static.batchedDraws += draws;
    m_Static.batchedTriangles += triangles;
    m_Static.batchedVertices += vertices;
}

void GfxDeviceStats::AddDynamicBatch(int triangles, int vertices, int draws)
{
    ++m_Dynamic.batches;
    m_Dynamic.batchedDraws += draws;
    m_Dynamic.batchedTriangles += triangles;
    m_Dynamic.batchedVertices += vertices;
}

void GfxDeviceStats::BeginTiming(double now)
{
    m_Timing = 1;
    m_StartTime = now;
}

float GfxDeviceStats::EndTiming(double now, float* before)
{
    if (before)
        *before = m_AccumulatedTime;
    m_Timing = 0;
    // Subtracting in double before narrowing keeps short intervals exact enough even when the
    // clock value is large. The sum carries on across pairs and frames.
    m_AccumulatedTime += float(now - m_StartTime);
    return m_AccumulatedTime;
}
