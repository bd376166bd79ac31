// Fuzz target over the text steps of GLSL programs on OpenGL ES, which read shader assets:
// every input is a one-string GLSL source that is cut into its stage texts, whose fragment
// text then takes the level-1 precision patch with both defaults. No GL is involved.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

namespace
{
bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = Start();
    (void)s_Started;
    const GlslStageTextsGLES texts = SplitGlslSourceGLES(EngineString(reinterpret_cast<const char*>(data), size));
    for (bool high : {false, true})
    {
        const EngineString patched = PatchFragmentTextGLES(texts.fragment, kGfxLevelES2, high);
        if (patched.size() < texts.fragment.size())
            __builtin_trap();
    }
    return 0;
}
