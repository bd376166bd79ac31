// The language table's choice and help entries, the localized label after its wait, the
// music fade and the relay button, on game objects over the real engine API.
#include <algorithm>
#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameScene.h"
#include "Managed/Game/World/LanguageTable.h"
#include "Managed/Game/World/MessageRelayButton.h"
#include "Managed/Game/World/MusicFadeIn.h"
#include "Managed/Game/World/TextLocalizer.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Platform/iOS/SystemInfo.h"

namespace
{
namespace M = OrvexEngine;

constexpr int kTableSize = 28;

std::string AsUtf8(QuarnString* text)
{
    char* bytes = quarn_string_to_utf8(text);
    std::string out = bytes ? bytes : "";
    quarn_free(bytes);
    return out;
}

QuarnArray* StringTable(const std::string& prefix, int count)
{
    QuarnArray* table = quarn_array_new(quarn_corlib().stringClass, count);
    for (int i = 0; i < count; ++i)
        quarn_array_set_ref_checked(table, i, quarn_string_new((prefix + std::to_string(i)).c_str()));
    return table;
}

std::string Entry(QuarnArray* table, int index)
{
    return AsUtf8(*static_cast<QuarnString**>(quarn_array_element_address(table, sizeof(QuarnString*), index)));
}

std::string Joined(int entry, bool russian)
{
    const char* const* lines = Game::LanguageTableHelpLines(entry, russian);
    return std::string(lines[0]) + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3];
}

class LanguageTableTest : public GameSceneTest
{
protected:
    Game::LanguageTable* MakeTable()
    {
        GameObject& holder = MakeObject("Language");
        Tag(holder, GameLiterals::kTagLanguage);
        auto* table = Script<Game::LanguageTable>(AddScript(holder, "LanguageTable"));
        table->defaultTexts = StringTable("text ", kTableSize);
        table->defaultPartNames = StringTable("part ", 12);
        table->russianTexts = StringTable("текст ", kTableSize);
        table->russianPartNames = StringTable("деталь ", 12);
        return table;
    }
    M::UI::Text* MakeLabel(int32_t index, Game::TextLocalizer** localizer = nullptr)
    {
        GameObject& go = MakeObject("Title");
        auto* label = Wrapper<M::UI::Text>(AddScriptComponent(go, QuarnClassOf<M::UI::Text>));
        M::UI::Text_set_text(label, quarn_string_new("scene title"));
        auto* script = Script<Game::TextLocalizer>(AddScript(go, "TextLocalizer"));
        script->textIndex = index;
        if (localizer)
            *localizer = script;
        return label;
    }
};

// Started on this process's language (not Russian), the default pair is active and its help
// entries hold exactly their four lines; the Russian pair is chosen for language 30 only.
TEST_F(LanguageTableTest, ChoosesThePairByTheSystemLanguageAndBuildsTheHelpEntries)
{
    ASSERT_NE(GetSystemLanguage(), Game::kRussianSystemLanguage);
    Game::LanguageTable* table = MakeTable();
    Frame();
    EXPECT_EQ(table->texts, table->defaultTexts);
    EXPECT_EQ(table->partNames, table->defaultPartNames);
    for (int entry : {Game::kHelpEntryFirst, Game::kHelpEntrySecond})
    {
        const std::string text = Entry(table->texts, entry);
        EXPECT_EQ(text, Joined(entry, false));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        EXPECT_NE(text.back(), '\n');
        EXPECT_EQ(Entry(table->russianTexts, entry), "текст " + std::to_string(entry)) << "untouched";
    }
    EXPECT_EQ(Entry(table->texts, 18), "text 18");

    struct Case
    {
        int32_t language;
        bool russian;
    } cases[] = {{30, true}, {10, false}, {29, false}, {31, false}};
    for (const Case& c : cases)
    {
        Game::LanguageTableChoose(table, c.language);
        EXPECT_EQ(table->texts, c.russian ? table->russianTexts : table->defaultTexts) << c.language;
        EXPECT_EQ(table->partNames, c.russian ? table->russianPartNames : table->defaultPartNames) << c.language;
    }
    Game::LanguageTableChoose(table, Game::kRussianSystemLanguage);
    for (int entry : {Game::kHelpEntryFirst, Game::kHelpEntrySecond})
        EXPECT_EQ(Entry(table->texts, entry), Joined(entry, true));
    EXPECT_EQ(Entry(table->partNames, 3), "деталь 3");
    EXPECT_TRUE(TakeLog().empty());
}

