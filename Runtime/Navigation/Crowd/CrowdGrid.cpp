/*
 * A spatial hash over the xz plane finds the ids whose boxes share cells with a query box. A box
 * becomes a range of integer cells, and its id gets one pool item per covered cell, linked into
 * the bucket that the cell hashes to. Init must supply the memory first; a round is then Clear
 * with a cell size, the AddItem calls, and the queries, which only read. Different cells can share
 * a bucket, so an item carries its cell and a lookup compares it.
 */
#include "Runtime/Navigation/Crowd/CrowdGrid.h"

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAlloc.h"

namespace nav
{
namespace
{
// These lie outside the cell range on the wrong side, so an empty grid has inverted bounds: a
// query clipped to them gets x0 = 65535 > x1 = -65535 and returns nothing.
constexpr int32_t kEmptyMin = 0xFFFF;
constexpr int32_t kEmptyMax = -0xFFFF;

/// Items keep their cells in 16 bits, so cells (and the walks over them) stay in that range;
/// a position far out or not finite lands on the edge instead of overflowing.
int ClampCell(float c)
{
    // Written as a negated >= so that NaN, which fails every such comparison, lands here too;
    // converting it to int would be undefined.
    if (!(c >= -32768.0f))
        return -32768;
    if (c > 32767.0f)
        return 32767;
    return int(c);
}
} // namespace

CrowdGridBox CrowdAgentSweptBounds(const float* p, const float* v, const float* e, float time)
{
    // Motion can go either way, so both ends are compared: p.x = 1, v.x = -2, time 2 and extent
    // 0.5 end at -3 and give -3.5 .. 1.5.
    const float x1 = p[0] + v[0] * time, z1 = p[2] + v[2] * time;
    CrowdGridBox box;
    box.minX = std::fmin(p[0], x1) - e[0];
    box.minZ = std::fmin(p[2], z1) - e[2];
    box.maxX = std::fmax(p[0], x1) + e[0];
    box.maxZ = std::fmax(p[2], z1) + e[2];
    return box;
}

void CrowdGridCellSize::Add(const float* velocity, float extentX, float extentZ, float time)
{
    m_SumX += 2 * extentX + time * std::fabs(velocity[0]);
    m_SumZ += 2 * extentZ + time * std::fabs(velocity[2]);
    m_Count++;
}

float CrowdGridCellSize::Width() const
{
    return m_Count ? std::fmax(m_SumX / float(m_Count), 1.0f) : 1.0f;
}
float CrowdGridCellSize::Depth() const
{
    return m_Count ? std::fmax(m_SumZ / float(m_Count), 1.0f) : 1.0f;
}

CrowdGrid::~CrowdGrid()
{
    NavFree(m_Pool);
    NavFree(m_Buckets);
}

bool CrowdGrid::Init(int maxItems)
{
    if (maxItems < 0)
        maxItems = 0;
    if (maxItems > kMaxItems)
        maxItems = kMaxItems;
    // Hash masks with the bucket count minus one, so the count must be a power of two: 5 items get
    // 8 buckets, 0 items get 1.
    int buckets = 1;
    while (buckets < maxItems)
        buckets *= 2;
    uint16_t* newBuckets = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(buckets)));
    CrowdGridItem* newPool =
        static_cast<CrowdGridItem*>(NavAlloc(sizeof(CrowdGridItem) * size_t(maxItems > 0 ? maxItems : 1)));
    // Both new blocks must exist before the old ones go, or a failure would leave the grid without
    // memory.
    if (!newBuckets || !newPool)
    {
        NavFree(newBuckets);
        NavFree(newPool);
        return false;
    }
    NavFree(m_Pool);
    NavFree(m_Buckets);
    m_Pool = newPool;
    m_PoolSize = maxItems;
    m_Buckets = newBuckets;
    m_BucketCount = buckets;
    Clear(1.0f, 1.0f);
    return true;
}

void CrowdGrid::ResetBuckets()
{
    // Bytes of 0xFF make each 16-bit bucket kNone. The pool needs no clearing, since its items are
    // reached only through buckets.
    if (m_Buckets)
        std::memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_PoolCount = 0;
    m_Bounds[0] = m_Bounds[1] = kEmptyMin;
    m_Bounds[2] = m_Bounds[3] = kEmptyMax;
}

