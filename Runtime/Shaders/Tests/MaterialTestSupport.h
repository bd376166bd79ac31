#pragma once
// Materials over shaders made from text on the null device, with the script mapper of the
// shader fixture; materials made from code are deleted after each test.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

/// A built shader standing at the built-in error shader's entry of a filled built-in table,
/// so the shader code finds it loaded; the table, the default form and persistence go after.
class ScopedErrorShader
{
public:
    explicit ScopedErrorShader(const std::string& source)
    {
        m_OwnsFileSystem = persisttest::StartPathNamePersistence(m_Manager);
        GetBuiltinResourceManager().RegisterBuiltinResources();
        const int id = GetBuiltinResourceManager().GetResourceInstanceID(ClassID(Shader), "Internal-ErrorShader.shader");
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(source, "error.shader", built, error)) << error;
        const transfertest::Bytes bytes = transfertest::Write(built.asset);
        shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), id, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, *shader));
        shader->AwakeAfterLoadThreaded();
        shader->AwakeAfterLoad(0);
    }
    ~ScopedErrorShader()
    {
        DeleteObject(shader);
        Shader::CleanupShaders();
        GetBuiltinResourceManager() = BuiltinResourceManager();
        persisttest::StopPathNamePersistence({}, m_OwnsFileSystem);
    }
    ScopedErrorShader(const ScopedErrorShader&) = delete;
    ScopedErrorShader& operator=(const ScopedErrorShader&) = delete;

    Shader* shader = nullptr;

private:
    PathNamePersistentManager* m_Manager = nullptr;
    bool m_OwnsFileSystem = false;
};

/// An authored sample shader's source.
inline std::string ReadSampleShader(const char* fileName)
{
    std::ifstream file(std::string(ORVEX_SAMPLE_SHADERS) + "/" + fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class MaterialTest : public ShaderAssetTest
{
protected:
    static void SetUpTestSuite()
    {
        ShaderAssetTest::SetUpTestSuite();
        if (Object::GetClassRTTI(ClassID(Material)))
            return;
        RegisterClass_Material();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        InitializeFastPropertyNames();
        InitializeShaderKeywords();
        InitShaderTagIDs();
    }
    void TearDown() override
    {
        CleanupClass_Material();
        // Made from code, the materials are not in the fixture's list.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Material), materials, false);
        for (Object* material : materials)
            if (std::find(m_Objects.begin(), m_Objects.end(), material) == m_Objects.end())
                DeleteObject(material);
        ShaderAssetTest::TearDown();
    }

    static int ID(const char* name) { return GetPropertyIdByName(name); }

    /// A shader with a colour, a float read by the blend state, one read by nothing, and a
    /// texture.
    Shader& PropertiesShader(const char* name = "Test/Props", const char* extraPass = "")
    {
        return MakeShader(std::string("Shader \"") + name +
                          "\" { Properties { _Color (\"c\", Color) = (1,0.5,0.25,1) _Src (\"s\", Float) = 1\n"
                          "_Unused (\"u\", Float) = 3 _MainTex (\"t\", 2D) = \"white\" {} }\n"
                          "SubShader { Pass { Blend [_Src] Zero " +
                          Programs() + " } " + extraPass + " } }");
    }
    Material& MakeMaterial(Shader* shader) { return *Material::CreateMaterial(shader, 0); }
};
