/*
 * Builds an AnimatorController from the parameter, layer, state, transition and behaviour lines of
 * a description. BuildSampleController feeds each line to ControllerLines::Read, which fills a
 * plain ControllerDesc and puts transitions and behaviours aside, because the states and
 * parameters they name may come on later lines. Resolve then checks those names and files the
 * transitions, and Build turns the description into the controller's constant, name table, clip
 * list and behaviour ranges. The three steps must run in that order, and the controller is changed
 * only in Build, so a refused line leaves it as it was.
 */
#include "Tools/SampleData/SampleControllers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "Runtime/Animator/AnimatorController.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace animatorbuilder;

namespace
{
const char kAnyState[] = "anystate";

struct PendingTransition
{
    size_t layer;
    std::string from;
    std::string to;
    TransitionDesc transition;
    int line;
};

// A behaviour line whose object is already resolved but whose state is still a name. The layer is
// the one the line stands under, which may be a synced layer without states of its own.
struct PendingBehaviour
{
    size_t layer;
    std::string state;
    int instanceID;
    int line;
};

// Collects the lines of one controller. Read takes them one at a time, Resolve runs once after the
// last, and Build relies on both having succeeded: it indexes with state lookups that it does not
// check again.
class ControllerLines
{
public:
    ControllerLines(int (*resolve)(const std::string&, void*), void* user) : m_Resolve(resolve), m_User(user) {}

    /// False with the reason (without the line) in m_Reason.
    bool Read(const SampleFieldLine& field)
    {
        std::vector<std::string> words;
        if (!SplitSampleWords(field.value, words))
            return Fail("a quote is not closed");
        if (field.path == "parameter")
            return ReadParameter(words);
        if (field.path == "layer")
            return ReadLayer(words);
        if (field.path == "state")
            return ReadState(words);
        if (field.path == "transition")
            return ReadTransition(words, field.line);
        // What is left is a behaviour, as the caller passes only paths that
        // IsSampleControllerField accepts.
        return ReadBehaviour(words, field.line);
    }

    /// Resolves the names the lines gave; m_Line tells which line failed.
    bool Resolve()
    {
        for (PendingTransition& pending : m_Transitions)
        {
            m_Line = pending.line;
            LayerDesc& layer = m_Description.layers[pending.layer];
            // -1 stands for any state and -2 for a name not found, so the error test must compare
            // with -2 and not just with a negative number.
            const int from = pending.from == kAnyState ? -1 : StateIndex(layer, pending.from);
            if (from == -2)
                return Fail("no state '" + pending.from + "' in layer '" + layer.name + "'");
            if (StateIndex(layer, pending.to) < 0)
                return Fail("no state '" + pending.to + "' in layer '" + layer.name + "'");
            // Checked here and not while reading, so a parameter line may follow the transition
            // that uses it.
            for (const ConditionDesc& condition : pending.transition.conditions)
                if (!HasParameter(condition.parameter))
                    return Fail("no parameter '" + condition.parameter + "'");
            pending.transition.destination = pending.to;
            if (from < 0)
                layer.anyStateTransitions.push_back(pending.transition);
            else
                layer.states[size_t(from)].transitions.push_back(pending.transition);
        }
        for (const PendingBehaviour& pending : m_Behaviours)
        {
            m_Line = pending.line;
            const LayerDesc& layer = m_Description.layers[pending.layer];
            // A synced layer has no states of its own, so the name is looked up in the layer it is
            // synced to.
            if (StateIndex(MachineOwner(layer), pending.state) < 0)
                return Fail("no state '" + pending.state + "' in layer '" + layer.name + "'");
        }
        return true;
    }

