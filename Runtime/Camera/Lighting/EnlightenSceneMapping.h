#pragma once
// The realtime-GI scene data of the lightmap settings: which renderers belong to which
// realtime-GI system, where each system lies in its atlas, which systems make up a terrain,
// and the hashes naming the systems' data and output. In memory it also keeps which systems
// each loaded scene brought and a renderer index sorted by instance ID.
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Graphics/SpriteTransfer.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTypeName.h"

class BaseRenderer;

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem; ///< scale (x, y) and offset (z, w) inside the system
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

/// The systems one loaded scene brought.
struct EnlightenSceneRecord
{
    int32_t scene = 0;
    int32_t firstSystem = 0;
    int32_t systemCount = 0;
};

/// How realtime lightmap indices move after a removal: every index at or above the
/// threshold gets the amount added. Threshold −1 with amount 0 moves nothing.
struct LightmapIndexShift
{
    int32_t threshold = -1;
    int32_t amount = 0;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping() = default;

    // ---- lookups ----
    /// The first renderer entry of the system; null outside [0, systems).
    const EnlightenRendererInformation* GetRenderer(int systemIndex) const;
    /// Its renderer count; 0 outside.
    uint32_t GetRendererSize(int systemIndex) const;
    const EnlightenRendererInformation* FindRendererInformation(int32_t rendererInstanceID) const;
    /// The input hash of the renderer's system; the zero hash without one.
    Hash128 GetInputSystemHashForRenderer(int32_t rendererInstanceID) const;
    void GetAllSystemHashes(dynamic_array<Hash128>& hashes) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    bool FindTerrainChunk(int32_t rendererInstanceID, int32_t& firstSystem, int32_t* chunksInX = nullptr,
                          int32_t* chunksInY = nullptr) const;
    bool FindTerrainChunkByHash(int32_t& chunksInX, int32_t& chunksInY, const Hash128& inputSystemHash) const;
    /// The chunk's scale and offset inside the terrain's 0–1 coordinates.
    bool GetTerrainChunkUV(Vector4f& uv, int32_t rendererInstanceID, const Hash128& inputSystemHash) const;

    // ---- scene bookkeeping ----
    void ResetSceneRecords(int32_t scene);
    void AddSceneRecord(int32_t scene, int32_t firstSystem, int32_t systemCount);
    int FindSceneRecord(int32_t scene) const;
    /// Appends the other mapping's renderers, systems, atlases and terrain records as the
    /// systems of the scene, with their indices shifted past the present ones.
    void MergeScene(int32_t scene, const EnlightenSceneMapping& other);
    /// Removes the record's systems with their renderers, atlases and terrain records; the
    /// shift the remaining realtime lightmap indices need.
    LightmapIndexShift RemoveScene(int recordIndex);
    void RebuildRendererIndex();

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<EnlightenSceneRecord>& GetSceneRecords() const { return m_SceneRecords; }

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_Probesets, "m_Probesets");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if (transfer.IsReading())
            RebuildRendererIndex();
    }

private:
    bool IsSystemIndex(int64_t index) const { return index >= 0 && index < int64_t(m_Systems.size()); }
    /// The system's renderer range when it lies inside the renderers.
    bool SystemRendererRange(const EnlightenSystemInformation& system, size_t& first, size_t& end) const;
    const EnlightenTerrainChunksInformation* FindTerrainRecordOfRenderer(int32_t rendererInstanceID) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemDynamicArray};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemDynamicArray};
    dynamic_array<Hash128> m_Probesets{kMemDynamicArray};
    dynamic_array<EnlightenSceneRecord> m_SceneRecords{kMemDynamicArray};
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemDynamicArray};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemDynamicArray};
    struct RendererIndexEntry
    {
        int32_t instanceID;
        int32_t entry;
    };
    dynamic_array<RendererIndexEntry> m_RendererIndex{kMemDynamicArray};
};

/// The scale-offset that maps the renderer's realtime-lightmap coordinates into its system;
/// a statically batched renderer's own realtime scale-offset is undone first (skipped for
/// a zero scale).
Vector4f GetDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& information);

template <class TransferFunction> void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    spritetransfer::TransferAs<spritetransfer::StoredVector4>(transfer, dynamicLightmapSTInSystem,
                                                              "dynamicLightmapSTInSystem",
                                                              spritetransfer::kMetaFlagVectorNode);
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}
