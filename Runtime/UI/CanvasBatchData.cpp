#include "Runtime/UI/CanvasBatchData.h"

// Index of this file
//   - job state and records
//   - the record jobs (prepare, combine)
//   - sorting by depth over the 120-unit grid
//   - batch generation
//   - the geometry job
//   - the main-thread entry points

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasRenderData.h"

namespace
{
FastPropertyName s_MainTex, s_TextureSampleAdd, s_UseClipRect, s_ClipRect;

// ---- job state and records ----

struct CanvasBatchRecord
{
    const CanvasRenderElement* element;
    int32_t material;
    int32_t subMesh; ///< -1: none (a placeholder, or an element without sub-meshes)
    int32_t index;
    uint8_t valid;
    uint8_t flatImage; ///< flat and not a placeholder
    /// What depth sorting and batching read of the element, copied while the element is at
    /// hand: the batch loops then touch an element only for what they emit.
    uint8_t placeholder;
    uint8_t clippingEnabled;
    uint8_t alphaTexture;
    uint32_t texture;
    /// Rectangle A; B is A negated and turned half round, made where it is needed.
    float rectA[4];
};

struct CanvasGeometryItem
{
    SharedMeshData* meshData; ///< one reference of its own; null for a nested-canvas item
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    /// The element matrix's three affine rows, row by row: all the vertices need of it.
    float affine[12];
    ColorRGBAf color;
    int32_t batchBaseVertex;
};

struct CanvasBatchJobState
{
    CanvasBatchData* data;
    const CanvasRenderElement* elements;
    int elementCount;
    bool screenSpace;
    bool linear;
    float alphaByte; ///< 0..255
    CanvasBatchRecord* records; ///< elementCount × 8, each range writing its own part
    BlockRange ranges[16];
    int rangeRecordCounts[16];
    int rangeCount;
    CanvasBatchRecord* sorted;
    int recordCount;
    dynamic_array<CanvasGeometryItem> items{kMemTempJobAlloc};
    JobGroupHandle batchJob;
    GeometryJobInstruction instruction;
    GeometryJobOutput output;
};

const SubMesh* RecordSubMesh(const CanvasBatchRecord& r)
{
    return r.subMesh >= 0 ? &r.element->subMeshes[r.subMesh] : nullptr;
}
uint32_t RecordVertexCount(const CanvasBatchRecord& r)
{
    const SubMesh* s = RecordSubMesh(r);
    return s ? s->vertexCount : 0;
}
bool IsFlatImage(const CanvasBatchRecord& r)
{
    return r.flatImage != 0;
}

bool ClipRectsMatch(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.width - b.width) <= 1e-6f &&
           std::fabs(a.height - b.height) <= 1e-6f;
}

/// Whether r may share a batch with the earlier e: same material, texture and clipping.
bool SameBatchState(const CanvasBatchRecord& e, const CanvasBatchRecord& r)
{
    if (r.placeholder || e.material != r.material || e.clippingEnabled != r.clippingEnabled ||
        e.texture != r.texture || e.alphaTexture != r.alphaTexture)
        return false;
    return !r.clippingEnabled || ClipRectsMatch(e.element->clipRect, r.element->clipRect);
}

// ---- the record jobs ----

/// Elements are large and only parts of each are read: those parts are asked for a few
/// elements early.
constexpr size_t kPrefetchAhead = 6;
void PrefetchPrepared(const CanvasRenderElement& e)
{
    __builtin_prefetch(&e.count);
    __builtin_prefetch(&e.rectA);
    __builtin_prefetch(&e.groupAlpha);
    __builtin_prefetch(&e.subMeshes[0].vertexCount);
}

void PrepareBatchRecordsJob(void* userData, unsigned rangeIndex)
{
    auto& state = *static_cast<CanvasBatchJobState*>(userData);
    const BlockRange& range = state.ranges[rangeIndex];
    CanvasBatchRecord* out = state.records + range.startIndex * kMaxCanvasSubMeshes;
    int written = 0;
    const size_t end = range.startIndex + range.rangeSize;
    // The elements hold every data retained here until the jobs are done.
    MeshReferenceRuns references;
    for (size_t e = range.startIndex; e < end; ++e)
    {
        if (e + kPrefetchAhead < end)
            PrefetchPrepared(state.elements[e + kPrefetchAhead]);
        const CanvasRenderElement& element = state.elements[e];
        const int count = std::clamp(int(element.count), 0, kMaxCanvasSubMeshes);
        for (int k = 0; k < std::max(count, 1); ++k)
        {
            CanvasBatchRecord& r = out[written];
            r.element = &element;
            r.material = k < count ? element.materials[k] : 0;
            r.subMesh = k < count ? k : -1;
            r.index = 0;
            r.flatImage = element.flat && !element.placeholder;
            r.placeholder = element.placeholder;
            r.clippingEnabled = element.clippingEnabled;
            r.alphaTexture = element.alphaTexture;
            r.texture = uint32_t(element.texture);
            std::copy(element.rectA, element.rectA + 4, r.rectA);
            bool valid = element.placeholder != 0;
            if (!valid)
            {
                const SubMesh* s = RecordSubMesh(r);
                const MinMaxAABB& b = element.canvasBounds;
                valid = (!state.screenSpace || (b.m_Min.x < b.m_Max.x && b.m_Min.y < b.m_Max.y)) &&
                        element.meshData && s && s->vertexCount != 0 && s->indexCount != 0 && !element.cull &&
                        element.color.a > 0.0f && element.groupAlpha > 0.0f && k < count &&
                        ((element.materialsLive >> k) & 1);
                if (valid)
                    references.Retain(element.meshData);
            }
            r.valid = valid;
            written += valid;
        }
    }
    state.rangeRecordCounts[rangeIndex] = written;
}

