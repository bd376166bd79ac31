#pragma once
// The GLSL test shaders beside the tests, read by name ("color100.glsl").
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadGlslTestShader(const char* name)
{
    std::ifstream file(std::string(ORVEX_GLSL_TEST_SHADERS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
