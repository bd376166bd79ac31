#pragma once
// The crowd's proximity grid: a spatial hash of xz boxes, rebuilt at every crowd update, that
// finds the agents and obstacles near a point. Identifiers are 16 bits, so the pool holds at
// most 0xFFFF item cells; what does not fit is dropped.
#include <cstdint>

namespace nav
{
/// Pool items per agent and per obstacle slot.
constexpr int kCrowdGridItemsPerSlot = 8;

struct CrowdGridItem
{
    uint16_t id;
    uint16_t next; ///< 0xFFFF ends the chain
    int16_t x, y;
};

/// The xz box an agent or obstacle sweeps over the prediction time.
struct CrowdGridBox
{
    float minX, minZ, maxX, maxZ;
};

/// min/max of p and p + v * time in x and z, grown by the extents.
CrowdGridBox CrowdAgentSweptBounds(const float* position, const float* velocity, const float* extents,
                                   float time);

/// The cell size the grid follows: the mean footprint (2 extents + time * |velocity|) of what it
/// holds in x and z, at least 1 each; 1 x 1 when it holds nothing.
class CrowdGridCellSize
{
public:
    void Add(const float* velocity, float extentX, float extentZ, float time);
    float Width() const;
    float Depth() const;

private:
    float m_SumX = 0, m_SumZ = 0;
    int m_Count = 0;
};

class CrowdGrid
{
public:
    static constexpr int kMaxItems = 0xFFFF;
    static constexpr uint16_t kNone = 0xFFFF;

    CrowdGrid() = default;
    ~CrowdGrid();
    CrowdGrid(const CrowdGrid&) = delete;
    CrowdGrid& operator=(const CrowdGrid&) = delete;

    /// Room for maxItems item cells (at most 0xFFFF). False when memory runs out, and then the
    /// grid keeps what it had.
    bool Init(int maxItems);
    void Clear(float cellWidth, float cellDepth);
    /// Enters id in every cell the box covers until the pool is full.
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    void AddItem(uint16_t id, const CrowdGridBox& box)
    {
        AddItem(id, box.minX, box.minZ, box.maxX, box.maxZ);
    }
    /// The distinct ids of the cells the box covers, nearest the box's centre cell first.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int PoolSize() const { return m_PoolSize; }
    int PoolCount() const { return m_PoolCount; }
    int BucketCount() const { return m_BucketCount; }
    float InvCellSizeX() const { return m_InvCellSizeX; }
    float InvCellSizeZ() const { return m_InvCellSizeZ; }
    /// min x, min y, max x, max y of the cells of every item added since the last clear.
    const int32_t* Bounds() const { return m_Bounds; }

private:
    int CellX(float x) const;
    int CellY(float z) const;
    uint32_t Hash(int x, int y) const;
    void ResetBuckets();
    /// Writes the ids of cell (x, y) not yet in ids; returns the new count.
    int CollectCell(int x, int y, uint16_t* ids, int count, int maxIds, bool unique) const;

    float m_InvCellSizeX = 1.0f, m_InvCellSizeZ = 1.0f;
    CrowdGridItem* m_Pool = nullptr;
    int m_PoolSize = 0;
    int m_PoolCount = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int32_t m_Bounds[4] = {0xFFFF, 0xFFFF, -0xFFFF, -0xFFFF};
};
} // namespace nav
