// Writes the seed corpus of fuzz/controller_constant_fuzzer: the builder's two-state,
// blend-tree and two-layer synced controllers with their computed sizes, in both byte orders.
#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace animatorbuilder;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    const struct
    {
        const char* name;
        ControllerDesc description;
    } shapes[] = {{"two_state", TwoStateController()},
                  {"blend_tree", BlendTreeController()},
                  {"two_layer_synced", TwoLayerSyncedController()}};
    for (const auto& shape : shapes)
    {
        kinevo::memory::ChainedAllocator allocator;
        kinevo::ControllerConstant* controller = BuildControllerConstant(shape.description, allocator).constant;
        const uint32_t size = ComputeControllerSize(*controller);
        for (const bool swapped : {false, true})
        {
            const dynamic_array<uint8_t> bytes = WriteControllerStream(controller, size, allocator, swapped);
            const std::string path = std::string(argv[1]) + "/" + shape.name + (swapped ? "_swapped" : "");
            FILE* out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::fclose(out);
        }
    }
    return 0;
}
