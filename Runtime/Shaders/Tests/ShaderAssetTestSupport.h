#pragma once
// Shader assets and the script mapper made through the class registry on the null device,
// shaders from text or from stored fields with a blob, and the objects deleted after the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBlobBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class ShaderAssetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (Object::GetClassRTTI(ClassID(Shader)) && Object::GetClassRTTI(ClassID(ScriptMapper)))
            return;
        RegisterClass_Shader();
        RegisterClass_ScriptMapper();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        Lumeric::EnsureShaderStateInitialized();
        m_Mapper = &Make<ScriptMapper>();
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        m_Objects.clear();
        Shader::ProcessPendingRepairs();
        SetCurrentShaderName("");
        SetGfxDevice(nullptr);
    }

    template <class T>
    T& Make()
    {
        Object* object = Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }
    Shader& MakeShader(const std::string& text)
    {
        Shader& shader = Make<Shader>();
        shader.SetScript(text.c_str());
        return shader;
    }
    /// Registered in the mapper under the name its source declares.
    Shader& AddMappedShader(const std::string& text)
    {
        Shader& shader = MakeShader(text);
        m_Mapper->GetShaders().Add(PPtr<Shader>(&shader), shader.GetShaderName());
        return shader;
    }
    /// A shader read from stored fields as the loader reads it, then awoken.
    Shader& LoadShader(const StoredShaderAsset& stored)
    {
        StoredShaderAsset copy = stored;
        const transfertest::Bytes bytes = transfertest::Write(copy);
        Shader& shader = Make<Shader>();
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, shader));
        shader.AwakeAfterLoadThreaded();
        shader.AwakeAfterLoad(0);
        return shader;
    }
    static std::string OnePass(const std::string& name, const std::string& passBody)
    {
        return "Shader \"" + name + "\" { SubShader { Pass {\n" + passBody + "\n} } }";
    }
    static std::string Programs(const std::string& extra = "")
    {
        return "Program \"vp\" { SubProgram { " + extra + " \"v\" } } Program \"fp\" { SubProgram { \"f\" } }";
    }

    GfxDeviceNull m_Device;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Object*> m_Objects;
};

/// The same with path-name persistence over a fresh folder, for shaders loaded from files.
class ShaderAssetFile : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        char folder[] = "/tmp/orvex_shader_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_OwnsFileSystem = persisttest::StartPathNamePersistence(m_Manager);
    }
    void TearDown() override
    {
        persisttest::StopPathNamePersistence(m_Loaded, m_OwnsFileSystem);
        (void)std::system(("rm -rf " + m_Folder).c_str());
        ShaderAssetTest::TearDown();
    }

    /// "Stored/Unlit": its vertex and fragment programs each have an ES 2 variant (type 5) of
    /// `es2Code` and an ES 3 one (type 4) of `es3Code`, written to a serialized file and loaded
    /// through the persistent manager.
    Shader* LoadGlslShaderFromFile(const char* es2Code, const char* es3Code)
    {
        ShaderBlobBuilder builder;
        for (uint32_t type : {5u, 4u, 5u, 4u})
        {
            ShaderBlobRecord record;
            record.programType = type;
            record.code = type == 5 ? es2Code : es3Code;
            record.bindings = {{0, 0}};
            builder.AddRecord(record);
        }
        StoredShaderAsset stored;
        stored.name = "Unlit";
        stored.script =
            "Shader \"Stored/Unlit\" { SubShader { Pass {\n"
            "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } SubProgram \"gles3 \" { GpuProgramIndex 1 } }\n"
            "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 2 } SubProgram \"gles3 \" { GpuProgramIndex 3 } }\n"
            "} } }";
        EXPECT_TRUE(stored.SetBlob(builder));
        return LoadStoredShaderFromFile(stored, "shaders.assets");
    }

    /// `stored` written as object 1 of a serialized file in the folder, then loaded through
    /// the persistent manager.
    Shader* LoadStoredShaderFromFile(StoredShaderAsset& stored, const char* fileName)
    {
        const std::string path = m_Folder + "/" + fileName;
        {
            persisttest::KeepPersistentHooks keep;
            SerializedFileWriter writer;
            writer.AddStruct(stored, 1, ClassID(Shader), "Shader");
            EXPECT_TRUE(writer.WriteFile(path.c_str()));
        }
        PPtr<Shader> reference;
        reference.SetInstanceID(m_Manager->PathAndLocalIDToInstanceID(path, 1));
        Shader* shader = reference;
        if (shader)
            m_Loaded.push_back(shader->GetInstanceID());
        return shader;
    }

    std::string m_Folder;
    bool m_OwnsFileSystem = false;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};
