#pragma once
// The temporary render textures: handed out for short-lived use, kept after release for
// reuse by an exact match of their description (oldest free first), and destroyed once no
// request has taken them for more collections than the maximum age. One pool per process,
// main thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <set>

#include "Runtime/Camera/GUIPoolAllocator.h"

class RenderTexture;

class RenderTexturePool
{
public:
    /// Request flags.
    enum : uint32_t
    {
        kFlagCube = 1,
        kFlagDontCreate = 2, ///< a reused texture gets its contents discarded instead
        kFlagPooledDepth = 4,
    };
    /// Colour-space requests.
    enum
    {
        kColorSpaceDefault = 0, ///< sRGB when the project is linear
        kColorSpaceLinear = 1,
        kColorSpaceSRGB = 2,
    };

    RenderTexturePool() = default;
    ~RenderTexturePool() { Cleanup(); }
    RenderTexturePool(const RenderTexturePool&) = delete;
    RenderTexturePool& operator=(const RenderTexturePool&) = delete;

    /// Sizes of 0 take the current camera's pixel size, −n that size / n. Null for an invalid
    /// request; a texture whose creation failed is returned all the same.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                 int colorSpace, int antiAliasing);
    void ReleaseTempBuffer(RenderTexture* texture);
    /// One frame passes; free textures older than maxAge frames are destroyed (0: all).
    void GarbageCollect(int maxAge);
    /// Destroys every texture, taken or free.
    void Cleanup();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }
    int GetCreatedCount() const { return m_Created; }

private:
    struct Entry
    {
        int32_t instanceID;
        uint32_t frame; ///< the frame counter at release
    };
    std::list<Entry, GUIPoolStlAllocator<Entry>> m_Free; ///< oldest first
    std::set<int32_t> m_Taken;
    int32_t m_Created = 0;
    uint32_t m_Frame = 0; ///< wraps; an age that comes out negative counts as too old
};

/// The process's pool; exists between engine start-up and shut-down.
RenderTexturePool& GetRenderTexturePool();
RenderTexturePool* GetRenderTexturePoolPtr();
void CreateRenderTexturePool();
/// Destroys its textures, then the pool.
void DestroyRenderTexturePool();
