// Fuzz target over the controller readers. A serialized file has each of its AnimatorController
// objects read through its stored tree and through the streamed reader of its byte order;
// other input is read as a whole controller in both byte orders, as a controller's stored
// pair through the plain and the swapping streamed reader, and as its root through the
// type-tree-driven reader with the controller's own tree. Whatever comes out is loaded and
// written back, which visits every record and element the readers made; what the plain and
// swapping readers make is also evaluated, every state machine for sixty frames, alone and
// through a controller playable.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Tests/StateMachineDrive.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/StoredObjectReads.h"

using namespace kinevo;

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

AnimatorController* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_AnimatorController();
    RegisterClass_AnimationClip();
    Object::BuildDerivationTable();
    return static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
}

volatile uint32_t s_Sink;

/// Loads the controller as the player would, follows its behaviour ranges as a consumer
/// does, writes it back and empties it for the next read.
void Exercise(AnimatorController& controller)
{
    controller.AwakeAfterLoad(0);
    const StateMachineBehaviourVectorDescription& description = controller.GetStateMachineBehaviourVectorDescription();
    const auto& indices = description.m_StateMachineBehaviourIndices;
    for (const auto& range : description.m_StateMachineBehaviourRanges)
        for (uint64_t k = 0; k < range.second.m_Count; ++k)
            if (range.second.m_StartIndex + k < indices.size())
                s_Sink = s_Sink + indices[size_t(range.second.m_StartIndex + k)];
    s_Sink = s_Sink + uint32_t(controller.StringFromID(0).size());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    controller.SerializeWith(writer);
    writer.GetCachedWriter().Finish();
    controller.Clear();
}

void WriteBack(ControllerConstant* controller, uint32_t size, memory::Allocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.SetBlobAllocator(&allocator);
    writer.GetCachedWriter().Attach(&sink);
    TransferControllerBlob(controller, "m_Controller", size, "m_ControllerSize", writer);
    writer.GetCachedWriter().Finish();
}

template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size)
{
    memory::ChainedAllocator allocator(256);
    MemoryCacheReader source(data, size);
    Reader reader(0);
    reader.SetBlobAllocator(&allocator);
    reader.GetCachedReader().Attach(&source, 0, size);
    ControllerConstant* controller = nullptr;
    uint32_t storedSize = 0;
    TransferControllerBlob(controller, "m_Controller", storedSize, "m_ControllerSize", reader);
    reader.GetCachedReader().Detach();
    WriteBack(controller, storedSize, allocator);
    // Whatever indices the file holds, the state machines play it for sixty frames, one by
    // one and through a controller playable.
    if (controller)
    {
        memory::KinevoAllocator runtime(kMemAnimation);
        DriveStateMachines(*controller, ControllerClipTable{}, 60, runtime);
        static AnimatorController* s_Player = static_cast<AnimatorController*>(
            Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
        s_Player->SetControllerConstant(controller, 0);
        DriveControllerPlayable(*s_Player, 60, runtime);
        s_Player->SetControllerConstant(nullptr, 0);
    }
}

void ReadThroughTree(const uint8_t* data, size_t size)
{
    static TypeTree* s_Tree = [] {
        TypeTree* tree = new TypeTree();
        ControllerConstant root;
        TypeTreeGenerator generator(*tree, 0, &root, sizeof(root));
        generator.BeginTransfer("Base", ControllerConstant::GetTypeString(), &root, 0);
        root.Transfer(generator);
        generator.EndTransfer();
        return tree;
    }();
    memory::ChainedAllocator allocator(256);
    for (const uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        MemoryCacheReader source(data, size);
        SafeBinaryReader reader(flags);
        reader.SetBlobAllocator(&allocator);
        reader.Begin(*s_Tree, &source, 0, size);
        ControllerConstant* root = NewBlobRecord<ControllerConstant>(allocator);
        reader.BeginTransfer("Base", ControllerConstant::GetTypeString(), nullptr, false);
        root->Transfer(reader);
        reader.EndTransfer();
        reader.End();
        WriteBack(root, 0, allocator);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AnimatorController* s_Controller = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(AnimatorController), "AnimatorController", *s_Controller,
                                Exercise, [&](MemoryCacheReader&) {
                                    ReadStreamed<StreamedBinaryReader>(data, size);
                                    ReadStreamed<SwappingStreamedBinaryReader>(data, size);
                                    ReadThroughTree(data, size);
                                });
    return 0;
}
