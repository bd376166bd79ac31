// Fuzz target over the serialized-file opener (header, metadata, type trees, object
// table) and over reading every object through its stored tree with the safe reader, as
// native fields and as the serialized fields of a script class.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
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

// A script class with a field of most kinds, nested and arrayed classes included.
struct EngineObject : QuarnObject
{
    int32_t instanceID;
    int32_t padding;
    void* cachedPtr;
};
struct Vec3
{
    float x, y, z;
};
struct Item : QuarnObject
{
    int32_t count;
    QuarnString* label;
    QuarnArray* tags;
};
struct Script : EngineObject
{
    int32_t m_Value;
    float m_Layer;
    bool m_IsActive;
    uint16_t m_Char;
    int64_t m_Wide;
    double m_Exact;
    QuarnString* m_Name;
    Vec3 m_Position;
    QuarnArray* m_Weights;
    QuarnArray* m_Names;
    QuarnArray* m_Bytes;
    Item* m_Item;
    QuarnArray* m_Items;
    QuarnList* m_List;
    EngineObject* m_Target;
};

QuarnClass* DeclareScript()
{
    quarn_init("Quarn Root Domain");
    const QuarnCorlib& core = quarn_corlib();
    QuarnImage* engine = quarn_assembly_image(quarn_register_assembly("OrvexEngine.dll"));
    QuarnImage* scripts = quarn_assembly_image(quarn_register_assembly("Assembly-Fuzz.dll"));
    QuarnClass* object = QuarnDeclareClass<EngineObject>(engine, "OrvexEngine", "Object");
    QuarnClass* behaviour = QuarnDeclareClassRaw(engine, "OrvexEngine", "MonoBehaviour", nullptr,
                                                 kQuarnShapeReference, sizeof(EngineObject))
                                .Parent(object);
    QuarnClass* vec3 = QuarnDeclareValueType<Vec3>(engine, "OrvexEngine", "Vector3");
    auto arrayOf = [](QuarnClass* element) { return QuarnTypeRefOfClass(quarn_array_class(element, 1)); };
    QuarnClass* item = QuarnDeclareClass<Item>(scripts, "Fuzz", "Item")
                           .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
                           .Field("count", &Item::count)
                           .Field("label", &Item::label)
                           .Field("tags", QUARN_OFFSETOF(Item, tags), arrayOf(core.stringClass));
    QuarnClass* script =
        QuarnDeclareClass<Script>(scripts, "Fuzz", "Script")
            .Parent(behaviour)
            .Field("m_Value", &Script::m_Value)
            .Field("m_Layer", &Script::m_Layer)
            .Field("m_IsActive", &Script::m_IsActive)
            .Field("m_Char", QUARN_OFFSETOF(Script, m_Char), QuarnTypeRefOfClass(core.charClass))
            .Field("m_Wide", &Script::m_Wide)
            .Field("m_Exact", &Script::m_Exact)
            .Field("m_Name", &Script::m_Name)
            .Field("m_Position", QUARN_OFFSETOF(Script, m_Position), QuarnTypeRefOfClass(vec3))
            .Field("m_Weights", QUARN_OFFSETOF(Script, m_Weights), arrayOf(core.singleClass))
            .Field("m_Names", QUARN_OFFSETOF(Script, m_Names), arrayOf(core.stringClass))
            .Field("m_Bytes", QUARN_OFFSETOF(Script, m_Bytes), arrayOf(core.byteClass))
            .Field("m_Item", QUARN_OFFSETOF(Script, m_Item), QuarnTypeRefOfClass(item))
            .Field("m_Items", QUARN_OFFSETOF(Script, m_Items), arrayOf(item))
            .Field("m_List", QUARN_OFFSETOF(Script, m_List), QuarnTypeRefOfClass(quarn_list_class(core.int32Class)))
            .Field("m_Target", QUARN_OFFSETOF(Script, m_Target), QuarnTypeRefOfClass(object));
    SetScriptingAssemblyImages({engine, scripts});
    ReloadScriptingSerializationClasses();
    return script;
}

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

            static QuarnClass* s_Script = DeclareScript();
            SafeBinaryReader scriptReader(kReadWriteFromSerializedFile |
                                          (file->IsBigEndian() ? uint32_t(kSwapEndianess) : 0u));
            scriptReader.Begin(*type->second.tree, file->GetSource(),
                               size_t(info.byteStart) + file->GetBasePosition(), info.byteSize);
            scriptReader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
            scriptReader.SetDeclaredTypeName("Script");
            TransferScriptingObject(scriptReader, quarn_object_new(s_Script), s_Script, nullptr);
            scriptReader.EndTransfer();
            scriptReader.End();
        }
    }
    file->Release();
    return 0;
}
