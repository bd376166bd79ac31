#pragma once
// The baked light probes of a scene: probe positions, their spherical-harmonics lighting,
// and a tetrahedralization of the positions extended outward by hull rays, so that the
// lighting anywhere is a blend of the probes of the one cell that contains it.
//
//   - Matrix3x4f, Tetrahedron, ProbeSetIndex, LightProbeData: the stored data
//   - LightProbes: the asset (class 258), its lookups and the realtime attachment
//   - CalculateOuterCellWeights: the weights of a position in an outer cell
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTypeName.h"

/// Three rows and four columns, stored in row order and held column by column: element
/// (r, c) at 3·c + r.
struct Matrix3x4f
{
    float m_Data[12] = {};

    float Get(int row, int column) const { return m_Data[3 * column + row]; }
    float& Get(int row, int column) { return m_Data[3 * column + row]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[3][4] = {
            {"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++)
                transfer.Transfer(Get(r, c), kNames[r][c]);
    }
};

/// One cell. A negative fourth index makes it an outer cell: the hull triangle of corners
/// 0–2 pushed outward along the hull rays (−1 solves a cubic for the push, any other
/// negative value a quadratic). Neighbour k is the cell entered when corner k has the
/// smallest weight; an outer cell's fourth neighbour is the inner cell behind its face.
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {0, 0, 0, 0};
    Matrix3x4f matrix;

    bool IsOuterCell() const { return indices[3] < 0; }

    static const char* GetTypeString() { return "Tetrahedron"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]",
                                                  "neighbors[3]"};
        for (int i = 0; i < 4; i++)
            transfer.Transfer(indices[i], kIndices[i]);
        for (int i = 0; i < 4; i++)
            transfer.Transfer(neighbors[i], kNeighbors[i]);
        transfer.Transfer(matrix, "matrix");
    }
};
static_assert(sizeof(Tetrahedron) == 80, "cells are 80 bytes in the stream and in memory");

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0; ///< the set's first probe
    int32_t m_Size = 0;   ///< its number of probes

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

/// Orders hashes by their first 64-bit half, then the second, each unsigned.
inline bool HashLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

/// A map from hash to a probe-set index stored as its sorted entries ("map" of "pair").
/// Stored entries are kept in stored order.
struct HashToIntMap : dynamic_array<std::pair<Hash128, int32_t>>
{
    explicit HashToIntMap(MemLabelIdentifier label) : dynamic_array(label) {}
};
template <>
struct ArrayTransferTraits<HashToIntMap> : ArrayTransferTraits<dynamic_array<std::pair<Hash128, int32_t>>>
{
};
template <> struct SerializeTypeName<HashToIntMap>
{
    static const char* Get() { return "map"; }
};

/// The probe-set lookup: entries sorted by hash (HashLess); duplicates allowed.
typedef dynamic_array<std::pair<Hash128, ProbeSetIndex>> ProbeSetLookup;

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray}; ///< by probe index

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(m_HullRays, "m_HullRays");
    }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    HashToIntMap m_NonTetrahedralizedProbeSetIndexMap{kMemGI}; ///< kept and written back; read by nothing

    uint32_t GetProbeCount() const { return uint32_t(m_Positions.size()); }
    int GetCellCount() const { return int(m_Tetrahedralization.m_Tetrahedra.size()); }

    /// The cell walk from the hint (a hint outside the cells starts at cell 0). On return
    /// the hint is the cell found, or where the walk stopped; the weights are those of the
    /// last cell evaluated. Needs IsWellFormed data.
    void FindTetrahedron(const Vector3f& position, int32_t& hint, float weights[4], float& rayParameter,
                         int32_t& steps) const;

    /// Every corner below the probe count (a negative fourth one apart), every neighbour a
    /// cell, and a hull ray for every corner of an outer cell.
    bool IsWellFormed() const;

    static const char* GetTypeString() { return "LightProbeData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
    }
};

/// The weights of p in the outer cell whose hull corners are p0, p1, p2: (0, 0, 0, −1)
/// when p lies on the inner side of the face (rayParameter then holds the side value),
/// else the barycentric weights of p in the face pushed out by the solved ray parameter
/// and 0.
void CalculateOuterCellWeights(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                               const dynamic_array<Vector3f>& hullRays, const Vector3f& position,
                               const Tetrahedron& cell, float weights[4], float& rayParameter);

/// The realtime-GI output for one probe: per colour channel a constant and three linear terms.
struct RealtimeProbeRecord
{
    float l1[12];
};
static_assert(sizeof(RealtimeProbeRecord) == 48, "realtime probe records are 48 bytes");

class LightProbes : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(LightProbes, NamedObject)

    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    /// The blended lighting at the position, with the cell hint in and out (−1 when the
    /// asset has no cells, no probes or broken cells); realtimeScale scales the attached
    /// realtime lighting.
    void GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint, float weights[4],
                                   float& rayParameter, SphericalHarmonicsL2& result,
                                   float realtimeScale) const;
    /// Adds the weighted lighting of the cell's corners (three for an outer cell).
    void AccumulateCellCoefficients(int cell, const float weights[4], SphericalHarmonicsL2& result,
                                    float realtimeScale) const;
    /// Baked lighting plus the scaled realtime record; a probe past either array gets none of it.
    bool GetProbeCoefficients(uint32_t probe, SphericalHarmonicsL2& result, float realtimeScale) const;

    /// Rebuilds the probe-set lookup from the probe sets.
    void RebuildCache();
    const ProbeSetLookup& GetProbeSetLookup() const { return m_ProbeSetLookup; }
    /// The offset of the probe set with that hash in the lookup, −1 when there is none.
    static int32_t FindProbeSet(const ProbeSetLookup& lookup, const Hash128& hash);
    /// Attaches the realtime records (not owned) when there is one per probe; null detaches.
    void SetCachedLightProbes(const dynamic_array<RealtimeProbeRecord>* records);
    const dynamic_array<RealtimeProbeRecord>* GetCachedLightProbes() const { return m_RealtimeProbes; }

    LightProbeData& GetData() { return m_Data; }
    const LightProbeData& GetData() const { return m_Data; }
    dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() { return m_BakedCoefficients; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    /// False once a read found broken cells: lookups then give hint −1 and no light.
    bool IsValid() const { return m_Valid; }
    /// Checks the cells again (after a read, or after data was set in memory); logs once
    /// naming the asset when they are broken.
    void ValidateCells();

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    /// The whole lookup: no light without cells, else the walk from the hint and the cell sum.
    [[gnu::noinline]] void LookUpByWalk(const Vector3f& position, int32_t& hint, float weights[4],
                                        float& rayParameter, SphericalHarmonicsL2& result,
                                        float realtimeScale) const;
    /// The cell sum, added to the result (kAdd) or written over it. Inlined into each lookup,
    /// so the weights stay in registers: a call made the caller spill and reload them.
    template <bool kAdd>
    [[gnu::always_inline]] inline void SumCellCoefficients(const Tetrahedron& cell, const float weights[4],
                                                           SphericalHarmonicsL2& result, float realtimeScale) const;
    LightProbeData m_Data;
    ProbeSetLookup m_ProbeSetLookup{kMemGI};
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    const dynamic_array<RealtimeProbeRecord>* m_RealtimeProbes = nullptr;
    bool m_Valid = true;
};

template <class TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    if (transfer.IsReading())
        ValidateCells();
}

void RegisterClass_LightProbes();
