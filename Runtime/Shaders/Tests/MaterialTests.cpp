/*
 * Follows a material from its stored bytes to an applied pass. The first tests write one, walk or
 * patch the bytes at computed offsets, and read them back; the middle ones change values,
 * keywords, tags and shaders and watch whether the shared bundle is kept, marked dirty or
 * replaced; the last ones go through the installed player entries, copying and shader fallback.
 * The saved properties hold what is written, while the bundle holds what is drawn, and several
 * checks set the two side by side. Checks on dirty hashes first call ApplyPass, since that brings
 * the hashes up to date.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/ShaderPlayerServices.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
/// Walks written bytes field by field.
class ByteCursor
{
public:
    // Holds only a reference, so the bytes must outlive the cursor.
    explicit ByteCursor(const transfertest::Bytes& bytes) : m_Bytes(bytes) {}

    template <class T>
    T Read()
    {
        T value{};
        // A read that would pass the end gives zero and copies nothing, yet the position still
        // moves on. It then stays beyond the size, so a form that is too short also fails the
        // final AtEnd check.
        if (m_At + sizeof(T) <= m_Bytes.size())
            std::memcpy(&value, &m_Bytes[m_At], sizeof(T));
        m_At += sizeof(T);
        return value;
    }
    std::string String()
    {
        const uint32_t length = Read<uint32_t>();
        std::string text;
        if (m_At + length <= m_Bytes.size())
            text.assign(reinterpret_cast<const char*>(&m_Bytes[m_At]), length);
        m_At += length;
        // Strings are padded to a multiple of four counted from the start of the bytes. "Mat" at
        // offset 0 takes four length bytes and three letters, ending at 7, and the next field
        // begins at 8.
        m_At = (m_At + 3) & ~size_t(3);
        return text;
    }
    void SkipPPtr() { m_At += 12; }
    bool AtEnd() const { return m_At == m_Bytes.size(); }

private:
    const transfertest::Bytes& m_Bytes;
    size_t m_At = 0;
};

/// Byte offset of the first occurrence of text in the bytes.
size_t Find(const transfertest::Bytes& bytes, const char* text)
{
    // The copy goes by range rather than by terminator, so zero bytes in the binary fields do not
    // cut the search short. Text that is absent gives npos.
    const std::string all(bytes.begin(), bytes.end());
    return all.find(text);
}
} // namespace

TEST_F(MaterialTest, TheWrittenFormFollowsTheStoredOrderAndReadsBackEqual)
{
    Shader& shader = MakeShader(OnePass("Form", Programs()));
    Material& material = MakeMaterial(&shader);
    material.SetName("Mat");
    // Keywords, tags and floats are entered in reverse order of name, so the sorted order checked
    // below cannot come from the order of the calls.
    material.EnableKeyword("KW_B");
    material.EnableKeyword("KW_A");
    material.SetTagOverride("RenderType", "Opaque");
    material.SetTagOverride("Queue", "Geometry");
    OrvexPropertySheet& saved = material.GetSavedProperties();
    saved.m_Floats[ID("_Zeta")] = 1.0f;
    saved.m_Floats[ID("_Alpha")] = 2.0f;
    saved.m_Colors[ID("_Tint")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    OrvexTexEnv env;
    env.m_Scale = Vector2f(2, 3);
    env.m_Offset = Vector2f(0.5f, 0.25f);
    saved.m_TexEnvs[ID("_Tex")] = env;

    const transfertest::Bytes bytes = transfertest::Write(material);
    ByteCursor c(bytes);
    EXPECT_EQ(c.String(), "Mat");
    c.SkipPPtr();
    EXPECT_EQ(c.String(), "KW_A KW_B");
    EXPECT_EQ(c.Read<uint32_t>(), 5u);
    EXPECT_EQ(c.Read<int32_t>(), -1);
    ASSERT_EQ(c.Read<int32_t>(), 2); // tags as the registry spells them, in byte order
    EXPECT_EQ(c.String(), GetShaderTagName(GetShaderTagID("Queue")));
    EXPECT_EQ(c.String(), GetShaderTagName(GetShaderTagID("Geometry")));
    EXPECT_EQ(c.String(), GetShaderTagName(GetShaderTagID("RenderType")));
    EXPECT_EQ(c.String(), GetShaderTagName(GetShaderTagID("Opaque")));
    ASSERT_EQ(c.Read<int32_t>(), 1);
    EXPECT_EQ(c.String(), "_Tex");
    c.SkipPPtr(); // texture first, then scale and offset
    EXPECT_EQ(c.Read<float>(), 2.0f);
    EXPECT_EQ(c.Read<float>(), 3.0f);
    EXPECT_EQ(c.Read<float>(), 0.5f);
    EXPECT_EQ(c.Read<float>(), 0.25f);
    ASSERT_EQ(c.Read<int32_t>(), 2);
    EXPECT_EQ(c.String(), "_Alpha");
    EXPECT_EQ(c.Read<float>(), 2.0f);
    EXPECT_EQ(c.String(), "_Zeta");
    EXPECT_EQ(c.Read<float>(), 1.0f);
    ASSERT_EQ(c.Read<int32_t>(), 1);
    EXPECT_EQ(c.String(), "_Tint");
    EXPECT_EQ(c.Read<float>(), 0.1f);
    c.Read<float>();
    c.Read<float>();
    EXPECT_EQ(c.Read<float>(), 0.4f);
    EXPECT_TRUE(c.AtEnd());

    // Streamed and tree-driven reads give the same material back.
    for (int reader = 0; reader < 2; ++reader)
    {
        Material& copy = Make<Material>();
        if (reader == 0)
            ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, copy));
        else
            ASSERT_TRUE(transfertest::SafeRead(transfertest::TreeOf(material, "Material"), bytes, copy));
        EXPECT_STREQ(copy.GetName(), "Mat");
        EXPECT_EQ(copy.GetShaderPPtr(), PPtr<Shader>(&shader));
        EXPECT_EQ(copy.GetShaderKeywords(), "KW_A KW_B");
        EXPECT_EQ(copy.GetTagOverride(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
        EXPECT_EQ(copy.GetSavedProperties().m_Floats, saved.m_Floats);
        ASSERT_EQ(copy.GetSavedProperties().m_TexEnvs.size(), 1u);
        EXPECT_EQ(copy.GetSavedProperties().m_TexEnvs.begin()->second.m_Scale, Vector2f(2, 3));
        EXPECT_EQ(copy.GetSavedProperties().m_Colors.at(ID("_Tint")).a, 0.4f);
    }
}

TEST_F(MaterialTest, TheTypeTreeDeclaresTheStoredTypesAndVersions)
{
    Material& material = MakeMaterial(nullptr);
    const TypeTree tree = transfertest::TreeOf(material, "Material");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 6);
    std::string fields;
    // Only direct children are joined, in stored order, so a single comparison catches a field
    // that is renamed, retyped, moved or added.
    for (TypeTreeIterator child = root.FirstChild(); child; child = child.NextSibling())
        fields += std::string(child.Name()) + ":" + child.TypeName() + " ";
    EXPECT_EQ(fields, "m_Name:string m_Shader:PPtr<Shader> m_ShaderKeywords:string m_LightmapFlags:unsigned int "
                      "m_CustomRenderQueue:int stringTagMap:map m_SavedProperties:OrvexPropertySheet ");
    const TypeTreeIterator saved = FindChildByPath(root, "m_SavedProperties");
    EXPECT_EQ(saved.GetNode().m_Version, 2);
    struct Case
    {
        const char* path;
        const char* type;
    };
    // A map is laid out as an array of pairs, so a path goes through Array.data and then first for
    // the key or second for the value.
    for (const Case& c : {Case{"stringTagMap.Array.data.first", "string"},
                          Case{"m_SavedProperties.m_TexEnvs.Array.data.first", "FastPropertyName"},
                          Case{"m_SavedProperties.m_TexEnvs.Array.data.first.name", "string"},
                          Case{"m_SavedProperties.m_TexEnvs.Array.data.second", "OrvexTexEnv"},
                          Case{"m_SavedProperties.m_TexEnvs.Array.data.second.m_Texture", "PPtr<Texture>"},
                          Case{"m_SavedProperties.m_TexEnvs.Array.data.second.m_Offset", "Vector2f"},
                          Case{"m_SavedProperties.m_Floats.Array.data.second", "float"},
                          Case{"m_SavedProperties.m_Colors.Array.data.second", "ColorRGBA"}})
    {
        const TypeTreeIterator node = FindChildByPath(root, c.path);
        ASSERT_TRUE(node) << c.path;
        EXPECT_STREQ(node.TypeName(), c.type) << c.path;
    }
    const TypeTreeIterator env = FindChildByPath(root, "m_SavedProperties.m_TexEnvs.Array.data.second");
    EXPECT_STREQ(env.FirstChild().Name(), "m_Texture"); // stored first, unlike in memory
}

TEST_F(MaterialTest, ReadingKeepsTheFirstOfTwoEqualNamesAndRefusesOversizedCounts)
{
    Material& material = MakeMaterial(nullptr);
    material.GetSavedProperties().m_Floats[ID("_Aa")] = 1.0f;
    material.GetSavedProperties().m_Floats[ID("_Ab")] = 2.0f;
    transfertest::Bytes bytes = transfertest::Write(material);
    const size_t second = Find(bytes, "_Ab");
    ASSERT_NE(second, std::string::npos);
    // Changing the third character turns "_Ab" into "_Aa" without altering its length, so the
    // offsets after it still hold.
    bytes[second + 2] = 'a'; // both entries now "_Aa"
    Material& copy = Make<Material>();
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, copy));
    ASSERT_EQ(copy.GetSavedProperties().m_Floats.size(), 1u);
    EXPECT_EQ(copy.GetSavedProperties().m_Floats.at(ID("_Aa")), 1.0f);

    // The floats' count raised beyond what the bytes can hold: refused, nothing reserved.
    const size_t count = Find(bytes, "_Aa") - 8;
    // Eight bytes before the name lie the count and then the name's length, four bytes each. The
    // count is little-endian, so setting its last byte to 0x10 turns 2 into 0x10000002, or
    // 268,435,458 entries.
    bytes[count + 3] = 0x10;
    Material& damaged = Make<Material>();
    EXPECT_FALSE(transfertest::Read<StreamedBinaryReader>(bytes, damaged));
    EXPECT_TRUE(damaged.GetSavedProperties().m_Floats.empty());
}

TEST_F(MaterialTest, ReferencesOfTheWrongClassReadAsNull)
{
    Shader& shader = PropertiesShader();
    Material& other = MakeMaterial(&shader);
    Material& material = MakeMaterial(&shader);
    // An empty name takes just its four length bytes, which puts the shader reference at byte 4,
    // where it is patched below.
    material.SetName("");
    material.GetSavedProperties().m_TexEnvs[ID("_MainTex")] = OrvexTexEnv();
    transfertest::Bytes bytes = transfertest::Write(material);
    // Without remapping a reference is written as its instance ID: point both at a material.
    const int32_t wrong = other.GetInstanceID();
    std::memcpy(&bytes[4], &wrong, 4);
    // The eight characters of "_MainTex" need no padding, so the texture reference starts right
    // after them.
    const size_t texture = Find(bytes, "_MainTex") + 8;
    std::memcpy(&bytes[texture], &wrong, 4);
    Material& copy = Make<Material>();
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, copy));
    copy.AwakeAfterLoad(0);
    // The ID is kept as read; it is the cast to Shader that yields null for an object of another
    // class. The material then answers with whatever GetErrorShader gives, null included.
    EXPECT_EQ(copy.GetShaderPPtr().GetInstanceID(), wrong);
    EXPECT_EQ(static_cast<Shader*>(copy.GetShaderPPtr()), nullptr);
    EXPECT_EQ(copy.GetShader(), Shader::GetErrorShader());
    EXPECT_EQ(copy.GetTexture(ID("_MainTex")), nullptr);
}

TEST_F(MaterialTest, AnUnbuiltMaterialIsWrittenWithItsShadersDefaults)
{
    Shader& shader = PropertiesShader();
    Material& source = MakeMaterial(&shader);
    source.SetName("");
    // Leaves one saved value, set to 2 where the shader's default is 1, so that a kept value can
    // be told from a merged default.
    source.GetSavedProperties().Clear();
    source.GetSavedProperties().m_Floats[ID("_Src")] = 2.0f;
    source.ReleaseSharedMaterialData(); // unbuilt: the writer merges the defaults back in
    const transfertest::Bytes saved = transfertest::Write(source);
    source.GetSavedProperties().Clear();
    source.GetSavedProperties().m_Floats[ID("_Src")] = 2.0f;

    // A file without "_Color", read and written again before it wakes.
    Material& loaded = Make<Material>();
    transfertest::Bytes lacking = saved;
    (void)lacking;
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(saved, loaded));
    loaded.GetSavedProperties().m_Colors.clear();
    // Reading alone must not build the bundle, because the merge checked here belongs to a
    // material that has none yet.
    ASSERT_EQ(loaded.PeekSharedMaterialData(), nullptr);
    const transfertest::Bytes written = transfertest::Write(loaded);
    ASSERT_NE(Find(written, "_Color"), std::string::npos);
    // Writing filled in the material's own saved properties as well as the bytes, so the colour is
    // found here after being cleared. Its 0.5 and 0.25 are the green and blue of the default in
    // PropertiesShader.
    const ColorRGBAf color = loaded.GetSavedProperties().m_Colors.at(ID("_Color"));
    EXPECT_FLOAT_EQ(color.g, 0.5f);
    EXPECT_FLOAT_EQ(color.b, 0.25f);
    EXPECT_EQ(loaded.GetSavedProperties().m_Floats.at(ID("_Src")), 2.0f); // the saved value stays
}

// ---------------------------------------------------------------------------------------
// Behaviour

TEST_F(MaterialTest, AnUndeclaredFloatIsDrawnButNotSaved)
{
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    // The shader declares no "_Extra", so the value goes to the bundle alone: it can be read back
    // from the material, but the written bytes lack it.
    material.SetFloat(ID("_Extra"), 7.0f);
    EXPECT_EQ(material.GetFloat(ID("_Extra")), 7.0f);
    EXPECT_TRUE(material.HasProperty(ID("_Extra")));
    EXPECT_EQ(Find(transfertest::Write(material), "_Extra"), std::string::npos);
    // Waking rebuilds the bundle from the saved properties, which loses the value; a float that is
    // not found reads as 0.
    material.AwakeAfterLoad(0);
    EXPECT_FALSE(material.HasProperty(ID("_Extra")));
    EXPECT_EQ(material.GetFloat(ID("_Extra")), 0.0f);

    // A declared one is saved.
    material.SetFloat(ID("_Unused"), 9.0f);
    EXPECT_EQ(material.GetSavedProperties().m_Floats.at(ID("_Unused")), 9.0f);
}

TEST_F(MaterialTest, ColoursReadBackAsAuthoredWhileTheSheetHoldsThemLinear)
{
    const ScopedProjectColorSpace linear(kLinearColorSpace);
    GetProjectColorSpace();
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    material.SetColor(ID("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const ColorRGBAf back = material.GetColor(ID("_Color"));
    EXPECT_NEAR(back.r, 0.5f, 1e-5f);
    EXPECT_NEAR(back.a, 0.5f, 1e-5f);
    const ShaderPropertySheet& sheet = material.GetSharedMaterialData().properties;
    const Vector4f& stored = sheet.GetVectorAt(sheet.FindVectorProperty(ID("_Color")));
    // The sRGB curve turns 0.5 into ((0.5 + 0.055) / 1.055)^2.4, about 0.214. Alpha is not a
    // colour channel and stays 0.5.
    EXPECT_NEAR(stored.x, 0.214f, 1e-3f);
    EXPECT_NEAR(stored.z, 0.214f, 1e-3f);
    EXPECT_NEAR(stored.w, 0.5f, 1e-6f);
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(ID("_Color")).r, 0.5f);
}

TEST_F(MaterialTest, InstancingMakesOneCopyPerRenderer)
{
    // With no source material, InstantiateForRenderer copies the standard one, which uses the
    // shader of this name, so it has to be mapped first.
    Shader& standard = AddMappedShader(OnePass("Standard", Programs()));
    Material* instance = Material::InstantiateForRenderer(nullptr, 77);
    ASSERT_NE(instance, nullptr);
    Material* standardMaterial = Material::GetStandardMaterial();
    EXPECT_EQ(standardMaterial->GetShader(), &standard);
    EXPECT_EQ(standardMaterial->GetHideFlags(), 61);
    EXPECT_EQ(std::string(instance->GetName()), std::string(standardMaterial->GetName()) + " (Instance)");
    EXPECT_EQ(instance->GetOwnerRenderer(), 77);
    // An instance already owned by the same renderer is returned as it is, while a different owner
    // gets a copy of it. The suffix is added each time, so the second copy's name ends in "
    // (Instance) (Instance)".
    EXPECT_EQ(Material::InstantiateForRenderer(instance, 77), instance);
    Material* other = Material::InstantiateForRenderer(instance, 78);
    EXPECT_NE(other, instance);
    EXPECT_EQ(std::string(other->GetName()), std::string(instance->GetName()) + " (Instance)");

    // The copy shares nothing with the source.
    Shader& shader = PropertiesShader();
    Material& source = MakeMaterial(&shader);
    source.SetFloat(ID("_Unused"), 4.0f);
    Material* copy = Material::InstantiateForRenderer(&source, 79);
    EXPECT_NE(&copy->GetSharedMaterialData(), &source.GetSharedMaterialData());
    EXPECT_EQ(copy->GetSharedMaterialData().GetRefCount(), 1);
    EXPECT_EQ(copy->GetFloat(ID("_Unused")), 4.0f);
    copy->SetFloat(ID("_Unused"), 5.0f);
    EXPECT_EQ(source.GetFloat(ID("_Unused")), 4.0f);
}

TEST_F(MaterialTest, KeywordsStaySortedAndAnUnchangedKeywordTouchesNothing)
{
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    material.EnableKeyword("KEY_B");
    material.EnableKeyword("KEY_A");
    EXPECT_EQ(material.GetShaderKeywords(), "KEY_A KEY_B");
    // Applying the pass brings the hashes up to date, so a dirty flag seen later can only come
    // from the keyword calls that follow.
    material.ApplyPass(*shader.GetActiveSubShaderPass(0), GetSharedPassContext(), &shader, 0);
    ASSERT_FALSE(material.GetSharedMaterialData().AreHashesDirty());
    // The keyword is already on, so the call changes nothing and the hashes stay valid; turning
    // off KEY_B is a real change and makes them stale.
    material.EnableKeyword("KEY_A");
    EXPECT_EQ(material.GetShaderKeywords(), "KEY_A KEY_B");
    EXPECT_FALSE(material.GetSharedMaterialData().AreHashesDirty());
    material.DisableKeyword("KEY_B");
    EXPECT_EQ(material.GetShaderKeywords(), "KEY_A");
    EXPECT_TRUE(material.GetSharedMaterialData().AreHashesDirty());
}

TEST_F(MaterialTest, SetShaderTakesTheShadersQueueAndTagsAnswerFromOverridesFirst)
{
    Shader& shader = MakeShader("Shader \"Q\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { " + Programs() +
                                " } } }");
    Material& material = MakeMaterial(nullptr);
    EXPECT_EQ(material.GetCustomRenderQueue(), -1);
    // SetShader puts the shader's own queue over the -1; without a Queue tag that is 2000.
    material.SetShader(&shader);
    EXPECT_EQ(material.GetCustomRenderQueue(), 2000);
    EXPECT_EQ(material.GetActualRenderQueue(), 2000);
    EXPECT_EQ(material.GetPassCount(), 1);
    // The answer comes from the sub-shader's tag here, from the passed default when the tag is
    // missing, and from the override once one is set.
    EXPECT_EQ(material.GetTag("RenderType", false, "none"), "Opaque");
    EXPECT_EQ(material.GetTag("Missing", false, "none"), "none");
    material.SetTagOverride("RenderType", "Transparent");
    EXPECT_EQ(material.GetTag("RenderType", false, "none"), "Transparent");
}

// ---------------------------------------------------------------------------------------
// Sharing and pass application

TEST_F(MaterialTest, AHeldBundleKeepsItsValuesWhileTheMaterialGetsANewOne)
{
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    material.SetFloat(ID("_Unused"), 1.0f);
    SharedMaterialData* held = material.AcquireSharedMaterialData();
    EXPECT_EQ(held->GetRefCount(), 2);
    // Writing to a bundle that someone else holds would change values already handed out, so the
    // material moves to a new bundle first. It drops its reference to the old one, whose count
    // goes from 2 to 1.
    material.SetFloat(ID("_Unused"), 2.0f);
    SharedMaterialData& current = material.GetSharedMaterialData();
    EXPECT_NE(&current, held);
    EXPECT_EQ(current.GetRefCount(), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->properties.GetFloatAt(held->properties.FindFloatProperty(ID("_Unused"))), 1.0f);
    EXPECT_EQ(material.GetFloat(ID("_Unused")), 2.0f);
    held->Release();
}

TEST_F(MaterialTest, OnlyPropertiesTheStateReadsDirtyTheHashes)
{
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    ShaderPassContext& context = GetSharedPassContext();
    Lumeric::Pass& pass = *shader.GetActiveSubShaderPass(0);
    material.ApplyPass(pass, context, &shader, 0);
    const int32_t key = material.GetSharedMaterialData().stateKeyHash;
    EXPECT_NE(key, 0);

    // Nothing in the pass state reads "_Unused", so the state key still fits, yet the bundle is
    // marked as changed because its values differ.
    material.SetFloat(ID("_Unused"), 8.0f);
    EXPECT_FALSE(material.GetSharedMaterialData().AreHashesDirty());
    EXPECT_TRUE(material.GetSharedMaterialData().HasChanged());
    // Blend takes its source factor from "_Src", so the key no longer fits and the next ApplyPass
    // has to work it out again.
    material.SetFloat(ID("_Src"), 5.0f);
    EXPECT_TRUE(material.GetSharedMaterialData().AreHashesDirty());
    material.ApplyPass(pass, context, &shader, 0);
    EXPECT_FALSE(material.GetSharedMaterialData().AreHashesDirty());
    EXPECT_FALSE(material.GetSharedMaterialData().HasChanged());
    EXPECT_NE(material.GetSharedMaterialData().stateKeyHash, key);
    EXPECT_EQ(m_Device.GetFrameStats().GetSetPassCalls(), 2);
}

TEST_F(MaterialTest, ApplyPassPutsTheContextsKeywordsBack)
{
    Shader& shader = PropertiesShader();
    Material& material = MakeMaterial(&shader);
    material.EnableKeyword("MAT_ONLY");
    ShaderPassContext context;
    context.keywords.Enable(GetShaderKeywordIndex("GLOBAL_ONE"));
    // The pass is applied with the material's keywords mixed into the context's, so the set is
    // compared afterwards to see that MAT_ONLY did not stay behind for the next material.
    const ShaderKeywordSet before = context.keywords;
    material.SetPass(0, context);
    EXPECT_EQ(context.keywords, before);
    EXPECT_EQ(material.SetPass(5, context), nullptr);
}

TEST_F(MaterialTest, TheMaterialsKeywordsChooseTheVariantOnlyWhileItsPassIsApplied)
{
    Shader& shader = MakeShader("Shader \"Test/Variants\" { SubShader { Pass { Program \"vp\" {\n"
                                "SubProgram { \"plain\" } SubProgram { Keywords { \"MAT_KW\" } \"keyed\" } }\n"
                                "Program \"fp\" { SubProgram { \"f\" } } } } }");
    Lumeric::Pass& pass = *shader.GetActiveSubShaderPass(0);
    const Lumeric::Program& vertex = *pass.state.GetProgram(kShaderVertex);
    ASSERT_EQ(vertex.GetVariantCount(), 2);
    // ApplyPass returns the channel bindings of the vertex variant it chose, so their addresses
    // tell the two variants apart. Slot 0 is the one without keywords and slot 1 the keyed one,
    // whatever order the program stores them in.
    const ShaderChannelBindings* channels[2] = {};
    for (int i = 0; i < 2; ++i)
        channels[vertex.GetSubProgram(i)->GetKeywords().IsEmpty() ? 0 : 1] = &vertex.GetSubProgram(i)->GetChannels();
    ASSERT_NE(channels[0], channels[1]);

    Material& keyed = MakeMaterial(&shader);
    keyed.EnableKeyword("MAT_KW");
    Material& plain = MakeMaterial(&shader);
    ShaderPassContext context;
    context.keywords.Enable(GetShaderKeywordIndex("GLOBAL_ONE"));
    const ShaderKeywordSet before = context.keywords;
    // Alternating, so that each application sees the keywords of its own material.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(keyed.ApplyPass(pass, context, &shader, 0), channels[1]);
        EXPECT_EQ(context.keywords, before);
        EXPECT_EQ(plain.ApplyPass(pass, context, &shader, 0), channels[0]);
        EXPECT_EQ(context.keywords, before);
    }
    context.keywords.Enable(GetShaderKeywordIndex("MAT_KW"));
    EXPECT_EQ(plain.ApplyPass(pass, context, &shader, 0), channels[1]) << "the context's own keywords count too";
}

TEST_F(MaterialTest, WithoutAShaderTheErrorShadersPassIsApplied)
{
    Material& early = MakeMaterial(nullptr);
    EXPECT_EQ(early.GetShader(), nullptr); // asked before the built-in table exists
    // The guard has to outlive the checks below: its destructor deletes the error shader and
    // empties the built-in table.
    const ScopedErrorShader error(ReadSampleShader("Internal-ErrorShader.shader"));
    ASSERT_EQ(Shader::GetErrorShader(), error.shader); // and found once it does
    Material& material = MakeMaterial(nullptr);
    EXPECT_EQ(material.GetShader(), error.shader);
    ShaderPassContext context;
    EXPECT_NE(material.SetPass(0, context), nullptr);
    EXPECT_EQ(material.GetSharedMaterialData().shader, error.shader);
    EXPECT_EQ(m_Device.GetFrameStats().GetSetPassCalls(), 1);
    EXPECT_EQ(material.GetActualRenderQueue(), error.shader->GetParsedShader()->queue);
}

TEST_F(MaterialTest, DefaultMaterialAndClassCleanup)
{
    Material* material = Material::GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(Material::GetDefaultMaterial(), material);
    // Drops the shared default material, so the next request makes another. TearDown calls it
    // again, so it has to bear repeated calls.
    CleanupClass_Material();
    EXPECT_NE(Material::GetDefaultMaterial(), material);
}

// ---------------------------------------------------------------------------------------
// The player's entries and the render nodes' hooks, as start-up installs them

TEST_F(MaterialTest, TheInstalledEntriesHandOutBundlesToNodesAndResetThemAtShutDown)
{
    // Both are process-wide and returned by reference, so copies are taken before installing and
    // put back at the end; otherwise later tests would run with the installed entries.
    const PlayerServices savedServices = GetPlayerServices();
    const RenderNodeMaterialHooks savedHooks = GetRenderNodeMaterialHooks();
    InstallShaderPlayerServices();
    const RenderNodeMaterialHooks& hooks = GetRenderNodeMaterialHooks();
    ASSERT_NE(hooks.acquireMaterial, nullptr);
    ASSERT_NE(hooks.acquireDefaultMaterial, nullptr);
    ASSERT_NE(GetPlayerServices().resetMaterialsSharedData, nullptr);

    Shader& shader = MakeShader("Shader \"Tagged\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { " +
                                Programs() + " } } }");
    Material& material = MakeMaterial(&shader);
    {
        RenderNodeQueue queue;
        RenderNode& node = queue.GetNode(queue.AppendNode());
        node.materialCount = 3;
        // The slots live in the queue's own memory, and the queue releases the bundles in them
        // when it is destroyed. That is why a slot is filled with a reference taken for it by a
        // hook, not with a borrowed pointer.
        node.materialsOffset = queue.AllocateCustomData(sizeof(RenderNodeMaterial) * 3);
        RenderNodeMaterial* slots = queue.GetCustomData<RenderNodeMaterial>(node.materialsOffset);
        // The hook takes a reference for the slot, which raises the count from 1 to 2, and writes
        // the value of the asked tag to its last argument.
        slots[0].sharedMaterialData =
            hooks.acquireMaterial(PPtr<Material>(&material), GetShaderTagID("RenderType"), slots[0].tagValue);
        EXPECT_EQ(slots[0].tagValue, GetShaderTagID("Opaque"));
        EXPECT_EQ(slots[0].sharedMaterialData, &material.GetSharedMaterialData());
        EXPECT_EQ(material.GetSharedMaterialData().GetRefCount(), 2);
        // An empty material reference gives null, and the queue has to pass over such a slot when
        // it gives references back.
        slots[1].sharedMaterialData = hooks.acquireMaterial(PPtr<Material>(), 0, slots[1].tagValue);
        EXPECT_EQ(slots[1].sharedMaterialData, nullptr);
        slots[2].sharedMaterialData = hooks.acquireDefaultMaterial();
        EXPECT_EQ(slots[2].sharedMaterialData, Material::GetDefaultMaterial()->PeekSharedMaterialData());
    } // the queue gives the references back
    EXPECT_EQ(material.GetSharedMaterialData().GetRefCount(), 1);

    GetPlayerServices().resetMaterialsSharedData();
    EXPECT_EQ(material.PeekSharedMaterialData(), nullptr);
    EXPECT_EQ(material.GetFloat(ID("_Anything")), 0.0f); // a new bundle is made on use
    GetRenderNodeMaterialHooks() = savedHooks;
    GetPlayerServices() = savedServices;
}

TEST_F(MaterialTest, CreateFromMaterialCopiesSettingsAndValues)
{
    Shader& shader = PropertiesShader();
    Material& source = MakeMaterial(&shader);
    source.SetName("Source");
    source.SetFloat(ID("_Unused"), 6.0f);
    source.EnableKeyword("COPIED");
    source.SetCustomRenderQueue(2450);
    source.SetLightmapFlags(2);
    source.SetTagOverride("RenderType", "Cutout");
    Material* copy = Material::CreateFromMaterial(source, 0);
    ASSERT_NE(copy, nullptr);
    // The name is taken over unchanged, unlike the one InstantiateForRenderer gives.
    EXPECT_STREQ(copy->GetName(), "Source");
    EXPECT_EQ(copy->GetFloat(ID("_Unused")), 6.0f);
    EXPECT_EQ(copy->GetShaderKeywords(), "COPIED");
    EXPECT_EQ(copy->GetSharedMaterialData().keywords, source.GetSharedMaterialData().keywords);
    EXPECT_EQ(copy->GetActualRenderQueue(), 2450);
    EXPECT_EQ(copy->GetLightmapFlags(), 2u);
    EXPECT_EQ(copy->GetTag("RenderType", false, ""), GetShaderTagName(GetShaderTagID("Cutout")));
    EXPECT_GT(copy->GetMemoryUsage(), int(sizeof(SharedMaterialData)));
}

TEST_F(MaterialTest, AFallbackToAShaderWhoseParseFailedTakesTheErrorShadersSubShaders)
{
    const ScopedErrorShader error(ReadSampleShader("Internal-ErrorShader.shader"));
    ASSERT_EQ(Shader::GetErrorShader(), error.shader); // its form becomes the default one
    // Taken from the default form, which a shader whose parse failed uses in place of its own.
    const size_t errorSubShaders = Shader::GetDefaultParsedShader()->subShaders.size();
    ASSERT_GT(errorSubShaders, 0u);
    Shader& broken = MakeShader("Shader \"Broken\" { SubShader { Pass { Nonsense } } }");
    ASSERT_FALSE(broken.IsSupported());
    // The fallback is looked up by name in the mapper, so the broken shader has to be entered
    // before the user is made.
    m_Mapper->GetShaders().Add(PPtr<Shader>(&broken), "Broken");

    ConsoleCapture console;
    Shader& user = MakeShader("Shader \"User\" { SubShader { Pass { " + Programs() + " } } Fallback \"Broken\" }");
    ASSERT_TRUE(user.IsSupported());
    // One sub-shader is the user's own; the rest come in through the fallback. With two in the
    // error shader's form, for instance, the total would be 3.
    EXPECT_EQ(user.GetParsedShader()->subShaders.size(), 1 + errorSubShaders);
    EXPECT_FALSE(console.Contains("failed to set fallback shader")) << console.GetText();
    // Both hold the error shader's form: they go before it does.
    for (Shader* shader : {&user, &broken})
    {
        // Removed from the fixture's list first, since TearDown would otherwise delete the same
        // object again.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), shader));
        DeleteObject(shader);
    }
}
