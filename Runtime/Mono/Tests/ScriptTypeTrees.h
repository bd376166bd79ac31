#pragma once
// The layout of a script instance as a type tree: a "Base" root with the class's fields.
#include <cstdio>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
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