void CombineBatchRecordsJob(void* userData)
{
    auto& state = *static_cast<CanvasBatchJobState*>(userData);
    int total = 0;
    for (int i = 0; i < state.rangeCount; ++i)
    {
        CanvasBatchRecord* from = state.records + state.ranges[i].startIndex * kMaxCanvasSubMeshes;
        if (from != state.records + total)
            std::copy(from, from + state.rangeRecordCounts[i], state.records + total);
        total += state.rangeRecordCounts[i];
    }
    for (int i = 0; i < total; ++i)
        state.records[i].index = i;
    state.recordCount = total;
}

// ---- sorting ----

/// One record in one cell: the cells' entries live in one pool, each cell a list from its
/// newest entry back.
struct GridEntry
{
    float rect[4]; ///< the record's element's rectangle A, kept here for a scan without the element
    int32_t record;
    int32_t depth;
    int32_t next; ///< the cell's previous entry, or -1
};

/// Records of canvas space so wide that listing their cells would cost more than every cell
/// there is: they live in one extra cell that every record looks at.
constexpr int64_t kMaxCellsPerRecord = 1024;

class DepthGrid
{
public:
    /// Room for about one cell per record, so that a typical canvas never rehashes.
    DepthGrid(const CanvasBatchRecord* records, int count) : m_Records(records)
    {
        size_t size = 64;
        while (size < size_t(std::max(count, 0)) * 2)
            size *= 2;
        m_Keys.resize_uninitialized(size);
        m_Heads.resize_uninitialized(size);
        std::fill(m_Heads.begin(), m_Heads.end(), kNoCell);
        m_Entries.reserve(size_t(std::max(count, 0)));
    }

    void Reset(int base)
    {
        m_Entries.clear();
        std::fill(m_Heads.begin(), m_Heads.end(), kNoCell);
        m_UsedCells = 0;
        m_Wide = -1;
        m_Base = base;
    }

    int ComputeGridDepth(const CanvasBatchRecord& r)
    {
        const float* a = r.rectA;
        const float inv = 1.0f / kCanvasDepthCellSize;
        const double x0 = std::floor(double(a[0] * inv)), x1 = std::ceil(double(-a[2] * inv));
        const double y0 = std::floor(double(a[1] * inv)), y1 = std::ceil(double(-a[3] * inv));
        int depth = ListDepth(m_Wide, r);
        const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
        if (finite && (x1 <= x0 || y1 <= y0))
            return depth + m_Base; // no cells: touches nothing
        const bool wide = !finite || (x1 - x0) * (y1 - y0) > double(kMaxCellsPerRecord);
        if (wide)
        {
            for (size_t slot = 0; slot < m_Heads.size(); ++slot)
                if (m_Heads[slot] >= 0)
                    depth = std::max(depth, ListDepth(m_Heads[slot], r));
            Append(m_Wide, r, depth);
            return depth + m_Base;
        }
        // Room for every cell first, so the slots found stay put until the record is appended.
        const size_t cells = size_t((x1 - x0) * (y1 - y0));
        while ((m_UsedCells + cells) * 2 > m_Heads.size())
            Grow();
        size_t visited = 0;
        for (int64_t x = int64_t(x0); x < int64_t(x1); ++x)
            for (int64_t y = int64_t(y0); y < int64_t(y1); ++y)
            {
                const size_t slot = CellSlot(CellKey(x, y));
                m_Visited[visited++] = uint32_t(slot);
                depth = std::max(depth, ListDepth(m_Heads[slot], r));
            }
        for (size_t k = 0; k < visited; ++k)
            Append(m_Heads[m_Visited[k]], r, depth);
        return depth + m_Base;
    }

private:
    static constexpr int32_t kNoCell = -2;

