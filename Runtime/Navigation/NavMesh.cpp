/*
 * Keeps a navigation mesh as growable pools of tiles, links and off-mesh links, and answers box
 * and nearest-polygon searches over them. insertTile checks a data block, uses it in place, hashes
 * the tile by its cell and links it with the tiles of the neighbouring cells; detachTile takes it
 * out again. References carry the salt of their slot, which changes when the slot is freed, so
 * older references stop resolving. Growing a pool can move it, so pointers into it hold only until
 * the next growth, while slot indices stay good. init must succeed before a tile can be inserted,
 * and an off-mesh link is accepted only while the mesh has a tile.
 */
#include "Runtime/Navigation/NavMesh.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace nav
{
namespace
{
// Both limits follow from the reference layout: a tile index has the 28 bits from 20 to 47, and an
// off-mesh slot has the low 16 bits.
constexpr int32_t kMaxTileSlots = 1 << 28;
constexpr int32_t kMaxOffMeshSlots = 1 << 16;

// The neighbour cell of each side.
constexpr int kSideDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Entries four apart are opposite, which insertTile uses to find the return side: side 2 is (0, 1)
// and side 6 is (0, -1).
constexpr int kSideDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Unsigned arithmetic lets negative coordinates wrap in a defined way. The mask needs kLookupSize
// to be a power of two. Different cells can share a bucket, so whoever walks a chain must compare
// x and y.
inline int LookupBucket(int x, int y)
{
    return int((uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u) & (dtNavMesh::kLookupSize - 1));
}

// Saturates at both ends because converting an out-of-range float to an integer is undefined. The
// negated test sends NaN to 0 as well.
inline uint16_t Quantise(float v)
{
    if (!(v > 0))
        return 0;
    return v >= 65535.0f ? uint16_t(65535) : uint16_t(v);
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Tile coordinate of a world position, clamped before the floor so that it fits an int.
inline int TileCoord(float v, float tileSize)
{
    float q = v / tileSize;
    // Negated so that a NaN quotient also lands on the lower bound.
    if (!(q > -16777216.0f))
        q = -16777216.0f;
    else if (q > 16777216.0f)
        q = 16777216.0f;
    // Rounds down rather than towards zero: half a tile left of the origin is cell -1, not 0.
    return int(std::floor(q));
}

// Salts run through 1..65535 and skip 0: after 65535 comes 1. With salt 0, polygon 0 of tile 0
// would have the reference 0, which means none.
inline uint16_t NextSalt(uint32_t salt)
{
    const uint16_t next = uint16_t((salt + 1) & 0xFFFF);
    return next == 0 ? 1 : next;
}

// Keeps the closest polygon over however many batches a search delivers. The comparison is strict,
// so among equal distances the first one visited stays.
class NearestQuery final : public dtQueryCallback
{
public:
    NearestQuery(const dtNavMesh& mesh, const float* centre) : m_Mesh(mesh), m_Centre(centre) {}

    void visit(const dtMeshTile* tile, const NavMeshPoly* const* polys, const NavPolyRef* refs, int count) override
    {
        for (int i = 0; i < count; i++)
        {
            float closest[3];
            const float d = m_Mesh.closestPointOnDetail(tile, polys[i], m_Centre, closest);
            if (d < m_DistanceSqr)
            {
                m_DistanceSqr = d;
                m_Nearest = refs[i];
                std::memcpy(m_Point, closest, sizeof(m_Point));
            }
        }
    }

    const dtNavMesh& m_Mesh;
    // Borrowed from the caller, so the array must outlive the search.
    const float* m_Centre;
    // A polygon without detail triangles reports FLT_MAX as its distance, which is not less than
    // this start value, so it is not chosen.
    float m_DistanceSqr = FLT_MAX;
    NavPolyRef m_Nearest = 0;
    float m_Point[3] = {0, 0, 0};
};
} // namespace

// Allocates nothing. The cell bounds start inverted, so the first tile sets all four, and a box
// search on an empty mesh ends at its range test. -1 marks the end of each list.
dtNavMesh::dtNavMesh()
    : m_Params(), m_Lookup(nullptr), m_Tiles(nullptr), m_NextFreeTile(-1), m_TileCapacity(0), m_TileCount(0),
      m_Links(nullptr), m_NextFreeLink(-1), m_LinkCapacity(0), m_BorderEdges(nullptr), m_BorderEdgeCapacity(0),
      m_OffMesh(nullptr), m_NextFreeOffMesh(-1),
      m_OffMeshCapacity(0), m_FirstActiveOffMesh(-1), m_OffMeshChangeCount(1), m_TileMinX(INT_MAX),
      m_TileMinY(INT_MAX), m_TileMaxX(INT_MIN), m_TileMaxY(INT_MIN)
{
}

dtNavMesh::~dtNavMesh()
{
    for (int i = 0; i < m_TileCapacity; i++)
    {
        dtMeshTile& t = m_Tiles[i];
        // A free slot has a null header and owns nothing.
        if (!t.header)
            continue;
        NavFree(t.polyLinks);
        // Tile data belongs to the mesh only when it was inserted with kNavTileFreeData; otherwise
        // the caller still has to release it.
        if (t.flags & kNavTileFreeData)
            NavFree(t.data);
    }
    NavFree(m_Lookup);
    NavFree(m_Tiles);
    NavFree(m_Links);
    NavFree(m_BorderEdges);
    NavFree(m_OffMesh);
}

// The object is built in memory from NavAlloc, so it has to go through DestroyNavMesh and not
// delete. Returns null when the allocation fails.
dtNavMesh* CreateNavMesh()
{
    void* memory = NavAlloc(sizeof(dtNavMesh));
    return memory ? new (memory) dtNavMesh() : nullptr;
}

void DestroyNavMesh(dtNavMesh* mesh)
{
    if (!mesh)
        return;
    mesh->~dtNavMesh();
    NavFree(mesh);
}

// The tolerance is absolute, 1e-5 in each field. A NaN in either set makes them incompatible.
bool AreNavMeshParamsCompatible(const NavMeshParams& a, const NavMeshParams& b)
{
    return std::fabs(a.tileSize - b.tileSize) <= 1e-5f && std::fabs(a.walkableHeight - b.walkableHeight) <= 1e-5f &&
           std::fabs(a.walkableRadius - b.walkableRadius) <= 1e-5f &&
           std::fabs(a.walkableClimb - b.walkableClimb) <= 1e-5f;
}

// Meant to run before tiles are inserted: a later call reuses the table but empties its buckets,
// and tiles already present could no longer be found by cell.
NavStatus dtNavMesh::init(const NavMeshParams& params)
{
    m_Params = params;
    if (!m_Lookup)
    {
        m_Lookup = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * kLookupSize));
        if (!m_Lookup)
            return kNavFailure | kNavOutOfMemory;
    }
    for (int i = 0; i < kLookupSize; i++)
        m_Lookup[i] = -1;
    return kNavSuccess;
}

