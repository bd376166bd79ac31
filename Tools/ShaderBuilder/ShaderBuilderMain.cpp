// orvex-shader-builder: builds one authored shader source into a serialized file holding the
// shader at local ID 1.
//
//   orvex-shader-builder SOURCE OUTPUT
//       prints "FILE(LINE): message" and writes nothing when the source is refused
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: orvex-shader-builder SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ExecuteInitCallbacks();
    RunClassRegistrationList();
    RegisterAllClasses();

    BuiltShader built;
    std::string error;
    if (!BuildShaderFromSource(text.str(), argv[1], built, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!built.dependencyNames.empty())
        std::printf("orvex-shader-builder: %s names %zu other shaders; a single file leaves them out\n",
                    built.shaderName.c_str(), built.dependencyNames.size());
    SerializedFileWriter writer;
    writer.AddStruct(built.asset, 1, ClassID(Shader), "Shader");
    if (!writer.WriteFile(argv[2]))
    {
        std::fprintf(stderr, "cannot write '%s'\n", argv[2]);
        return 1;
    }
    std::printf("orvex-shader-builder: %s, %zu sub-programs, in %s\n", built.shaderName.c_str(), built.records.size(),
                argv[2]);
    return 0;
}