    static uint64_t CellKey(int64_t x, int64_t y) { return uint64_t(uint32_t(int32_t(x))) << 32 | uint32_t(int32_t(y)); }
    size_t SlotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_Heads.size() - 1); }

    /// The cell's slot, an empty cell made there when missing; the caller has made room.
    size_t CellSlot(uint64_t key)
    {
        size_t slot = SlotOf(key);
        for (; m_Heads[slot] != kNoCell; slot = (slot + 1) & (m_Heads.size() - 1))
            if (m_Keys[slot] == key)
                return slot;
        ++m_UsedCells;
        m_Keys[slot] = key;
        m_Heads[slot] = -1;
        return slot;
    }
    void Grow()
    {
        const dynamic_array<uint64_t> keys(std::move(m_Keys));
        const dynamic_array<int32_t> heads(std::move(m_Heads));
        const size_t size = std::max<size_t>(64, heads.size() * 2);
        m_Keys.resize_uninitialized(size);
        m_Heads.resize_uninitialized(size);
        std::fill(m_Heads.begin(), m_Heads.end(), kNoCell);
        for (size_t i = 0; i < heads.size(); ++i)
        {
            if (heads[i] == kNoCell)
                continue;
            size_t slot = SlotOf(keys[i]);
            while (m_Heads[slot] != kNoCell)
                slot = (slot + 1) & (m_Heads.size() - 1);
            m_Keys[slot] = keys[i];
            m_Heads[slot] = heads[i];
        }
    }

    static bool Overlaps(const float* stored, const float* b)
    {
        // b is the new record's rectangle B = (max x, max y, -min x, -min y); stored is A of
        // the earlier one: every component of B beyond A is one strict overlap test.
        return b[0] > stored[0] && b[1] > stored[1] && b[2] > stored[2] && b[3] > stored[3];
    }
    /// The depth the record takes over one cell's entries; of the entries at the highest
    /// depth the earliest decides whether the record joins it.
    int ListDepth(int32_t entry, const CanvasBatchRecord& r) const
    {
        const float* a = r.rectA;
        const float b[4] = {-a[2], -a[3], -a[0], -a[1]};
        int highest = -1, highestRecord = -1;
        for (; entry >= 0; entry = m_Entries[size_t(entry)].next)
        {
            const GridEntry& g = m_Entries[size_t(entry)];
            // Newest first: >= leaves the earliest of equal depths.
            if (g.depth >= highest && Overlaps(g.rect, b))
            {
                highest = g.depth;
                highestRecord = g.record;
            }
        }
        if (highest < 0)
            return 0;
        return IsFlatImage(r) && SameBatchState(m_Records[highestRecord], r) ? highest : highest + 1;
    }
    void Append(int32_t& head, const CanvasBatchRecord& r, int depth)
    {
        // Field by field: a whole entry built aside and copied in stalls on its reload.
        GridEntry& g = m_Entries.push_back();
        std::memcpy(g.rect, r.rectA, sizeof g.rect);
        g.record = r.index;
        g.depth = depth;
        g.next = head;
        head = int32_t(m_Entries.size() - 1);
    }

    const CanvasBatchRecord* m_Records;
    dynamic_array<GridEntry> m_Entries{kMemTempJobAlloc};
    dynamic_array<uint64_t> m_Keys{kMemTempJobAlloc};
    dynamic_array<int32_t> m_Heads{kMemTempJobAlloc}; ///< per slot: kNoCell, or the cell's newest entry
    uint32_t m_Visited[kMaxCellsPerRecord]; ///< the slots of the record being placed
    size_t m_UsedCells = 0;
    int32_t m_Wide = -1;
    int m_Base = 0;
};

/// Depth, material, texture, then the record's index, as two unsigned words compared in turn.
struct SortKey
{
    uint64_t depthMaterial;
    uint64_t textureIndex;

    SortKey() = default;
    SortKey(int32_t index, int32_t depth, int32_t material, uint32_t texture)
        : depthMaterial(uint64_t(uint32_t(depth) ^ 0x80000000u) << 32 | (uint32_t(material) ^ 0x80000000u)),
          textureIndex(uint64_t(texture) << 32 | uint32_t(index))
    {
    }
    int32_t Index() const { return int32_t(uint32_t(textureIndex)); }
    bool operator<(const SortKey& o) const
    {
        return depthMaterial != o.depthMaterial ? depthMaterial < o.depthMaterial : textureIndex < o.textureIndex;
    }
};

uint32_t BitsFor(uint32_t range)
{
    return range ? 32u - uint32_t(__builtin_clz(range)) : 0u;
}

