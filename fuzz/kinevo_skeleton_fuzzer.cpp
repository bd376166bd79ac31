// Fuzz target over the Kinevo skeleton and pose readers: the input is read as a skeleton
// followed by a pose, through the plain and through the swapping streamed reader; every
// skeleton that comes out is posed, composed both ways, mapped onto itself and written back.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

using namespace kinevo;

namespace
{
// Installed as the console print hook, it drops each message, so what the readers log about bad
// input is neither formatted nor printed.
int Silence(int, const char*, va_list)
{
    return 0;
}

bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    SetConsolePrintHook(&Silence);
    return true;
}

// The poses and maps come from the caller's allocator and nothing is freed here, so the early
// return below has nothing to clean up.
void Exercise(const Skeleton& skeleton, const SkeletonPose& stored, memory::Allocator& allocator)
{
    SkeletonPose* local = AllocateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = AllocateSkeletonPose(skeleton, allocator);
    MatrixPose* matrices = AllocateMatrixPose(skeleton, allocator);
    MatrixPose* globalMatrices = AllocateMatrixPose(skeleton, allocator);
    // The one extra element keeps the request above zero bytes for an empty skeleton: 0 nodes ask
    // for 4 bytes, 5 nodes for 24.
    int32_t* map = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * (skeleton.m_Count + 1), 4));
    int32_t* inverse = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * (skeleton.m_Count + 1), 4));
    if (!local || !global || !matrices || !globalMatrices || !map || !inverse)
        return;
    // The stored pose brings its own node count from the input, which need not match the
    // skeleton's, so the steps below work on a pose allocated for the skeleton.
    CopySkeletonPose(stored, *local);
    LocalToGlobalPose(skeleton, *local, *global);
    SkeletonPoseToMatrixPose(*local, *matrices);
    LocalToGlobalMatrixPose(skeleton, *matrices, *globalMatrices);
    MapIDsToSkeletonNodes(map, skeleton, skeleton);
    InvertNodeIndexMap(inverse, map, skeleton, skeleton);
    // With no nodes, last would become -1 and index m_ID, and there would be no m_X[0] to read.
    if (skeleton.m_Count)
    {
        const int32_t last = int32_t(skeleton.m_Count - 1);
        ChainLocalToGlobal(skeleton, *local, *global, last, -1);
        ChainGlobalToLocal(skeleton, *global, *local, last, 0);
        ChainGlobalToLocalMatrix(skeleton, *globalMatrices, *matrices, last, -1);
        FindSkeletonNodeByID(skeleton, skeleton.m_ID[last]);
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            AlignTwistAxis(skeleton, global->m_X[0].q, local->m_X[i].q, int32_t(i));
    }

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    // Transfer serves readers and writers alike and so is not const; the cast is there only to
    // write the skeleton out.
    const_cast<Skeleton&>(skeleton).Transfer(writer);
    local->Transfer(writer);
    writer.GetCachedWriter().Finish();
}

template <class Reader>
void ReadAndExercise(const uint8_t* data, size_t size)
{
    // Declared first so that it is destroyed last, after the skeleton and pose whose data the
    // reader placed in it.
    memory::ChainedAllocator allocator;
    Skeleton skeleton;
    SkeletonPose pose;
    MemoryCacheReader source(data, size);
    Reader reader(0);
    // Has to be set before the first Transfer, which needs it for the data it reads.
    reader.SetBlobAllocator(&allocator);
    reader.GetCachedReader().Attach(&source, 0, size);
    // Skeleton first, then pose, from one stream: the same order in which Exercise and the seed
    // writer store them.
    skeleton.Transfer(reader);
    pose.Transfer(reader);
    reader.GetCachedReader().Detach();
    Exercise(skeleton, pose, allocator);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    // Both readers get the same bytes, so an input in either byte order is read once in its own
    // order.
    ReadAndExercise<StreamedBinaryReader>(data, size);
    ReadAndExercise<SwappingStreamedBinaryReader>(data, size);
    return 0;
}