    /// Replaces whatever the controller held with the lines' controller.
    void Build(AnimatorController& controller) const
    {
        // Cleared first, because the names, clips and behaviours below are added to whatever the
        // controller holds.
        controller.Clear();
        const BuiltController built = BuildControllerConstant(m_Description, controller.GetBlobAllocator());
        controller.SetControllerConstant(built.constant, ComputeControllerSize(*built.constant, controller.GetBlobAllocator()));
        NameTable& names = controller.GetTOS();
        for (const auto& name : built.tos)
            names[name.first] = name.second.c_str();
        for (const LayerDesc& layer : m_Description.layers)
            names[StringToHash(layer.name)] = layer.name.c_str();
        // The order must stay that of m_Clips: each state's motion refers to its clip by index
        // into this list.
        for (int id : m_Clips)
            controller.GetAnimationClipsForWriting().push_back(PPtr<AnimationClip>::FromInstanceID(id));

        // Behaviours in order of first use; each state's indices in line order, the states
        // in key order.
        std::map<StateKey, std::vector<uint32_t>> byState;
        auto& behaviours = controller.GetStateMachineBehavioursForWriting();
        for (const PendingBehaviour& pending : m_Behaviours)
        {
            const LayerDesc& layer = m_Description.layers[pending.layer];
            // The layer's machine is reached through its constant, and the state's index in the
            // description is used in the built state array, which holds only while the builder
            // keeps states in line order.
            const kinevo::LayerConstant& layerConstant = *built.constant->m_LayerArray[pending.layer];
            const kinevo::StateMachineConstant& machine =
                *built.constant->m_StateMachineArray[layerConstant.m_StateMachineIndex];
            const int state = StateIndex(MachineOwner(layer), pending.state);
            // The layer is part of the key, so a state shared with a synced layer can carry
            // different behaviours in each.
            const StateKey key{machine.m_StateConstantArray[size_t(state)]->m_FullPathID, int32_t(pending.layer)};
            // An object named on several lines is listed once and shares its index.
            auto found = std::find_if(behaviours.begin(), behaviours.end(), [&](const PPtr<MonoBehaviour>& b) {
                return b.GetInstanceID() == pending.instanceID;
            });
            if (found == behaviours.end())
            {
                behaviours.push_back(PPtr<MonoBehaviour>::FromInstanceID(pending.instanceID));
                found = behaviours.end() - 1;
            }
            byState[key].push_back(uint32_t(found - behaviours.begin()));
        }
        StateMachineBehaviourVectorDescription& description =
            controller.GetStateMachineBehaviourVectorDescriptionForWriting();
        for (const auto& state : byState)
        {
            // The range starts at the current end of the flat index list, so it must be taken
            // before the indices are appended. States with two and one behaviours get the ranges
            // {0, 2} and {2, 1}.
            const StateRange range{uint32_t(description.m_StateMachineBehaviourIndices.size()),
                                   uint32_t(state.second.size())};
            description.m_StateMachineBehaviourRanges.push_back({state.first, range});
            for (uint32_t index : state.second)
                description.m_StateMachineBehaviourIndices.push_back(index);
        }
    }

    std::string m_Reason;
    int m_Line = 0;

private:
    bool Fail(const std::string& reason)
    {
        m_Reason = reason;
        return false;
    }

    /// The index of the named state, -2 when the layer has none of that name.
    static int StateIndex(const LayerDesc& layer, const std::string& name)
    {
        for (size_t s = 0; s < layer.states.size(); ++s)
            if (layer.states[s].name == name)
                return int(s);
        return -2;
    }
    /// The layer whose machine a layer plays: its own, or the one it is synced to.
    const LayerDesc& MachineOwner(const LayerDesc& layer) const
    {
        // One step is enough, because ReadLayer lets a layer sync only with one that is itself
        // unsynced.
        return layer.syncedLayer >= 0 ? m_Description.layers[size_t(layer.syncedLayer)] : layer;
    }
    bool HasParameter(const std::string& name) const
    {
        for (const ParameterDesc& p : m_Description.parameters)
            if (p.name == name)
                return true;
        return false;
    }
    /// The instance ID of "&NAME" when it names an object of the class, else 0.
    int ResolveObject(const std::string& word, ClassIDType classID) const
    {
        if (word.size() < 2 || word[0] != '&')
            return 0;
        // Instance ID 0 means no object, so an unknown name, a null resolver and an object of
        // another class all come out as 0.
        const int id = m_Resolve ? m_Resolve(word.substr(1), m_User) : 0;
        Object* object = id ? Object::IDToPointer(id) : nullptr;
        return object && object->IsDerivedFrom(classID) ? id : 0;
    }

