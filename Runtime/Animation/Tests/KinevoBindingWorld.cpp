/*
 * Builds the clips, controllers and avatars the binding tests run on, filling the blob records by
 * hand instead of loading them. A clip is a real object: it is produced, handed to Track and keeps
 * its records in its own blob allocator. Controllers and avatars are bare records in the fixture's
 * m_Blobs, so pointers to them are good only until TearDown resets it. Class registration happens
 * once, in SetUpTestSuite, before a test produces its first clip.
 */
#include "Runtime/Animation/Tests/KinevoBindingWorld.h"

#include <algorithm>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NotifiedProbe, Component)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NotifiedProbe)

using namespace kinevo;

namespace kinevobinding
{
GenericBinding TransformCurve(uint32_t path, uint32_t channel, uint8_t customType)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

// Unlike TransformCurve, which fixes the class ID at 4, this takes the class from the caller. The
// class ID comes before the attribute, and both are plain integers, so swapped arguments still
// convert implicitly.
GenericBinding PropertyCurve(uint32_t path, uint16_t classID, uint32_t attribute, uint8_t customType)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    return binding;
}

void KinevoBindingTest::SetUpTestSuite()
{
    BindingTest::SetUpTestSuite();
    // The probe's registration marks the whole step as done, so a second suite on this fixture
    // neither registers twice nor rebuilds the table. The other two classes are tested one by one
    // because they may be registered already.
    if (Object::GetClassRTTI(NotifiedProbe::kClassIDStatic))
        return;
    RegisterClass_NotifiedProbe();
    if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        RegisterClass_AnimationClip();
    if (!Object::GetClassRTTI(ClassID(RectTransform)))
        RegisterClass_RectTransform();
    // Has to follow the registrations, so that the new classes exist when the table is built.
    Object::BuildDerivationTable();
}

void KinevoBindingTest::SetUp()
{
    BindingTest::SetUp();
    // The list is a static that outlives each test, so raw pointers to the objects of the test
    // before are dropped here.
    NotifiedProbe::Notified().clear();
}

void KinevoBindingTest::TearDown()
{
    BindingTest::TearDown();
    // Reset last, so that controller and avatar records still exist while the base class tears
    // down.
    m_Blobs.Reset();
}

// Only the streamed curve count is set here, with no stream data behind it. Streamed curves are
// numbered first: with varyingCurves 2 and constants {5, 6}, curve 2 is 5 and curve 3 is 6, and
// the bindings follow that order.
AnimationClip& KinevoBindingTest::MakeClip(std::initializer_list<GenericBinding> bindings, uint32_t varyingCurves,
                                           std::initializer_list<float> constants)
{
    auto& clip = Track(*static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault)));
    memory::ChainedAllocator& blobs = clip.GetBlobAllocator();
    ClipMuscleConstant* muscle = CreateDefaultClipMuscleConstant(blobs);
    Clip* curves = NewBlobRecord<Clip>(blobs);
    muscle->m_Clip.Set(curves);
    curves->m_StreamedClip.curveCount = varyingCurves;
    ResizeOffsetPtrArray(curves->m_ConstantClip.data, curves->m_ConstantClip.dataCount, uint32_t(constants.size()),
                         blobs);
    std::copy(constants.begin(), constants.end(), curves->m_ConstantClip.data.Get());
    clip.m_MuscleClip = muscle;
    clip.m_MuscleClipSize = 1;
    for (const GenericBinding& binding : bindings)
        clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    return clip;
}

ControllerConstant* KinevoBindingTest::MakeController(std::initializer_list<std::vector<SkeletonMaskElement>> layerMasks,
                                                      std::initializer_list<uint32_t> parameterIDs)
{
    ControllerConstant* controller = NewBlobRecord<ControllerConstant>(m_Blobs);
    ResizeOffsetPtrArray(controller->m_LayerArray, controller->m_LayerCount, uint32_t(layerMasks.size()), m_Blobs);
    uint32_t l = 0;
    for (const std::vector<SkeletonMaskElement>& elements : layerMasks)
    {
        LayerConstant* layer = NewBlobRecord<LayerConstant>(m_Blobs);
        SkeletonMask* mask = NewBlobRecord<SkeletonMask>(m_Blobs);
        // An empty element list still gives the layer a mask, with a count of 0, rather than a
        // null mask pointer.
        ResizeOffsetPtrArray(mask->m_Data, mask->m_Count, uint32_t(elements.size()), m_Blobs);
        std::copy(elements.begin(), elements.end(), mask->m_Data.Get());
        layer->m_SkeletonMask.Set(mask);
        controller->m_LayerArray[l++].Set(layer);
    }
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatType, uint32_t(parameterIDs.size()), m_Blobs);
    uint32_t p = 0;
    for (uint32_t id : parameterIDs)
        values->m_ValueArray[p++].m_ID = id;
    controller->m_Values.Set(values);
    // Laid out from the value description, which therefore has to be complete by now.
    controller->m_DefaultValues.Set(CreateValueArray(*values, m_Blobs));
    return controller;
}

AvatarConstant* KinevoBindingTest::MakeAvatar(std::initializer_list<std::pair<uint32_t, int32_t>> nodes,
                                              std::initializer_list<int32_t> humanIndices,
                                              std::initializer_list<int32_t> humanBones)
{
    const uint32_t count = uint32_t(nodes.size());
    Skeleton* skeleton = AllocateSkeleton(count, 0, m_Blobs);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, m_Blobs);
    AvatarConstant* avatar = NewBlobRecord<AvatarConstant>(m_Blobs);
    ResizeOffsetPtrArray(avatar->m_SkeletonNameIDArray, avatar->m_SkeletonNameIDCount, count, m_Blobs);
    uint32_t i = 0;
    for (const auto& node : nodes)
    {
        skeleton->m_ID[i] = node.first;
        skeleton->m_Node[i].m_ParentId = node.second;
        avatar->m_SkeletonNameIDArray[i] = node.first;
        pose->m_X[i] = math::IdentityXForm();
        ++i;
    }
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(pose);
    // One pose record serves as both poses, so a test that changes one changes the other.
    avatar->m_DefaultPose.Set(pose);
    ResizeOffsetPtrArray(avatar->m_HumanSkeletonIndexArray, avatar->m_HumanSkeletonIndexCount,
                         uint32_t(humanIndices.size()), m_Blobs);
    std::copy(humanIndices.begin(), humanIndices.end(), avatar->m_HumanSkeletonIndexArray.Get());
    if (humanBones.size())
    {
        Human* human = NewBlobRecord<Human>(m_Blobs);
        human->m_Skeleton.Set(skeleton);
        avatar->m_Human.Set(human);
        ResizeOffsetPtrArray(avatar->m_HumanSkeletonReverseIndexArray, avatar->m_HumanSkeletonReverseIndexCount, count,
                             m_Blobs);
        // Maps each skeleton node to its human bone, with -1 for nodes that are none. For three
        // nodes and humanBones {2, 0} the array ends as {1, -1, 0}. The given nodes index it
        // unchecked, so each must be below the node count.
        std::fill_n(avatar->m_HumanSkeletonReverseIndexArray.Get(), count, -1);
        int32_t bone = 0;
        for (int32_t node : humanBones)
            avatar->m_HumanSkeletonReverseIndexArray[node] = bone++;
    }
    return avatar;
}
} // namespace kinevobinding
