/*
 * Takes the table of managed animation classes through three states: filled from the engine
 * assembly, loaded with no assemblies at all, and filled again after the assemblies return. Two
 * things are observed, the class pointers in the table and the "Unable to find type" messages in
 * the captured log. Taking the log also empties it, so the points where it is taken decide which
 * load a message is counted for.
 */
#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Animation/Tests/States/AnimationTestWorld.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// Holds optional classes such as Animator next to the required ones, so a message logged for an
// optional class shows up in the result and fails the comparison.
const char* const kNames[] = {"OrvexEngine.AnimationEvent",
                              "OrvexEngine.AnimationState",
                              "OrvexEngine.Animator",
                              "OrvexEngine.AnimatorClipInfo",
                              "OrvexEngine.AnimatorStateInfo",
                              "OrvexEngine.AnimatorTransitionInfo",
                              "OrvexEngine.Experimental.Director.AnimatorControllerPlayable",
                              "OrvexEngine.HumanBone",
                              "OrvexEngine.SkeletonBone"};

/// The table's "Unable to find type" messages, in order.
std::vector<std::string> MissingTypeMessages(const std::vector<LoggedMessage>& log)
{
    // Keeps the order of the log and any repeats, so comparing with a plain list checks how often
    // a class was logged as well as which ones were.
    std::vector<std::string> names;
    for (const LoggedMessage& m : log)
        for (const char* name : kNames)
            if (m.text == std::string("Unable to find type [OrvexEngine.dll]") + name)
                names.push_back(name);
    return names;
}

typedef std::vector<std::string> Names;

TEST_F(AnimationWorldTest, ClassTableLogsOnlyTheRequiredClassesAndRefillsAfterEveryLoad)
{
    const AnimationScriptingClasses& first = GetAnimationScriptingClasses();
    EXPECT_EQ(first.animationEvent, FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "AnimationEvent"));
    EXPECT_NE(first.animationEvent, nullptr) << "the engine API assembly answers to OrvexEngine.dll";
    EXPECT_EQ(first.animationState, FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "AnimationState"));
    EXPECT_NE(first.animationState, nullptr);
    EXPECT_EQ(first.animatorStateInfo,
              FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "AnimatorStateInfo"));
    EXPECT_EQ(first.animator, FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "Animator"));

    // A load without the engine assembly: every entry missing, the logged ones once each.
    const std::vector<ScriptingImagePtr> images = GetScriptingAssemblyImages();
    SetScriptingAssemblyImages({});
    // Drops what was logged up to here, so that the next TakeLog holds the messages of this load
    // alone.
    TakeLog();
    CoreScriptingClasses core;
    LoadCoreScriptingClasses(core);
    // The log is read after both the load and this call, so the messages are caught whichever of
    // the two does the lookups.
    const AnimationScriptingClasses& empty = GetAnimationScriptingClasses();
    EXPECT_EQ(
        MissingTypeMessages(TakeLog()),
        (Names{"OrvexEngine.AnimationEvent", "OrvexEngine.AnimatorStateInfo",
               "OrvexEngine.AnimatorTransitionInfo", "OrvexEngine.HumanBone", "OrvexEngine.SkeletonBone"}));
    EXPECT_EQ(empty.animationEvent, nullptr);
    EXPECT_EQ(empty.animationState, nullptr);
    EXPECT_EQ(empty.animatorControllerPlayable, nullptr);

    // Reading the table again does not look anything up again.
    GetAnimationScriptingClasses();
    EXPECT_TRUE(MissingTypeMessages(TakeLog()).empty());

    // The saved images go back before the last load, which also leaves the list as later tests
    // expect it.
    SetScriptingAssemblyImages(images);
    LoadCoreScriptingClasses(core);
    const AnimationScriptingClasses& refilled = GetAnimationScriptingClasses();
    EXPECT_NE(refilled.animationEvent, nullptr);
    EXPECT_NE(refilled.animationState, nullptr);
    EXPECT_NE(refilled.animatorStateInfo, nullptr);
    EXPECT_NE(refilled.animatorTransitionInfo, nullptr);
    EXPECT_TRUE(MissingTypeMessages(TakeLog()).empty()) << "every required record is declared";
}
} // namespace
