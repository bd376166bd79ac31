#pragma once
// The layout of a script instance as a type tree: a "Base" root with the class's fields.
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace sertest
{
inline void BuildScriptTypeTree(QuarnObject* obj, TypeTree& tree, SerializationCommandCacheSlot* cache = nullptr)
{
    tree.Clear();
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptingObject(generator, obj, quarn_object_class(obj), cache);
    generator.EndTransfer();
}

/// Reads obj's fields as a script component's are read: the root opened as "Base" with the
/// script's class name declared for renames. True when the reads stayed in the data.
inline bool SafeReadScriptObject(QuarnObject* obj, const TypeTree& tree, const std::vector<uint8_t>& bytes,
                                 uint32_t flags = 0)
{
    std::vector<uint8_t> file(bytes);
    file.resize(bytes.size() + 64, 0xCD);
    MemoryCacheReader source(file.data(), file.size());
    SafeBinaryReader reader(kReadWriteFromSerializedFile | flags);
    reader.Begin(tree, &source, 0, bytes.size());
    QuarnClass* klass = quarn_object_class(obj);
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    reader.SetDeclaredTypeName(GetScriptingClassName(klass));
    TransferScriptingObject(reader, obj, klass, nullptr);
    reader.EndTransfer();
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.End();
    return ok;
}

/// One node as a layout line: "name type size flags" with " v2" and " []" marks, indented
/// by level below the root.
inline std::string TypeTreeNodeLine(const TypeTreeIterator& it)
{
    const TypeTreeNode& n = it.GetNode();
    char line[160];
    std::snprintf(line, sizeof line, "%*s%s %s %d %x%s%s\n", 2 * (n.m_Level - 1), "", it.Name(), it.TypeName(),
                  n.m_ByteSize, n.m_MetaFlag, n.m_Version != 1 ? " v2" : "", n.m_IsArray ? " []" : "");
    return line;
}
} // namespace sertest
