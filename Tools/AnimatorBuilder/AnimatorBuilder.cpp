/*
 * Turns a controller description into a tree of blob records drawn from the caller's allocator,
 * together with a table from name hashes back to names. The build goes from parameters to state
 * machines to layers, and each machine descends through states, transitions, conditions and blend
 * trees. A synced layer gets no machine of its own: it shares another layer's and adds one motion
 * set to it. Hashing is shared by all steps, so the name table is complete only at the end.
 * Separate functions measure the finished blob and write it as a stream.
 */
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/BlobSizing.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

using namespace kinevo;

namespace animatorbuilder
{
// Hashes the bytes of the name without a terminator, so the result is case-sensitive. The ids
// stored through Name and ParameterID come from here, which lets conditions and blend trees refer
// to parameters by hash.
uint32_t StringToHash(const std::string& name)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), name.data(), name.size()));
}

namespace
{
// Sizes the array and its count field in one call, so the two stay in step, and returns the
// elements for the caller to fill.
template <class T>
T* Array(OffsetPtr<T>& data, uint32_t& count, size_t n, memory::Allocator& allocator)
{
    ResizeOffsetPtrArray(data, count, uint32_t(n), allocator);
    return data.Get();
}

// Allocates a record, links it into its parent and returns it, so children are attached before
// they are filled in.
template <class T>
T& Record(OffsetPtr<T>& pointer, memory::Allocator& allocator)
{
    pointer.Set(NewBlobRecord<T>(allocator));
    return *pointer.Get();
}

// Holds the state of one build. Both the description and the allocator are kept by reference and
// must outlive it.
class Builder
{
public:
    Builder(const ControllerDesc& description, memory::Allocator& allocator)
        : m_Description(description), m_Allocator(allocator)
    {
    }

    BuiltController Build()
    {
        BuiltController built;
        built.constant = NewBlobRecord<ControllerConstant>(m_Allocator);
        ControllerConstant& root = *built.constant;
        BuildValues(root);

        const auto& layers = m_Description.layers;
        // Machines in the order of the layers that own them; synced layers add a motion set.
        std::vector<int> machineOfLayer(layers.size(), -1);
        // Two passes are needed because a synced layer may come before the layer it follows. With
        // layers 0 and 2 on their own and layer 1 synced to 0, the owners are 0 and 2, the
        // machines per layer 0, 0, 1 and the motion sets per layer 0, 1, 0.
        std::vector<int> ownerOfMachine;
        for (size_t l = 0; l < layers.size(); ++l)
            if (!IsSynced(l))
            {
                machineOfLayer[l] = int(ownerOfMachine.size());
                ownerOfMachine.push_back(int(l));
            }
        std::vector<std::vector<size_t>> setsOfMachine(ownerOfMachine.size());
        std::vector<uint32_t> motionSetOfLayer(layers.size(), 0);
        for (size_t l = 0; l < layers.size(); ++l)
        {
            // The source layer is not synced itself, so the first pass has already given it a
            // machine and this lookup can't yield -1.
            const int machine = IsSynced(l) ? machineOfLayer[size_t(layers[l].syncedLayer)] : machineOfLayer[l];
            machineOfLayer[l] = machine;
            // The set index is the list length before the push. Sets therefore follow layer order,
            // and a synced layer placed before its owner takes set 0.
            motionSetOfLayer[l] = uint32_t(setsOfMachine[size_t(machine)].size());
            setsOfMachine[size_t(machine)].push_back(l);
        }

        OffsetPtr<StateMachineConstant>* machines =
            Array(root.m_StateMachineArray, root.m_StateMachineCount, ownerOfMachine.size(), m_Allocator);
        for (size_t m = 0; m < ownerOfMachine.size(); ++m)
            BuildMachine(Record(machines[m], m_Allocator), size_t(ownerOfMachine[m]), setsOfMachine[m]);

        OffsetPtr<LayerConstant>* layerArray = Array(root.m_LayerArray, root.m_LayerCount, layers.size(), m_Allocator);
        for (size_t l = 0; l < layers.size(); ++l)
        {
            const LayerDesc& desc = layers[l];
            LayerConstant& layer = Record(layerArray[l], m_Allocator);
            layer.m_StateMachineIndex = uint32_t(machineOfLayer[l]);
            // This pair is what tells layers sharing a machine apart: the machine index is the
            // same, the motion set differs.
            layer.m_StateMachineMotionSetIndex = motionSetOfLayer[l];
            layer.m_BodyMask.word0 = desc.bodyMask[0];
            layer.m_BodyMask.word1 = desc.bodyMask[1];
            layer.m_BodyMask.word2 = desc.bodyMask[2];
            SkeletonMask& mask = Record(layer.m_SkeletonMask, m_Allocator);
            SkeletonMaskElement* elements = Array(mask.m_Data, mask.m_Count, desc.skeletonMask.size(), m_Allocator);
            for (size_t i = 0; i < desc.skeletonMask.size(); ++i)
                elements[i] = {desc.skeletonMask[i].first, desc.skeletonMask[i].second};
            layer.m_Binding = uint32_t(l);
            layer.m_LayerBlendingMode = desc.blendingMode;
            layer.m_DefaultWeight = desc.weight;
            layer.m_IKPass = desc.ikPass;
            layer.m_SyncedLayerAffectsTiming = desc.syncedLayerAffectsTiming;
        }
        // Moved out last, after all hashing is done. It leaves the builder's table empty, so a
        // builder serves for one build.
        built.tos = std::move(m_Names);
        return built;
    }

private:
    // A layer counts as synced only if its target exists, is another layer and has a negative
    // syncedLayer of its own. Self-references, out-of-range targets and chains fall back to a
    // separate machine, which keeps the lookup in Build one step deep.
    bool IsSynced(size_t layer) const
    {
        const int synced = m_Description.layers[layer].syncedLayer;
        return synced >= 0 && size_t(synced) < m_Description.layers.size() && size_t(synced) != layer &&
               m_Description.layers[size_t(synced)].syncedLayer < 0;
    }

