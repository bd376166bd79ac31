// orvex-shader-builder: builds one authored shader source into a serialized file holding the
// shader at local ID 1.
//
//   orvex-shader-builder [--check-gl] SOURCE OUTPUT
//       prints "FILE(LINE): message" and writes nothing when the source is refused; with
//       --check-gl every GLES variant is also compiled and linked on Mesa when EGL opens, and
//       a failure is refused with GL's info log
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/ShaderBuilder/ShaderGLCheck.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

int main(int argc, char** argv)
{
    const bool checkGL = argc == 4 && std::string(argv[1]) == "--check-gl";
    if (argc != 3 && !checkGL)
    {
        std::fprintf(stderr, "usage: orvex-shader-builder [--check-gl] SOURCE OUTPUT\n");
        return 2;
    }
    const char* sourcePath = argv[argc - 2];
    const char* outputPath = argv[argc - 1];
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read '%s'\n", sourcePath);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ExecuteInitCallbacks();
    RunClassRegistrationList();
    RegisterAllClasses();

    BuiltShader built;
    std::string error;
    if (!BuildShaderFromSource(text.str(), sourcePath, built, error) ||
        (checkGL && OpenShaderGLCheck("orvex-shader-builder") && !CheckShaderOnGL(built, sourcePath, error)))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!built.dependencyNames.empty())
        std::printf("orvex-shader-builder: %s names %zu other shaders; a single file leaves them out\n",
                    built.shaderName.c_str(), built.dependencyNames.size());
    SerializedFileWriter writer;
    writer.AddStruct(built.asset, 1, ClassID(Shader), "Shader");
    if (!writer.WriteFile(outputPath))
    {
        std::fprintf(stderr, "cannot write '%s'\n", outputPath);
        return 1;
    }
    std::printf("orvex-shader-builder: %s, %zu sub-programs, in %s\n", built.shaderName.c_str(), built.records.size(),
                outputPath);
    return 0;
}
