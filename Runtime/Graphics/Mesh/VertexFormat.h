#pragma once
// VertexFormat: one shared description per distinct channel layout, turning a shader's
// channel request (optionally with a second layout supplying more streams) into a device
// vertex declaration, cached by request. MeshVertexFormatManager hands out one format per
// layout for the manager's lifetime.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

class GfxDevice;
struct MeshBuffers;
struct VertexDeclaration;

class VertexFormat
{
public:
    VertexFormat(int32_t id, const VertexChannelsLayout& layout, bool useRealDevice);
    /// Frees the cache only: declarations belong to the device's cache.
    ~VertexFormat() = default;
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* second);

    int32_t GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    /// The number of streams the layout uses (1 when it has no channel).
    int GetStreamCount() const;
    size_t GetCachedDeclarationCount() const { return m_Cache.size(); }

    /// The eight entries a declaration is made of; exposed for the tests of the rules.
    void BuildDeclarationLayout(uint32_t usedChannels, const VertexFormat* second, VertexChannelsLayout& out) const;

private:
    struct CacheEntry
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };

    int32_t m_ID;
    uint32_t m_AvailableChannels;
    VertexChannelsLayout m_Layout;
    dynamic_array<CacheEntry> m_Cache;
    uint32_t m_CacheDeviceSerial = 0;
    bool m_UseRealDevice;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    /// The format of the layout, made on first request; stable while the manager lives.
    VertexFormat* GetVertexFormat(const VertexChannelsLayout& layout);
    /// The format of the mask's single-stream layout in the default formats.
    VertexFormat* GetDefaultVertexFormat(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
        {
            return VertexChannelLayoutLess(a.channels, b.channels);
        }
    };
    typedef std::map<VertexChannelsLayout, VertexFormat*, LayoutLess,
                     stl_allocator<std::pair<const VertexChannelsLayout, VertexFormat*>, kMemVertexData, 16>>
        FormatMap;
    FormatMap m_Formats;
    int32_t m_LastID = 0;
};

/// The manager made by the start-up callbacks (on first use before them).
MeshVertexFormatManager& GetMeshVertexFormatManager();

/// A user's cache of its default-layout format, filled on first use.
struct LazyVertexFormat
{
    explicit LazyVertexFormat(uint32_t channels) : channelMask(channels) {}
    VertexFormat* Get()
    {
        if (!format)
            format = GetMeshVertexFormatManager().GetDefaultVertexFormat(channelMask);
        return format;
    }

    uint32_t channelMask;
    VertexFormat* format = nullptr;
};