    uint32_t Name(const std::string& name)
    {
        const uint32_t id = StringToHash(name);
        // emplace keeps the first name stored under a hash, so repeated names cost nothing and a
        // colliding name does not replace the earlier one.
        m_Names.emplace(id, name);
        return id;
    }
    // Resolves a reference to a declared parameter. An undeclared name yields 0 and is not added
    // to the name table.
    uint32_t ParameterID(const std::string& name)
    {
        for (const ParameterDesc& p : m_Description.parameters)
            if (p.name == name)
                return Name(name);
        return 0;
    }

    void BuildValues(ControllerConstant& root)
    {
        const auto& parameters = m_Description.parameters;
        ValueArrayConstant& values = Record(root.m_Values, m_Allocator);
        ValueConstant* constants = Array(values.m_ValueArray, values.m_ValueArrayCount, parameters.size(), m_Allocator);
        // The counters are used twice: first to size the three typed arrays, then, after a reset,
        // as write positions in them. Both loops must sort kinds the same way or the writes would
        // overrun the arrays.
        size_t bools = 0, ints = 0, floats = 0;
        for (const ParameterDesc& p : parameters)
            (p.kind == ParameterKind::kInt ? ints : p.kind == ParameterKind::kFloat ? floats : bools)++;
        ValueArray& defaults = Record(root.m_DefaultValues, m_Allocator);
        bool* boolValues = Array(defaults.m_BoolValues, defaults.m_BoolCount, bools, m_Allocator);
        int32_t* intValues = Array(defaults.m_IntValues, defaults.m_IntCount, ints, m_Allocator);
        float* floatValues = Array(defaults.m_FloatValues, defaults.m_FloatCount, floats, m_Allocator);
        bools = ints = floats = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const ParameterDesc& p = parameters[i];
            ValueConstant& c = constants[i];
            c.m_ID = Name(p.name);
            c.m_TypeID = uint32_t(p.kind);
            c.m_Type = uint32_t(p.kind);
            if (p.kind == ParameterKind::kInt)
            {
                // The index counts within the parameter's own type, not over all parameters:
                // float, bool, float get 0, 0, 1.
                c.m_Index = uint32_t(ints);
                // The description holds defaults as one numeric type, so an integer default loses
                // its fraction here: 2.9 becomes 2.
                intValues[ints++] = int32_t(p.defaultValue);
            }
            else if (p.kind == ParameterKind::kFloat)
            {
                c.m_Index = uint32_t(floats);
                floatValues[floats++] = p.defaultValue;
            }
            else
            {
                // Any kind other than int or float lands in the bool array, with a nonzero default
                // stored as true.
                c.m_Index = uint32_t(bools);
                boolValues[bools++] = p.defaultValue != 0;
            }
        }
    }

