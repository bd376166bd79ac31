// Fuzz target over the audio mixer's constant: the bytes, in storage of exactly their size,
// are checked and, when accepted, made into a runtime on the kit's manual output, updated,
// mixed for two blocks and destroyed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Audio/mixer/AudioMixerMemory.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

FMOD::System* StartKit()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    SetConsolePrintHook(&Silence);
    FMOD::System* system = nullptr;
    FMOD::createSystem(&system);
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    system->setDSPBufferSize(256, 2);
    system->init(64, 0, nullptr);
    return system;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FMOD::System* s_System = StartKit();
    // Aligned as the heap aligns, and no byte more than given, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    const uint8_t* blob = copy.get();
    kinevo::memory::KinevoAllocator allocator(kMemAudio);
    const auto* constant = reinterpret_cast<const AudioMixerConstant*>(blob);
    AudioMixerMemory* memory = AudioMixerMemory::Create(constant, size, s_System, allocator, 0, true);
    if (!memory)
        return 0;
    FMOD::ChannelGroup* master = nullptr;
    s_System->getMasterChannelGroup(&master);
    AudioMixerMemory::SetOutput(*memory, master);
    for (uint32_t g = 0; g < memory->groupCount && g < 4; ++g)
        AudioMixerMemory::SetGroupMuted(*constant, *memory, g, g % 2 == 1);
    AudioMixerMemory::Update(*constant, *memory, s_System, 0.02f, 1e-6f);
    s_System->MixBlocks(2);
    AudioMixerMemory::Update(*constant, *memory, s_System, 0.02f, 1e-6f);
    s_System->ClearCapture();
    AudioMixerMemory::Destroy(memory, *constant, s_System, allocator);
    return 0;
}
