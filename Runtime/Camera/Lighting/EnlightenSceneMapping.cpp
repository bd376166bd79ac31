/*
 * Answers lookups over the realtime-GI tables and splices whole scenes into and out of them. The
 * tables refer to one another by position: renderers, atlases and terrain records hold system
 * indices, while systems hold renderer and atlas indices. Merging or removing a scene therefore
 * moves rows first and then rewrites the indices that pointed past them. Scene records remember
 * which run of systems a scene brought, which is the range a removal takes out. Lookups by
 * renderer ID use a sorted index of positions in the renderer table, so that index must be rebuilt
 * whenever renderers are added, removed or reordered.
 */
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"

// ---- lookups ----

bool EnlightenSceneMapping::SystemRendererRange(const EnlightenSystemInformation& system, size_t& first,
                                                size_t& end) const
{
    // Summed in 64 bits because a 32-bit sum could wrap: index 4294967295 with size 2 would give 1
    // and pass the check below. The outputs are written only on success.
    const uint64_t start = system.rendererIndex, stop = uint64_t(system.rendererIndex) + system.rendererSize;
    if (stop > m_Renderers.size())
        return false;
    first = size_t(start);
    end = size_t(stop);
    return true;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderer(int systemIndex) const
{
    if (!IsSystemIndex(systemIndex))
        return nullptr;
    const EnlightenSystemInformation& system = m_Systems[size_t(systemIndex)];
    // A system whose first index lies past the renderer table yields null, just like a bad system
    // index.
    return system.rendererIndex < m_Renderers.size() ? &m_Renderers[system.rendererIndex] : nullptr;
}

uint32_t EnlightenSceneMapping::GetRendererSize(int systemIndex) const
{
    size_t first, end;
    if (!IsSystemIndex(systemIndex) || !SystemRendererRange(m_Systems[size_t(systemIndex)], first, end))
        return 0;
    return m_Systems[size_t(systemIndex)].rendererSize;
}

// Binary search over the index built by RebuildRendererIndex. The result points into m_Renderers,
// so it holds only until that array next changes.
const EnlightenRendererInformation*
EnlightenSceneMapping::FindRendererInformation(int32_t rendererInstanceID) const
{
    const auto it =
        std::lower_bound(m_RendererIndex.begin(), m_RendererIndex.end(), rendererInstanceID,
                         [](const RendererIndexEntry& entry, int32_t id) { return entry.instanceID < id; });
    // lower_bound gives the first entry not below the ID, which for an unknown ID is a larger one
    // or the end, hence both tests.
    if (it == m_RendererIndex.end() || it->instanceID != rendererInstanceID)
        return nullptr;
    return &m_Renderers[size_t(it->entry)];
}

Hash128 EnlightenSceneMapping::GetInputSystemHashForRenderer(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* information = FindRendererInformation(rendererInstanceID);
    if (!information || !IsSystemIndex(information->systemId))
        return Hash128();
    return m_Systems[size_t(information->systemId)].inputSystemHash;
}

void EnlightenSceneMapping::GetAllSystemHashes(dynamic_array<Hash128>& hashes) const
{
    // The slots need no initial value because the loop writes each one; a hash's position equals
    // its system index.
    hashes.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); i++)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

// Linear scan; if several systems share an input hash, the lowest index wins. FindSystem and
// FindSystemAtlas inherit that choice.
int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); i++)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (!system || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// A terrain is recognised by the first renderer entry of its first system, so the ID must be the
// one stored there. Records whose first system has no renderer entry are passed over.
const EnlightenTerrainChunksInformation*
EnlightenSceneMapping::FindTerrainRecordOfRenderer(int32_t rendererInstanceID) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRenderer(terrain.firstSystemId);
        if (first && first->renderer.GetInstanceID() == rendererInstanceID)
            return &terrain;
    }
    return nullptr;
}

// The chunk counts are optional outputs, and nothing is written when no terrain matches.
bool EnlightenSceneMapping::FindTerrainChunk(int32_t rendererInstanceID, int32_t& firstSystem,
                                             int32_t* chunksInX, int32_t* chunksInY) const
{
    const EnlightenTerrainChunksInformation* terrain = FindTerrainRecordOfRenderer(rendererInstanceID);
    if (!terrain)
        return false;
    firstSystem = terrain->firstSystemId;
    if (chunksInX)
        *chunksInX = terrain->numChunksInX;
    if (chunksInY)
        *chunksInY = terrain->numChunksInY;
    return true;
}