    // Shared by state transitions and entry choices. The order of the description is kept, and an
    // empty list gives a count of 0.
    void BuildConditions(OffsetPtr<OffsetPtr<ConditionConstant>>& array, uint32_t& count,
                         const std::vector<ConditionDesc>& conditions)
    {
        OffsetPtr<ConditionConstant>* elements = Array(array, count, conditions.size(), m_Allocator);
        for (size_t i = 0; i < conditions.size(); ++i)
        {
            ConditionConstant& c = Record(elements[i], m_Allocator);
            c.m_ConditionMode = conditions[i].mode;
            c.m_EventID = ParameterID(conditions[i].parameter);
            c.m_EventThreshold = conditions[i].threshold;
        }
    }

    // Returns the position in the layer's state list, which is also the position in the machine's
    // state array. The first of several equal names wins, and an unknown name gives
    // kNoDestination, which callers must be ready to handle.
    uint32_t StateIndex(const LayerDesc& layer, const std::string& name) const
    {
        for (size_t i = 0; i < layer.states.size(); ++i)
            if (layer.states[i].name == name)
                return uint32_t(i);
        return kNoDestination;
    }

    // Serves both a state's own transitions and the any-state ones; from is only used to form the
    // path name.
    void BuildTransitions(OffsetPtr<OffsetPtr<TransitionConstant>>& array, uint32_t& count,
                          const std::vector<TransitionDesc>& transitions, const LayerDesc& layer,
                          const std::string& from)
    {
        OffsetPtr<TransitionConstant>* elements = Array(array, count, transitions.size(), m_Allocator);
        for (size_t i = 0; i < transitions.size(); ++i)
        {
            const TransitionDesc& d = transitions[i];
            TransitionConstant& t = Record(elements[i], m_Allocator);
            BuildConditions(t.m_ConditionConstantArray, t.m_ConditionConstantCount, d.conditions);
            t.m_DestinationState = StateIndex(layer, d.destination);
            // In layer Base, a transition from Idle to Run hashes "Base.Idle -> Base.Run". The
            // path uses the destination's name as given, even if StateIndex did not find it.
            t.m_FullPathID = Name(layer.name + "." + from + " -> " + layer.name + "." + d.destination);
            t.m_ID = t.m_FullPathID;
            t.m_TransitionDuration = d.duration;
            t.m_TransitionOffset = d.offset;
            t.m_ExitTime = d.exitTime;
            t.m_HasExitTime = d.hasExitTime;
            t.m_HasFixedDuration = d.hasFixedDuration;
            t.m_InterruptionSource = d.interruptionSource;
            t.m_OrderedInterruption = d.orderedInterruption;
            t.m_CanTransitionToSelf = d.canTransitionToSelf;
        }
    }

