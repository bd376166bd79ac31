// Writes the seed corpus of fuzz/kinevo_skeleton_fuzzer: a skeleton with a branch and joint
// axes followed by a pose of it, in both byte orders.
#include <cstdio>
#include <string>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

using namespace kinevo;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    memory::ChainedAllocator allocator;
    Skeleton* skeleton = AllocateSkeleton(5, 2, allocator);
    // Node 0 is the root, 1 hangs under 0, 2 and 3 both under 1, which makes the branch, and 4
    // under 3. Each parent comes before its children.
    const int32_t parents[] = {-1, 0, 1, 1, 3};
    for (int i = 0; i < 5; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = 0x1000u + uint32_t(i);
    }
    // Nodes 2 and 4 point at the two axes entries allocated above, so these indices must stay
    // below 2.
    skeleton->m_Node[2].m_AxesId = 0;
    skeleton->m_Node[4].m_AxesId = 1;
    // With w last, this is a 45 degree turn about y: sin 22.5 is 0.3827 and cos 22.5 is 0.9239.
    skeleton->m_AxesArray[1].m_PostQ = {0, 0.38268343f, 0, 0.92387953f};
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        pose->m_X[i].t = {0, 1, 0, 0};
        // A turn of 22.5 degrees about z, which together with the uneven scale below gives no node
        // an identity transform.
        pose->m_X[i].q = {0, 0, 0.19509032f, 0.98078528f};
        pose->m_X[i].s = {1, 1.5f, 1, 1};
    }
    const struct
    {
        const char* name;
        uint32_t flags;
    } files[] = {{"plain", 0}, {"swapped", kSwapEndianess}};
    for (const auto& file : files)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        // The same skeleton and pose go through a fresh writer for each file, and only the flags
        // differ.
        StreamedBinaryWriter writer(file.flags);
        writer.GetCachedWriter().Attach(&sink);
        skeleton->Transfer(writer);
        pose->Transfer(writer);
        writer.GetCachedWriter().Finish();
        const std::string path = std::string(argv[1]) + "/" + file.name;
        FILE* out = std::fopen(path.c_str(), "wb");
        // A short write counts as a failure too, so a truncated seed ends the run with 1.
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(out);
    }
    return 0;
}
