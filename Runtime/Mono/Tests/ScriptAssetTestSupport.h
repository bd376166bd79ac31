#pragma once
// Shared pieces of the script-asset and manager tests: an object registry of their own with
// the scripting classes, and the transfer kinds run over one object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"

namespace scripttest
{
typedef dynamic_array<uint8_t> Bytes;

/// A registry of the scripting classes alone; the assembly images are put back afterwards,
/// so the other bridge tests see what they set up.
class ScriptAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedImages = GetScriptingAssemblyImages();
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClasses();
        Object::BuildDerivationTable();
        m_CachesBefore = GetMonoScriptCacheCount();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        EXPECT_EQ(GetMonoScriptCacheCount(), m_CachesBefore) << "a script kept its cache";
        CleanupObjectStatics();
        InitializeObjectStatics();
        SetScriptingAssemblyImages(m_SavedImages);
    }
    virtual void RegisterClasses() { RegisterClass_MonoScript(); }

    template <class T>
    T& Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return *object;
    }
    /// For objects the test destroys itself.
    void Forget(Object& object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &object)); }

    std::vector<Object*> m_Objects;

private:
    std::vector<ScriptingImagePtr> m_SavedImages;
    size_t m_CachesBefore = 0;
};

template <class Writer = StreamedBinaryWriter>
Bytes Write(Object& object, uint32_t flags = 0)
{
    return sertest::WriteObject<Writer>(object, flags);
}

/// True when the read took exactly the bytes and the cursor did not fail.
template <class Reader>
bool Read(Object& object, const Bytes& bytes, uint32_t flags = 0)
{
    return sertest::ReadObject<Reader>(object, bytes.data(), bytes.size(), flags);
}

inline TypeTree TreeOf(Object& object)
{
    TypeTree tree;
    BuildTypeTreeOfObject(object, tree, 0);
    return tree;
}

/// Reads bytes laid out as the tree says, with the tree-driven kind.
inline bool ReadWithTree(Object& object, const TypeTree& tree, const Bytes& bytes, uint32_t flags = 0)
{
    return sertest::ReadObjectWithTree(object, tree, bytes, flags);
}

/// The tree and bytes of any struct with a Transfer member, stored under "Base".
template <class T>
void StoreStruct(T& data, const char* typeName, TypeTree& tree, Bytes& bytes)
{
    TypeTreeGenerator generator(tree, 0, &data, sizeof(T));
    generator.BeginTransfer("Base", typeName, &data, 0);
    data.Transfer(generator);
    generator.EndTransfer();
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    data.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
}

inline const TypeTreeNode* FindField(const TypeTree& tree, const char* path)
{
    const TypeTreeIterator it = FindChildByPath(tree.Root(), path);
    return it.IsNull() ? nullptr : &it.GetNode();
}
} // namespace scripttest
