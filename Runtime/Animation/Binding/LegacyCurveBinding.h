#pragma once
// The legacy Animation component's curve binding: curves named by text (path, class, script,
// attribute) become LegacyCurveTargets once per rebuild, and sampled floats are written into
// them: transform channels, float and bool fields, active flags, blend-shape weights, material
// properties and Light properties through the Light's custom binding.
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Player/AnimationBindingInterface.h"

class MonoScript;
class TypeTree;
namespace Orvex
{
class Transform;
}
using Orvex::Transform;

/// One distinct curve over all clips of a component. The texts are not owned.
struct LegacyCurveKey
{
    const char* path = "";      ///< below the component's game object, "" for the object itself
    int32_t classID = -1;
    const char* attribute = ""; ///< "m_LocalPosition" and the like for transform curves
    MonoScript* script = nullptr;
    uint32_t hash = 0;          ///< 0: not computed yet

    /// PJW hash of path, XOR 4, XOR PJW hash of attribute; never below 2 (0 and 1 are the
    /// table's empty and deleted keys). Class and script do not enter it.
    void UpdateHash();
    bool operator==(const LegacyCurveKey& other) const;
};

/// Kinds of a LegacyCurveTarget, in the low 4 bits of its kind word.
enum LegacyTargetKind : uint32_t
{
    kLegacyUnbound = 0,
    kLegacyPosition = 1,
    kLegacyRotation = 2,
    kLegacyScale = 3,
    kLegacyEulerRotation = 4,
    kLegacyFloat = 5,
    kLegacyBool = 6,
    kLegacyBlendShape = 7,     ///< bits 4 and up: blend-shape index
    kLegacyGameObjectActive = 8,
    kLegacyCustom = 9,
    kLegacyMaterialReference = 10,
    kLegacySpriteReference = 11,
    kLegacyMaterialFloat = 12, ///< bits 4-27: property name ID
    kLegacyMaterialColor = 13, ///< bits 4-27: property name ID; bits 28-29: component
    kLegacyMaterialScaleOffset = 14,
};
constexpr uint32_t kLegacyKindMask = 0xF;

struct LegacyCurveTarget
{
    int32_t targetID = 0;          ///< the target's instance ID when it was bound
    void* targetAddress = nullptr; ///< the field; for material kinds the material slot
    uint32_t kind = kLegacyUnbound;
    uint32_t activeMask = 0;       ///< the Animation component's
    Object* targetObject = nullptr;
    uint32_t customAttribute = 0;  ///< kind 9: the binding's attribute
    GenericBinding binding;        ///< kind 9: resolved again at every write
};

/// The transform channels a component's curves animate.
enum LegacyChannelMask : uint32_t
{
    kLegacyChannelPosition = 1,
    kLegacyChannelRotation = 2,
    kLegacyChannelScale = 8,
};

struct LegacyCurveKeyHasher
{
    size_t operator()(const LegacyCurveKey& key) const { return key.hash; }
};

/// Keys to their indices, given in insertion order from 0.
class LegacyCurveKeyTable
{
public:
    typedef google::dense_hash_map<LegacyCurveKey, int32_t, LegacyCurveKeyHasher> Map;

    /// Sets the empty and deleted keys and reserves room for 1024 keys.
    void Init();
    /// The index of an equal key, or the next index for a new one (a key without its hash gets it).
    int32_t Insert(const LegacyCurveKey& key);
    size_t Size() const { return m_Map.size(); }
    const Map& GetMap() const { return m_Map; }

private:
    Map m_Map;
};

/// One target per key (index = the key's index); animated receives the outermost marked
/// Transforms, mask the transform channels.
void BindLegacyCurves(const LegacyCurveKeyTable& table, Transform& root, dynamic_array<LegacyCurveTarget>& targets,
                      dynamic_array<Transform*>& animated, uint32_t& mask);
/// A Light property: kind 9 on the Transform with the binding made from the key's names.
void BindLegacyCustomProperty(const LegacyCurveKey& key, Transform& transform, LegacyCurveTarget& target);
/// The kind word and address of the attribute on object; false when it does not resolve.
bool ResolveLegacyProperty(int classID, Object& object, const char* attribute, LegacyCurveTarget& target);
/// One target per key; unbound targets keep kind 0 and every key its index.
void CompactLegacyCurveTargets(const LegacyCurveKeyTable& table, dynamic_array<LegacyCurveTarget>& targets);
/// False when nothing was written (unbound, a reference field, a missing material, an unknown Light property).
bool WriteLegacyCurveValue(const LegacyCurveTarget& target, float value);
void ClearAnimatedTransformMarks(Transform& transform);
void CollectAnimatedTransforms(Transform& transform, dynamic_array<Transform*>& animated);

/// Type trees of the classes met, kept from start-up to shut-down; those of script
/// components are never kept, their layout depends on the script.
class LegacyTypeTreeCache
{
public:
    ~LegacyTypeTreeCache();
    /// Keyed by the class of the object a tree was generated from, not by a curve's class ID,
    /// so one derived class's offsets never serve another. Null when absent.
    const TypeTree* Find(int classID) const;
    /// Takes the tree (allocated with ORVEX_NEW under kMemAnimation).
    const TypeTree& Insert(int classID, TypeTree* tree);
    size_t Size() const { return m_Trees.size(); }

private:
    struct Entry
    {
        int32_t classID;
        TypeTree* tree;
    };
    dynamic_array<Entry> m_Trees{kMemAnimation};
};

/// Null outside start-up and shut-down.
LegacyTypeTreeCache* GetLegacyTypeTreeCache();
