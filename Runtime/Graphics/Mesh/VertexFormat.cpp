/*
 * Turns the channels a shader asks for into a device vertex declaration. Layouts go to the
 * manager, which keeps one format per distinct layout in a map and numbers the formats as it makes
 * them. A format then filters the request, searches its own sorted cache and, on a miss, builds a
 * full layout from its channels, a second format's channels and defaults before asking the device.
 * The manager is a single global, created by the start-up callback or the first getter call,
 * whichever comes first.
 */
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
// Texture coordinates always reach the declaration: a missing one repeats an earlier one.
constexpr uint32_t kTexCoordChannels = 0x78;

bool IsTexCoord(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

uint8_t DefaultStreamOffset(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelColor ? 0 : 4;
}

int StreamCountOf(const VertexChannelsLayout& layout)
{
    // Gaps count too: channels in streams 0 and 2 give 3, so a stream numbered from this count
    // cannot collide with one in use.
    int highest = 0;
    for (const ChannelInfo& info : layout.channels)
        if (info.IsValid())
            highest = std::max<int>(highest, info.stream);
    return highest + 1;
}

MeshVertexFormatManager* g_MeshVertexFormatManager = nullptr;

void CreateMeshVertexFormatManager(void*)
{
    if (!g_MeshVertexFormatManager)
        g_MeshVertexFormatManager = ORVEX_NEW(MeshVertexFormatManager, kMemVertexData)();
}

void DestroyMeshVertexFormatManager(void*)
{
    if (g_MeshVertexFormatManager)
        ORVEX_DELETE(g_MeshVertexFormatManager, kMemVertexData);
    g_MeshVertexFormatManager = nullptr;
}

InitCleanupRegistrar s_MeshVertexFormatManagerRegistrar(CreateMeshVertexFormatManager,
                                                        DestroyMeshVertexFormatManager, 0);
} // namespace

VertexFormat::VertexFormat(int32_t id, const VertexChannelsLayout& layout, bool useRealDevice)
    : m_ID(id), m_AvailableChannels(0), m_Layout(layout), m_Cache(kMemVertexData), m_UseRealDevice(useRealDevice)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (layout.channels[c].IsValid())
            m_AvailableChannels |= 1u << c;
}

int VertexFormat::GetStreamCount() const
{
    return StreamCountOf(m_Layout);
}

void VertexFormat::BuildDeclarationLayout(uint32_t used, const VertexFormat* second, VertexChannelsLayout& out) const
{
    int streamCount = GetStreamCount();
    VertexChannelsLayout extra = {};
    if (second)
    {
        extra = second->m_Layout;
        // The second layout's streams move behind the first's: when the first has two streams,
        // stream 0 of the second becomes 2.
        for (ChannelInfo& info : extra.channels)
            if (info.IsValid())
                info.stream = uint8_t(info.stream + streamCount);
        streamCount += second->GetStreamCount();
    }
    const uint32_t defaultMask = GetDefaultChannelMask();
    int groupStream[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    out = VertexChannelsLayout();
    // Unrequested channels below the highest requested bit are visited as well, since a texture
    // coordinate that is not requested can still stand in for a later one that is missing.
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= used; ++i)
    {
        const ChannelInfo* candidate = &m_Layout.channels[i];
        if (second && extra.channels[i].IsValid())
            candidate = &extra.channels[i];
        if ((used >> i) & 1)
        {
            if (candidate->IsValid())
                out.channels[i] = *candidate;
            else if (IsTexCoord(i) && lastTexCoord)
                out.channels[i] = *lastTexCoord;
            else if ((defaultMask >> i) & 1)
            {
                // A group's stream is numbered when its first default channel turns up, after the
                // streams of both layouts, and is then shared by the rest of the group. With
                // layouts of two streams and one stream, the first group met gets 3 and the other
                // 4.
                int& stream = groupStream[GetDefaultStreamGroup(i)];
                if (stream < 0)
                    stream = streamCount++;
                out.channels[i].stream = uint8_t(stream);
                out.channels[i].offset = DefaultStreamOffset(i);
                out.channels[i].format = kChannelFormatColor;
                out.channels[i].dimension = 4;
            }
        }
        if (IsTexCoord(i) && candidate->IsValid())
            lastTexCoord = candidate;
    }
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requested, const VertexFormat* second)
{
    // The second layout's channels are available too: it supplies them.
    const uint32_t available = m_AvailableChannels | (second ? second->m_AvailableChannels : 0u);
    const uint32_t used = requested & (available | GetDefaultChannelMask() | kTexCoordChannels);
    // The low half holds the filtered request and the high half the second format's ID. The
    // manager numbers formats from 1, which leaves 0 to mean no second format.
    const uint64_t key = uint64_t(used) | (uint64_t(second ? uint32_t(second->m_ID) : 0u) << 32);
    GfxDevice& device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    // Declarations belong to the device that made them: another device starts a new cache.
    if (device.GetSerial() != m_CacheDeviceSerial)
    {
        // This must happen before the search, or a declaration of the earlier device could be
        // returned.
        m_Cache.resize_uninitialized(0);
        m_CacheDeviceSerial = device.GetSerial();
    }
    CacheEntry* position = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                                            [](const CacheEntry& e, uint64_t k) { return e.key < k; });
    if (position != m_Cache.end() && position->key == key)
        return position->declaration;

    VertexChannelsLayout layout;
    BuildDeclarationLayout(used, second, layout);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    // push_back may move the storage and leave position dangling, so the index is kept instead.
    // The pushed entry just makes room: the tail shifts up one place and the entry is written at
    // index, which keeps the keys sorted for lower_bound.
    const size_t index = size_t(position - m_Cache.begin());
    m_Cache.push_back(CacheEntry{key, declaration});
    std::copy_backward(m_Cache.begin() + index, m_Cache.end() - 1, m_Cache.end());
    m_Cache[index] = CacheEntry{key, declaration};
    return declaration;
}

// ---- the manager ----

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats)
        ORVEX_DELETE(entry.second, kMemVertexData);
}

VertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsLayout& layout)
{
    FormatMap::iterator found = m_Formats.find(layout);
    if (found != m_Formats.end())
        return found->second;
    // The map stores pointers, so a format keeps its address while the map grows.
    VertexFormat* format = ORVEX_NEW(VertexFormat, kMemVertexData)(++m_LastID, layout, false);
    m_Formats.insert(std::make_pair(layout, format));
    return format;
}

VertexFormat* MeshVertexFormatManager::GetDefaultVertexFormat(uint32_t channelMask)
{
    VertexChannelsLayout layout = {};
    BuildDefaultChannelLayout(channelMask, kDefaultVertexChannelFormats, layout.channels);
    return GetVertexFormat(layout);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    CreateMeshVertexFormatManager(nullptr);
    return *g_MeshVertexFormatManager;
}
