// Writes the seed corpus of fuzz/controller_constant_fuzzer: the builder's two-state,
// blend-tree, two-layer synced and mover controllers with their computed sizes as stored
// pairs in both byte orders, and the sample bundle's MoverController as a whole asset: in
// files of both byte orders and as its streamed form.
#include <cstdio>
#include <string>

#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace animatorbuilder;

namespace
{
// A null file short-circuits the write, and a short write counts as a failure, so true means that
// fwrite accepted every byte.
bool WriteBytes(const dynamic_array<uint8_t>& bytes, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out)
        std::fclose(out);
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return written;
}

/// MoverController with its names, two clip references and a state-machine behaviour.
bool WriteMoverAsset(const std::string& folder)
{
    // Relies on main having set up the thread and the memory manager. The class has to be
    // registered before the derivation table is built, and both come before Produce.
    ExecuteInitCallbacks();
    RegisterClass_AnimatorController();
    Object::BuildDerivationTable();
    AnimatorController& controller = *static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    controller.SetName("MoverController");
    // Built inside the controller's own blob allocator, so the constant lives as long as the
    // controller that holds it. The size is computed with the same allocator.
    const BuiltController built = BuildControllerConstant(MoverController(), controller.GetBlobAllocator());
    controller.SetControllerConstant(built.constant, ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
    // Copies the builder's names into the controller's table, keyed by ID, so that the stored
    // asset can turn IDs back into strings.
    for (const auto& name : built.tos)
        controller.GetTOS()[name.first] = name.second.c_str();
    // No clips or behaviours with these instance IDs are created here; the references exist only
    // to be written out.
    controller.GetAnimationClipsForWriting() = {PPtr<AnimationClip>::FromInstanceID(-2),
                                                PPtr<AnimationClip>::FromInstanceID(-4)};
    controller.GetStateMachineBehavioursForWriting() = {PPtr<MonoBehaviour>::FromInstanceID(-6)};
    StateMachineBehaviourVectorDescription& description =
        controller.GetStateMachineBehaviourVectorDescriptionForWriting();
    // The key joins the hash of the state's path with 0. The range starts at entry 0 of the index
    // list and covers one entry; that entry is 0 and so picks the single behaviour reference set
    // above.
    description.m_StateMachineBehaviourRanges.push_back({{StringToHash("Base Layer.Move"), 0}, {0, 1}});
    description.m_StateMachineBehaviourIndices = {0};
    // Each byte order gets a fresh writer and its own file, mover_controller.assets and then
    // mover_controller_be.assets, with the controller as object 1 in both.
    for (const bool big : {false, true})
    {
        SerializedFileWriterOptions options;
        options.bigEndian = big;
        SerializedFileWriter writer(options);
        writer.AddObject(controller, 1);
        const std::string path = folder + "/mover_controller" + (big ? "_be" : "") + ".assets";
        if (!writer.WriteFile(path.c_str()))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    // The bare object stream without a serialized file around it, which the fuzz target takes down
    // its path for other input.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&sink);
    controller.SerializeWith(writer);
    // Flushes the cached writer; the array is complete only after this.
    writer.GetCachedWriter().Finish();
    return WriteBytes(bytes, folder + "/mover_controller_object");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    // Each name is the stem of the output files, so two_state gives two_state and
    // two_state_swapped, and the four shapes give eight files.
    const struct
    {
        const char* name;
        ControllerDesc description;
    } shapes[] = {{"two_state", TwoStateController()},
                  {"blend_tree", BlendTreeController()},
                  {"two_layer_synced", TwoLayerSyncedController()},
                  {"mover", MoverController()}};
    for (const auto& shape : shapes)
    {
        // A new allocator for each shape owns the whole constant and frees it at the end of the
        // pass, so the pointer must not leave the loop body.
        kinevo::memory::ChainedAllocator allocator;
        kinevo::ControllerConstant* controller = BuildControllerConstant(shape.description, allocator).constant;
        // Stored beside the blob as the second half of the pair, so it has to be computed from the
        // finished constant.
        const uint32_t size = ComputeControllerSize(*controller, allocator);
        for (const bool swapped : {false, true})
        {
            const dynamic_array<uint8_t> bytes = WriteControllerStream(controller, size, allocator, swapped);
            // Stops at the first failure, so a full disk or a wrong folder gives one message
            // instead of eight.
            if (!WriteBytes(bytes, std::string(argv[1]) + "/" + shape.name + (swapped ? "_swapped" : "")))
                return 1;
        }
    }
    return WriteMoverAsset(argv[1]) ? 0 : 1;
}
