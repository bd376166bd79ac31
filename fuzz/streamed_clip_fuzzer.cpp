// Fuzz target over the streamed-clip evaluator: the first input word is the curve count S
// (kept below 256), the rest the key stream as it would sit in a loaded clip. The clip is
// evaluated at rising times, then at falling ones (each a rewind), whole and curve by curve.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

using namespace kinevo;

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
    static const bool s_Started = Start();
    (void)s_Started;
    if (size < 4)
        return 0;
    uint32_t curves;
    std::memcpy(&curves, data, 4);
    curves %= 256;
    // The words in a heap piece of their exact size, so that a read past them is caught.
    memory::KinevoAllocator allocator;
    Clip clip;
    const uint32_t words = uint32_t((size - 4) / 4);
    ResizeOffsetPtrArray(clip.m_StreamedClip.data, clip.m_StreamedClip.dataCount, words, allocator);
    if (words)
        std::memcpy(clip.m_StreamedClip.data.Get(), data + 4, size_t(words) * 4);
    clip.m_StreamedClip.curveCount = curves;

    ClipMemory* memory = CreateClipMemory(clip, curves, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    std::vector<float> times;
    for (int i = -2; i <= 40; ++i)
        times.push_back(0.25f * float(i));
    for (int i = 40; i >= -2; i -= 3)
        times.push_back(0.25f * float(i));
    for (const float time : times)
    {
        EvaluateClip(clip, time, *memory, *output);
        for (uint32_t c = 0; c <= curves; c += 7)
            EvaluateClipCurve(clip, time + 0.1f, *memory, c);
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    FreeBlobPiece(clip.m_StreamedClip.data.Get(), allocator);
    return 0;
}
