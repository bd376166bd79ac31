// Writes the seed corpus of fuzz/avatar_fuzzer: the builder's empty avatar, a generic avatar
// with a root-motion bone, and a humanoid one whose stored bone index lies outside its
// human skeleton.
#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"

using namespace animatorbuilder;
using namespace kinevo;

namespace
{
// Serializes into memory first and then writes the file in one go. Returns false, after a message,
// if the file can't be opened or takes fewer bytes than were serialized.
bool WriteSeed(Avatar& avatar, const std::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    avatar.Transfer(writer);
    // The writer is cached, so its last bytes reach the array only here; reading bytes.size()
    // earlier could give a truncated seed.
    writer.GetCachedWriter().Finish();
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out)
        std::fclose(out);
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // The same order as in the fuzz target: thread and memory first, then registration, then the
    // derivation table, all before the first Produce.
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterClass_Avatar();
    Object::BuildDerivationTable();
    const std::string folder = argv[1];

    // Ten nodes in a single chain. Node 0 keeps its default description, node 1 hangs from node 0
    // and node 9 from node 8, each offset by 0.5 along y.
    std::vector<AvatarNodeDesc> nodes(10);
    for (size_t i = 1; i < nodes.size(); ++i)
    {
        nodes[i].name = "Bone" + std::to_string(i);
        nodes[i].parent = int32_t(i) - 1;
        nodes[i].local.t = {0, 0.5f, 0, 0};
    }
    bool ok = true;
    for (int shape = 0; shape < 3; ++shape)
    {
        Avatar* avatar =
            static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        // Shape 0 has no nodes at all; shape 1 takes node 3 as its root-motion bone; shape 2 has
        // the same ten nodes with -1 for no such bone, and gets its human below.
        if (shape == 0)
            BuildGenericAvatar({}, -1, *avatar);
        else
            BuildGenericAvatar(nodes, shape == 1 ? 3 : -1, *avatar);
        if (shape == 2)
        {
            // A human over the first three nodes, one bone pointing far outside them.
            memory::ChainedAllocator& allocator = avatar->GetBlobAllocator();
            // The human's records come from the avatar's own blob allocator, so they share the
            // lifetime of the constant that will point at them.
            AvatarConstant* constant = avatar->GetAvatarConstant();
            Human* human = NewBlobRecord<Human>(allocator);
            human->m_Skeleton.Set(AllocateSkeleton(3, 0, allocator));
            // The parents become -1, 0 and 1, again a chain, and the IDs are copied so that each
            // human node carries the ID of the avatar node at the same position.
            for (uint32_t i = 0; i < 3; ++i)
            {
                human->m_Skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
                human->m_Skeleton->m_ID[i] = constant->m_AvatarSkeleton->m_ID[i];
            }
            // The pose is allocated from the skeleton, so the skeleton has to be in place first.
            human->m_SkeletonPose.Set(AllocateSkeletonPose(*human->m_Skeleton, allocator));
            human->m_HumanBoneIndex[kHips] = 0;
            human->m_HumanBoneIndex[kSpine] = 1;
            // Only 0 to 2 are valid in a skeleton of three nodes, so 99 gives the repair in the
            // fuzz target something to act on.
            human->m_HumanBoneIndex[kChest] = 99;
            constant->m_Human.Set(human);
        }
        const char* const names[3] = {"empty", "generic_root_motion", "human_bad_bone"};
        // WriteSeed stands before ok, so the remaining seeds are still written after one has
        // failed.
        ok = WriteSeed(*avatar, folder + "/" + names[shape]) && ok;
        DestroyObjectImmediate(avatar);
    }
    return ok ? 0 : 1;
}