    bool ReadParameter(const std::vector<std::string>& words)
    {
        static const std::pair<const char*, ParameterKind> kinds[] = {{"bool", ParameterKind::kBool},
                                                                      {"trigger", ParameterKind::kTrigger},
                                                                      {"int", ParameterKind::kInt},
                                                                      {"float", ParameterKind::kFloat}};
        if (words.size() != 3)
            return Fail("a parameter is NAME bool|trigger|int|float DEFAULT");
        ParameterDesc parameter;
        parameter.name = words[0];
        const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                       [&](const auto& k) { return words[1] == k.first; });
        if (kind == std::end(kinds))
            return Fail("no parameter type '" + words[1] + "'");
        parameter.kind = kind->second;
        // true and false become 1 and 0 whatever the parameter's kind; all kinds keep their
        // default as a float.
        if (words[2] == "true" || words[2] == "false")
            parameter.defaultValue = words[2] == "true" ? 1.0f : 0.0f;
        else if (!ParseSampleNumber(words[2], parameter.defaultValue))
            return Fail("cannot read the default '" + words[2] + "'");
        if (HasParameter(parameter.name))
            return Fail("a second parameter '" + parameter.name + "'");
        m_Description.parameters.push_back(parameter);
        return true;
    }

    bool ReadLayer(const std::vector<std::string>& words)
    {
        if (words.empty())
            return Fail("a layer needs a name");
        LayerDesc layer;
        layer.name = words[0];
        for (const LayerDesc& other : m_Description.layers)
            if (other.name == layer.name)
                return Fail("a second layer '" + layer.name + "'");
        // Options may come in any order. One that takes a value matches only when another word
        // follows, so a trailing "weight" ends in the cannot-read branch.
        for (size_t i = 1; i < words.size(); ++i)
        {
            if (words[i] == "additive")
                layer.blendingMode = kinevo::kLayerBlendingAdditive;
            else if (words[i] == "weight" && i + 1 < words.size())
            {
                if (!ParseSampleNumber(words[++i], layer.weight))
                    return Fail("cannot read the weight '" + words[i] + "'");
            }
            else if (words[i] == "synced" && i + 1 < words.size())
            {
                const std::string& source = words[++i];
                // Only layers already read are searched, and the new one is not among them yet, so
                // a layer cannot sync with itself or with a later one.
                for (size_t l = 0; l < m_Description.layers.size(); ++l)
                    if (m_Description.layers[l].name == source && m_Description.layers[l].syncedLayer < 0)
                        layer.syncedLayer = int32_t(l);
                if (layer.syncedLayer < 0)
                    return Fail("no earlier unsynced layer '" + source + "' to sync with");
            }
            else
                return Fail("cannot read '" + words[i] + "'");
        }
        m_Description.layers.push_back(layer);
        return true;
    }

