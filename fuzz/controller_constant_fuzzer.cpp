// Fuzz target over the controller blob readers: the input is read as a controller's stored
// pair through the plain and the swapping streamed reader, and its root through the
// type-tree-driven reader with the controller's own tree; whatever comes out is written back,
// which visits every record and element the readers made.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace kinevo;

namespace
{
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
    static const bool s_Started = Start();
    (void)s_Started;
    ReadStreamed<StreamedBinaryReader>(data, size);
    ReadStreamed<SwappingStreamedBinaryReader>(data, size);
    ReadThroughTree(data, size);
    return 0;
}
