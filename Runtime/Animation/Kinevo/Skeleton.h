#pragma once
// Skeletons and poses as blob records: parent-first node arrays with one identifier per node,
// joint axes, and one transform (or affine matrix) per node.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/BlobTransfers.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"

namespace kinevo
{
struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static constexpr size_t kStreamedSize = 8;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};
static_assert(sizeof(Node) == 8 && alignof(Node) == 4, "node layout");

struct Limit
{
    // An empty range until the avatar's description sets one.
    float4 m_Min{1, 1, 1, 1};
    float4 m_Max{-1, -1, -1, -1};

    static const char* GetTypeString() { return "Limit"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

struct Axes
{
    float4 m_PreQ{0, 0, 0, 1};
    float4 m_PostQ{0, 0, 0, 1};
    float4 m_Sgn{1, 1, 1, 1};
    Limit m_Limit;
    float m_Length = 1;
    uint32_t m_Type = 3;

    static constexpr size_t kStreamedSize = 88;
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};
static_assert(sizeof(Axes) == 96 && alignof(Axes) == 16, "axes layout");

template <class TransferFunction>
inline constexpr bool kIsBlobReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                                      std::is_same_v<TransferFunction, SwappingStreamedBinaryReader> ||
                                      std::is_same_v<TransferFunction, SafeBinaryReader>;

struct Skeleton;
/// Readers leave every parent an earlier node and every axes index inside the axes, or -1.
void ValidateSkeleton(Skeleton& skeleton);

/// The node and identifier arrays share the node count.
struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_Node, m_Count, "m_Node");
        if constexpr (kIsBlobReader<TransferFunction>)
        {
            uint32_t storedCount = 0;
            OffsetPtr<uint32_t> stored;
            TransferOffsetPtrArray(transfer, stored, storedCount, "m_ID");
            AdoptIDs(stored.Get(), storedCount, transfer.GetBlobAllocator());
        }
        else if constexpr (std::is_same_v<TransferFunction, BlobSize> ||
                           std::is_same_v<TransferFunction, RelativeBlobWriter>)
            TransferOffsetPtrArrayData(transfer, m_ID, m_Count);
        else
            TransferOffsetPtrArray(transfer, m_ID, m_Count, "m_ID");
        TransferOffsetPtrArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
        if constexpr (kIsBlobReader<TransferFunction>)
            ValidateSkeleton(*this);
    }

private:
    /// Identifiers read with their own stored count: as many as there are nodes are kept,
    /// the ones missing are 0.
    void AdoptIDs(uint32_t* ids, uint32_t idCount, memory::Allocator* allocator);
};
static_assert(sizeof(Skeleton) == 40 && alignof(Skeleton) == 8, "skeleton layout");

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_X, m_Count, "m_X");
    }
};
static_assert(sizeof(SkeletonPose) == 16, "pose layout");

/// Never serialized: built for a skeleton at run time.
struct MatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<AffineMatrix> m_X;
};

Skeleton* AllocateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
/// Returns the arrays, then the record; a null skeleton is ignored.
void FreeSkeleton(Skeleton* skeleton, memory::Allocator& allocator);
/// Into a destination at least as large as the source.
void CopySkeletonData(const Skeleton& source, Skeleton& destination);

SkeletonPose* AllocateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
MatrixPose* AllocateMatrixPose(const Skeleton& skeleton, memory::Allocator& allocator);
void FreeSkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
void FreeSkeletonPose(MatrixPose* pose, memory::Allocator& allocator);
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
void SkeletonPoseToMatrixPose(const SkeletonPose& source, MatrixPose& destination);
/// destination[map[i]] = source[i] for i < count (at most the source's count); entries outside
/// the destination (-1 for a node it lacks) are skipped.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
void ScatterPoseToMatrixPose(const SkeletonPose& source, MatrixPose& destination, uint32_t count, const int32_t* map);

int32_t FindSkeletonNodeByID(const Skeleton& skeleton, uint32_t id);
void MapIDsToSkeletonNodes(int32_t* map, const Skeleton& from, const Skeleton& to);
void InvertNodeIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& from, const Skeleton& to);

/// Local and global may be one pose in every composition below.
void LocalToGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void LocalToGlobalMatrixPose(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global);
/// Brings global[node] up to date from the stop node (or the root) down; nodes above the stop
/// are read, never written.
void ChainLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                        int32_t stop);
void ChainLocalToGlobalMatrix(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global, int32_t node,
                              int32_t stop);
/// Writes local[n] for node and its ancestors up to and including the stop (or the root).
void ChainGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                        int32_t stop);
void ChainGlobalToLocalMatrix(const Skeleton& skeleton, const MatrixPose& global, MatrixPose& local, int32_t node,
                              int32_t stop);
void ChainLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                int32_t node, int32_t stop);
void ChainGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                int32_t node, int32_t stop);
/// Turns rotation by the shortest arc that takes its twist axis onto the reference's.
void AlignTwistAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
} // namespace kinevo
