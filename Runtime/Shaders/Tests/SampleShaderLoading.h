#pragma once
// Authored sample shaders for tests that draw: the source read from samples/Shaders, built by
// the shader builder and loaded into a Shader as the player loads it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

inline std::string ReadSampleShaderSource(const std::string& fileName)
{
    std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/" + fileName);
    std::stringstream stream;
    stream << in.rdbuf();
    return stream.str();
}

/// Builds the source and reads the built asset into shader, awoken as loaded from disk.
inline void LoadBuiltShader(const std::string& text, const char* fileName, Shader& shader)
{
    BuiltShader built;
    std::string error;
    EXPECT_TRUE(BuildShaderFromSource(text, fileName, built, error)) << error;
    const transfertest::Bytes bytes = transfertest::Write(built.asset);
    EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, shader));
    shader.AwakeAfterLoadThreaded();
    shader.AwakeAfterLoad(kDidLoadFromDisk);
}