// The label shows its entry 0.1 s after its start, not before; an index outside the table
// keeps the scene's text and logs the index error; without the language object the label
// stays as it is and the null-reference error is logged.
TEST_F(LanguageTableTest, LocalizerShowsItsEntryAfterTheWaitOrKeepsTheSceneText)
{
    M::UI::Text* missing = MakeLabel(0);
    for (int i = 0; i < 3; ++i)
        Frame(1.0 / 16);
    EXPECT_EQ(AsUtf8(M::UI::Text_get_text(missing)), "scene title");
    std::vector<GameLoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, int(kLogTypeException));
    EXPECT_NE(log[0].message.find("Object reference not set to an instance of an object."), std::string::npos) << log[0].message;

    Game::LanguageTable* table = MakeTable();
    Game::TextLocalizer* localizer = nullptr;
    M::UI::Text* title = MakeLabel(0, &localizer);
    M::UI::Text* outside = MakeLabel(kTableSize);
    Frame(1.0 / 16); // the scripts start
    Frame(1.0 / 16);
    EXPECT_EQ(AsUtf8(M::UI::Text_get_text(title)), "scene title") << "before 0.1 s";
    Frame(1.0 / 16);
    EXPECT_EQ(AsUtf8(M::UI::Text_get_text(title)), "text 0");
    EXPECT_EQ(localizer->table, table);
    EXPECT_EQ(AsUtf8(M::UI::Text_get_text(outside)), "scene title");
    log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, int(kLogTypeException));
    EXPECT_NE(log[0].message.find("Index"), std::string::npos) << log[0].message;
}

// From volume 0 the fade adds 0.05 at once and then every second, reaching 1 after 19 s;
// the engine keeps it at 1 after that.
TEST_F(LanguageTableTest, MusicFadeInReachesFullVolumeAfterNineteenSeconds)
{
    GameObject& music = MakeObject("Music", "AudioSource");
    auto& source = *static_cast<AudioSource*>(music.FindComponentOfExactClass(ClassID(AudioSource)));
    source.SetVolume(0);
    AddScript(music, "MusicFadeIn");
    Frame(0.25); // starts: the first step at once
    EXPECT_FLOAT_EQ(source.GetVolume(), 0.05f);
    Frame(0.25); // half a second in: each check below lies between two steps
    for (int second = 1; second <= 22; ++second)
    {
        for (int quarter = 0; quarter < 4; ++quarter)
            Frame(0.25);
        EXPECT_NEAR(source.GetVolume(), std::min(0.05f * float(second + 1), 1.0f), 1e-5f) << second;
        if (second == 18)
            EXPECT_LT(source.GetVolume(), 1.0f) << "not full before 19 s";
    }
    EXPECT_EQ(source.GetVolume(), 1.0f);
    EXPECT_TRUE(TakeLog().empty());
}

// Each press sends the skip message once to the controller's object; a controller without
// the handler is no error.
TEST_F(LanguageTableTest, RelayButtonSendsTheSkipMessageOncePerPress)
{
    GameObject& controller = MakeObject("Controller");
    Tag(controller, GameLiterals::kTagController);
    AddScript(controller, "PartTypeRecorder", true);
    GameObject& button = MakeObject("SkipButton");
    auto* relay = Script<Game::MessageRelayButton>(AddScript(button, "MessageRelayButton"));
    AddScript(button, "EmptyBehaviour");
    Frame();
    ASSERT_EQ(relay->target, Wrapper<M::GameObject>(controller));
    EXPECT_TRUE(Scripting::SendMessage(button, "Relay", nullptr));
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"SkipIntro"}));
    EXPECT_TRUE(Scripting::SendMessage(button, "Relay", nullptr));
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"SkipIntro", "SkipIntro"}));

    relay->target = Wrapper<M::GameObject>(MakeObject("Bare"));
    EXPECT_TRUE(Scripting::SendMessage(button, "Relay", nullptr));
    EXPECT_EQ(ReceiverCalls().size(), 2u);
    EXPECT_TRUE(TakeLog().empty());
}
} // namespace