    bool ReadState(const std::vector<std::string>& words)
    {
        if (m_Description.layers.empty())
            return Fail("a state before any layer");
        LayerDesc& layer = m_Description.layers.back();
        if (words.size() < 3 || words[1] != "clip")
            return Fail("a state is NAME clip &CLIP [speed S] [loop] [nowritedefaults] [tag T]");
        StateDesc state;
        state.name = words[0];
        if (state.name == kAnyState)
            return Fail("'anystate' names every state of a layer");
        const int clip = ResolveObject(words[2], ClassID(AnimationClip));
        if (!clip)
            return Fail("no animation clip is named '" + words[2] + "'");
        // Each clip is listed once, at its first use: states playing &Walk, &Run and &Walk get the
        // indices 0, 1 and 0.
        auto found = std::find(m_Clips.begin(), m_Clips.end(), clip);
        if (found == m_Clips.end())
            found = m_Clips.insert(m_Clips.end(), clip);
        state.motion.clip = int32_t(found - m_Clips.begin());
        if (layer.syncedLayer >= 0)
        {
            // A synced layer plays the shared machine's states with clips of its own.
            const LayerDesc& owner = m_Description.layers[size_t(layer.syncedLayer)];
            // The owner's states are complete by now: state lines go to the last layer, and the
            // synced layer came after its owner.
            const int s = StateIndex(owner, state.name);
            if (s < 0)
                return Fail("no state '" + state.name + "' in layer '" + owner.name + "'");
            if (words.size() != 3)
                return Fail("a synced layer's state takes only its clip");
            // Motions up to s that no line has set yet are filled with the owner's own. If the
            // first line here is for state 2, entries 0, 1 and 2 are copied and entry 2 is then
            // replaced; a later line for state 0 changes only entry 0.
            for (size_t i = layer.syncedMotions.size(); i <= size_t(s); ++i)
                layer.syncedMotions.push_back(owner.states[i].motion);
            layer.syncedMotions[size_t(s)] = state.motion;
            return true;
        }
        if (StateIndex(layer, state.name) >= 0)
            return Fail("a second state '" + state.name + "' in layer '" + layer.name + "'");
        for (size_t i = 3; i < words.size(); ++i)
        {
            if (words[i] == "loop")
                state.loop = true;
            else if (words[i] == "nowritedefaults")
                state.writeDefaults = false;
            else if (words[i] == "speed" && i + 1 < words.size())
            {
                if (!ParseSampleNumber(words[++i], state.speed))
                    return Fail("cannot read the speed '" + words[i] + "'");
            }
            else if (words[i] == "tag" && i + 1 < words.size())
                state.tag = words[++i];
            else
                return Fail("cannot read '" + words[i] + "'");
        }
        layer.states.push_back(state);
        return true;
    }

    bool ReadTransition(const std::vector<std::string>& words, int line)
    {
        // The numbers go unchanged into ConditionDesc::mode. The parsing below takes those above 2
        // as comparisons with a threshold, so a new word must fit that split.
        static const std::pair<const char*, uint32_t> modes[] = {{"if", 1},   {"ifnot", 2},  {"greater", 3},
                                                                 {"less", 4}, {"equals", 6}, {"notequal", 7}};
        if (m_Description.layers.empty())
            return Fail("a transition before any layer");
        if (m_Description.layers.back().syncedLayer >= 0)
            return Fail("a synced layer plays the transitions of the layer it is synced with");
        if (words.size() < 3 || words[1] != "->")
            return Fail("a transition is FROM -> TO [exit T] [duration D] [fixed] [offset O] CONDITION...");
        // The line belongs to the last layer read; both state names stay text until Resolve.
        PendingTransition pending{m_Description.layers.size() - 1, words[0], words[2], TransitionDesc(), line};
        TransitionDesc& transition = pending.transition;
        for (size_t i = 3; i < words.size(); ++i)
        {
            const std::string& word = words[i];
            const auto mode =
                std::find_if(std::begin(modes), std::end(modes), [&](const auto& m) { return word == m.first; });
            if (word == "fixed")
                transition.hasFixedDuration = true;
            else if ((word == "exit" || word == "duration" || word == "offset") && i + 1 < words.size())
            {
                float value = 0;
                if (!ParseSampleNumber(words[++i], value))
                    return Fail("cannot read the " + word + " '" + words[i] + "'");
                if (word == "exit")
                {
                    transition.hasExitTime = true;
                    transition.exitTime = value;
                }
                else
                    (word == "duration" ? transition.duration : transition.offset) = value;
            }
            else if (mode != std::end(modes))
            {
                // if and ifnot take a name, the comparisons a name and a value.
                const bool compares = mode->second > 2;
                // Counts the words still needed after the condition's own. With five words in all,
                // "greater" at index 3 has a name but no value, 3 + 1 + 1 >= 5, and is refused,
                // while "if" there passes.
                if (i + 1 + (compares ? 1 : 0) >= words.size())
                    return Fail("the condition '" + word + "' needs " + (compares ? "NAME V" : "NAME"));
                ConditionDesc condition;
                condition.mode = mode->second;
                condition.parameter = words[++i];
                if (compares && !ParseSampleNumber(words[++i], condition.threshold))
                    return Fail("cannot read the threshold '" + words[i] + "'");
                transition.conditions.push_back(condition);
            }
            else
                return Fail("cannot read '" + word + "'");
        }
        // Reached only when the whole line was read, so Resolve sees no half-read transition.
        m_Transitions.push_back(pending);
        return true;
    }