/// The four parts of every key as offsets from their smallest value, packed into one word
/// in the same order, when their ranges fit in 64 bits together: one compare a key then.
bool PackSortKeys(const dynamic_array<SortKey>& keys, dynamic_array<uint64_t>& packed, uint32_t& bits)
{
    uint32_t lo[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX}, hi[3] = {0, 0, 0};
    const auto parts = [](const SortKey& k, uint32_t* out)
    {
        out[0] = uint32_t(k.depthMaterial >> 32);
        out[1] = uint32_t(k.depthMaterial);
        out[2] = uint32_t(k.textureIndex >> 32);
    };
    for (const SortKey& k : keys)
    {
        uint32_t p[3];
        parts(k, p);
        for (int j = 0; j < 3; ++j)
        {
            lo[j] = std::min(lo[j], p[j]);
            hi[j] = std::max(hi[j], p[j]);
        }
    }
    if (keys.empty())
        return false;
    const uint32_t indexBits = BitsFor(uint32_t(keys.size() - 1));
    const uint32_t textureBits = BitsFor(hi[2] - lo[2]), materialBits = BitsFor(hi[1] - lo[1]);
    bits = BitsFor(hi[0] - lo[0]) + materialBits + textureBits + indexBits;
    if (bits > 64)
        return false;
    packed.resize_uninitialized(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        uint32_t p[3];
        parts(keys[i], p);
        uint64_t key = uint64_t(p[0] - lo[0]);
        key = key << materialBits | (p[1] - lo[1]);
        key = key << textureBits | (p[2] - lo[2]);
        packed[i] = key << indexBits | uint32_t(keys[i].Index());
    }
    return true;
}

