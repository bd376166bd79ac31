// orvex-shader-builder: builds one authored shader source into a serialized file holding the
// shader at local ID 1 (usage below). A refused source prints "FILE(LINE): message" and
// writes nothing.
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
#include "Tools/ToolCommandLine.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
const char kUsage[] =
    "usage: orvex-shader-builder [--check-gl] [--force] SOURCE -o OUTPUT\n"
    "  (build)     writes the shader built from SOURCE into the serialized file OUTPUT\n"
    "  --check-gl  also compiles and links every OpenGL ES variant on Mesa when EGL opens;\n"
    "              a failure refuses the source with GL's info log\n"
    "  -o PATH     where to write\n"
    "  --force     replaces OUTPUT when it is already there\n"
    "  --help      prints this and exits\n";
} // namespace

int main(int argc, char** argv)
{
    const ToolCommandLine line(argc, argv, {"--check-gl", "--force"}, {"-o"});
    // The answer is 0 after --help, 2 after a bad argument and -1 when the tool should go on, so
    // the test is for zero or more; a plain truth test would return on -1 and miss the help case.
    if (const int answered = line.AnswerHelpOrRefusal("orvex-shader-builder", kUsage); answered >= 0)
        return answered;
    if (line.GetOperands().size() != 1 || !line.GetValue("-o"))
        return RefuseCommandLine("orvex-shader-builder", "it reads one SOURCE and writes it with -o OUTPUT",
                                 kUsage);
    const bool checkGL = line.Has("--check-gl");
    const char* sourcePath = line.GetOperands()[0].c_str();
    const char* outputPath = line.GetValue("-o");
    // An existing OUTPUT is refused before the source is even read, so a forgotten --force costs
    // no build.
    if (!MayWriteOutput("orvex-shader-builder", outputPath, line.Has("--force")))
        return 1;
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
    // The order of the conditions matters: the GL check reads built.records, so it runs only once
    // the build has succeeded. When EGL does not open, the middle term is false and the whole
    // condition with it, so the shader is still written, unchecked. Both failing paths fill error,
    // which is what gets printed.
    if (!BuildShaderFromSource(text.str(), sourcePath, built, error) ||
        (checkGL && OpenShaderGLCheck("orvex-shader-builder") && !CheckShaderOnGL(built, sourcePath, error)))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Other shaders named by the source are only reported. They are neither built nor looked up,
    // and the exit code stays 0.
    if (!built.dependencyNames.empty())
        std::printf("orvex-shader-builder: %s names %zu other shaders; a single file leaves them out\n",
                    built.shaderName.c_str(), built.dependencyNames.size());
    SerializedFileWriter writer;
    // Local ID 1 is what a loader has to ask for; the tests load their files by the same number.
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
