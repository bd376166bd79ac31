#pragma once
// The Kinevo-side binding tests' world: clips with muscle constants and generic bindings,
// controller constants with layers and parameters, avatars with skeletons, and a component
// that records when animation tells it its fields changed. Blob records come from a heap
// allocator, so that each destroy function is checked piece by piece under ASan.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Tests/BindingTestWorld.h"

/// Three float fields; records every AwakeAfterLoad of mode 16 (animation rewrote fields); class 317.
class NotifiedProbe : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(NotifiedProbe, Component, 317, false)
    ORVEX_DECLARE_SERIALIZE_WITH()
    NotifiedProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
        transfer.Transfer(m_C, "m_C");
    }
    void AwakeAfterLoad(int mode) override
    {
        Super::AwakeAfterLoad(mode);
        if (mode == 16)
            Notified().push_back(this);
    }
    static std::vector<Object*>& Notified()
    {
        static std::vector<Object*> s_Notified;
        return s_Notified;
    }

    float m_A = 0.0f;
    float m_B = 0.0f;
    float m_C = 0.0f;
};

namespace kinevobinding
{
using bindingtest::Hash;

GenericBinding TransformCurve(uint32_t path, uint32_t channel, uint8_t customType = 0);
GenericBinding PropertyCurve(uint32_t path, uint16_t classID, uint32_t attribute, uint8_t customType = 0);

class KinevoBindingTest : public bindingtest::BindingTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// A clip whose first varyingCurves curves are streamed and whose constant data follows;
    /// its muscle indices are all -1.
    AnimationClip& MakeClip(std::initializer_list<GenericBinding> bindings, uint32_t varyingCurves,
                            std::initializer_list<float> constants = {});
    /// Layers with skeleton masks of {path hash, weight} (empty: no mask elements) and float
    /// parameters with the given name hashes.
    kinevo::ControllerConstant* MakeController(
        std::initializer_list<std::vector<kinevo::SkeletonMaskElement>> layerMasks,
        std::initializer_list<uint32_t> parameterIDs = {});
    /// A skeleton of nodes {ID, parent}, its pose identity; human skeleton indices as given
    /// (a humanoid avatar when humanBones is not empty: those nodes are human bones).
    kinevo::AvatarConstant* MakeAvatar(std::initializer_list<std::pair<uint32_t, int32_t>> nodes,
                                       std::initializer_list<int32_t> humanIndices = {},
                                       std::initializer_list<int32_t> humanBones = {});

    kinevo::memory::KinevoAllocator m_Allocator{kMemAnimation};
    kinevo::memory::ChainedAllocator m_Blobs{4096};
};
} // namespace kinevobinding
