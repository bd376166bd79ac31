/*
 * Decides whether a renderer can run a numbered program type, passes creation to the constructor
 * registered for the type's family, and offers text helpers for shader source and parameter names.
 * The constructor table is process-wide and starts empty, so SetGpuProgramConstructor must run for
 * a family before CreateGpuProgramForRenderer can return one of its programs. The creation holder
 * sent along builds its parameters and channel bindings on first request.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"

// ---------------------------------------------------------------------------------------
// Creation holder

GpuProgramCreationHolder::~GpuProgramCreationHolder()
{
    // The holder owns both objects, so references from GetParams and GetChannelBindings end with
    // it.
    if (m_Params)
        ORVEX_DELETE(m_Params, kMemGfxDevice);
    if (m_Bindings)
        ORVEX_DELETE(m_Bindings, kMemGfxDevice);
}

GpuProgramParameters& GpuProgramCreationHolder::GetParams()
{
    if (!m_Params)
        m_Params = ORVEX_NEW(GpuProgramParameters, kMemGfxDevice)();
    return *m_Params;
}

ShaderChannelBindings& GpuProgramCreationHolder::GetChannelBindings()
{
    if (!m_Bindings)
        m_Bindings = ORVEX_NEW(ShaderChannelBindings, kMemGfxDevice)();
    return *m_Bindings;
}

// ---------------------------------------------------------------------------------------
// Program types

namespace
{
GpuProgramConstructor g_Constructors[kGpuProgramFamilyCount] = {};

bool IsGLESRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Types 2 to 8 on OpenGL ES: whether the context's level (or a compatibility extension of a
// desktop context) runs them.
bool IsGLSLTypeSupported(const CapsGLES& gles, int type)
{
    // Without compatibility extensions, level 3 runs types 3, 4 and 5 but not 2, and level 10 runs
    // 6 and 7 but not 8.
    const int level = gles.featureLevel;
    switch (type)
    {
    case 2: return level == 4 || gles.hasES31Compatibility;
    case 3: return InRange(level, 3, 4) || gles.hasES31Compatibility;
    case 4: return InRange(level, 2, 4) || gles.hasES3Compatibility;
    case 5: return InRange(level, 1, 4) || gles.hasDesktopES2Compatibility;
    case 6: return InRange(level, 6, 13);
    case 7: return InRange(level, 9, 13);
    case 8: return InRange(level, 11, 13);
    }
    return false;
}
} // namespace

int IsGpuProgramTypeUnsupported(GfxDeviceRenderer renderer, const GraphicsCaps& caps, int type)
{
    if (renderer == kGfxRendererNull)
        return 0;
    // Has to precede the Metal test below, which rejects each remaining type from 1 to 22.
    if (type == 23 || type == 24)
        return renderer != kGfxRendererMetal;
    // Unknown numbers are not reported as unsupported here; CreateGpuProgramForRenderer logs an
    // error for them instead.
    if (type <= 0 || type >= 25)
        return 0;
    if (renderer == kGfxRendererMetal)
        return 1;
    // Type 1 and types 9 to 22 match no case in IsGLSLTypeSupported and so come out as
    // unsupported.
    if (IsGLESRenderer(renderer))
        return IsGLSLTypeSupported(caps.gles, type) ? 0 : 1;
    return 0;
}

int IsGpuProgramTypeUnsupported(int type)
{
    // With no device yet, the null renderer stands in and the answer is 0 for every type.
    const GfxDevice* device = GetGfxDeviceUnchecked();
    return IsGpuProgramTypeUnsupported(device ? device->GetRenderer() : kGfxRendererNull, GetGraphicsCaps(), type);
}

void SetGpuProgramConstructor(GpuProgramFamily family, GpuProgramConstructor constructor)
{
    g_Constructors[family] = constructor;
}

GpuProgram* CreateGpuProgramForRenderer(GfxDeviceRenderer renderer, const GraphicsCaps& caps, int type,
                                        const char* source, GpuProgramCreationHolder* holder)
{
    // The null device runs no programs: every shader it loads would otherwise log.
    if (renderer == kGfxRendererNull)
        return nullptr;
    GpuProgramFamily family;
    if (InRange(type, 2, 8))
    {
        if (!IsGLESRenderer(renderer) || !IsGLSLTypeSupported(caps.gles, type))
            return nullptr;
        family = kGpuProgramFamilyGLSL;
    }
    else if (type == 1 || InRange(type, 9, 22))
    {
        // These numbers are recognised but belong to no family here, so they fail silently, unlike
        // the unknown ones that log below.
        return nullptr;
    }
    else if (type == 23 || type == 24)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        family = kGpuProgramFamilyMetal;
    }
    else
    {
        ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                    "shader asset from an old Orvex version.");
        return nullptr;
    }
    if (!g_Constructors[family] || !holder)
        return nullptr;
    return g_Constructors[family](type, source, *holder);
}

// ---------------------------------------------------------------------------------------
// Source text

namespace
{
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

// Returns the text inside each "#ifdef keyword" block, joined, and puts everything outside those
// blocks in rest. With keyword A, "x#ifdef A\ny\n#endif\nz" gives "\ny\n" and the rest "x\nz". As
// rest is cleared before the source is read, it must not be the source string itself.
EngineString ExtractIfdefBlocks(const char* keyword, const EngineString& source, EngineString* rest)
{
    EngineString result;
    if (rest)
        rest->clear();
    EngineString directive("#ifdef ");
    directive += keyword;
    const size_t n = source.size();
    size_t restFrom = 0; // start of the text not yet given to the rest
    size_t search = 0;
    bool found = false;
    while (search < n)
    {
        const size_t open = source.find(directive, search);
        if (open == EngineString::npos)
            break;
        const size_t contentStart = open + directive.size();
        // A blank must follow the keyword, so that asking for VERT does not match "#ifdef VERTEX".
        // A directive that ends the text is passed over too.
        if (contentStart >= n || !IsBlank(source[contentStart]))
        {
            search = open + 1;
            continue;
        }
        int depth = 1;
        size_t scan = contentStart;
        size_t close = EngineString::npos;
        while (depth > 0)
        {
            // "#if" also matches "#ifdef" and "#ifndef", so every kind of nested conditional
            // raises the depth, while "#endif" does not contain it. An "#else" gets no special
            // treatment and stays in the block's text.
            const size_t nextIf = source.find("#if", scan);
            const size_t nextEnd = source.find("#endif", scan);
            if (nextEnd == EngineString::npos)
                break;
            if (nextIf != EngineString::npos && nextIf < nextEnd)
            {
                ++depth;
                scan = nextIf + 3;
            }
            else
            {
                --depth;
                close = nextEnd;
                scan = nextEnd + 6;
            }
        }
        // Blocks taken earlier are kept; the text from this directive on goes to the rest through
        // the final append.
        if (depth > 0)
            break; // unterminated: not taken
        result.append(source, contentStart, close - contentStart);
        if (rest)
            rest->append(source, restFrom, open - restFrom);
        // Skips the six characters of "#endif"; whatever follows on that line stays in the rest.
        restFrom = close + 6;
        search = restFrom;
        found = true;
    }
    if (rest)
    {
        if (!found)
            *rest = source;
        else
            rest->append(source, restFrom, EngineString::npos);
    }
    return result;
}

bool IsArrayParameterName(const char* name, int length, int elementCount, bool* endsWithIndex)
{
    // Four characters at least means something must stand before the suffix: "a[0]" counts, "[0]"
    // alone does not. The length bounds the comparison, so no terminator is needed. A one-element
    // array is still recognised by its suffix.
    const bool indexed = name && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex)
        *endsWithIndex = indexed;
    return indexed || elementCount > 1;
}
