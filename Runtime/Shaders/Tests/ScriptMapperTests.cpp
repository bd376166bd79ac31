#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"

namespace
{
typedef ShaderAssetTest ScriptMapperTest;

std::string Named(const std::string& name)
{
    return "Shader \"" + name +
           "\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
}

TEST_F(ScriptMapperTest, OldNamesFindTheirCurrentShaders)
{
    Shader& diffuse = AddMappedShader(Named("Legacy Shaders/Diffuse"));
    Shader& specular = AddMappedShader(Named("Legacy Shaders/Specular"));
    Shader& skybox = AddMappedShader(Named("Skybox/6 Sided"));
    EXPECT_EQ(m_Mapper->FindShader("Diffuse"), &diffuse);
    EXPECT_EQ(m_Mapper->FindShader("Legacy Shaders/Diffuse"), &diffuse);
    EXPECT_EQ(m_Mapper->FindShader(" Glossy"), &specular);
    EXPECT_EQ(m_Mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(m_Mapper->FindShader("RenderFX/Skybox"), &skybox);
    EXPECT_EQ(m_Mapper->FindShader("Nothing"), nullptr);
    EXPECT_STREQ(FindLegacyShaderName("Transparent/Cutout/Bumped Diffuse"),
                 "Legacy Shaders/Transparent/Cutout/Bumped Diffuse");
    EXPECT_STREQ(FindLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"),
                 "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
}

TEST_F(ScriptMapperTest, HiddenShadersLoseToVisibleOnesOfTheSameName)
{
    struct Case
    {
        int firstFlags;
        int secondFlags;
        int expected; // 0 first, 1 second
    };
    const Case cases[] = {{61, 0, 1}, {0, 61, 0}, {0, 0, 1}, {61, 61, 0}, {60, 0, 1}};
    for (const Case& c : cases)
    {
        Shader* pair[2] = {&MakeShader(Named("Same")), &MakeShader(Named("Same"))};
        std::sort(pair, pair + 2, [](Shader* a, Shader* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        pair[0]->SetHideFlags(c.firstFlags);
        pair[1]->SetHideFlags(c.secondFlags);
        NameToObjectMap map;
        map.Add(PPtr<Shader>(pair[0]), "Same");
        map.Add(PPtr<Shader>(pair[1]), "Same");
        EXPECT_EQ(map.Find("Same"), pair[c.expected]) << c.firstFlags << " " << c.secondFlags;
    }
}

TEST_F(ScriptMapperTest, DependencyLookupsRecordTheShaderOnce)
{
    Shader& found = AddMappedShader(Named("Dep"));
    SetCurrentShaderName("Loading");
    dynamic_array<int32_t> list;
    EXPECT_EQ(ScriptMapper::FindShaderForDependency("Dep", list, false), &found);
    EXPECT_EQ(ScriptMapper::FindShaderForDependency("Dep", list, false), &found);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], found.GetInstanceID());
    EXPECT_STREQ(GetCurrentShaderName(), "Loading");

    // With the list only, the mapper is not asked; old names match too.
    Shader& legacy = MakeShader(Named("Legacy Shaders/VertexLit"));
    dynamic_array<int32_t> only;
    EXPECT_EQ(ScriptMapper::FindShaderForDependency("Dep", only, true), nullptr);
    only.push_back(legacy.GetInstanceID());
    EXPECT_EQ(ScriptMapper::FindShaderForDependency("VertexLit", only, true), &legacy);
    EXPECT_EQ(only.size(), 1u);
}

TEST_F(ScriptMapperTest, TheTableIsWrittenOnlyWhenPreloadedUnderTheOption)
{
    Shader& a = AddMappedShader(Named("A"));
    AddMappedShader(Named("B"));
    auto write = [this](uint32_t flags) {
        dynamic_array<uint8_t> out;
        MemoryCacheWriter sink(out);
        StreamedBinaryWriter writer(flags);
        writer.GetCachedWriter().Attach(&sink);
        m_Mapper->Transfer(writer);
        writer.GetCachedWriter().Finish();
        return transfertest::Bytes(out.begin(), out.end());
    };
    EXPECT_EQ(write(kTransferOnlyPreloadedShaders).size(), 1u); // m_PreloadShaders alone
    m_Mapper->SetPreloadShaders(true);
    const transfertest::Bytes full = write(kTransferOnlyPreloadedShaders);
    EXPECT_EQ(full.size(), 4u + 2 * (12 + 8) + 1); // count, (reference, name) pairs, flag

    // Read back: the name index is rebuilt from the entries.
    ScriptMapper& copy = Make<ScriptMapper>();
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(full, copy));
    EXPECT_TRUE(copy.GetPreloadShaders());
    EXPECT_EQ(copy.GetShaders().GetNameIndex().size(), 2u);
    EXPECT_EQ(copy.FindShader("A"), &a);

    const TypeTree tree = transfertest::TreeOf(*m_Mapper, "ScriptMapper");
    std::string found;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        if (std::string(tree.GetString(node.m_NameStrOffset)) == "m_ObjectToName")
            found = tree.GetString(node.m_TypeStrOffset);
    }
    EXPECT_EQ(found, "map");

    // The tree-driven reader finds the table under the same type name.
    ScriptMapper& safe = Make<ScriptMapper>();
    ASSERT_TRUE(transfertest::SafeRead(tree, full, safe));
    EXPECT_EQ(safe.FindShader("A"), &a);
}
TEST_F(ScriptMapperTest, RemappedReferencesAreReKeyed)
{
    Shader& a = AddMappedShader(Named("A"));
    Shader& b = AddMappedShader(Named("B"));
    struct Functor : GenerateIDFunctor
    {
        int32_t from = 0;
        int32_t MapInstanceID(int32_t id, uint32_t) override { return id == from ? 999999 : id; }
    } functor;
    functor.from = a.GetInstanceID();
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    m_Mapper->Transfer(remapper);
    const NameToObjectMap& map = m_Mapper->GetShaders();
    ASSERT_EQ(map.GetObjectToName().size(), 2u);
    PPtr<Shader> moved;
    moved.SetInstanceID(999999);
    ASSERT_EQ(map.GetObjectToName().count(moved), 1u);
    EXPECT_EQ(map.GetObjectToName().at(moved), "A");
    EXPECT_EQ(map.GetNameIndex().find("A")->second.GetInstanceID(), 999999);
    EXPECT_EQ(m_Mapper->FindShader("B"), &b);
}
} // namespace