// ---- pools ----------------------------------------------------------------------------------

bool dtNavMesh::growTiles()
{
    if (m_TileCapacity >= kMaxTileSlots)
        return false;
    const int32_t capacity = m_TileCapacity ? m_TileCapacity * 2 : 4;
    // The pool pointer and the capacity change only after success, so a refused growth leaves both
    // as they were.
    void* grown = NavRealloc(m_Tiles, sizeof(dtMeshTile) * size_t(capacity));
    if (!grown)
        return false;
    m_Tiles = static_cast<dtMeshTile*>(grown);
    // Goes from the top down so that the lowest new slot heads the free list: growing from 4 to 8
    // hands out 4, 5, 6, 7 in that order.
    for (int32_t i = capacity - 1; i >= m_TileCapacity; i--)
    {
        std::memset(&m_Tiles[i], 0, sizeof(dtMeshTile));
        m_Tiles[i].salt = 1;
        m_Tiles[i].next = m_NextFreeTile;
        m_NextFreeTile = i;
    }
    m_TileCapacity = capacity;
    return true;
}

bool dtNavMesh::growOffMesh()
{
    if (m_OffMeshCapacity >= kMaxOffMeshSlots)
        return false;
    const int32_t capacity = m_OffMeshCapacity ? m_OffMeshCapacity * 2 : 4;
    void* grown = NavRealloc(m_OffMesh, sizeof(NavMeshOffMeshLink) * size_t(capacity));
    if (!grown)
        return false;
    m_OffMesh = static_cast<NavMeshOffMeshLink*>(grown);
    for (int32_t i = capacity - 1; i >= m_OffMeshCapacity; i--)
    {
        std::memset(&m_OffMesh[i], 0, sizeof(NavMeshOffMeshLink));
        m_OffMesh[i].salt = 1;
        // Zero would name the first link of the pool, so an empty list has to be set to -1 after
        // the clearing.
        m_OffMesh[i].firstLink = -1;
        m_OffMesh[i].next = m_NextFreeOffMesh;
        m_NextFreeOffMesh = i;
    }
    m_OffMeshCapacity = capacity;
    return true;
}

// Returns -1 when the pool cannot grow. Growth can move m_Links, so a NavMeshLink pointer taken
// before this call must be fetched again afterwards.
int32_t dtNavMesh::allocLink()
{
    if (m_NextFreeLink == -1)
    {
        // Capacity doubles from 4 and reaches exactly 1 << 30; one more doubling would overflow
        // int32_t.
        if (m_LinkCapacity >= (1 << 30))
            return -1;
        const int32_t capacity = m_LinkCapacity ? m_LinkCapacity * 2 : 4;
        void* grown = NavRealloc(m_Links, sizeof(NavMeshLink) * size_t(capacity));
        if (!grown)
            return -1;
        m_Links = static_cast<NavMeshLink*>(grown);
        for (int32_t i = capacity - 1; i >= m_LinkCapacity; i--)
        {
            m_Links[i].next = m_NextFreeLink;
            m_NextFreeLink = i;
        }
        m_LinkCapacity = capacity;
    }
    const int32_t index = m_NextFreeLink;
    m_NextFreeLink = m_Links[index].next;
    return index;
}

