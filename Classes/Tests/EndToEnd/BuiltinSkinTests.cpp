// The GUI's default skin "GameSkin/GameSkin.guiskin" in the sample player: the built-in
// resource manager loads it as a script object of the engine's GUISkin, with its styles read
// into their native records.
#include <gtest/gtest.h>

#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIBindings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"

namespace
{
// Checks the default GUI skin from within a running player, following it from managed object to
// native style records. An observer of a scripted memory warning fetches the skin, reads three
// style slots and copies plain values out; the expectations run once the player has quit. NameOf
// turns the instance ids found on the way into object names, giving an empty string when an id
// resolves to nothing or to an object without a name.
std::string NameOf(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    auto* named = object && object->IsDerivedFrom(ClassID(NamedObject)) ? static_cast<NamedObject*>(object) : nullptr;
    return named ? named->GetName() : "";
}

TEST(BuiltinSkin, GameSkinResolvesWithItsStyles)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    // The defaults match none of the expected values: a missing style leaves an empty name, a
    // border of -1 or a red of -1, and its check fails.
    struct
    {
        bool probed = false, skin = false;
        std::string skinFont, buttonName, buttonBackground, buttonHover, buttonFont, windowName;
        int buttonBorder = -1, buttonAlignment = -1;
        float labelTextRed = -1;
    } seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr,
        [&](const HostNotification&)
        {
            seen.probed = true;
            auto* skin = static_cast<OrvexEngine::GUISkin*>(GUIUtility_CUSTOM_Internal_GetDefaultSkin(0));
            if (!skin)
                return;
            seen.skin = true;
            // The font field is a managed reference, so it goes through its instance id to reach
            // the native object that holds the name.
            seen.skinFont = NameOf(GetInstanceIDFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(skin->m_Font)));
            // Gives the native record behind a managed style, or null for an empty slot. The
            // record is only borrowed, so the strings are copied into seen during the callback.
            auto native = [&](int slot) -> const GUIStyle*
            {
                OrvexEngine::GUIStyle* style = skin->m_Builtin[slot];
                return style ? reinterpret_cast<const GUIStyle*>(style->m_Ptr.value) : nullptr;
            };
            if (const GUIStyle* button = native(1))
            {
                seen.buttonName = button->name.c_str();
                seen.buttonBackground = NameOf(button->states[kGUIStyleNormal].background);
                seen.buttonHover = NameOf(button->states[kGUIStyleHover].background);
                seen.buttonBorder = button->border.left;
                seen.buttonAlignment = button->alignment;
                // Asks for the font the style draws with rather than one stored in it, so the
                // fallback to the built-in font is covered too.
                if (Font* font = GetStyleFont(*button))
                    seen.buttonFont = font->GetName();
            }
            if (const GUIStyle* label = native(3))
                seen.labelTextRed = label->states[kGUIStyleNormal].textColor.r;
            if (const GUIStyle* window = native(6))
                seen.windowName = window->name.c_str();
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n5 quit\n", 100);
    // Removed before seen goes out of scope, since the lambda holds a reference to it.
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.probed);
    // Stops here if there is no skin, as the values below would then all be defaults and only
    // repeat the failure.
    ASSERT_TRUE(seen.skin) << "the default skin did not resolve";
    EXPECT_EQ(seen.skinFont, "Arial");
    EXPECT_EQ(seen.buttonName, "button");
    EXPECT_EQ(seen.buttonBackground, "button");
    EXPECT_EQ(seen.buttonHover, "button hover");
    EXPECT_EQ(seen.buttonBorder, 6);
    EXPECT_EQ(seen.buttonAlignment, 4);
    EXPECT_EQ(seen.buttonFont, "Arial") << "a style without a font of its own draws with the built-in one";
    EXPECT_FLOAT_EQ(seen.labelTextRed, 0.9f);
    EXPECT_EQ(seen.windowName, "window");
}
} // namespace
