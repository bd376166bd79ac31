#pragma once
// What the device did in the current frame, and the screen's size and memory.
#include <cstdint>

class GfxDeviceStats
{
public:
    struct DeviceCounters
    {
        int32_t renderTargetSwitches = 0;
        int32_t vertexBufferUploads = 0;
        int32_t vertexBufferUploadBytes = 0;
        int32_t indexBufferUploads = 0;
        int32_t indexBufferUploadBytes = 0;
    };
    struct DrawCounters
    {
        int32_t drawCalls = 0;
        int32_t drawBatches = 0;
        int32_t drawTriangles = 0;
        int32_t drawPrimitives = 0;
        int32_t drawVertices = 0;
    };
    struct BatchCounters
    {
        int32_t batches = 0;
        int32_t batchedDraws = 0;
        int32_t batchedTriangles = 0;
        int32_t batchedVertices = 0;
    };
    struct ScreenParams
    {
        int32_t screenWidth = 64;
        int32_t screenHeight = 64;
        int32_t frontBufferBytesPerPixel = 4;
        int32_t backBufferBytesPerPixel = 4;
        int32_t depthBytesPerPixel = 4;
        int32_t antiAliasingSamples = 0;
        int32_t screenBytes = 49152;
    };

    GfxDeviceStats() = default;
    virtual ~GfxDeviceStats() = default;

    /// Width and height always; the others only when zero or more (negative keeps them).
    virtual void SetScreenParams(int width, int height, int backBufferBytes, int frontBufferBytes, int depthBytes,
                                 int samples);
    virtual void ReservedHook(int) {}

    /// Every counter group and the batching time; not the screen group nor the times.
    void ResetFrame();
    /// Counters, batching time, further counters and both times; not the screen group.
    void CopyFrameStatsFrom(const GfxDeviceStats& other);

    void AddSetPassCall() { ++m_SetPassCalls; }
    void AddStaticBatch(int triangles, int vertices, int draws);
    void AddDynamicBatch(int triangles, int vertices, int draws);
    /// One draw call of `batches` index ranges; inline, as every draw of every device counts.
    void AddDrawCall(int batches, int primitives, int vertices)
    {
        ++m_Draw.drawCalls;
        m_Draw.drawBatches += batches;
        m_Draw.drawTriangles += primitives;
        m_Draw.drawPrimitives += primitives;
        m_Draw.drawVertices += vertices;
    }
    void AddDynamicBatchingTime(uint64_t ticks) { m_DynamicBatchingTime += ticks; }

    void BeginTiming(double now);
    /// Returns the accumulated time after the stop; `before` gets the time before it.
    float EndTiming(double now, float* before = nullptr);
    void AddRenderThreadTime(float seconds) { m_RenderThreadTime += seconds; }

    DeviceCounters& GetDevice() { return m_Device; }
    const DeviceCounters& GetDevice() const { return m_Device; }
    const DrawCounters& GetDraw() const { return m_Draw; }
    const BatchCounters& GetDynamicBatching() const { return m_Dynamic; }
    const BatchCounters& GetStaticBatching() const { return m_Static; }
    int32_t GetSetPassCalls() const { return m_SetPassCalls; }
    uint64_t GetDynamicBatchingTime() const { return m_DynamicBatchingTime; }
    const ScreenParams& GetScreen() const { return m_Screen; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    float GetRenderThreadTime() const { return m_RenderThreadTime; }
    bool IsTiming() const { return m_Timing != 0; }

private:
    DeviceCounters m_Device;
    DrawCounters m_Draw;
    BatchCounters m_Dynamic;
    BatchCounters m_Static;
    int32_t m_SetPassCalls = 0;
    uint64_t m_DynamicBatchingTime = 0;
    uint8_t m_FurtherCounters[24] = {};
    ScreenParams m_Screen;
    double m_StartTime = 0.0;
    float m_AccumulatedTime = 0.0f;
    float m_RenderThreadTime = 0.0f;
    uint8_t m_Timing = 0;
};