/// Distinct keys of `bits` bits in ascending order: a byte-wise radix sort for long lists,
/// whose passes cost less than the comparisons of std::sort; std::sort for short ones.
void SortPackedKeys(dynamic_array<uint64_t>& keys, uint32_t bits)
{
    constexpr size_t kRadixFrom = 512;
    const size_t n = keys.size();
    if (n < kRadixFrom)
    {
        std::sort(keys.begin(), keys.end());
        return;
    }
    dynamic_array<uint64_t> other(kMemTempJobAlloc);
    other.resize_uninitialized(n);
    uint64_t* from = keys.data();
    uint64_t* to = other.data();
    for (uint32_t shift = 0; shift < bits; shift += 8)
    {
        size_t offsets[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++offsets[(from[i] >> shift) & 0xFF];
        size_t total = 0;
        for (size_t& offset : offsets)
        {
            const size_t count = offset;
            offset = total;
            total += count;
        }
        for (size_t i = 0; i < n; ++i)
            to[offsets[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys.data())
        std::copy(from, from + n, keys.data());
}

void SortBatchRecords(CanvasBatchJobState& state)
{
    const int n = state.recordCount;
    CanvasBatchRecord* records = state.records;
    dynamic_array<SortKey> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(size_t(n));
    DepthGrid grid(records, n);
    int maxDepth = 0;
    const auto keyOf = [&](int i, int depth)
    { return SortKey{i, depth, records[i].material, records[i].texture}; };
    for (int i = 0; i < n;)
    {
        if (IsFlatImage(records[i]))
        {
            const int depth = grid.ComputeGridDepth(records[i]);
            maxDepth = std::max(maxDepth, depth);
            keys[size_t(i)] = keyOf(i, depth);
            ++i;
            continue;
        }
        // Anything out of the canvas plane (or a nested canvas) shares no depth: it and the
        // records after it that are not flat images take one depth each.
        int depth = maxDepth + 1;
        for (; i < n && !IsFlatImage(records[i]); ++i)
            keys[size_t(i)] = keyOf(i, depth++);
        grid.Reset(depth);
        maxDepth = depth;
    }
    auto* sorted = static_cast<CanvasBatchRecord*>(
        ORVEX_MALLOC(kMemTempJobAlloc, std::max<size_t>(1, size_t(n)) * sizeof(CanvasBatchRecord)));
    dynamic_array<uint64_t> packed(kMemTempJobAlloc);
    uint32_t keyBits = 0;
    if (PackSortKeys(keys, packed, keyBits))
    {
        SortPackedKeys(packed, keyBits);
        const uint64_t indexMask = (uint64_t(1) << BitsFor(uint32_t(std::max(n, 1) - 1))) - 1;
        for (int i = 0; i < n; ++i)
            sorted[i] = records[packed[size_t(i)] & indexMask];
    }
    else
    {
        std::sort(keys.begin(), keys.end());
        for (int i = 0; i < n; ++i)
            sorted[i] = records[keys[size_t(i)].Index()];
    }
    ORVEX_FREE(kMemTempJobAlloc, state.records);
    state.records = nullptr;
    state.sorted = sorted;
}

void SortBatchRecordsJob(void* userData)
{
    SortBatchRecords(*static_cast<CanvasBatchJobState*>(userData));
}

// ---- batch generation ----

void SetBatchProperties(ShaderPropertySheet& sheet, const CanvasRenderElement& e)
{
    sheet.SetTextureEnv(s_MainTex.index, e.texture, 2);
    sheet.SetVector(s_TextureSampleAdd.index, e.alphaTexture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0), 0);
    sheet.SetFloat(s_UseClipRect.index, 0, e.clippingEnabled ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const Rectf& c = e.clipRect;
    sheet.SetVector(s_ClipRect.index,
                    e.clippingEnabled ? Vector4f(c.x, c.y, c.x + c.width, c.y + c.height) : Vector4f(-inf, -inf, inf, inf),
                    0);
}

CanvasBatch& NextBatch(CanvasBatchData& data)
{
    if (size_t(data.usedBatchCount) == data.batches.size())
    {
        CanvasBatch& batch = data.batches.push_back();
        batch.properties = ORVEX_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        batch.properties->ReserveProperties(4);
    }
    return data.batches[size_t(data.usedBatchCount++)];
}

/// Sorted records jump between elements far apart: what an item copies of its element is
/// asked for a few records early.
void PrefetchEmitted(const CanvasBatchRecord& r)
{
    const CanvasRenderElement& e = *r.element;
    if (r.subMesh >= 0)
        __builtin_prefetch(&e.subMeshes[r.subMesh]);
    __builtin_prefetch(&e.meshData);
    __builtin_prefetch(&e.canvasBounds);
    __builtin_prefetch(&e.groupAlpha);
    __builtin_prefetch(&e.matrix.m_Data[15]);
}

void GenerateBatches(CanvasBatchJobState& state)
{
    CanvasBatchData& data = *state.data;
    const CanvasBatchRecord* records = state.sorted;
    const int n = state.recordCount;
    uint32_t vertexTotal = 0, indexTotal = 0;
    MinMaxAABB bounds;
    state.items.reserve(size_t(n));
    for (int i = 0; i < n;)
    {
        if (records[i].placeholder)
        {
            CanvasDrawGroup& group = data.drawGroups.push_back();
            group = CanvasDrawGroup();
            group.nested = true;
            CanvasGeometryItem& item = state.items.push_back();
            item = CanvasGeometryItem();
            ++i;
            continue;
        }
        CanvasDrawGroup& group = data.drawGroups.push_back();
        group = CanvasDrawGroup();
        group.material = records[i].material;
        group.firstBatch = data.usedBatchCount;
        do
        {
            CanvasBatch& batch = NextBatch(data);
            ++group.batchCount;
            const CanvasBatchRecord& first = records[i];
            SetBatchProperties(*batch.properties, *first.element);
            batch.range = DrawBuffersRange();
            batch.range.firstIndexByte = indexTotal * 2;
            batch.range.baseVertex = vertexTotal;
            uint32_t batchVertices = 0;
            do
            {
                if (size_t(i) + kPrefetchAhead < size_t(n))
                    PrefetchEmitted(records[size_t(i) + kPrefetchAhead]);
                const CanvasBatchRecord& r = records[i];
                const CanvasRenderElement& e = *r.element;
                const SubMesh& s = *RecordSubMesh(r);
                CanvasGeometryItem& item = state.items.push_back();
                item.meshData = e.meshData;
                item.firstVertex = s.firstVertex;
                item.vertexCount = s.vertexCount;
                item.firstIndexByte = s.firstByte;
                item.indexCount = s.indexCount;
                for (int row = 0; row < 3; ++row)
                    for (int column = 0; column < 4; ++column)
                        item.affine[row * 4 + column] = e.matrix.Get(row, column);
                ColorRGBAf color = e.color;
                if (state.linear)
                    color = GammaToLinearSpace(color);
                color.a = state.alphaByte / 255.0f * e.color.a * e.groupAlpha;
                item.color = color;
                item.batchBaseVertex = int32_t(batch.range.baseVertex);
                vertexTotal += s.vertexCount;
                indexTotal += s.indexCount;
                batchVertices += s.vertexCount;
                bounds.Encapsulate(e.canvasBounds.m_Min);
                bounds.Encapsulate(e.canvasBounds.m_Max);
                ++i;
            } while (i < n && SameBatchState(first, records[i]) &&
                     batchVertices + RecordVertexCount(records[i]) <= kMaxCanvasBatchVertices);
            batch.range.indexCount = indexTotal - batch.range.firstIndexByte / 2;
            batch.range.vertexCount = vertexTotal - batch.range.baseVertex;
        } while (i < n && !records[i].placeholder && records[i].material == group.material);
    }
    data.bounds = bounds;
}

void GenerateBatchesJob(void* userData)
{
    auto& state = *static_cast<CanvasBatchJobState*>(userData);
    GenerateBatches(state);
    ORVEX_FREE(kMemTempJobAlloc, state.sorted);
    state.sorted = nullptr;
}

// ---- the geometry job ----

/// A channel read as floats: present only in the float format with at least `dimension` parts.
template <int N> struct FloatChannel
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;

    FloatChannel() = default;
    FloatChannel(const VertexData& v, int channel)
    {
        const ChannelInfo& info = v.GetChannel(channel);
        if (!v.HasChannel(channel) || info.format != kChannelFormatFloat || info.dimension < N || !v.GetDataPtr())
            return;
        stride = v.GetChannelStride(channel);
        data = v.GetChannelDataPtr(channel);
    }
    const float* At(uint32_t i) const { return reinterpret_cast<const float*>(data + size_t(i) * stride); }
};

/// Where a mesh keeps the channels the canvas vertex reads; items of one mesh follow each
/// other, so it is looked up once per run of them.
struct MeshChannels
{
    const SharedMeshData* mesh = nullptr;
    FloatChannel<3> position, normal;
    FloatChannel<2> uv0, uv1;
    FloatChannel<4> tangent;
    const uint8_t* colors = nullptr;
    uint32_t colorStride = 0;

    void Use(const SharedMeshData& m)
    {
        if (mesh == &m)
            return;
        mesh = &m;
        const VertexData& v = m.vertexData;
        position = FloatChannel<3>(v, kShaderChannelVertex);
        normal = FloatChannel<3>(v, kShaderChannelNormal);
        uv0 = FloatChannel<2>(v, kShaderChannelTexCoord0);
        uv1 = FloatChannel<2>(v, kShaderChannelTexCoord1);
        tangent = FloatChannel<4>(v, kShaderChannelTangent);
        const ChannelInfo& colorInfo = v.GetChannel(kShaderChannelColor);
        const bool hasColor = v.HasChannel(kShaderChannelColor) && colorInfo.format == kChannelFormatColor &&
                              colorInfo.dimension == 4 && v.GetDataPtr();
        colors = hasColor ? v.GetChannelDataPtr(kShaderChannelColor) : nullptr;
        colorStride = hasColor ? v.GetChannelStride(kShaderChannelColor) : 0;
    }
};

void WriteItem(const CanvasGeometryItem& item, const MeshChannels& channels, bool linear, uint8_t* vertexOut,
               uint16_t* indexOut, uint32_t R)
{
    const SharedMeshData& mesh = *item.meshData;
    const VertexData& v = mesh.vertexData;
    const uint32_t n = item.vertexCount;
    const float* M = item.affine;
    // Ranges the mesh does not hold give default vertices and degenerate triangles, so the
    // counts the batches were built with still hold.
    const bool verticesInside = uint64_t(item.firstVertex) + n <= v.GetVertexCount();
    const bool indicesInside =
        uint64_t(item.firstIndexByte) + uint64_t(item.indexCount) * 2 <= mesh.indexBuffer.size();

    const float column = std::sqrt(M[0] * M[0] + M[4] * M[4] + M[8] * M[8]);
    const float s = column > 1e-6f ? 1.0f / column : 1.0f;
    // The matrix in locals: the vertex stores cannot alias them, so the loops keep them in
    // registers.
    const float m00 = M[0], m01 = M[1], m02 = M[2], m03 = M[3];
    const float m10 = M[4], m11 = M[5], m12 = M[6], m13 = M[7];
    const float m20 = M[8], m21 = M[9], m22 = M[10], m23 = M[11];
    const auto rotate = [s, m00, m01, m02, m10, m11, m12, m20, m21, m22](float x, float y, float z, float* out)
    {
        out[0] = s * (m00 * x + m01 * y + m02 * z);
        out[1] = s * (m10 * x + m11 * y + m12 * z);
        out[2] = s * (m20 * x + m21 * y + m22 * z);
    };
    const uint32_t first = item.firstVertex;
    const FloatChannel<3>& position = channels.position;
    const FloatChannel<3>& normal = channels.normal;
    const FloatChannel<2>& uv0 = channels.uv0;
    const FloatChannel<2>& uv1 = channels.uv1;
    const FloatChannel<4>& tangent = channels.tangent;
    const uint8_t* colors = channels.colors;
    const uint32_t colorStride = channels.colorStride;

    // Without those channels every vertex has the same normal, colour and tangent: every
    // vertex starts as that template and each channel the mesh has is its own loop, so the
    // loops carry no per-vertex test.
    float base[kCanvasVertexStride / 4] = {};
    if (verticesInside)
    {
        base[0] = m00 * 0.0f + m01 * 0.0f + m02 * 0.0f + m03;
        base[1] = m10 * 0.0f + m11 * 0.0f + m12 * 0.0f + m13;
        base[2] = m20 * 0.0f + m21 * 0.0f + m22 * 0.0f + m23;
        rotate(0, 0, -1, base + 3);
        const ColorRGBA32 itemColor(item.color);
        std::memcpy(base + 6, &itemColor, 4);
        rotate(1, 0, 0, base + 11);
        base[14] = -1;
    }
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(vertexOut + size_t(i) * kCanvasVertexStride, base, sizeof base);
    const auto vertexAt = [&](uint32_t i) { return reinterpret_cast<float*>(vertexOut + size_t(i) * kCanvasVertexStride); };
    if (verticesInside && position.data)
        for (uint32_t i = 0; i < n; ++i)
        {
            const float* p = position.At(first + i);
            float* out = vertexAt(i);
            const float px = p[0], py = p[1], pz = p[2];
            out[0] = m00 * px + m01 * py + m02 * pz + m03;
            out[1] = m10 * px + m11 * py + m12 * pz + m13;
            out[2] = m20 * px + m21 * py + m22 * pz + m23;
        }
    if (verticesInside && normal.data)
        for (uint32_t i = 0; i < n; ++i)
        {
            const float* d = normal.At(first + i);
            rotate(d[0], d[1], d[2], vertexAt(i) + 3);
        }
    if (verticesInside && colors)
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint8_t* b = colors + size_t(first + i) * colorStride;
            ColorRGBAf c(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f);
            if (linear)
                c = GammaToLinearSpace(c);
            const ColorRGBA32 packed(ColorRGBAf(c.r * item.color.r, c.g * item.color.g, c.b * item.color.b,
                                                c.a * item.color.a));
            std::memcpy(vertexAt(i) + 6, &packed, 4);
        }
    if (verticesInside && uv0.data)
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(vertexAt(i) + 7, uv0.At(first + i), 2 * sizeof(float));
    if (verticesInside && uv1.data)
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(vertexAt(i) + 9, uv1.At(first + i), 2 * sizeof(float));
    if (verticesInside && tangent.data)
        for (uint32_t i = 0; i < n; ++i)
        {
            const float* t = tangent.At(first + i);
            float* out = vertexAt(i);
            rotate(t[0], t[1], t[2], out + 11);
            out[14] = t[3];
        }
    const uint32_t rebase = R - uint32_t(item.batchBaseVertex);
    const uint16_t* source =
        indicesInside ? reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data() + item.firstIndexByte) : nullptr;
    const uint32_t indexCount = item.indexCount;
    if (!source)
    {
        std::fill(indexOut, indexOut + indexCount, uint16_t(rebase));
        return;
    }
    uint16_t* __restrict out = indexOut;
    const uint16_t* __restrict in = source;
    for (uint32_t k = 0; k < indexCount; ++k)
    {
        const uint32_t index = in[k];
        // An index outside the item's own vertices would reach another element's, or past
        // the buffer: it points at the item's first vertex instead.
        const uint32_t local = index >= first && index - first < n ? index - first : 0;
        out[k] = uint16_t(local + rebase);
    }
}

