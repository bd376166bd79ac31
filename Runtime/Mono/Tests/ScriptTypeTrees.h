#pragma once
// The layout of a script instance as a type tree: a "Base" root with the class's fields.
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
} // namespace sertest
