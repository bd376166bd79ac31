// Fuzz target over the serialized-file opener (header, metadata, type trees, object
// table) and over reading every object through its stored tree with the safe reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeConverterTable.h"

namespace
{
/// Asks for the kinds of fields real classes have, under common names.
struct AnyFields
{
    EngineString m_Name;
    int32_t m_Value = 0;
    float m_Layer = 0;
    dynamic_array<float> m_Weights;
    std::vector<EngineString> m_Names;
    uint8_t m_IsActive = 0;

    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_Value, "m_Value");
        t.Transfer(m_Layer, "m_Layer");
        t.Transfer(m_Weights, "m_Weights");
        t.Transfer(m_Names, "m_Names");
        t.Transfer(m_IsActive, "m_IsActive");
        uint32_t size = 0;
        t.TransferTypelessData(size, nullptr);
        std::vector<uint8_t> bytes(size < 4096 ? size : 0);
        t.TransferTypelessDataContent(uint32_t(bytes.size()), bytes.data());
    }
};

int Silence(int, const char*, va_list)
{
    return 0;
}

bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    std::vector<uint8_t> bytes(data, data + size);
    SerializedFile* file = SerializedFile::Create();
    CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
    if (file->InitializeReadFromSource(source, "fuzz", ResourceImageInfo(), 0) == kSerializedFileOK)
    {
        for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        {
            auto type = file->GetTypes().find(info.typeID);
            if (type == file->GetTypes().end() || !type->second.tree)
                continue;
            SafeBinaryReader reader(file->IsBigEndian() ? uint32_t(kSwapEndianess) : 0u);
            reader.Begin(*type->second.tree, file->GetSource(), size_t(info.byteStart) + file->GetBasePosition(),
                         info.byteSize);
            reader.BeginTransfer("Base", "Any", nullptr, false);
            AnyFields fields;
            fields.Transfer(reader);
            reader.EndTransfer();
            reader.End();
        }
    }
    file->Release();
    return 0;
}
