/*
 * Feeds text field lines to BuildSampleMaterial and checks the Material that comes out, or the
 * error when a line is refused. The fixture registers the class once for the suite, then gives
 * each test a fresh Material. Build numbers the lines and passes ResolveKnown as the lookup that
 * turns a texture's name into an instance ID. One test reads accepted values back; the other
 * checks messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/SampleData/SampleMaterials.h"

namespace
{
// Returning 0 stands for an unknown name: "&missing" gets 0 here and must be refused, while
// "&checker" must end up as 4242 in the texture slot.
int ResolveKnown(const std::string& name, void*) { return name == "checker" ? 4242 : 0; }

class SampleMaterialTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Skips registration if the class is already known to the process; the derivation table is
        // rebuilt after a class is added.
        if (!Object::GetClassRTTI(ClassID(Material)))
        {
            RegisterClass_Material();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        InitializeFastPropertyNames();
        m_Material =
            static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DeleteObject(m_Material); }

    bool Build(std::vector<std::pair<std::string, std::string>> lines, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        // Starts at 20 so that a message must carry the number given here, not a position in the
        // list.
        int line = 20;
        for (auto& [path, value] : lines)
            fields.push_back({path, value, line++});
        return BuildSampleMaterial(*m_Material, fields, &ResolveKnown, nullptr, error);
    }

    Material* m_Material = nullptr;
};
} // namespace

TEST_F(SampleMaterialTest, FloatsColoursAndTexturesWithScaleAndOffset)
{
    std::string error;
    ASSERT_TRUE(Build({{"float _Cutoff", "0.25"},
                       {"colour _Color", "1 0.5 0 1"},
                       {"texture _MainTex", "&checker 2 3 0.5 0"},
                       {"texture _Detail", "none"},
                       {"tag WaterMode", "reflect-refract"},
                       {"m_Name", "kept for the stored fields"}},
                      error))
        << error;
    const OrvexPropertySheet& saved = m_Material->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats.at(GetPropertyIdByName("_Cutoff")), 0.25f);
    EXPECT_EQ(saved.m_Colors.at(GetPropertyIdByName("_Color")).g, 0.5f);
    // The four numbers after the reference are scale x, y and then offset x, y: "2 3 0.5 0" gives
    // (2, 3) and (0.5, 0).
    const OrvexTexEnv& main = saved.m_TexEnvs.at(GetPropertyIdByName("_MainTex"));
    EXPECT_EQ(main.m_Texture.GetInstanceID(), 4242);
    EXPECT_EQ(main.m_Scale, Vector2f(2, 3));
    EXPECT_EQ(main.m_Offset, Vector2f(0.5f, 0));
    // "none" still makes an entry, with ID 0 and, as no numbers follow, scale 1, 1.
    const OrvexTexEnv& detail = saved.m_TexEnvs.at(GetPropertyIdByName("_Detail"));
    EXPECT_EQ(detail.m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(detail.m_Scale, Vector2f(1, 1));
    EXPECT_EQ(m_Material->GetTag("WaterMode", false, "none"), "reflect-refract") << "the material's own tag";
    EXPECT_FALSE(IsSampleMaterialField("m_Name"));
}

TEST_F(SampleMaterialTest, BadLinesNameTheirLine)
{
    struct Case
    {
        const char* path;
        const char* value;
        const char* reason;
    };
    // A texture takes no numbers or all four, so "&checker 1 1" fails although its name resolves.
    for (const Case& c : {Case{"float _A", "one", "one number"}, Case{"colour _C", "1 1 1", "four numbers"},
                          Case{"texture _T", "&missing", "no object is named 'missing'"},
                          Case{"texture _T", "&checker 1 1", "four numbers"}, Case{"texture _T", "checker", "&NAME"},
                          Case{"tag T", "two words", "one word"},
                          Case{"float _A _B", "1", "KIND NAME"}})
    {
        std::string error;
        EXPECT_FALSE(Build({{c.path, c.value}}, error)) << c.path << " = " << c.value;
        EXPECT_NE(error.find("line 20: Material."), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