// Matches only the hash of a terrain's first system; the hash of a later chunk finds nothing here,
// whereas GetTerrainChunkUV walks all chunks.
bool EnlightenSceneMapping::FindTerrainChunkByHash(int32_t& chunksInX, int32_t& chunksInY,
                                                   const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (!IsSystemIndex(terrain.firstSystemId) ||
            m_Systems[size_t(terrain.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        chunksInX = terrain.numChunksInX;
        chunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkUV(Vector4f& uv, int32_t rendererInstanceID,
                                              const Hash128& inputSystemHash) const
{
    const EnlightenTerrainChunksInformation* terrain = FindTerrainRecordOfRenderer(rendererInstanceID);
    if (!terrain || terrain->numChunksInX <= 0 || terrain->numChunksInY <= 0)
        return false;
    // Widened to 64 bits so that the product of the two counts cannot overflow.
    const int64_t x = terrain->numChunksInX, y = terrain->numChunksInY;
    for (int64_t j = 0; j < x * y; j++)
    {
        const int64_t system = terrain->firstSystemId + j;
        // The terrain was found through a valid first system, so an invalid index here means the
        // walk has run past the last system, and later chunks would too.
        if (!IsSystemIndex(system))
            break;
        if (m_Systems[size_t(system)].inputSystemHash != inputSystemHash)
            continue;
        // Chunks are numbered row by row along X. With 4 by 2 chunks, chunk 5 is column 1, row 1:
        // scale (0.25, 0.5), offset (0.25, 0.5).
        uv = Vector4f(1.0f / float(x), 1.0f / float(y), float(j % x) / float(x), float(j / x) / float(y));
        return true;
    }
    return false;
}

Vector4f GetDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& information)
{
    const Vector4f st = information.dynamicLightmapSTInSystem;
    if (!renderer || renderer->StaticBatchSlot() == 0)
        return st;
    // The batched coordinates already carry the renderer's own scale-offset.
    const Vector4f own = renderer->m_RealtimeLightmapScaleOffset;
    if (own.x == 0.0f || own.y == 0.0f)
        return st;
    // Inverts the renderer's own transform and then applies st. For x, with st scale 0.5 and
    // offset 0.25, and own scale 0.25 and offset 0.5, the result is scale 2 and offset -0.75.
    // Coordinate 1 is batched as 0.75, and 0.75 * 2 - 0.75 = 0.75, the same as 1 * 0.5 + 0.25.
    return Vector4f(st.x / own.x, st.y / own.y, st.z - st.x * own.z / own.x, st.w - st.y * own.w / own.y);
}

// ---- scene bookkeeping ----

void EnlightenSceneMapping::ResetSceneRecords(int32_t scene)
{
    m_SceneRecords.clear();
    if (!m_Systems.empty())
        AddSceneRecord(scene, 0, int32_t(m_Systems.size()));
}

void EnlightenSceneMapping::AddSceneRecord(int32_t scene, int32_t firstSystem, int32_t systemCount)
{
    m_SceneRecords.push_back(EnlightenSceneRecord{scene, firstSystem, systemCount});
}

// Gives the position RemoveScene expects. Positions move when an earlier record is removed, so
// look it up anew each time; -1 is accepted there and removes nothing.
int EnlightenSceneMapping::FindSceneRecord(int32_t scene) const
{
    for (size_t i = 0; i < m_SceneRecords.size(); i++)
        if (m_SceneRecords[i].scene == scene)
            return int(i);
    return -1;
}

namespace
{
// Returns the old size, which is where the appended rows start, so the caller can shift those rows
// alone.
template <class T> size_t AppendAll(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    const size_t start = to.size();
    to.reserve(start + from.size());
    for (const T& element : from)
        to.push_back(element);
    return start;
}
} // namespace

void EnlightenSceneMapping::MergeScene(int32_t scene, const EnlightenSceneMapping& other)
{
    // The sizes must be taken before anything is appended, as they are the offsets for the
    // incoming indices. With 3 systems present, an incoming systemId of 1 becomes 4.
    const int32_t R = int32_t(m_Renderers.size()), Y = int32_t(m_Systems.size());
    const int32_t A = int32_t(m_SystemAtlases.size());
    AddSceneRecord(scene, Y, int32_t(other.m_Systems.size()));
    const size_t renderers = AppendAll(m_Renderers, other.m_Renderers);
    const size_t systems = AppendAll(m_Systems, other.m_Systems);
    const size_t atlases = AppendAll(m_SystemAtlases, other.m_SystemAtlases);
    const size_t terrains = AppendAll(m_TerrainChunks, other.m_TerrainChunks);
    for (size_t i = renderers; i < m_Renderers.size(); i++)
        m_Renderers[i].systemId += Y;
    for (size_t i = systems; i < m_Systems.size(); i++)
    {
        m_Systems[i].rendererIndex += uint32_t(R);
        m_Systems[i].atlasIndex += A;
    }
    for (size_t i = atlases; i < m_SystemAtlases.size(); i++)
        m_SystemAtlases[i].firstSystemId += Y;
    for (size_t i = terrains; i < m_TerrainChunks.size(); i++)
        m_TerrainChunks[i].firstSystemId += Y;
    RebuildRendererIndex();
}

LightmapIndexShift EnlightenSceneMapping::RemoveScene(int recordIndex)
{
    if (recordIndex < 0 || size_t(recordIndex) >= m_SceneRecords.size())
        return LightmapIndexShift();
    // Must be read before the erase, which changes the record count.
    const bool wasLast = size_t(recordIndex) + 1 == m_SceneRecords.size();
    const EnlightenSceneRecord record = m_SceneRecords[size_t(recordIndex)];
    m_SceneRecords.erase(m_SceneRecords.begin() + recordIndex, m_SceneRecords.begin() + recordIndex + 1);

    const int64_t a = record.firstSystem, c = record.systemCount;
    if (c <= 0 || a < 0 || a + c > int64_t(m_Systems.size()))
    {
        // A record that names no systems of this mapping takes nothing else with it.
        RebuildRendererIndex();
        return LightmapIndexShift();
    }
    const EnlightenSystemInformation& firstSystem = m_Systems[size_t(a)];
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(a + c - 1)];
    // Only the first and last systems are consulted, so a scene's atlases and renderers must lie
    // in one run each, in the order of its systems. Both b and d are inclusive.
    int64_t b = firstSystem.atlasIndex, d = lastSystem.atlasIndex;
    if (b < 0 || b > d || d >= int64_t(m_SystemAtlases.size()))
        b = 0, d = -1; // no atlases of its own
    size_t r0 = firstSystem.rendererIndex, r1 = size_t(lastSystem.rendererIndex) + lastSystem.rendererSize;
    // An inconsistent range collapses to an empty one inside the array, so the erase below takes
    // no renderers.
    if (r0 > r1 || r1 > m_Renderers.size())
        r1 = r0 = std::min(r0, m_Renderers.size());
    const int32_t removedSystems = int32_t(c), removedRenderers = int32_t(r1 - r0);
    const int32_t removedAtlases = int32_t(d + 1 - b);

    // All bounds are plain copies by now; firstSystem and lastSystem refer into m_Systems and must
    // not be used once its rows are erased.
    m_Renderers.erase(m_Renderers.begin() + r0, m_Renderers.begin() + r1);
    m_Systems.erase(m_Systems.begin() + a, m_Systems.begin() + a + c);
    if (removedAtlases > 0)
        m_SystemAtlases.erase(m_SystemAtlases.begin() + b, m_SystemAtlases.begin() + d + 1);
    // Rows that followed the removed ones have slid down to r0. They belong to later systems,
    // whose indices fell by the removed count.
    for (size_t i = r0; i < m_Renderers.size(); i++)
        m_Renderers[i].systemId -= removedSystems;
    for (size_t i = size_t(a); i < m_Systems.size(); i++)
    {
        m_Systems[i].rendererIndex -= uint32_t(removedRenderers);
        m_Systems[i].atlasIndex -= removedAtlases;
    }
    // After the erase, recordIndex names the record that followed the removed one. This relies on
    // the records being in the order of their systems.
    for (size_t i = size_t(recordIndex); i < m_SceneRecords.size(); i++)
        m_SceneRecords[i].firstSystem -= removedSystems;
    for (size_t i = size_t(b); removedAtlases > 0 && i < m_SystemAtlases.size(); i++)
        m_SystemAtlases[i].firstSystemId -= removedSystems;
    // Compacts in place, keeping the order: records starting inside the removed systems are
    // dropped, later ones shifted, earlier ones left alone.
    size_t kept = 0;
    for (size_t i = 0; i < m_TerrainChunks.size(); i++)
    {
        EnlightenTerrainChunksInformation terrain = m_TerrainChunks[i];
        if (terrain.firstSystemId >= a && terrain.firstSystemId < a + c)
            continue;
        if (terrain.firstSystemId >= a + c)
            terrain.firstSystemId -= removedSystems;
        m_TerrainChunks[kept++] = terrain;
    }
    m_TerrainChunks.resize_uninitialized(kept);
    RebuildRendererIndex();

    // With no scene after this one, or no atlas removed, no remaining index has to move.
    if (wasLast || removedAtlases <= 0)
        return LightmapIndexShift();
    // Removing atlases 2 to 3 gives threshold 4 and amount -2, so lightmap index 4 becomes 2.
    return LightmapIndexShift{int32_t(d + 1), int32_t(b - d - 1)};
}

void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererIndex.clear();
    m_RendererIndex.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); i++)
        m_RendererIndex.push_back(RendererIndexEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // The stable sort keeps entries with equal IDs in table order, so unique, which keeps the
    // first of each run, leaves the lowest position for a duplicated renderer.
    std::stable_sort(m_RendererIndex.begin(), m_RendererIndex.end(),
                     [](const RendererIndexEntry& x, const RendererIndexEntry& y)
                     { return x.instanceID < y.instanceID; });
    const auto end = std::unique(m_RendererIndex.begin(), m_RendererIndex.end(),
                                 [](const RendererIndexEntry& x, const RendererIndexEntry& y)
                                 { return x.instanceID == y.instanceID; });
    m_RendererIndex.resize_uninitialized(size_t(end - m_RendererIndex.begin()));
}
