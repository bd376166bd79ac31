#include "Runtime/Shaders/Lumeric/ShaderParser.h"

#include <cmath>
#include <cstring>
#include <deque>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/Lumeric/ShaderParserContext.h"
#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Lumeric
{
namespace
{
std::deque<ParserState*>* g_StateStack = nullptr;
bool g_Parsing = false;

void InitModule(void*)
{
    InitializeShaderParser();
}
void CleanupModule(void*)
{
    CleanupShaderParser();
}
InitCleanupRegistrar s_Registrar(InitModule, CleanupModule, 0);

/// The device's shader-platform names: the GL device fills at most one.
int GetShaderPlatformNames(const char* outNames[1])
{
    const char* tag = GetGraphicsCaps().gles.shaderTag;
    if (!tag || !*tag)
        return 0;
    outNames[0] = tag;
    return 1;
}
} // namespace

void ShaderParseContext::AddError(const char* message, bool isWarning)
{
    if (errors)
        errors->AddError(message, GetShaderScanLine(), isWarning, false);
}

int32_t NumberToInt(float value)
{
    return TruncateToInt32Saturated(value);
}

int32_t NumberToUnsigned(float value)
{
    if (std::isnan(value) || value <= 0.0f)
        return 0;
    if (value >= 4294967295.0f)
        return int32_t(UINT32_MAX);
    return int32_t(uint32_t(value));
}

bool IsSubProgramForOtherPlatform(int rendererType, const char* name)
{
    if (!name)
        return false;
    const char* needle = nullptr;
    switch (rendererType)
    {
    case 0:
        needle = "opengl";
        break;
    case 1:
        needle = "d3d9";
        break;
    case 2:
        needle = "d3d11";
        break;
    case 3:
        needle = "ps3";
        break;
    case 6:
        needle = "xbox360";
        break;
    case 12:
        needle = "psp2";
        break;
    case 13:
        needle = "ps4";
        break;
    case 14:
        needle = "xboxone";
        break;
    case 8:
    case 11:
    case 17:
    {
        const char* names[1];
        const int count = GetShaderPlatformNames(names);
        for (int i = 0; i < count; ++i)
            if (std::strstr(name, names[i]))
                return false;
        return true;
    }
    default:
        return false;
    }
    return std::strstr(name, needle) == nullptr;
}

void InitializeShaderParser()
{
    InitializeShaderKeywords();
    InitShaderTagIDs();
    if (!g_StateStack)
        g_StateStack = new std::deque<ParserState*>;
}

void CleanupShaderParser()
{
    delete g_StateStack;
    g_StateStack = nullptr;
    CleanupShaderKeywords();
    CleanupShaderTagIDs();
}

ParserShader* ParseShaderDescription(const char* text, size_t length, int rendererType, ShaderErrors* errors)
{
    // The module state is single: a parse from inside a parse would tear it down.
    if (g_Parsing)
    {
        Assert(!"ParseShaderDescription called during a parse");
        return nullptr;
    }
    if (!g_StateStack)
        g_StateStack = new std::deque<ParserState*>;
    g_Parsing = true;

    // 1. The UTF-8 byte-order mark.
    if (text && length > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }

    // 2. The renderer for the sub-program filter and the bottom state with the defaults.
    ShaderParseContext context;
    context.rendererType = rendererType;
    context.states = g_StateStack;
    ParserState defaults;
    defaults.SetDefaults();
    g_StateStack->push_back(&defaults);

    // 3. The current shader name is emptied.
    SetCurrentShaderName("");

    // 4. The errors list and the new description; 5. scan and parse (the scanner owns the
    // token-text allocator for the length of the scan).
    context.errors = errors;
    context.shader = CreateParserShader();
    int result = 1;
    if (BeginShaderScan(text, length, errors))
    {
        result = RunShaderGrammar(&context);
        EndShaderScan();
    }

    // 6. Every state above the bottom one, then the bottom one; program lists no pass took.
    while (g_StateStack->size() > 1)
    {
        delete g_StateStack->back();
        g_StateStack->pop_back();
    }
    g_StateStack->clear();
    context.ClearProgramSlots();
    ParserShader* shader = context.shader;
    context.shader = nullptr;
    context.errors = nullptr;
    g_Parsing = false;

    // 7.
    if (result != 0)
    {
        DestroyParserShader(shader);
        return nullptr;
    }
    return shader;
}
} // namespace Lumeric
