// Fuzz target over a shader asset's sub-program blob on the null device: the input is a
// decompressed blob whose table is walked, each entry read as a binary sub-program record and
// a record read whole made into a sub-program. The same bytes also go through the LZ4 path
// with the size their first word claims.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Shaders/Lumeric/ShaderConversion.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    SetConsolePrintHook(&Silence);
    SetGfxDevice(new GfxDeviceNull()); // lives for the run
    Lumeric::EnsureShaderStateInitialized();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = Start();
    (void)s_Started;
    // Entries beyond the first few add nothing the first ones do not reach.
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (!GetShaderBlobEntry(data, size, i, entry, length))
            break;
        Lumeric::PeekBinarySubProgramType(entry, entry + length);
        std::unique_ptr<Lumeric::ParserSubProgram> record = Lumeric::ReadBinarySubProgram(entry, entry + length);
        if (!record)
            continue;
        if (Lumeric::SubProgram* sub = Lumeric::CreateSubProgram(*record, nullptr, nullptr))
            ORVEX_DELETE(sub, kMemShader);
    }
    if (size >= 4)
    {
        uint32_t claimed;
        std::memcpy(&claimed, data, 4);
        if (claimed <= (1u << 22))
        {
            dynamic_array<uint8_t> out(kMemTempAlloc);
            DecompressShaderBlob(data + 4, size - 4, claimed, out);
        }
    }
    return 0;
}