    /// A clip is one leaf; a tree is its root at 0 and one leaf per child after it.
    void BuildBlendTree(BlendTreeConstant& tree, const MotionDesc& motion)
    {
        // A clip takes precedence: when one is set, the children of the tree are ignored.
        const bool leafOnly = motion.clip >= 0;
        const auto& children = motion.tree.children;
        const size_t nodeCount = leafOnly ? 1 : 1 + children.size();
        OffsetPtr<BlendTreeNodeConstant>* nodes = Array(tree.m_NodeArray, tree.m_NodeCount, nodeCount, m_Allocator);
        for (size_t n = 0; n < nodeCount; ++n)
        {
            BlendTreeNodeConstant& node = Record(nodes[n], m_Allocator);
            // All three blend data records are attached to each node, leaves included; only the
            // one matching the root's blend type is filled below.
            Blend1dDataConstant& d1 = Record(node.m_Blend1dData, m_Allocator);
            Blend2dDataConstant& d2 = Record(node.m_Blend2dData, m_Allocator);
            BlendDirectDataConstant& dd = Record(node.m_BlendDirectData, m_Allocator);
            if (leafOnly || n > 0)
            {
                // The root occupies node 0, so node n stands for child n - 1.
                node.m_ClipID = leafOnly ? uint32_t(motion.clip) : children[n - 1].clip;
                node.m_Duration = 1;
                continue;
            }
            const BlendTreeDesc& desc = motion.tree;
            node.m_BlendType = desc.blendType;
            // Without a parameter name the id keeps the value the new record came with.
            if (!desc.parameter.empty())
                node.m_BlendEventID = ParameterID(desc.parameter);
            if (!desc.parameterY.empty())
                node.m_BlendEventYID = ParameterID(desc.parameterY);
            uint32_t* indices = Array(node.m_ChildIndices, node.m_ChildCount, children.size(), m_Allocator);
            // Child indices are node positions, hence the shift by one: three children become 1,
            // 2, 3.
            for (size_t c = 0; c < children.size(); ++c)
                indices[c] = uint32_t(c + 1);
            // The blend type picks the data to fill: 0 takes thresholds, 1 to 3 take positions and
            // pair tables, and higher values take one parameter per child.
            if (desc.blendType == 0)
            {
                float* thresholds = Array(d1.m_ChildThresholdArray, d1.m_ChildCount, children.size(), m_Allocator);
                for (size_t c = 0; c < children.size(); ++c)
                    thresholds[c] = children[c].threshold;
            }
            else if (desc.blendType <= 3)
            {
                const size_t k = children.size();
                Vector2f* positions = Array(d2.m_ChildPositionArray, d2.m_ChildPositionCount, k, m_Allocator);
                float* magnitudes = Array(d2.m_ChildMagnitudeArray, d2.m_ChildMagnitudeCount, k, m_Allocator);
                // The pair tables are full k by k squares, diagonal included, so their size grows
                // with the square of the child count.
                Vector2f* pairs = Array(d2.m_ChildPairVectorArray, d2.m_ChildPairVectorCount, k * k, m_Allocator);
                float* pairMagnitudes =
                    Array(d2.m_ChildPairAvgMagInvArray, d2.m_ChildPairAvgMagInvCount, k * k, m_Allocator);
                MotionNeighborList* neighbours =
                    Array(d2.m_ChildNeighborListArray, d2.m_ChildNeighborListCount, k, m_Allocator);
                for (size_t c = 0; c < k; ++c)
                {
                    positions[c] = Vector2f(children[c].x, children[c].y);
                    magnitudes[c] = std::sqrt(children[c].x * children[c].x + children[c].y * children[c].y);
                }
                // Gradient bands: child c against o at o·k + c. Cartesian, the vector from c to o
                // with its inverse squared length; directional, the signed angle and the scaled
                // magnitude step from c to o with the inverse average magnitude.
                for (size_t c = 0; c < k; ++c)
                {
                    // k is at least 1 here because HasMotion admits a tree only if it has
                    // children; otherwise k - 1 would wrap round. A single child gets an empty
                    // list.
                    uint32_t* list = Array(neighbours[c].m_NeighborArray, neighbours[c].m_Count, k - 1, m_Allocator);
                    for (size_t o = 0, w = 0; o < k; ++o)
                    {
                        const Vector2f a = positions[c], b = positions[o];
                        // With three children, child 1 against child 2 is stored at 2 * 3 + 1 = 7.
                        const size_t index = o * k + c;
                        if (desc.blendType == 3)
                        {
                            pairs[index] = Vector2f(b.x - a.x, b.y - a.y);
                            const float squared = pairs[index].x * pairs[index].x + pairs[index].y * pairs[index].y;
                            // A zero length occurs on the diagonal and for children at the same
                            // position, and the test avoids dividing by it. From (0, 0) to (0, 2)
                            // the vector is (0, 2) and the factor 0.25.
                            pairMagnitudes[index] = squared > 0 ? 1 / squared : 0;
                        }
                        else
                        {
                            // Used for types 1 and 2. From (1, 0) to (0, 3) the magnitudes are 1
                            // and 3, so the average is 2 and the scale 0.5; the stored pair is a
                            // quarter turn in radians and a step of (3 - 1) * 0.5 = 1.
                            const float average = (magnitudes[c] + magnitudes[o]) / 2;
                            const float scale = average > 0 ? 1 / average : 0;
                            float angle = 0;
                            // A child at the origin has no direction, so its angle to the others
                            // stays 0 and the division below is avoided.
                            if (magnitudes[c] > 0 && magnitudes[o] > 0)
                            {
                                const float cosine = (a.x * b.x + a.y * b.y) / (magnitudes[c] * magnitudes[o]);
                                // Rounding can push the cosine slightly outside -1 to 1, where
                                // acos would return NaN.
                                angle = std::acos(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine);
                                // acos gives only the size of the angle; the sign of the cross
                                // product tells which way the turn goes, negative meaning
                                // clockwise from c to o.
                                if (a.x * b.y - a.y * b.x < 0)
                                    angle = -angle;
                            }
                            pairs[index] = Vector2f(angle, (magnitudes[o] - magnitudes[c]) * scale);
                            pairMagnitudes[index] = scale;
                        }
                        // Each child lists all the others as neighbours in ascending order: with
                        // three children, child 1 gets 0 and 2.
                        if (o != c)
                            list[w++] = uint32_t(o);
                    }
                }
            }
            else
            {
                // Each child is driven by its own parameter here, and the ids stay in child order.
                uint32_t* ids = Array(dd.m_ChildBlendEventIDArray, dd.m_ChildBlendEventIDCount, children.size(),
                                      m_Allocator);
                for (size_t c = 0; c < children.size(); ++c)
                    ids[c] = ParameterID(children[c].directParameter);
                dd.m_NormalizedBlendValues = desc.normalizedBlendValues;
            }
        }
    }