void CrowdGrid::Clear(float cellWidth, float cellDepth)
{
    ResetBuckets();
    m_InvCellSizeX = 1.0f / cellWidth;
    m_InvCellSizeZ = 1.0f / cellDepth;
}

int CrowdGrid::CellX(float x) const
{
    // Floor, not truncation: -0.5 belongs to cell -1, while truncation would merge it with cell 0.
    return ClampCell(std::floor(x * m_InvCellSizeX));
}
int CrowdGrid::CellY(float z) const
{
    return ClampCell(std::floor(z * m_InvCellSizeZ));
}

uint32_t CrowdGrid::Hash(int x, int y) const
{
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & uint32_t(m_BucketCount - 1);
}

void CrowdGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = CellX(minX), y0 = CellY(minZ), x1 = CellX(maxX), y1 = CellY(maxZ);
    if (x0 < m_Bounds[0])
        m_Bounds[0] = x0;
    if (y0 < m_Bounds[1])
        m_Bounds[1] = y0;
    if (x1 > m_Bounds[2])
        m_Bounds[2] = x1;
    if (y1 > m_Bounds[3])
        m_Bounds[3] = y1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
        {
            // The bounds have already grown by the whole box, so they may span cells that got no
            // item. Cells entered before the pool filled up stay.
            if (m_PoolCount >= m_PoolSize)
                return;
            const uint32_t h = Hash(x, y);
            CrowdGridItem& item = m_Pool[m_PoolCount];
            item.id = id;
            item.next = m_Buckets[h];
            item.x = int16_t(x);
            item.y = int16_t(y);
            m_Buckets[h] = uint16_t(m_PoolCount++);
        }
}

int CrowdGrid::CollectCell(int x, int y, uint16_t* ids, int count, int maxIds, bool unique) const
{
    for (uint16_t i = m_Buckets[Hash(x, y)]; i != kNone && count < maxIds; i = m_Pool[i].next)
    {
        const CrowdGridItem& item = m_Pool[i];
        // Another cell with the same hash can be in this chain.
        if (item.x != x || item.y != y)
            continue;
        bool seen = false;
        for (int k = 0; unique && k < count && !seen; k++)
            seen = ids[k] == item.id;
        if (!seen)
            ids[count++] = item.id;
    }
    return count;
}

int CrowdGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (!m_Buckets || maxIds <= 0)
        return 0;
    const int x0 = CellX(minX) > m_Bounds[0] ? CellX(minX) : m_Bounds[0];
    const int y0 = CellY(minZ) > m_Bounds[1] ? CellY(minZ) : m_Bounds[1];
    const int x1 = CellX(maxX) < m_Bounds[2] ? CellX(maxX) : m_Bounds[2];
    const int y1 = CellY(maxZ) < m_Bounds[3] ? CellY(maxZ) : m_Bounds[3];
    if (x0 > x1 || y0 > y1)
        return 0;
    // AddItem enters an id once per cell, so within a single cell the search for duplicates is
    // skipped.
    if (x0 == x1 && y0 == y1)
        return CollectCell(x0, y0, ids, 0, maxIds, false);

    // A square spiral out from the centre cell, so that what is nearest comes first when more
    // is there than the caller takes.
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // An odd side lets the spiral reach equally far both ways: cells 0 .. 3 have centre 1 and need
    // side 5, covering -1 .. 3. The square can pass 32 bits, hence int64_t.
    const int64_t w = (x1 - x0 + 1) | 1, h = (y1 - y0 + 1) | 1;
    const int64_t side = w > h ? w : h;
    const int64_t steps = side * side;
    int dx = 0, dy = 0, a = 0, b = -1;
    int count = 0;
    for (int64_t step = 0; step < steps && count < maxIds; step++)
    {
        const int x = cx + dx, y = cy + dy;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            count = CollectCell(x, y, ids, count, maxIds, true);
        // The corners of the spiral, where the direction turns by 90 degrees: (0,0), (1,0), (1,1),
        // (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), (2,-1) and so on.
        if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
        {
            const int t = a;
            a = -b;
            b = t;
        }
        dx += a;
        dy += b;
    }
    return count;
}
} // namespace nav
