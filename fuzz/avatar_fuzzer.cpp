// Fuzz target over the Avatar asset's stream (its blob and its name table): the input is
// read into a fresh avatar through the plain, the swapping and the type-tree-driven readers,
// the avatar is repaired as after a load, every stored index is followed into the skeleton
// it names, and the avatar is written back, which visits every record the readers made.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace kinevo;

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

// Runs once per process. The calling thread and the memory manager are set up first, because
// everything after them allocates; the Avatar class is registered before the derivation table is
// built, and its own initialization comes last.
bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_Avatar();
    Object::BuildDerivationTable();
    InitializeClass_Avatar();
    return true;
}

// The caller owns the new avatar and has to end it with DestroyObjectImmediate, either through
// Finish or directly as the tree builder does.
Avatar* NewAvatar()
{
    return static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
}

// Volatile, so the compiler has to perform each load that feeds it; otherwise the skeleton reads
// in Follow could be dropped as unused.
volatile uint32_t s_Sink;

// An index of -1 means no bone and is skipped; other values go straight into m_ID with no range
// check, so this relies on CheckConsistency having run. The indexes {2, -1, 0} read m_ID[2] and
// m_ID[0]. With a count of 0 the skeleton is never touched, so it may then be null.
void Follow(const int32_t* indexes, uint32_t count, const OffsetPtr<Skeleton>& skeleton)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indexes[i] != -1)
            s_Sink = s_Sink + skeleton->m_ID[indexes[i]];
}

/// Repairs the avatar, follows every index as a consumer would, writes it back, destroys it.
void Finish(Avatar* avatar)
{
    // Has to come before the Follow calls, since the stored indexes are raw input until the repair
    // has run.
    avatar->CheckConsistency();
    if (const AvatarConstant* constant = avatar->GetAvatarConstant())
    {
        Follow(constant->m_HumanSkeletonIndexArray.Get(), constant->m_HumanSkeletonIndexCount,
               constant->m_AvatarSkeleton);
        Follow(constant->m_RootMotionSkeletonIndexArray.Get(), constant->m_RootMotionSkeletonIndexCount,
               constant->m_AvatarSkeleton);
        // A single index, passed as an array of one so that it gets the same -1 handling.
        Follow(&constant->m_RootMotionBoneIndex, 1, constant->m_AvatarSkeleton);
        if (!constant->m_Human.IsNull())
        {
            const Human& human = *constant->m_Human;
            // The reverse array goes the other way from m_HumanSkeletonIndexArray: its entries
            // name nodes of the human's skeleton, not of the avatar's.
            Follow(constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_HumanSkeletonReverseIndexCount,
                   human.m_Skeleton);
            Follow(human.m_HumanBoneIndex, kHumanBoneCount, human.m_Skeleton);
            // Either hand may be absent. A hand has no skeleton of its own here: its bone indexes
            // point into the human's.
            for (const OffsetPtr<Hand>* hand : {&human.m_LeftHand, &human.m_RightHand})
                if (!hand->IsNull())
                    Follow((*hand)->m_HandBoneIndex, kHandBoneCount, human.m_Skeleton);
        }
    }
    // The written bytes are thrown away; the write matters only because it walks the whole avatar,
    // even one without a constant.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    avatar->Transfer(writer);
    writer.GetCachedWriter().Finish();
    DestroyObjectImmediate(avatar);
}

// The Reader type alone picks the byte order, as the flags are 0 for both. Finish takes over the
// avatar and destroys it, so it must not be used after that call.
template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size)
{
    Avatar* avatar = NewAvatar();
    MemoryCacheReader source(data, size);
    Reader reader(0);
    reader.GetCachedReader().Attach(&source, 0, size);
    avatar->Transfer(reader);
    reader.GetCachedReader().Detach();
    Finish(avatar);
}

void ReadThroughTree(const uint8_t* data, size_t size)
{
    // Built on the first call by running Transfer with a generator over a throwaway avatar, then
    // kept for the life of the process. The tree describes the current layout and does not depend
    // on the input.
    static TypeTree* s_Tree = [] {
        TypeTree* tree = new TypeTree();
        Avatar* avatar = NewAvatar();
        TypeTreeGenerator generator(*tree, 0, avatar, sizeof(Avatar));
        generator.BeginTransfer("Base", "Avatar", avatar, 0);
        avatar->Transfer(generator);
        generator.EndTransfer();
        DestroyObjectImmediate(avatar);
        return tree;
    }();
    // The same bytes are read once in native order and once swapped, each time into a new avatar
    // because Finish destroys the last one.
    for (const uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        Avatar* avatar = NewAvatar();
        MemoryCacheReader source(data, size);
        SafeBinaryReader reader(flags);
        reader.Begin(*s_Tree, &source, 0, size);
        // The names repeat those given to the generator, so the reader starts at the root of the
        // tree built above.
        reader.BeginTransfer("Base", "Avatar", nullptr, false);
        avatar->Transfer(reader);
        reader.EndTransfer();
        reader.End();
        Finish(avatar);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    ReadStreamed<StreamedBinaryReader>(data, size);
    ReadStreamed<SwappingStreamedBinaryReader>(data, size);
    ReadThroughTree(data, size);
    return 0;
}
