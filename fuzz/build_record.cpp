// Fuzz target over the class library's binary formatter as the game loads a saved build: the
// bytes are read with Deserialize's decoder and cast as the game casts them. Whatever reads
// must write again, and what that writes must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Managed/Game/Build/BuildRecord.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/OrvexData/BuildRecordFile.h"

namespace
{
bool Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    StartBuildRecordRuntime();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    QuarnObject* graph;
    try
    {
        graph = quarn_binary_formatter_decode(data, size);
    }
    catch (const QuarnExceptionWrapper&)
    {
        return 0;
    }
    try
    {
        CastToBuildRecord(graph);
    }
    catch (const QuarnExceptionWrapper&)
    {
    }
    const std::vector<uint8_t> written = quarn_binary_formatter_encode(graph);
    QuarnObject* again = quarn_binary_formatter_decode(written.data(), written.size());
    if (quarn_binary_formatter_encode(again) != written)
        std::abort();
    return 0;
}
