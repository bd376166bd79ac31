#pragma once
// Builds controller constants from a plain description, for the sample data, the tests, the
// fuzz seeds and the benchmarks, and computes the stored size that lets a reader place the
// whole blob in one block.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"

/// The streamed writer in the other byte order: images for the swapping reader.
class SwappingStreamedBinaryWriter : public StreamedBinaryWriterBase<SwappingStreamedBinaryWriter, true>
{
public:
    using StreamedBinaryWriterBase::StreamedBinaryWriterBase;
};

namespace animatorbuilder
{
/// The value type codes of the parameter table.
enum class ParameterKind : uint32_t
{
    kFloat = 1,
    kInt = 3,
    kBool = 4,
    kTrigger = 9,
};

struct ParameterDesc
{
    std::string name;
    ParameterKind kind = ParameterKind::kFloat;
    float defaultValue = 0; // ints take its whole part, bools and triggers "not 0"
};

struct ConditionDesc
{
    std::string parameter;
    uint32_t mode = 1;
    float threshold = 0;
};

struct TransitionDesc
{
    std::string destination; // a state of the same machine; empty for none
    std::vector<ConditionDesc> conditions;
    bool hasExitTime = false;
    float exitTime = 0.9f;
    float duration = 0.25f;
    float offset = 0;
    bool hasFixedDuration = false;
    int32_t interruptionSource = 0;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
};

struct BlendChildDesc
{
    uint32_t clip = 0;
    float threshold = 0;           // 1D
    float x = 0, y = 0;            // 2D
    std::string directParameter;   // direct
};

struct BlendTreeDesc
{
    uint32_t blendType = 0; // 0 1D, 1-3 2D, 4 direct
    std::string parameter, parameterY;
    std::vector<BlendChildDesc> children;
    bool normalizedBlendValues = false;
};

struct MotionDesc
{
    int32_t clip = -1; // a clip index, or -1: the tree below, if it has children, or no motion
    BlendTreeDesc tree;
};

struct StateDesc
{
    std::string name;
    MotionDesc motion;
    float speed = 1;
    float cycleOffset = 0;
    bool loop = false;
    bool mirror = false;
    bool writeDefaults = true;
    bool ikOnFeet = true;
    std::string tag;
    std::vector<TransitionDesc> transitions;
};

struct LayerDesc
{
    std::string name;
    float weight = 1;
    int32_t blendingMode = 0; // 1 additive
    uint32_t bodyMask[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u}; // the whole body, as a layer without a mask
    std::vector<std::pair<uint32_t, float>> skeletonMask; // path hash, weight
    int32_t syncedLayer = -1;  // another layer whose machine this one shares
    bool syncedLayerAffectsTiming = false;
    std::vector<MotionDesc> syncedMotions; // per state of the shared machine; missing ones play its own
    bool ikPass = true;
    // The layer's own machine, unused when synced.
    std::vector<StateDesc> states;
    std::vector<TransitionDesc> anyStateTransitions;
    std::vector<TransitionDesc> entryTransitions;
    std::string defaultState; // empty: the first state
};

struct ControllerDesc
{
    std::vector<ParameterDesc> parameters;
    std::vector<LayerDesc> layers;
};

struct BuiltController
{
    kinevo::ControllerConstant* constant = nullptr;
    std::map<uint32_t, std::string> tos; // the asset's "m_TOS": ID to name
};

/// The ID of a name: CRC-32 of its UTF-8 bytes.
uint32_t StringToHash(const std::string& name);

/// Every record in the allocator; the description's names must be unique per machine.
/// Unknown destination or parameter names give none (0xFFFFFFFF) and ID 0.
BuiltController BuildControllerConstant(const ControllerDesc& description, kinevo::memory::Allocator& allocator);

/// What a streamed reader allocates for the controller: each record and array at its
/// creation size and alignment, in creation order from a 16-byte boundary. Sizing writes the
/// controller, which leaves a default record from owner in each of its null pointers: owner
/// must be the allocator that holds the controller.
uint32_t ComputeControllerSize(kinevo::ControllerConstant& controller, kinevo::memory::Allocator& owner);

/// The owner's pair ("m_ControllerSize", then "m_Controller") through the streamed writer.
dynamic_array<uint8_t> WriteControllerStream(kinevo::ControllerConstant*& controller, uint32_t size,
                                             kinevo::memory::Allocator& allocator, bool swapped = false);

/// Plain description shapes for seeds, tests and benchmarks.
ControllerDesc TwoStateController();
ControllerDesc BlendTreeController();
ControllerDesc TwoLayerSyncedController();
/// The sample bundle's MoverController: bool Moving, Idle and Move, switched at once by it.
ControllerDesc MoverController();
/// layers × statesPerLayer states, transitionsPerState each, the first state of each layer a
/// 1D blend tree.
ControllerDesc LargeController(int layers, int statesPerLayer, int transitionsPerState);
} // namespace animatorbuilder