void FillCanvasGeometryJob(void* userData)
{
    auto& in = *static_cast<GeometryJobInstruction*>(userData);
    auto& state = *static_cast<CanvasBatchJobState*>(in.jobData);
    WaitForJobGroup(state.batchJob);
    const GeometryJobOutput& out = *in.output;
    if (out.vertexData && out.indexData)
    {
        const uint32_t vertexRoom = out.vertexSize / kCanvasVertexStride, indexRoom = out.indexSize / 2;
        uint32_t R = 0, S = 0;
        MeshChannels channels;
        for (const CanvasGeometryItem& item : state.items)
        {
            if (!item.meshData)
                continue;
            if (uint64_t(R) + item.vertexCount > vertexRoom || uint64_t(S) + item.indexCount > indexRoom)
                break;
            channels.Use(*item.meshData);
            WriteItem(item, channels, state.linear, static_cast<uint8_t*>(out.vertexData) + size_t(R) * kCanvasVertexStride,
                      static_cast<uint16_t*>(out.indexData) + S, R);
            R += item.vertexCount;
            S += item.indexCount;
        }
    }
    {
        MeshReferenceRuns references;
        for (const CanvasGeometryItem& item : state.items)
            if (item.meshData)
                references.Release(item.meshData);
    }
    ORVEX_DELETE(&state, kMemTempJobAlloc);
}

