// Controller descriptions shared by the tests, the fuzz seeds and the benchmarks.
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

namespace animatorbuilder
{
namespace
{
// Fills in only the destination and the conditions; every other field keeps TransitionDesc's
// default. A caller that needs exit time or a set duration changes the returned copy, as the
// controllers below do.
TransitionDesc To(const std::string& destination, std::vector<ConditionDesc> conditions)
{
    TransitionDesc t;
    t.destination = destination;
    t.conditions = std::move(conditions);
    return t;
}
} // namespace

// The smallest controller with one transition of each source: between states, from any state and
// from the entry. Its four parameters cover the float, trigger, bool and int kinds.
// TwoLayerSyncedController builds on it, so a state added here needs a further synced motion
// there.
ControllerDesc TwoStateController()
{
    ControllerDesc d;
    d.parameters = {{"Speed", ParameterKind::kFloat, 0.5f}, {"Jump", ParameterKind::kTrigger, 0},
                    {"Grounded", ParameterKind::kBool, 1}, {"Lives", ParameterKind::kInt, 3}};
    LayerDesc layer;
    layer.name = "Base Layer";
    StateDesc idle;
    idle.name = "Idle";
    idle.motion.clip = 0;
    idle.loop = true;
    idle.tag = "Calm";
    idle.transitions = {To("Run", {{"Speed", 3, 0.1f}, {"Grounded", 1, 0}})};
    StateDesc run;
    run.name = "Run";
    run.motion.clip = 1;
    run.speed = 1.5f;
    // Kept in a local because the exit time, interruption source and fixed duration must be set
    // before it is copied into run.transitions.
    TransitionDesc back = To("Idle", {{"Speed", 4, 0.1f}});
    back.hasExitTime = true;
    back.exitTime = 0.75f;
    back.interruptionSource = 2;
    back.hasFixedDuration = true;
    run.transitions = {back};
    layer.states = {idle, run};
    layer.anyStateTransitions = {To("Idle", {{"Jump", 1, 0}})};
    layer.entryTransitions = {To("Run", {{"Lives", 6, 3}})};
    // The mask names bones by the hash of their full path from the root, so a renamed bone needs
    // its new path here.
    layer.skeletonMask = {{StringToHash("Root/Hips"), 1.0f}, {StringToHash("Root/Hips/Spine"), 0.5f}};
    d.layers = {layer};
    return d;
}

// Three states, each with a tree of another blend type: 0 driven by one parameter, 1 by two, and 4
// with a parameter for each child. The first number of the children runs on from tree to tree (0
// to 2, 3 to 5, 6 and 7), so no two children share one.
ControllerDesc BlendTreeController()
{
    ControllerDesc d;
    d.parameters = {{"Speed", ParameterKind::kFloat, 0}, {"X", ParameterKind::kFloat, 0},
                    {"Y", ParameterKind::kFloat, 0}, {"Wave", ParameterKind::kFloat, 1}};
    LayerDesc layer;
    layer.name = "Base Layer";
    StateDesc move;
    move.name = "Move";
    move.motion.tree.blendType = 0;
    move.motion.tree.parameter = "Speed";
    move.motion.tree.children = {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}};
    StateDesc strafe;
    strafe.name = "Strafe";
    strafe.motion.tree.blendType = 1;
    strafe.motion.tree.parameter = "X";
    strafe.motion.tree.parameterY = "Y";
    strafe.motion.tree.children = {{3, 0, 0, 1}, {4, 0, 1, 0}, {5, 0, -1, 0}};
    StateDesc wave;
    wave.name = "Wave";
    wave.motion.tree.blendType = 4;
    // The last value names the child's own parameter; both names must stand in d.parameters above.
    wave.motion.tree.children = {{6, 0, 0, 0, "Wave"}, {7, 0, 0, 0, "Speed"}};
    wave.motion.tree.normalizedBlendValues = true;
    move.transitions = {To("Strafe", {{"X", 3, 0.5f}}), To("Wave", {{"Wave", 3, 0.5f}})};
    layer.states = {move, strafe, wave};
    d.layers = {layer};
    return d;
}

// Adds a second layer that takes its states from layer 0 and brings only its own motions.
ControllerDesc TwoLayerSyncedController()
{
    ControllerDesc d = TwoStateController();
    LayerDesc synced;
    synced.name = "Hurt Layer";
    synced.weight = 0.5f;
    synced.blendingMode = kLayerBlendingAdditive;
    // Sets the low eight bits of the first word and the top bit of the last, with an empty word
    // between, so that a mix-up of words or bit order shows.
    synced.bodyMask[0] = 0xFFu;
    synced.bodyMask[1] = 0;
    synced.bodyMask[2] = 0x80000000u;
    synced.syncedLayer = 0;
    synced.syncedLayerAffectsTiming = true;
    synced.ikPass = false;
    MotionDesc hurtIdle;
    hurtIdle.clip = 2;
    // One motion per state of layer 0, in that layer's order: Idle, then Run.
    synced.syncedMotions = {hurtIdle, MotionDesc{}}; // the second state plays nothing here
    d.layers.push_back(synced);
    return d;
}

ControllerDesc MoverController()
{
    ControllerDesc d;
    d.parameters = {{"Moving", ParameterKind::kBool, 0}};
    LayerDesc layer;
    layer.name = "Base Layer";
    StateDesc idle, move;
    idle.name = "Idle";
    idle.motion.clip = 0;
    move.name = "Move";
    move.motion.clip = 1;
    idle.transitions = {To("Move", {{"Moving", 1, 0}})};
    move.transitions = {To("Idle", {{"Moving", 2, 0}})};
    // Must come before the states are copied into the layer, or the copies would keep the default
    // duration.
    idle.transitions[0].duration = move.transitions[0].duration = 0;
    layer.states = {idle, move};
    d.layers = {layer};
    return d;
}

// A controller whose size grows with the product of the three counts. State names repeat from
// layer to layer, and clip numbers reach the larger of 2 and statesPerLayer - 1.
ControllerDesc LargeController(int layers, int statesPerLayer, int transitionsPerState)
{
    ControllerDesc d;
    d.parameters = {{"Speed", ParameterKind::kFloat, 0}, {"Go", ParameterKind::kBool, 0},
                    {"Step", ParameterKind::kInt, 0}};
    for (int l = 0; l < layers; ++l)
    {
        LayerDesc layer;
        layer.name = "Layer " + std::to_string(l);
        for (int s = 0; s < statesPerLayer; ++s)
        {
            StateDesc state;
            state.name = "State " + std::to_string(s);
            if (s == 0)
            {
                state.motion.tree.parameter = "Speed";
                state.motion.tree.children = {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}};
            }
            else
                state.motion.clip = s;
            // Targets follow the state in order and wrap: with 4 states, state 3's first
            // transition goes to State 0, and a fourth one leads back to State 3 itself. Each
            // waits for another value of Step. With no states the loop around this never runs, so
            // the remainder has no zero divisor.
            for (int t = 1; t <= transitionsPerState; ++t)
                state.transitions.push_back(To("State " + std::to_string((s + t) % statesPerLayer),
                                               {{"Step", 6, float(t)}, {"Go", 1, 0}}));
            layer.states.push_back(state);
        }
        d.layers.push_back(layer);
    }
    return d;
}
} // namespace animatorbuilder