    bool ReadBehaviour(const std::vector<std::string>& words, int line)
    {
        if (m_Description.layers.empty())
            return Fail("a behaviour before any layer");
        if (words.size() != 2)
            return Fail("a behaviour is STATE &MONOBEHAVIOUR");
        // The object is resolved at once, so the resolver must already know its name; the state
        // waits for Resolve and may stand on a later line.
        const int behaviour = ResolveObject(words[1], ClassID(MonoBehaviour));
        if (!behaviour)
            return Fail("no script component is named '" + words[1] + "'");
        m_Behaviours.push_back({m_Description.layers.size() - 1, words[0], behaviour, line});
        return true;
    }

    // Called with m_User handed back as given; may be null, and then no &NAME resolves.
    int (*m_Resolve)(const std::string&, void*);
    void* m_User;
    ControllerDesc m_Description;
    // Instance IDs in order of first use; a state's motion.clip is an index here.
    std::vector<int> m_Clips;
    std::vector<PendingTransition> m_Transitions;
    std::vector<PendingBehaviour> m_Behaviours;
};
} // namespace

const char kSampleControllerLines[] =
    "parameter = NAME bool|trigger|int|float DEFAULT\n"
    "layer = NAME [weight W] [additive] [synced LAYER]\n"
    "state = NAME clip &CLIP [speed S] [loop] [nowritedefaults] [tag T]\n"
    "transition = FROM|anystate -> TO [exit T] [duration D] [fixed] [offset O] "
    "[if NAME] [ifnot NAME] [greater|less|equals|notequal NAME V]...\n"
    "behaviour = STATE &MONOBEHAVIOUR\n";

// ControllerLines::Read dispatches on the same five paths and takes one it does not test for as a
// behaviour, so the two lists must change together.
bool IsSampleControllerField(const std::string& path)
{
    return path == "parameter" || path == "layer" || path == "state" || path == "transition" || path == "behaviour";
}

bool BuildSampleController(AnimatorController& controller, const std::vector<SampleFieldLine>& fields,
                           int (*resolve)(const std::string& name, void* user), void* user, std::string& error)
{
    ControllerLines lines(resolve, user);
    bool any = false;
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleControllerField(field.path))
            continue;
        any = true;
        if (!lines.Read(field))
        {
            error = "line " + std::to_string(field.line) + ": AnimatorController." + field.path + ": " + lines.m_Reason;
            return false;
        }
    }
    // Without controller lines the controller is left as its stored fields made it; Build would
    // clear it.
    if (!any)
        return true;
    if (!lines.Resolve())
    {
        // The loop over the lines is over, so the number comes from Resolve through m_Line.
        error = "line " + std::to_string(lines.m_Line) + ": AnimatorController: " + lines.m_Reason;
        return false;
    }
    lines.Build(controller);
    return true;
}