void RunInline(CanvasBatchJobState& state)
{
    for (int i = 0; i < state.rangeCount; ++i)
        PrepareBatchRecordsJob(&state, unsigned(i));
    CombineBatchRecordsJob(&state);
    SortBatchRecordsJob(&state);
    GenerateBatchesJob(&state);
}
} // namespace

// ---- main-thread entry points ----

void InitializeCanvasBatchPropertyNames()
{
    s_MainTex.Init("_MainTex");
    s_TextureSampleAdd.Init("_TextureSampleAdd");
    s_UseClipRect.Init("_UseClipRect");
    s_ClipRect.Init("_ClipRect");
}

void EnsureCanvasBuffers(CanvasBatchData& batches, int vertexTotal, int indexTotal)
{
    GfxDevice& device = GetGfxDevice();
    if (!batches.vertexDeclaration)
    {
        ChannelInfo channels[kShaderChannelCount] = {};
        VertexChannelsLayout layout;
        batches.vertexStride = BuildDefaultChannelLayout(kCanvasVertexChannels, kDefaultVertexChannelFormats, channels);
        std::copy(channels, channels + kShaderChannelCount, layout.channels);
        VertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(layout);
        batches.vertexDeclaration = format->GetVertexDeclaration(kCanvasVertexChannels, nullptr);
    }
    if (!batches.vertexBuffer)
        batches.vertexBuffer = device.CreateVertexBuffer();
    if (!batches.indexBuffer)
        batches.indexBuffer = device.CreateIndexBuffer();
    const uint64_t vertexBytes = uint64_t(std::max(vertexTotal, 0)) * kCanvasVertexStride;
    const uint64_t indexBytes = uint64_t(std::max(indexTotal, 0)) * 2;
    if (batches.vertexBuffer && batches.vertexBuffer->GetBufferSize() < vertexBytes && vertexBytes <= UINT32_MAX)
        device.UpdateBuffer(batches.vertexBuffer, kGfxBufferModeDynamic, 0, uint32_t(vertexBytes), nullptr);
    if (batches.indexBuffer && batches.indexBuffer->GetBufferSize() < indexBytes && indexBytes <= UINT32_MAX)
        device.UpdateBuffer(batches.indexBuffer, kGfxBufferModeDynamic, 0, uint32_t(indexBytes), nullptr);
}