// The link must already be out of its polygon's list, because next is overwritten here. The link
// freed last is handed out first.
void dtNavMesh::freeLink(int32_t index)
{
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

// ---- tiles ----------------------------------------------------------------------------------

NavStatus dtNavMesh::insertTile(unsigned char* data, size_t size, int flags, int surfaceID, NavPolyRef* result)
{
    // Cleared before the checks, so a failed insertion leaves 0 in result.
    if (result)
        *result = 0;
    if (!m_Lookup)
        return kNavFailure | kNavInvalidParam;
    // The sections are read in place as 4-byte fields.
    if (!data || size < sizeof(NavMeshTileHeader))
        return kNavFailure;
    if (reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return kNavFailure | kNavInvalidParam;
    NavMeshTileHeader* header = reinterpret_cast<NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != kNavMeshVersion)
        return kNavFailure | kNavWrongVersion;
    // One surface can have one tile per cell: the old tile must be detached before its replacement
    // goes in. The coordinates are read only once magic and version have matched.
    if (findTile(surfaceID, header->x, header->y))
        return kNavFailure;
    uint64_t expected;
    // The size must match exactly; a block that is longer than its header calls for is refused
    // like a short one.
    if (!NavMeshTileDataSize(*header, &expected) || expected != size)
        return kNavFailure;
    const NavMeshTileSections sections = GetNavMeshTileSections(data, *header);
    // Later code follows vertex, detail and tree indices without range checks and relies on this
    // test.
    if (!NavMeshTileIndicesValid(*header, sections))
        return kNavFailure;

    if (m_NextFreeTile == -1 && !growTiles())
        return kNavFailure | kNavOutOfMemory;
    // The slot is only looked at here and leaves the free list after the interior links succeed,
    // so a failure needs no more than the slot's reset. No failure path here frees data, whatever
    // the flags say.
    const int32_t slot = m_NextFreeTile;
    dtMeshTile* tile = &m_Tiles[slot];
    tile->surfaceID = surfaceID;
    tile->header = header;
    tile->verts = sections.verts;
    tile->polys = sections.polys;
    tile->detailMeshes = sections.detailMeshes;
    tile->detailVerts = sections.detailVerts;
    tile->detailTris = sections.detailTris;
    tile->bvTree = sections.bvTree;
    tile->data = data;
    tile->dataSize = size;
    tile->flags = flags;
    tile->polyLinks = nullptr;
    tile->borderEdges = nullptr;
    std::memset(tile->borderStart, 0, sizeof(tile->borderStart));
    // A tile whose first-link array cannot be had is refused whole rather than left unlinked.
    if (!linkInteriorEdges(tile))
    {
        // Both fields belong to the slot and not to the tile: next still threads the free list,
        // and losing it would cut off the free slots behind this one.
        const int32_t salt = tile->salt, next = tile->next;
        std::memset(tile, 0, sizeof(*tile));
        tile->salt = salt;
        tile->next = next;
        return kNavFailure | kNavOutOfMemory;
    }
    // next changes its role here, from the free list to the chain of the tile's bucket, so the
    // free head must be read first.
    m_NextFreeTile = tile->next;
    const int bucket = LookupBucket(header->x, header->y);
    tile->next = m_Lookup[bucket];
    m_Lookup[bucket] = slot;

    // Only the four straight sides: border matching links no diagonal edge, so the diagonal
    // neighbours would be scanned for nothing.
    for (int side = 0; side < 8; side += 2)
    {
        // A neighbouring cell can hold several tiles, one for each surface.
        dtMeshTile* neighbours[kMaxTilesPerCell];
        const int count = collectNeighbourTiles(header->x, header->y, side, neighbours, kMaxTilesPerCell);
        for (int i = 0; i < count; i++)
        {
            // Each call handles one direction, so the pair is linked twice, the second time from
            // the opposite side: 0 pairs with 4, and 6 with (6 + 4) & 7 = 2.
            linkBorderEdges(tile, neighbours[i], side);
            linkBorderEdges(neighbours[i], tile, (side + 4) & 7);
        }
    }
    // The bounds clip every box visit: widened first, so that the pending off-mesh ends'
    // search below can find this tile when it lies beyond the tiles before it.
    m_TileCount++;
    m_TileMinX = header->x < m_TileMinX ? header->x : m_TileMinX;
    m_TileMinY = header->y < m_TileMinY ? header->y : m_TileMinY;
    m_TileMaxX = header->x > m_TileMaxX ? header->x : m_TileMaxX;
    m_TileMaxY = header->y > m_TileMaxY ? header->y : m_TileMaxY;
    linkPendingOffMeshLinks();

    if (result)
        *result = tileRefBase(tile);
    return kNavSuccess;
}

NavStatus dtNavMesh::detachTile(NavPolyRef tileRef, unsigned char** data, size_t* size)
{
    dtMeshTile* tile = tileRef ? tileFromRef(tileRef) : nullptr;
    if (!tile)
        return kNavFailure | kNavInvalidParam;
    const int32_t slot = int32_t(tile - m_Tiles);
    // Follows the address of each next index, so the head of the chain and a later entry are
    // removed by the same assignment.
    int32_t* at = &m_Lookup[LookupBucket(tile->header->x, tile->header->y)];
    while (*at != -1 && *at != slot)
        at = &m_Tiles[*at].next;
    if (*at == slot)
        *at = tile->next;

    // Both unlinking steps come before the data is freed and the slot cleared, while the tile's
    // header and polygons can still be read.
    unlinkTile(tile);
    unlinkOffMeshLinksOfTile(tile);
    const bool owned = (tile->flags & kNavTileFreeData) != 0;
    if (owned)
        NavFree(tile->data);
    // Data the mesh owned has just been freed, so the caller gets null and size 0; otherwise the
    // caller gets its own block back.
    if (data)
        *data = owned ? nullptr : tile->data;
    if (size)
        *size = owned ? 0 : tile->dataSize;
    NavFree(tile->polyLinks);

    // The new salt makes older references to this slot fail: after a tile with salt 5 goes, the
    // slot has salt 6 and tileFromRef refuses a 5.
    const int32_t salt = NextSalt(uint32_t(tile->salt));
    std::memset(tile, 0, sizeof(*tile));
    tile->salt = salt;
    tile->next = m_NextFreeTile;
    m_NextFreeTile = slot;
    // The cell bounds are not narrowed. Bounds that are too wide can cost a search time but do not
    // change what it finds.
    m_TileCount--;
    return kNavSuccess;
}

dtMeshTile* dtNavMesh::findTile(int surfaceID, int x, int y) const
{
    if (!m_Lookup)
        return nullptr;
    // The chain can hold other cells with the same hash and other surfaces on the same cell, so
    // all three keys are compared.
    for (int32_t slot = m_Lookup[LookupBucket(x, y)]; slot != -1; slot = m_Tiles[slot].next)
    {
        dtMeshTile& t = m_Tiles[slot];
        if (t.header && t.surfaceID == surfaceID && t.header->x == x && t.header->y == y)
            return &t;
    }
    return nullptr;
}

NavPolyRef dtNavMesh::findTileRef(int surfaceID, int x, int y) const
{
    const dtMeshTile* t = findTile(surfaceID, x, y);
    return t ? tileRefBase(t) : 0;
}

// Gathers the tiles of a cell whatever their surface. It stops at maxTiles without reporting that
// more were there.
int dtNavMesh::collectTilesAt(int x, int y, dtMeshTile** tiles, int maxTiles) const
{
    if (!m_Lookup)
        return 0;
    int n = 0;
    for (int32_t slot = m_Lookup[LookupBucket(x, y)]; slot != -1 && n < maxTiles; slot = m_Tiles[slot].next)
    {
        dtMeshTile& t = m_Tiles[slot];
        if (t.header && t.header->x == x && t.header->y == y)
            tiles[n++] = &t;
    }
    return n;
}

int dtNavMesh::collectNeighbourTiles(int x, int y, int side, dtMeshTile** tiles, int maxTiles) const
{
    if (side < 0 || side > 7)
        return 0;
    // Computed in 64 bits, since a step past INT_MAX would overflow an int. A cell outside the int
    // range has no neighbours to give.
    const int64_t nx = int64_t(x) + kSideDx[side], ny = int64_t(y) + kSideDy[side];
    if (nx < INT_MIN || nx > INT_MAX || ny < INT_MIN || ny > INT_MAX)
        return 0;
    return collectTilesAt(int(nx), int(ny), tiles, maxTiles);
}

dtMeshTile* dtNavMesh::tileFromRef(NavPolyRef ref) const
{
    const unsigned index = NavRefTileIndex(ref);
    if (index >= unsigned(m_TileCapacity))
        return nullptr;
    dtMeshTile* t = &m_Tiles[index];
    // A free slot has a valid salt too, so the salt alone does not prove that a tile is there; the
    // header does.
    if (unsigned(t->salt) != NavRefSalt(ref) || !t->header)
        return nullptr;
    return t;
}

NavPolyRef dtNavMesh::tileRefBase(const dtMeshTile* tile) const
{
    if (!tile)
        return 0;
    const NavPolyRef index = NavPolyRef(tile - m_Tiles);
    // Slot 3 with salt 2 gives (2 << 48) | (3 << 20). The kind and polygon bits stay zero, so base
    // | i is the reference of ground polygon i.
    return (NavPolyRef(uint32_t(tile->salt)) << 48) | (index << 20);
}

// ---- references -----------------------------------------------------------------------------

NavStatus dtNavMesh::resolveRef(NavPolyRef ref, const dtMeshTile** tile, const NavMeshPoly** poly) const
{
    // The null reference is a plain failure, while one that does not resolve also carries
    // kNavInvalidParam. tile and poly are written only on success.
    if (ref == 0)
        return kNavFailure;
    const dtMeshTile* t = NavRefKind(ref) == kNavPolyKindGround ? tileFromRef(ref) : nullptr;
    if (!t || NavRefIndex(ref) >= unsigned(t->header->polyCount))
        return kNavFailure | kNavInvalidParam;
    *tile = t;
    *poly = &t->polys[NavRefIndex(ref)];
    return kNavSuccess;
}

// Tests neither salt nor range, so the caller must already know that the reference is valid. An
// off-mesh reference has no tile and gives null for both.
void dtNavMesh::resolveRefUnchecked(NavPolyRef ref, const dtMeshTile** tile, const NavMeshPoly** poly) const
{
    if (NavRefKind(ref) != kNavPolyKindGround)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    *tile = &m_Tiles[NavRefTileIndex(ref)];
    *poly = &(*tile)->polys[NavRefIndex(ref)];
}

bool dtNavMesh::isValidRef(NavPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
        return offMeshSlotOf(ref) != nullptr;
    const dtMeshTile* t;
    const NavMeshPoly* p;
    return NavStatusSucceeded(resolveRef(ref, &t, &p));
}

NavMeshOffMeshLink* dtNavMesh::offMeshSlotOf(NavPolyRef ref) const
{
    // Off-mesh references leave the tile bits at zero, so one with a tile index set is refused.
    if (ref == 0 || NavRefKind(ref) != kNavPolyKindOffMesh || (NavRefTileIndex(ref) != 0))
        return nullptr;
    const unsigned slot = NavRefIndex(ref);
    if (slot >= unsigned(m_OffMeshCapacity) || m_OffMesh[slot].salt != NavRefSalt(ref))
        return nullptr;
    return &m_OffMesh[slot];
}

NavPolyRef dtNavMesh::offMeshRefOf(int slot) const
{
    // The slot fills the low 16 bits, the kind starts at bit 16 and the salt at bit 48, which is
    // the layout offMeshSlotOf takes apart.
    return NavPolyRef(slot) | (NavPolyRef(kNavPolyKindOffMesh) << 16) | (NavPolyRef(m_OffMesh[slot].salt) << 48);
}

// Answers the address of the list head, so that a caller can change the list and not just read it.
// For an off-mesh link the address lies in the pool and is lost when that grows.
int32_t* dtNavMesh::linkHeadOf(NavPolyRef ref) const
{
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
    {
        NavMeshOffMeshLink* o = offMeshSlotOf(ref);
        return o ? &o->firstLink : nullptr;
    }
    const dtMeshTile* t;
    const NavMeshPoly* p;
    if (NavStatusFailed(resolveRef(ref, &t, &p)))
        return nullptr;
    return &t->polyLinks[NavRefIndex(ref)];
}

const NavMeshLink* dtNavMesh::firstLinkOf(NavPolyRef ref) const
{
    const int32_t* head = linkHeadOf(ref);
    return head ? linkAt(*head) : nullptr;
}

uint32_t dtNavMesh::polyFlagsOf(NavPolyRef ref) const
{
    uint32_t flags;
    polyFlagsAndAreaOf(ref, &flags, nullptr);
    return flags;
}

uint8_t dtNavMesh::polyAreaOf(NavPolyRef ref) const
{
    uint8_t area;
    polyFlagsAndAreaOf(ref, nullptr, &area);
    return area;
}

// A reference that does not resolve gives flags 0 and area 0, the same as a polygon that really
// has those values. Either output may be null.
void dtNavMesh::polyFlagsAndAreaOf(NavPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    uint32_t f = 0;
    uint8_t a = 0;
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
    {
        if (const NavMeshOffMeshLink* o = offMeshSlotOf(ref))
        {
            f = o->flags;
            a = o->area;
        }
    }
    else
    {
        const dtMeshTile* t;
        const NavMeshPoly* p;
        if (NavStatusSucceeded(resolveRef(ref, &t, &p)))
        {
            f = p->flags;
            a = p->area;
        }
    }
    if (flags)
        *flags = f;
    if (area)
        *area = a;
}

int dtNavMesh::polyOutline(NavPolyRef ref, float* verts, NavPolyRef* neis, int maxPerEdge) const
{
    const dtMeshTile* t;
    const NavMeshPoly* p;
    if (NavStatusFailed(resolveRef(ref, &t, &p)))
        return 0;
    // verts needs room for three floats per vertex, and neis for maxPerEdge entries per edge.
    const int n = p->vertCount;
    for (int i = 0; i < n; i++)
        std::memcpy(&verts[i * 3], &t->verts[p->verts[i] * 3], sizeof(float) * 3);
    if (neis && maxPerEdge > 0)
    {
        int filled[kNavMaxVertsPerPoly] = {};
        // A zero entry marks an unused place, so an edge without neighbours reads as all zeros.
        for (int i = 0; i < n * maxPerEdge; i++)
            neis[i] = 0;
        for (const NavMeshLink* l = linkAt(t->polyLinks[NavRefIndex(ref)]); l; l = linkAt(l->next))
        {
            if (NavRefKind(l->ref) == kNavPolyKindOffMesh || l->edge >= n || filled[l->edge] >= maxPerEdge)
                continue;
            // Each edge has its own run of entries: with maxPerEdge 4, the second neighbour of
            // edge 2 goes to 2 * 4 + 1 = 9. Neighbours beyond maxPerEdge are dropped.
            neis[l->edge * maxPerEdge + filled[l->edge]++] = l->ref;
        }
    }
    return n;
}

// ---- off-mesh links -------------------------------------------------------------------------

NavPolyRef dtNavMesh::addOffMeshLink(const OffMeshLinkParams& params)
{
    if (m_TileCount == 0)
        return 0;
    if (m_NextFreeOffMesh == -1 && !growOffMesh())
        return 0;
    const int32_t slot = m_NextFreeOffMesh;
    NavMeshOffMeshLink& o = m_OffMesh[slot];
    m_NextFreeOffMesh = o.next;
    // The salt must survive the clearing: it was raised when the slot was last freed, and losing
    // it could make an old reference valid again.
    const uint32_t salt = o.salt;
    std::memset(&o, 0, sizeof(o));
    o.salt = salt;
    // next threads either the free list or the active list, so the free head was moved on before
    // this line.
    o.next = m_FirstActiveOffMesh;
    m_FirstActiveOffMesh = slot;
    std::memcpy(o.start, params.start, sizeof(o.start));
    std::memcpy(o.end, params.end, sizeof(o.end));
    o.radius = params.radius;
    o.costOverride = params.costOverride;
    o.direction = params.direction;
    o.flags = params.flags;
    o.area = params.area;
    o.linkType = params.linkType;
    o.userId = params.userId;
    o.firstLink = -1;
    // Gets just the slot number, so the fields it works from must be filled in before this call.
    linkOffMeshLink(slot);
    // When the counter wraps it goes to 1, so this step does not leave it at 0.
    if (++m_OffMeshChangeCount == 0)
        m_OffMeshChangeCount = 1;
    return offMeshRefOf(slot);
}

NavStatus dtNavMesh::removeOffMeshLink(NavPolyRef ref)
{
    if (!offMeshSlotOf(ref))
        return kNavFailure | kNavInvalidParam;
    const int32_t slot = int32_t(NavRefIndex(ref));
    // Only an active link leaves the active list; a slot that was never handed out is refused.
    int32_t* at = &m_FirstActiveOffMesh;
    while (*at != -1 && *at != slot)
        at = &m_OffMesh[*at].next;
    if (*at != slot)
        return kNavFailure | kNavInvalidParam;
    // The links go while the slot still has the salt that its reference was built with.
    unlinkOffMeshLink(slot);
    NavMeshOffMeshLink& o = m_OffMesh[slot];
    *at = o.next;
    // From here on the removed reference no longer resolves, even after the slot is used again.
    o.salt = NextSalt(o.salt);
    o.next = m_NextFreeOffMesh;
    m_NextFreeOffMesh = slot;
    if (++m_OffMeshChangeCount == 0)
        m_OffMeshChangeCount = 1;
    return kNavSuccess;
}

const NavMeshOffMeshLink* dtNavMesh::offMeshLinkFromRef(NavPolyRef ref) const { return offMeshSlotOf(ref); }

NavStatus dtNavMesh::offMeshLinkEndpoints(NavPolyRef prevRef, NavPolyRef linkRef, float* start, float* end) const
{
    const NavMeshOffMeshLink* o = offMeshSlotOf(linkRef);
    if (!o)
        return kNavFailure | kNavInvalidParam;
    // Looks for the link that leads back to prevRef. Its edge tells which end that polygon is on:
    // with edge 0 travel goes from start to end, otherwise the two are swapped.
    for (const NavMeshLink* l = linkAt(o->firstLink); l; l = linkAt(l->next))
    {
        if (l->ref != prevRef)
            continue;
        const bool fromStart = l->edge == 0;
        std::memcpy(start, fromStart ? o->start : o->end, sizeof(float) * 3);
        std::memcpy(end, fromStart ? o->end : o->start, sizeof(float) * 3);
        return kNavSuccess;
    }
    // The link exists but is not joined to prevRef; start and end are left unwritten.
    return kNavFailure;
}

NavStatus dtNavMesh::setOffMeshLinkCost(NavPolyRef ref, float cost)
{
    NavMeshOffMeshLink* o = offMeshSlotOf(ref);
    if (!o)
        return kNavFailure | kNavInvalidParam;
    // Any negative cost, and NaN too, is stored as -1. Zero is kept as a real cost.
    o->costOverride = cost >= 0 ? cost : -1.0f;
    if (++m_OffMeshChangeCount == 0)
        m_OffMeshChangeCount = 1;
    return kNavSuccess;
}

NavStatus dtNavMesh::setOffMeshLinkFlags(NavPolyRef ref, uint32_t flags)
{
    NavMeshOffMeshLink* o = offMeshSlotOf(ref);
    if (!o)
        return kNavFailure | kNavInvalidParam;
    o->flags = flags;
    if (++m_OffMeshChangeCount == 0)
        m_OffMeshChangeCount = 1;
    return kNavSuccess;
}

NavStatus dtNavMesh::offMeshLinkUserId(NavPolyRef ref, uint32_t* userId) const
{
    const NavMeshOffMeshLink* o = offMeshSlotOf(ref);
    if (!o)
        return kNavFailure | kNavInvalidParam;
    *userId = o->userId;
    return kNavSuccess;
}

// ---- spatial queries ------------------------------------------------------------------------

NavStatus dtNavMesh::visitPolysInBox(const float* centre, const float* halfExtents, dtQueryCallback* visitor) const
{
    const float qmin[3] = {centre[0] - halfExtents[0], centre[1] - halfExtents[1], centre[2] - halfExtents[2]};
    const float qmax[3] = {centre[0] + halfExtents[0], centre[1] + halfExtents[1], centre[2] + halfExtents[2]};
    // Tile y runs along world z. With tileSize 10, a box from 9 to 15 covers cells 0 and 1.
    int minx = TileCoord(qmin[0], m_Params.tileSize), maxx = TileCoord(qmax[0], m_Params.tileSize);
    int miny = TileCoord(qmin[2], m_Params.tileSize), maxy = TileCoord(qmax[2], m_Params.tileSize);
    minx = minx > m_TileMinX ? minx : m_TileMinX;
    miny = miny > m_TileMinY ? miny : m_TileMinY;
    maxx = maxx < m_TileMaxX ? maxx : m_TileMaxX;
    maxy = maxy < m_TileMaxY ? maxy : m_TileMaxY;
    // A box clear of the tiles is a success without a visit, so the visitor must handle not being
    // called.
    if (minx > maxx || miny > maxy)
        return kNavSuccess;
    // Tiles far apart make a range of cells much larger than the tiles there are: then the
    // tiles are walked instead of the cells.
    if (uint64_t(int64_t(maxx) - minx + 1) * uint64_t(int64_t(maxy) - miny + 1) > uint64_t(m_TileCapacity))
    {
        // Two tiles 1000 cells apart in a row span 1001 cells but need only 4 slots, so walking
        // the slots is far shorter. Free slots are passed over by their null header.
        for (int slot = 0; slot < m_TileCapacity; ++slot)
        {
            const dtMeshTile* tile = &m_Tiles[slot];
            if (tile->header && tile->header->x >= minx && tile->header->x <= maxx && tile->header->y >= miny &&
                tile->header->y <= maxy)
                visitPolysInTile(tile, qmin, qmax, visitor);
        }
        return kNavSuccess;
    }
    for (int y = miny; y <= maxy; y++)
        for (int x = minx; x <= maxx; x++)
        {
            dtMeshTile* tiles[kMaxTilesPerCell];
            const int n = collectTilesAt(x, y, tiles, kMaxTilesPerCell);
            for (int i = 0; i < n; i++)
                visitPolysInTile(tiles[i], qmin, qmax, visitor);
        }
    return kNavSuccess;
}

// Hands over polygons whose boxes meet the query, in batches of at most kVisitBatch. The arrays
// live on the stack and are good only during the visit. A visitor must not insert tiles, since
// growing the pool could move the tile being read.
void dtNavMesh::visitPolysInTile(const dtMeshTile* tile, const float* qmin, const float* qmax,
                                 dtQueryCallback* visitor) const
{
    const NavMeshPoly* polys[kVisitBatch];
    NavPolyRef refs[kVisitBatch];
    int n = 0;
    const NavPolyRef base = tileRefBase(tile);
    auto add = [&](int index) {
        polys[n] = &tile->polys[index];
        refs[n] = base | NavPolyRef(index);
        if (++n == kVisitBatch)
        {
            visitor->visit(tile, polys, refs, n);
            n = 0;
        }
    };
    const NavMeshTileHeader& h = *tile->header;
    if (tile->bvTree)
    {
        uint16_t bmin[3], bmax[3];
        for (int k = 0; k < 3; k++)
        {
            // Clamping keeps the value inside the tile's quantised range. A box wholly beyond the
            // tile shrinks onto its nearest face, so polygons along that face can still be
            // reported.
            const float lo = Clamp(qmin[k], h.bmin[k], h.bmax[k]) - h.bmin[k];
            const float hi = Clamp(qmax[k], h.bmin[k], h.bmax[k]) - h.bmin[k];
            // Rounding only widens the box, so no polygon is missed: the minimum goes down to an
            // even step, the maximum up to an odd one. With a factor of 10, 0.37 becomes 3 and
            // then 2, while 0.72 becomes 8 and then 9.
            bmin[k] = uint16_t(Quantise(h.bvQuantFactor * lo) & 0xFFFE);
            bmax[k] = uint16_t(Quantise(h.bvQuantFactor * hi + 1) | 1);
        }
        // Escape distances were checked on insertion: every step moves forward inside the array.
        for (int i = 0; i < h.bvNodeCount;)
        {
            const NavMeshBVNode& node = tile->bvTree[i];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                                 bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                add(node.i);
            // A leaf's i is its polygon index, so the walk goes on by one. A missed inner node
            // jumps its subtree: node 3 with i = -6 continues at 9.
            if (overlap || leaf)
                i++;
            else
                i += -node.i;
        }
    }
    else
    {
        // Without a tree, the exact box of each polygon is built from its vertices and compared
        // unquantised.
        for (int i = 0; i < h.polyCount; i++)
        {
            const NavMeshPoly& p = tile->polys[i];
            float bmin[3], bmax[3];
            const float* v = &tile->verts[p.verts[0] * 3];
            for (int k = 0; k < 3; k++)
                bmin[k] = bmax[k] = v[k];
            for (int j = 1; j < p.vertCount; j++)
            {
                v = &tile->verts[p.verts[j] * 3];
                for (int k = 0; k < 3; k++)
                {
                    bmin[k] = v[k] < bmin[k] ? v[k] : bmin[k];
                    bmax[k] = v[k] > bmax[k] ? v[k] : bmax[k];
                }
            }
            if (qmin[0] <= bmax[0] && qmax[0] >= bmin[0] && qmin[1] <= bmax[1] && qmax[1] >= bmin[1] &&
                qmin[2] <= bmax[2] && qmax[2] >= bmin[2])
                add(i);
        }
    }
    // Delivers the last batch, which add left waiting because it was not full.
    if (n > 0)
        visitor->visit(tile, polys, refs, n);
}

// The box selects polygons, not points, so the nearest point can lie outside it. When nothing is
// found the result is 0 and nearest becomes the origin.
NavPolyRef dtNavMesh::findNearestPoly(const float* centre, const float* halfExtents, float* nearest) const
{
    NearestQuery query(*this, centre);
    visitPolysInBox(centre, halfExtents, &query);
    if (nearest)
        std::memcpy(nearest, query.m_Point, sizeof(float) * 3);
    return query.m_Nearest;
}

// Returns the squared 3D distance from pos to the polygon's detail surface. Without detail
// triangles it returns FLT_MAX and closest is a copy of pos.
float dtNavMesh::closestPointOnDetail(const dtMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                                      float* closest) const
{
    // The index comes from the pointer's position, so poly must point into this tile's own array
    // and not at a copy.
    const size_t index = size_t(poly - tile->polys);
    const NavMeshPolyDetail& d = tile->detailMeshes[index];
    float best = FLT_MAX;
    std::memcpy(closest, pos, sizeof(float) * 3);
    for (uint32_t j = 0; j < d.triCount; j++)
    {
        // Triangles are stored four entries apart; the first three are the corners and the fourth
        // is not used here.
        const uint16_t* t = &tile->detailTris[(size_t(d.triBase) + j) * 4];
        const float* v[3];
        // Corner numbers below vertCount name the polygon's own vertices, and higher ones its
        // extra detail vertices. With 5 vertices and vertBase 40, corner 7 is detail vertex 40 +
        // (7 - 5) = 42.
        for (int k = 0; k < 3; k++)
            v[k] = t[k] < poly->vertCount ? &tile->verts[poly->verts[t[k]] * 3]
                                          : &tile->detailVerts[(size_t(d.vertBase) + (t[k] - poly->vertCount)) * 3];
        float pt[3];
        ClosestPointOnTriangle(pt, pos, v[0], v[1], v[2]);
        const float dx = pt[0] - pos[0], dy = pt[1] - pos[1], dz = pt[2] - pos[2];
        const float dist = dx * dx + dy * dy + dz * dz;
        if (dist < best)
        {
            best = dist;
            std::memcpy(closest, pt, sizeof(pt));
        }
    }
    return best;
}
} // namespace nav