    // Decides whether a blend tree is built at all. BuildBlendTree relies on it, since it expects
    // either a clip or at least one child.
    static bool HasMotion(const MotionDesc& motion) { return motion.clip >= 0 || !motion.tree.children.empty(); }

    // States, transitions and the default state come from the owning layer alone; the layers in
    // motionSets contribute only motions.
    void BuildMachine(StateMachineConstant& machine, size_t owner, const std::vector<size_t>& motionSets)
    {
        const LayerDesc& layer = m_Description.layers[owner];
        machine.m_MotionSetCount = uint32_t(motionSets.size());
        // A missing or unknown default name falls back to the first state. This has to be settled
        // before the entry selector is built, because its last choice copies the value.
        machine.m_DefaultState = layer.defaultState.empty() ? 0 : StateIndex(layer, layer.defaultState);
        if (machine.m_DefaultState == kNoDestination)
            machine.m_DefaultState = 0;
        OffsetPtr<StateConstant>* states =
            Array(machine.m_StateConstantArray, machine.m_StateConstantCount, layer.states.size(), m_Allocator);
        for (size_t s = 0; s < layer.states.size(); ++s)
        {
            const StateDesc& d = layer.states[s];
            StateConstant& state = Record(states[s], m_Allocator);
            BuildTransitions(state.m_TransitionConstantArray, state.m_TransitionConstantCount, d.transitions, layer,
                             d.name);
            // One motion per motion set: the owner's, then each synced layer's.
            std::vector<const MotionDesc*> motions;
            for (size_t set : motionSets)
            {
                const LayerDesc& user = m_Description.layers[set];
                // A synced layer with fewer motions than the owner has states uses the owner's
                // motion for the rest. An entry that is present but empty is taken as it is and
                // means no motion for that set.
                const MotionDesc* motion = set == owner || s >= user.syncedMotions.size() ? &d.motion
                                                                                          : &user.syncedMotions[s];
                motions.push_back(motion);
            }
            int32_t* indices = Array(state.m_BlendTreeConstantIndexArray, state.m_BlendTreeConstantIndexCount,
                                     motions.size(), m_Allocator);
            size_t treeCount = 0;
            // Trees are packed, and the index array maps each motion set to its tree. For clip,
            // nothing, clip the indices are 0, -1, 1 and two trees are allocated.
            for (size_t i = 0; i < motions.size(); ++i)
                indices[i] = HasMotion(*motions[i]) ? int32_t(treeCount++) : -1;
            OffsetPtr<BlendTreeConstant>* trees =
                Array(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount, treeCount, m_Allocator);
            for (size_t i = 0; i < motions.size(); ++i)
                if (indices[i] >= 0)
                    BuildBlendTree(Record(trees[indices[i]], m_Allocator), *motions[i]);
            state.m_NameID = Name(d.name);
            // The path is the layer and state name joined by a dot, such as "Base.Run", and it
            // serves as the full path too.
            state.m_PathID = Name(layer.name + "." + d.name);
            state.m_FullPathID = state.m_PathID;
            // An untagged state gets 0 and leaves no entry in the name table.
            state.m_TagID = d.tag.empty() ? 0 : Name(d.tag);
            state.m_Speed = d.speed;
            state.m_CycleOffset = d.cycleOffset;
            state.m_IKOnFeet = d.ikOnFeet;
            state.m_WriteDefaultValues = d.writeDefaults;
            state.m_Loop = d.loop;
            state.m_Mirror = d.mirror;
        }
        BuildTransitions(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount,
                         layer.anyStateTransitions, layer, "Any State");

        // An entry selector when the machine has entry transitions: each in order, then the
        // default state without conditions.
        if (layer.entryTransitions.empty())
            return;
        OffsetPtr<SelectorStateConstant>* selectors =
            Array(machine.m_SelectorStateConstantArray, machine.m_SelectorStateConstantCount, 1, m_Allocator);
        SelectorStateConstant& entry = Record(selectors[0], m_Allocator);
        entry.m_IsEntry = true;
        entry.m_FullPathID = Name(layer.name);
        const auto& choices = layer.entryTransitions;
        // One slot more than the entry transitions holds the fallback: two transitions give three
        // choices, which is why the loop runs up to and including the size.
        OffsetPtr<SelectorTransitionConstant>* transitions =
            Array(entry.m_TransitionConstantArray, entry.m_TransitionConstantCount, choices.size() + 1, m_Allocator);
        for (size_t i = 0; i <= choices.size(); ++i)
        {
            SelectorTransitionConstant& t = Record(transitions[i], m_Allocator);
            if (i == choices.size())
            {
                // This choice gets no conditions and must stay last, so that the conditional ones
                // come before it.
                t.m_Destination = machine.m_DefaultState;
                continue;
            }
            t.m_Destination = StateIndex(layer, choices[i].destination);
            BuildConditions(t.m_ConditionConstantArray, t.m_ConditionConstantCount, choices[i].conditions);
        }
    }