void BuildCanvasBatches(CanvasBatchData& batches, int elementCount, const CanvasRenderElement* elements,
                        int vertexTotal, int indexTotal, bool screenSpace, float alpha)
{
    WaitForCanvasBatchJobs(batches);
    batches.drawGroups.clear();
    batches.usedBatchCount = 0;
    batches.bounds.Init();
    EnsureCanvasBuffers(batches, vertexTotal, indexTotal);
    if (elementCount <= 0 || vertexTotal <= 0 || indexTotal <= 0 || !elements)
        return;
    // Totals no buffer can hold: nothing is drawn rather than a wrapped size written.
    if (uint64_t(vertexTotal) * kCanvasVertexStride > UINT32_MAX || !batches.vertexBuffer || !batches.indexBuffer)
        return;

    auto* state = ORVEX_NEW(CanvasBatchJobState, kMemTempJobAlloc)();
    state->data = &batches;
    state->elements = elements;
    state->elementCount = elementCount;
    state->screenSpace = screenSpace;
    state->linear = GetProjectColorSpace() == kLinearColorSpace;
    state->alphaByte = std::floor(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    state->records = static_cast<CanvasBatchRecord*>(ORVEX_MALLOC(
        kMemTempJobAlloc, size_t(elementCount) * kMaxCanvasSubMeshes * sizeof(CanvasBatchRecord)));
    state->rangeCount = SplitIntoBlockRanges(state->ranges, size_t(elementCount), kCanvasRecordsPerJob);
    state->sorted = nullptr;
    state->recordCount = 0;

    if (GetJobQueue())
    {
        JobGroupHandle prepared, sorted;
        ScheduleParallelForJob(prepared, &PrepareBatchRecordsJob, state, state->rangeCount, &CombineBatchRecordsJob);
        ScheduleJobAfter(sorted, &SortBatchRecordsJob, state, prepared);
        ScheduleJobAfter(batches.batchJob, &GenerateBatchesJob, state, sorted);
    }
    else
        RunInline(*state);
    state->batchJob = batches.batchJob;

    GfxDevice& device = GetGfxDevice();
    batches.geometryFence = device.CreateGeometryJobFence();
    GeometryJobInstruction& in = state->instruction;
    in = GeometryJobInstruction();
    in.fence = batches.geometryFence;
    in.output = &state->output;
    in.jobData = state;
    in.vertexBuffer = batches.vertexBuffer;
    in.vertexSize = uint32_t(vertexTotal) * kCanvasVertexStride;
    in.indexBuffer = batches.indexBuffer;
    in.indexSize = uint32_t(indexTotal) * 2;
    // The job frees the state: nothing of it is read once it is scheduled.
    device.ScheduleGeometryJobs(&FillCanvasGeometryJob, &in, 1);
}

void WaitForCanvasBatchJobs(CanvasBatchData& batches)
{
    if (batches.batchJob.IsValid())
        WaitForJobGroup(batches.batchJob);
    if (batches.geometryFence)
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->CompleteGeometryJob(batches.geometryFence);
        batches.geometryFence = 0;
    }
}

void ReleaseCanvasBatchData(CanvasBatchData& batches)
{
    WaitForCanvasBatchJobs(batches);
    for (CanvasBatch& batch : batches.batches)
        if (batch.properties)
            batch.properties->Release(kMemShader);
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device && batches.vertexBuffer)
        device->DeleteBuffer(batches.vertexBuffer);
    if (device && batches.indexBuffer)
        device->DeleteBuffer(batches.indexBuffer);
    batches.vertexBuffer = batches.indexBuffer = nullptr;
    batches.batches = dynamic_array<CanvasBatch>();
    batches.drawGroups = dynamic_array<CanvasDrawGroup>();
    batches.usedBatchCount = 0;
    batches.vertexStride = 0;
    batches.vertexDeclaration = nullptr;
    batches.bounds.Init();
}