    const ControllerDesc& m_Description;
    memory::Allocator& m_Allocator;
    // Collects each name hashed through Name, keyed by its hash, and becomes the tos table of the
    // result.
    std::map<uint32_t, std::string> m_Names;
};

/// Serves a chain and sums what a reader asks for, as one block from a 16-byte boundary.
} // namespace

// The builder lives only for this call; the records it returns come from the given allocator, not
// from the builder.
BuiltController BuildControllerConstant(const ControllerDesc& description, memory::Allocator& allocator)
{
    return Builder(description, allocator).Build();
}

// The two branches differ only in the writer type and pass the same field names, size and
// allocator.
dynamic_array<uint8_t> WriteControllerStream(ControllerConstant*& controller, uint32_t size,
                                             memory::Allocator& allocator, bool swapped)
{
    return swapped ? WriteBlobStream<SwappingStreamedBinaryWriter>(controller, "m_Controller", size,
                                                                   "m_ControllerSize", allocator)
                   : WriteBlobStream<StreamedBinaryWriter>(controller, "m_Controller", size, "m_ControllerSize",
                                                           allocator);
}

// Uses the same two field names as WriteControllerStream; change them together so that measuring
// and writing describe the same fields.
uint32_t ComputeControllerSize(ControllerConstant& controller, memory::Allocator& owner)
{
    return ComputeBlobSize(controller, "m_Controller", "m_ControllerSize", owner);
}
} // namespace animatorbuilder
