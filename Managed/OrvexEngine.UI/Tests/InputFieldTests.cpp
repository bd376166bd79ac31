// The input field over real canvases, texts and fonts, with recording stand-ins for the
// natives its platform supplies (the platform code, the composition, the copy buffer and
// the on-screen keyboard): filters and presets, editing, keys, the keyboard path and the
// label's visible range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/VirtualFrames.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Platform/Quarn/QuarnCharInfo.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Text/Font.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Lines = std::vector<std::string>;

// What the field can ask of an on-screen keyboard. A test plays the user by changing these values
// between updates.
struct FakeKeyboard
{
    std::string text;
    bool active = false;
    bool done = false;
    bool canceled = false;
};
// One instance stands behind every keyboard handle, so opening another keyboard overwrites the
// state of the last.
FakeKeyboard g_Keyboard;
Lines g_Native; ///< keyboard creations and text writes, in order
// Decides the input path: 2 makes the field edit in place from key events, 8 makes it use the
// on-screen keyboard.
int32_t g_Platform = 8;
// Text still being composed by an input method; the label shows it along with the field's own
// text.
std::string g_Composition;
std::string g_CopyBuffer;
Lines g_Heard; ///< "changed <text>" and "ended <text>"

int32_t GetPlatform()
{
    return g_Platform;
}
QuarnString* GetComposition()
{
    return quarn_string_new(g_Composition.c_str());
}
// Does nothing: the field's call needs a target, but no test looks at the mode.
void SetCompositionMode(int32_t) {}
QuarnString* GetCopyBuffer()
{
    return quarn_string_new(g_CopyBuffer.c_str());
}
void SetCopyBuffer(QuarnString* s)
{
    g_CopyBuffer = TextOf(s);
}
// Logs the settings the field chose, then resets the shared state to an open keyboard that holds
// the text passed in.
void CreateKeyboard(M::TouchScreenKeyboard* self, M::TouchScreenKeyboard_InternalConstructorHelperArguments* a,
                    QuarnString* text, QuarnString*)
{
    g_Native.push_back("open " + std::to_string(a->keyboardType) + " autocorrect " +
                       std::to_string(a->autocorrection) + " secure " + std::to_string(a->secure) + " " + TextOf(text));
    // Sets text and active only; done and canceled fall back to false, so the end of an earlier
    // session does not close this one.
    g_Keyboard = FakeKeyboard{TextOf(text), true};
    // The handle points at the global, so nothing is allocated and nothing has to be freed.
    self->m_Ptr.value = &g_Keyboard;
}
// Clears only the handle. The global state stays, so a test can still read it after the field has
// let go of the keyboard.
void DestroyKeyboard(M::TouchScreenKeyboard* self)
{
    self->m_Ptr.value = nullptr;
}
QuarnString* GetKeyboardText(M::TouchScreenKeyboard*)
{
    return quarn_string_new(g_Keyboard.text.c_str());
}
void SetKeyboardText(M::TouchScreenKeyboard*, QuarnString* value)
{
    // Stored before it is logged, so the next read returns the field's version and not what the
    // user typed.
    g_Keyboard.text = TextOf(value);
    g_Native.push_back("write " + g_Keyboard.text);
}
void SetHideInput(bool) {}
bool GetActive(M::TouchScreenKeyboard*)
{
    return g_Keyboard.active;
}
void SetActive(M::TouchScreenKeyboard*, bool value)
{
    // The field closes the keyboard by writing false here, which a test then sees in
    // g_Keyboard.active.
    g_Keyboard.active = value;
}
bool GetDone(M::TouchScreenKeyboard*)
{
    return g_Keyboard.done;
}
bool GetCanceled(M::TouchScreenKeyboard*)
{
    return g_Keyboard.canceled;
}

// The stand-in native event: a record behind the handle.
struct FakeEvent
{
    int32_t type = 0;
    int32_t keyCode = 0;
    int32_t modifiers = 0;
    char16_t character = 0;
    std::string command;
};
// Events waiting for the field, the oldest in front. A test assigns the whole list and then runs
// the update that drains it.
std::vector<FakeEvent> g_Queue;
// Valid only between InitEvent and CleanupEvent, since the handle is dereferenced without a test
// for null.
FakeEvent& Record(M::Event* ev)
{
    return *static_cast<FakeEvent*>(ev->m_Ptr.value);
}
void InitEvent(M::Event* self, int32_t)
{
    // Each event object owns its own record, which CleanupEvent deletes.
    self->m_Ptr.value = new FakeEvent();
}
void CleanupEvent(M::Event* self)
{
    delete static_cast<FakeEvent*>(self->m_Ptr.value);
    // Cleared after the delete, so a second cleanup deletes a null pointer, which does nothing.
    self->m_Ptr.value = nullptr;
}
// Registered for both the raw type and the type, so the two cannot differ in these tests.
int32_t EventType(M::Event* ev)
{
    return Record(ev).type;
}
int32_t EventModifiers(M::Event* ev)
{
    return Record(ev).modifiers;
}
char16_t EventCharacter(M::Event* ev)
{
    return Record(ev).character;
}
int32_t EventKeyCode(M::Event* ev)
{
    return Record(ev).keyCode;
}
QuarnString* EventCommand(M::Event* ev)
{
    return quarn_string_new(Record(ev).command.c_str());
}
// Copies the front event into the record the caller's event already owns, then removes it from the
// queue. On an empty queue it returns false and leaves the caller's event as it was.
bool PopEvent(M::Event* out)
{
    if (g_Queue.empty())
        return false;
    Record(out) = g_Queue.front();
    g_Queue.erase(g_Queue.begin());
    return true;
}

// The event hands its argument over as a plain object; it is a string here. Both listeners write
// to one list, so a test can check the order of changes and ends as well as their text.
void HeardChange(QuarnObject* text)
{
    g_Heard.push_back("changed " + TextOf(reinterpret_cast<QuarnString*>(text)));
}
void HeardEnd(QuarnObject* text)
{
    g_Heard.push_back("ended " + TextOf(reinterpret_cast<QuarnString*>(text)));
}
// Wraps a plain function as a delegate. There is no target object to hold state, which is why the
// listeners record into a global.
M::Events::EventAction<M::Events::EventObject>* Action(void (*heard)(QuarnObject*))
{
    return static_cast<M::Events::EventAction<M::Events::EventObject>*>(quarn_delegate_new_native(
        QuarnClassOf<M::Events::EventAction<M::Events::EventObject>>, reinterpret_cast<QuarnMethodPointer>(heard)));
}

QuarnString* S(const char* text)
{
    return quarn_string_new(text);
}

class InputFieldTest : public CanvasWorldTest
{
protected:
    // Runs once per suite. InputFieldFramesTest inherits the pair, so the font class is set up and
    // cleaned up again for that suite.
    static void SetUpTestSuite() { ::Font::InitializeClass(); }
    static void TearDownTestSuite() { ::Font::CleanupClass(); }
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        // Most tests edit in place; those about the on-screen keyboard set 8 themselves before
        // they activate a field.
        g_Platform = 2;
        g_Composition.clear();
        g_CopyBuffer.clear();
        g_Native.clear();
        g_Heard.clear();
        g_Keyboard = FakeKeyboard{};
        g_Queue.clear();
        MakeCanvas(m_CanvasObject);
    }
    void TearDown() override
    {
        // Texts go before their fonts, so that each leaves the font tracker on its disable.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it); o && o->IsDerivedFrom(ClassID(GameObject)))
                DestroyObjectImmediate(o);
        // By now no label is left that uses these fonts.
        for (auto it = m_Fonts.rbegin(); it != m_Fonts.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectImmediate(o);
        CanvasWorldTest::TearDown();
        // Back to the initial value, so that tests outside this fixture find the platform they
        // started with.
        g_Platform = 8;
    }

    /// Letters, digits and the space advance 10 at the font's own size.
    M::Font* FixedFont()
    {
        ::Font& font = *static_cast<::Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        // Kept apart from m_Owned, because TearDown has to destroy the fonts after the objects
        // that use them.
        m_Fonts.push_back(font.GetInstanceID());
        // The same size the labels ask for, so glyphs are not scaled and a width of 100 holds
        // exactly ten characters.
        font.m_FontSize = 10;
        font.m_LineSpacing = 10.0f;
        font.m_Ascent = 8.0f;
        // The asterisk is included because password fields show it in place of each character.
        for (uint32_t c : std::u32string(U" 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*"))
        {
            TextRendering::GlyphRecord glyph;
            glyph.index = c;
            glyph.advance = 10.0f;
            glyph.vert = Rectf(1, 0, 8, -10);
            glyph.uv = Rectf(0.0f, 0.0f, 0.125f, 0.25f);
            font.m_CharacterRects.push_back(glyph);
        }
        // Called once the metrics and glyph records are complete, so the font wakes with its final
        // data.
        font.AwakeAfterLoad(3);
        return Wrapper<M::Font>(font);
    }

    /// A field without a label: only the editing model runs.
    UI::InputField* MakeBareField(const char* text = "")
    {
        GameObject& go = MakeUIObject("Field", 100, 20, m_CanvasObject);
        auto* field = Wrapper<UI::InputField>(AddToolkitComponent(go, QuarnClassOf<UI::InputField>));
        // The text goes in before the listeners are attached, so the initial value is not reported
        // as a change.
        UI::InputField_set_text(field, S(text));
        Listen(field);
        return field;
    }
    /// A field of the width over a label child with a fixed 10-unit font.
    UI::InputField* MakeField(float width, const char* text = "")
    {
        GameObject& go = MakeUIObject("Field", width, 20, m_CanvasObject);
        // A child of the field's object and of the same size, so the label's width is the space
        // the text has to fit in.
        GameObject& labelObject = MakeUIObject("Label", width, 20, &go);
        m_Label = Wrapper<UI::Text>(AddToolkitComponent(labelObject, QuarnClassOf<UI::Text>));
        UI::Text_set_font(m_Label, FixedFont());
        UI::Text_set_fontSize(m_Label, 10);
        auto* field = Wrapper<UI::InputField>(AddToolkitComponent(go, QuarnClassOf<UI::InputField>));
        // Assigned before the text, so that setting the text also fills the label.
        field->m_TextComponent = m_Label;
        UI::InputField_set_text(field, S(text));
        Listen(field);
        return field;
    }
    // Attaches both listeners and empties the record, so a test sees only what it causes itself.
    static void Listen(UI::InputField* field)
    {
        M::Events::SerializableEvent_AddListener<M::Events::EventObject>(field->m_OnValueChanged, Action(&HeardChange));
        M::Events::SerializableEvent_AddListener<M::Events::EventObject>(field->m_OnEndEdit, Action(&HeardEnd));
        g_Heard.clear();
    }
    // The stored text, whole and unmasked; LabelText gives what is displayed, which can be a
    // masked or shortened part of it.
    static std::string TextIn(UI::InputField* field) { return TextOf(field->m_Text); }
    std::string LabelText() const { return TextOf(UI::Text_get_text(m_Label)); }

    /// A key-down event as the shell queues one.
    static M::Event* Key(int32_t keyCode, char16_t character = 0, int32_t modifiers = 0)
    {
        M::Event* ev = M::Event_new();
        // Type 4 is the key-down type in these records. The command stays empty, as only command
        // events carry one.
        Record(ev) = FakeEvent{4, keyCode, modifiers, character};
        return ev;
    }

    GameObject* m_CanvasObject = nullptr;
    UI::Text* m_Label = nullptr;
    // Instance IDs, not pointers, so a font that is already destroyed is found to be null instead
    // of being touched.
    std::vector<int> m_Fonts;
};

TEST(InputFieldCharInfo, LettersAndCaseOverTheWholeBasicPlane)
{
    EXPECT_TRUE(quarn_char_is_letter(u'a'));
    EXPECT_TRUE(quarn_char_is_letter(u'\u00e9'));
    EXPECT_TRUE(quarn_char_is_letter(u'\u0416'));
    EXPECT_FALSE(quarn_char_is_letter(u'1'));
    // 0xD83D is half of a surrogate pair; single UTF-16 units are classified, so it has no letter
    // value of its own.
    EXPECT_FALSE(quarn_char_is_letter(0xD83D)) << "a surrogate unit is no letter";
    EXPECT_EQ(quarn_char_to_upper(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(quarn_char_to_lower(u'\u0416'), u'\u0436');
    // Units without a case mapping come back unchanged.
    EXPECT_EQ(quarn_char_to_upper(0xDC00), 0xDC00);
    EXPECT_TRUE(quarn_char_is_upper(u'Q'));
    EXPECT_TRUE(quarn_char_is_lower(u'q'));
}

TEST_F(InputFieldTest, FiltersAcceptRejectAndRecase)
{
    struct Case
    {
        UI::CharacterFilter filter;
        const char* text;
        // Index at which the character would be inserted, passed to the filter separately from the
        // caret.
        int32_t pos;
        char16_t ch;
        // The character that is inserted, perhaps in another case; 0 means it is rejected.
        char16_t expected;
        int32_t selectionEnd; ///< where both caret ends sit
    };
    using F = UI::CharacterFilter;
    // The two rows with '-' at position 1 of "12" differ only in the selection end: at 2 the minus
    // is refused, at 0 it is accepted. In "-12" nothing may go before the minus. PersonName
    // changes case by what comes before: 'b' after a space becomes 'B', 'N' after a letter becomes
    // 'n'.
    const Case cases[] = {
        {F::Integer, "12", 0, u'-', u'-', 2},
        {F::Integer, "12", 1, u'-', 0, 2},
        {F::Integer, "12", 1, u'-', u'-', 0}, // a selection end at 0
        {F::Integer, "-12", 0, u'3', 0, 3},
        {F::Integer, "-12", 0, u'-', 0, 3},
        {F::Integer, "12", 2, u'.', 0, 2},
        {F::Integer, "12", 2, u'x', 0, 2},
        {F::Decimal, "12", 2, u'.', u'.', 2},
        {F::Decimal, "1.2", 3, u'.', 0, 3},
        {F::Alphanumeric, "", 0, u'Z', u'Z', 0},
        {F::Alphanumeric, "", 0, u'\u00e9', 0, 0},
        {F::PersonName, "ann ", 4, u'b', u'B', 4},
        {F::PersonName, "an", 1, u'N', u'n', 2},
        {F::PersonName, "o'", 1, u'B', u'B', 2},
        {F::PersonName, "o'b", 2, u'\'', 0, 3},
        {F::PersonName, "ann ", 3, u' ', 0, 4},
        {F::PersonName, "", 0, u'a', u'A', 0},
        {F::PersonName, "ann", 2, u'1', 0, 3},
        {F::Email, "a@b", 3, u'@', 0, 3},
        {F::Email, "a.", 1, u'.', 0, 2},
        {F::Email, "ab", 1, u'.', u'.', 2},
        {F::Email, "ab", 2, u'~', u'~', 2},
        {F::Email, "ab", 2, u' ', 0, 2},
    };
    UI::InputField* field = MakeBareField();
    for (const Case& c : cases)
    {
        // Written directly, so the content type is not switched along with it.
        field->m_CharacterFilter = c.filter;
        UI::InputField_set_text(field, S(c.text));
        // Set last, so that the text setter cannot disturb the caret ends the case asks for.
        field->m_AnchorIndex = field->m_FocusIndex = c.selectionEnd;
        // Text and position are passed in, but the filter reads the selection from the field
        // itself, so both have to match the case.
        EXPECT_EQ(UI::InputField_ValidateCharacter(field, S(c.text), c.pos, c.ch), c.expected)
            << int(c.filter) << " \"" << c.text << "\" at " << c.pos << " unit " << int(c.ch);
    }
}

TEST_F(InputFieldTest, PresetsSetTheirSettingsAndLineTypeSwitchesOthersToCustom)
{
    UI::InputField* field = MakeBareField();
    // Starts out different from what the preset wants, so the check below proves that the preset
    // writes the line type.
    field->m_LineType = UI::LineMode::MultiLineEnterBreaks;
    UI::InputField_set_contentType(field, UI::InputContentType::Pin);
    EXPECT_EQ(field->m_LineType, UI::LineMode::SingleLine);
    EXPECT_EQ(field->m_InputType, UI::InputKind::Password);
    EXPECT_EQ(field->m_KeyboardType, M::TouchScreenKeyboardType::NumberPad);
    EXPECT_EQ(field->m_CharacterFilter, UI::CharacterFilter::Integer);

    UI::InputField_set_contentType(field, UI::InputContentType::Email);
    UI::InputField_set_lineType(field, UI::LineMode::MultiLineEnterSubmits);
    // The Email preset is bound to a single line, so a multi-line type breaks it and the field
    // becomes Custom.
    EXPECT_EQ(field->m_ContentType, UI::InputContentType::Custom);
    EXPECT_EQ(field->m_CharacterFilter, UI::CharacterFilter::Email) << "Custom keeps the settings";

    UI::InputField_set_contentType(field, UI::InputContentType::Autocorrect);
    UI::InputField_set_lineType(field, UI::LineMode::SingleLine);
    // Autocorrect leaves the line type open, so changing it keeps the preset.
    EXPECT_EQ(field->m_ContentType, UI::InputContentType::Autocorrect);

    // Setting a filter by hand leaves the preset, whichever one it was.
    UI::InputField_set_characterFilter(field, UI::CharacterFilter::Decimal);
    EXPECT_EQ(field->m_ContentType, UI::InputContentType::Custom);

    UI::InputField_set_characterLimit(field, -3);
    // A negative limit is raised to 0.
    EXPECT_EQ(field->m_CharacterLimit, 0);
}

TEST_F(InputFieldTest, SelectionWordsAndDeletionAtTheEnds)
{
    UI::InputField* field = MakeBareField("abc");
    UI::InputField_SelectAll(field);
    // Select-all puts the anchor at the end and the moving end at the start, so the anchor can be
    // the larger index. Code that takes the selected text has to order the two first.
    EXPECT_EQ(field->m_AnchorIndex, 3);
    EXPECT_EQ(field->m_FocusIndex, 0);
    EXPECT_EQ(TextOf(UI::InputField_SelectedText(field)), "abc");

    UI::InputField_set_text(field, S("ab cd"));
    UI::InputField_set_caretPosition(field, 0);
    // In "ab cd" the second word starts at index 3, just after the space. It is the next start
    // seen from 0 and the previous one seen from 4.
    EXPECT_EQ(UI::InputField_NextWordStart(field), 3);
    UI::InputField_set_caretPosition(field, 4);
    EXPECT_EQ(UI::InputField_PreviousWordStart(field), 3);
    // Extends the selection: the anchor stays at 4 and the focus moves to 3, which selects the
    // character at index 3, "c".
    UI::InputField_MoveCaretLeft(field, true, false);
    EXPECT_EQ(TextOf(UI::InputField_SelectedText(field)), "c");
    // Without extending, a move first collapses the selection. The caret lands on the right end,
    // 4, and does not go one further to 5.
    UI::InputField_MoveCaretRight(field, false, false);
    EXPECT_EQ(field->m_AnchorIndex, 4) << "a selection collapses to its right end";
    EXPECT_EQ(field->m_FocusIndex, 4);
    UI::InputField_MoveCaretLeft(field, false, true);
    EXPECT_EQ(field->m_FocusIndex, 3) << "a word left";

    g_Heard.clear();
    UI::InputField_set_caretPosition(field, 0);
    // Nothing lies before index 0 or after index 5, so neither call changes the text or raises an
    // event.
    UI::InputField_DeleteBackward(field);
    UI::InputField_set_caretPosition(field, 5);
    UI::InputField_DeleteForward(field);
    EXPECT_EQ(TextIn(field), "ab cd");
    EXPECT_TRUE(g_Heard.empty());
    // From the end this removes the "d": one change event, and the caret goes from 5 to 4.
    UI::InputField_DeleteBackward(field);
    EXPECT_EQ(g_Heard, (Lines{"changed ab c"}));
    EXPECT_EQ(UI::InputField_get_caretPosition(field), 4);

    // Read-only blocks deletion too, not just typing; the text stays as the last edit left it.
    field->m_ReadOnly = true;
    UI::InputField_DeleteBackward(field);
    EXPECT_EQ(TextIn(field), "ab c");
}

TEST_F(InputFieldTest, TheLimitIsTestedAfterTheSelectionGoes)
{
    UI::InputField* field = MakeBareField("abc");
    UI::InputField_set_characterLimit(field, 3);
    UI::InputField_AppendCharacter(field, u'x');
    EXPECT_EQ(TextIn(field), "abc") << "at the limit";
    UI::InputField_SelectAll(field);
    // The three selected characters are removed first, so the length is 0 when it is compared with
    // the limit of 3. Testing the limit earlier would make it impossible to type over a full
    // field.
    UI::InputField_AppendCharacter(field, u'x');
    EXPECT_EQ(TextIn(field), "x");
    EXPECT_EQ(UI::InputField_get_caretPosition(field), 1);
}

TEST_F(InputFieldTest, KeysOnThePlatformThatEditsInPlace)
{
    UI::InputField* field = MakeField(200, "abc");
    UI::InputField_ActivateNow(field);
    ASSERT_TRUE(field->m_HasFocus);
    EXPECT_EQ(field->m_AnchorIndex, 3) << "activation selects all";

    // Typing replaces the selection; escape restores the text of activation.
    EXPECT_EQ(UI::InputField_HandleKeyEvent(field, Key(120, u'x')), UI::EditResult::Continue);
    // Activation had selected "abc", so the one key replaced all of it.
    EXPECT_EQ(TextIn(field), "x");
    g_Heard.clear();
    // The key event only reports that editing should finish. The caller has to deactivate the
    // field, as the next line does and as OnSelectedUpdate does for queued events.
    EXPECT_EQ(UI::InputField_HandleKeyEvent(field, Key(27)), UI::EditResult::Finish);
    UI::InputField_Deactivate(field);
    EXPECT_EQ(TextIn(field), "abc");
    // The restored text is announced as a change before the end event, so a listener that follows
    // only changes ends up with the right value.
    EXPECT_EQ(g_Heard, (Lines{"changed abc", "ended abc"}));
    // Deactivation also resets the caret, so no selection from the last session is left.
    EXPECT_EQ(field->m_AnchorIndex, 0);

    // Copy and cut in a password field put the empty string.
    UI::InputField_ActivateNow(field);
    // A known value beforehand shows that the buffer is really written, even when what is written
    // is empty.
    g_CopyBuffer = "before";
    // Modifier 2 turns c, x and v into copy, cut and paste. Activation selected everything, so the
    // copy takes the whole text.
    UI::InputField_HandleKeyEvent(field, Key(99, u'c', 2));
    EXPECT_EQ(g_CopyBuffer, "abc");
    field->m_InputType = UI::InputKind::Password;
    g_CopyBuffer = "before";
    UI::InputField_HandleKeyEvent(field, Key(99, u'c', 2));
    EXPECT_EQ(g_CopyBuffer, "");
    g_CopyBuffer = "before";
    UI::InputField_HandleKeyEvent(field, Key(120, u'x', 2));
    EXPECT_EQ(g_CopyBuffer, "");
    // The cut still removes the selection in a password field; only what goes into the buffer is
    // withheld.
    EXPECT_EQ(TextIn(field), "");
    // The hex escape ends before z, which is no hex digit, so the string is a, the unit 1 and z.
    g_CopyBuffer = "a\x01z";
    UI::InputField_HandleKeyEvent(field, Key(118, u'v', 2));
    EXPECT_EQ(TextIn(field), "az") << "paste drops control units";

    // Return inserts a line feed only in MultiLineEnterBreaks; single-line ignores tab, LF, CR.
    field->m_InputType = UI::InputKind::Standard;
    UI::InputField_set_text(field, S(""));
    // Key code 0 with a character: the character alone has to be refused, without the return key
    // being recognised.
    for (char16_t ch : {u'\t', u'\n', u'\r'})
        UI::InputField_HandleKeyEvent(field, Key(0, ch));
    EXPECT_EQ(TextIn(field), "");
    // Key code 13 finishes a single-line field whatever character comes with it.
    EXPECT_EQ(UI::InputField_HandleKeyEvent(field, Key(13, u'\n')), UI::EditResult::Finish);
    field->m_LineType = UI::LineMode::MultiLineEnterSubmits;
    EXPECT_EQ(UI::InputField_HandleKeyEvent(field, Key(13, u'\n')), UI::EditResult::Finish);
    field->m_LineType = UI::LineMode::MultiLineEnterBreaks;
    EXPECT_EQ(UI::InputField_HandleKeyEvent(field, Key(13, u'\r')), UI::EditResult::Continue);
    // The carriage return was stored as a line feed, so the text holds one kind of line break.
    EXPECT_EQ(TextIn(field), "\n");
}

TEST_F(InputFieldTest, TheSelectedUpdatePopsKeysAndTheSelectAllCommand)
{
    UI::InputField* field = MakeField(200, "ab");
    UI::InputField_ActivateNow(field);
    // Drops the selection made by activation; otherwise the queued c would replace "ab" instead of
    // following it.
    UI::InputField_MoveCaretToEnd(field, false);
    // A typed character, then a command event of type 14 that carries its action as a name and not
    // as a key.
    g_Queue = {FakeEvent{4, 0, 0, u'c'}, FakeEvent{14, 0, 0, 0, "SelectAll"}};
    UI::SystemEventRecord* record = UI::EventSystem_get_selectionRecord(AddEventSystem(MakeObject("Events")));
    // Drains the queue in one call, so both events take effect within one update and in their
    // order: first the text becomes "abc", then all three characters are selected.
    UI::InputField_OnSelectedUpdate(field, record);
    EXPECT_EQ(TextIn(field), "abc");
    EXPECT_EQ(field->m_AnchorIndex, 3);
    EXPECT_EQ(field->m_FocusIndex, 0);
    g_Queue = {FakeEvent{4, 13, 0, u'\n'}, FakeEvent{4, 0, 0, u'z'}};
    UI::InputField_OnSelectedUpdate(field, record);
    EXPECT_FALSE(field->m_HasFocus) << "return ends editing";
    // The z stays queued. Handling it would type into a field that has already ended its edit.
    EXPECT_EQ(g_Queue.size(), 1u) << "the loop stops at the end of editing";
}

TEST_F(InputFieldTest, ThePressedLookShowsOncePerFocus)
{
    UI::InputField* field = MakeField(200, "abc");
    // No visual transition, so the test covers only the flag that remembers whether the pressed
    // look was shown.
    field->m_Transition = UI::TransitionKind::None;
    UI::InputField_ApplyStateTransition(field, UI::SelectionState::Pressed, true);
    EXPECT_TRUE(field->m_PressShown);
    // Focus alone does not clear the flag; it lasts until the field is deactivated, and then the
    // next focus can show the look again.
    UI::InputField_ActivateNow(field);
    UI::InputField_Deactivate(field);
    EXPECT_FALSE(field->m_PressShown) << "deactivation forgets it";
}

TEST_F(InputFieldTest, TheOnScreenKeyboardOpensAtTheNextLateUpdateAndIsFiltered)
{
    g_Platform = 8;
    UI::InputField* field = MakeField(200, "");
    UI::InputField_set_contentType(field, UI::InputContentType::Integer);
    // Only asks for activation; the keyboard is opened by LateUpdate. ActivateNow, used in other
    // tests, does it at once.
    UI::InputField_Activate(field);
    EXPECT_TRUE(g_Native.empty()) << "not in the same frame";
    UI::InputField_LateUpdate(field);
    // The integer preset asks for keyboard type 4 without correction. The trailing space stands
    // before the initial text, which is empty.
    ASSERT_EQ(g_Native, (Lines{"open 4 autocorrect 0 secure 0 "}));
    EXPECT_TRUE(field->m_HasFocus);

    // Stands for the user typing. On its next update the field reads the whole text and passes it
    // through the filter character by character: "a1b2" leaves "12".
    g_Keyboard.text = "a1b2";
    UI::InputField_LateUpdate(field);
    EXPECT_EQ(TextIn(field), "12");
    EXPECT_EQ(g_Keyboard.text, "12") << "the filtered text is written back";
    // One event for the whole new text, not one for each accepted character.
    EXPECT_EQ(g_Heard, (Lines{"changed 12"}));

    // The field notices this by asking at its next update; it then ends the edit and closes the
    // keyboard itself.
    g_Keyboard.done = true;
    UI::InputField_LateUpdate(field);
    EXPECT_FALSE(field->m_HasFocus);
    EXPECT_EQ(g_Heard.back(), "ended 12");
    EXPECT_FALSE(g_Keyboard.active);
}

TEST_F(InputFieldTest, KeyboardKindsAndALineFeedThatSubmits)
{
    g_Platform = 8;
    UI::InputField* field = MakeField(200, "pw");
    UI::InputField_set_contentType(field, UI::InputContentType::Password);
    UI::InputField_ActivateNow(field);
    EXPECT_EQ(g_Native.back(), "open 0 autocorrect 0 secure 1 pw");
    // Closes the first keyboard, so that the next activation opens one with the new settings.
    UI::InputField_Deactivate(field);

    UI::InputField_set_contentType(field, UI::InputContentType::Autocorrect);
    // With this line type a line break in the keyboard's text means submit.
    field->m_LineType = UI::LineMode::MultiLineEnterSubmits;
    UI::InputField_ActivateNow(field);
    EXPECT_EQ(g_Native.back(), "open 0 autocorrect 1 secure 0 pw");
    g_Heard.clear();
    // A carriage return counts as the break too. The text before it is kept, "more" is dropped and
    // editing ends, with only the end event raised.
    g_Keyboard.text = "pw ok\rmore";
    UI::InputField_LateUpdate(field);
    EXPECT_FALSE(field->m_HasFocus);
    EXPECT_EQ(g_Heard, (Lines{"ended pw ok"}));
    EXPECT_EQ(TextIn(field), "pw ok");
}

TEST_F(InputFieldTest, ASingleLineLabelShowsTheCharactersThatFitAroundTheCaret)
{
    // 100 units wide at 10 a character: ten fit.
    UI::InputField* field = MakeField(100, "abcdefghijklmnopqrst");
    EXPECT_EQ(LabelText(), "abcdefghij") << "unfocused, from the start";
    UI::InputField_ActivateNow(field);
    UI::InputField_MoveCaretToEnd(field, false);
    // The caret is at 20 and ten characters fit, so the window covers indices 10 to 19.
    EXPECT_EQ(LabelText(), "klmnopqrst");
    UI::InputField_MoveCaretToStart(field, false);
    EXPECT_EQ(LabelText(), "abcdefghij");

    field->m_InputType = UI::InputKind::Password;
    g_Composition = "xy";
    // Neither the direct write to the input type nor the new composition updates the label, so it
    // is asked to.
    UI::InputField_RefreshLabel(field);
    // Twenty characters and two composed ones make 22 to mask, of which the label still shows only
    // the ten that fit.
    EXPECT_EQ(LabelText(), "**********") << "the composition is masked too";
    g_Composition.clear();
}

TEST_F(InputFieldTest, ASelectionOverTwoLinesIsTwoRectanglesAndTheCaretOneQuad)
{
    UI::InputField* field = MakeField(100, "abc\ndef");
    field->m_LineType = UI::LineMode::MultiLineEnterBreaks;
    UI::InputField_ActivateNow(field);
    // Selection and caret quads are placed from the label's laid-out characters, so the label has
    // to be drawn once before they are built.
    UI::VertexHelper* drawn = UI::VertexHelper_ctor();
    UI::Text_OnPopulateMesh(m_Label, drawn); // lays the label out in its draw generator
    // Collects the positions of a helper's vertices, in the order they were added.
    const auto corners = [](UI::VertexHelper* vh) {
        std::vector<M::Vector3> out(size_t(UI::VertexHelper_get_currentVertCount(vh)));
        for (size_t i = 0; i < out.size(); ++i)
        {
            M::UIVertex v;
            UI::VertexHelper_PopulateUIVertex(vh, &v, int32_t(i));
            out[i] = v.position;
        }
        return out;
    };

    field->m_AnchorIndex = 1; // "bc", the line feed, then "d"
    // In "abc\ndef" the line feed is index 3 and "d" is 4, so the range from 1 up to 5 covers b,
    // c, the break and d.
    field->m_FocusIndex = 5;
    UI::VertexHelper* selection = UI::VertexHelper_ctor();
    UI::InputField_BuildSelectionQuads(field, selection, M::Vector2{0, 0});
    const std::vector<M::Vector3> rects = corners(selection);
    ASSERT_EQ(rects.size(), 8u);
    // Two triangles, so six indices, for each of the two rectangles.
    EXPECT_EQ(UI::VertexHelper_get_currentIndexCount(selection), 12);
    // "b" starts at 10 and "c" ends at 30. The line feed itself adds no width.
    EXPECT_FLOAT_EQ(rects[1].x - rects[0].x, 20.0f) << "the first ends after the first line's last letter";
    // "b" starts one letter in, so the start of the line is ten units to its left.
    EXPECT_FLOAT_EQ(rects[4].x, rects[0].x - 10.0f) << "the second starts the next line";
    // Vertex 0 is on the lower edge of the first rectangle and vertex 6 on the upper edge of the
    // second, so equal heights mean the lines meet without a gap.
    EXPECT_FLOAT_EQ(rects[6].y, rects[0].y) << "one line below";

    // Points to characters: the left half of a letter is before it, the right half after.
    const float left = rects[0].x - 10.0f, firstTop = rects[2].y, secondTop = rects[6].y;
    // "b" covers 10 to 20 with its middle at 15: 13 gives the index before it, 1, and 17 the one
    // after it, 2.
    EXPECT_EQ(UI::InputField_CharacterIndexAtLocalPoint(field, M::Vector2{left + 13, firstTop - 2}), 1);
    EXPECT_EQ(UI::InputField_CharacterIndexAtLocalPoint(field, M::Vector2{left + 17, firstTop - 2}), 2);
    // The same x on the second line falls in the right half of "e", index 5, so the caret goes to
    // 6.
    EXPECT_EQ(UI::InputField_CharacterIndexAtLocalPoint(field, M::Vector2{left + 17, secondTop - 2}), 6);
    // Points outside the text are held to its ends; 7 is the length of "abc\ndef".
    EXPECT_EQ(UI::InputField_CharacterIndexAtLocalPoint(field, M::Vector2{left + 500, secondTop - 2}), 7)
        << "past the last line's end";
    EXPECT_EQ(UI::InputField_CharacterIndexAtLocalPoint(field, M::Vector2{left, secondTop - 500}), 7)
        << "below every line";

    // Both ends equal means no selection, which is when the caret is drawn.
    field->m_AnchorIndex = field->m_FocusIndex = 2;
    field->m_CaretVisible = true;
    field->m_CaretWidth = 2;
    UI::VertexHelper* caret = UI::VertexHelper_ctor();
    UI::InputField_BuildCaretQuad(field, caret, M::Vector2{0.25f, 0});
    const std::vector<M::Vector3> quad = corners(caret);
    ASSERT_EQ(quad.size(), 4u);
    // "b" starts at rects[0].x and the third letter ten units later; the offset adds the 0.25.
    EXPECT_FLOAT_EQ(quad[0].x, rects[0].x + 10.25f) << "before the third letter, moved by the offset";
    EXPECT_FLOAT_EQ(quad[1].x - quad[0].x, 2.0f);
    field->m_CaretVisible = false;
    // Emptied first, so that the count below shows only what the next call adds.
    UI::VertexHelper_Clear(caret);
    UI::InputField_BuildCaretQuad(field, caret, M::Vector2{0, 0});
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(caret), 0) << "the hidden blink phase draws nothing";
    for (UI::VertexHelper* vh : {drawn, selection, caret})
        UI::VertexHelper_Dispose(vh);
}

TEST_F(InputFieldTest, TheCaretObjectIsMadeAtTheRebuildOnlyWhereTheKeyboardHidesItsLine)
{
    g_Platform = 8;
    UI::InputField* field = MakeField(100, "ab");
    // No blinking, so the caret is not in a hidden phase when its mesh is checked.
    field->m_CaretBlinkRate = 0;
    UI::InputField_ActivateNow(field);
    M::Canvas_SendWillRenderCanvases();
    EXPECT_EQ(field->m_CaretRenderer, nullptr) << "the keyboard shows its own text line";

    // With the keyboard's own text line hidden, the field has to draw the caret itself.
    field->m_HideMobileInput = true;
    // The field was just written directly, so nothing has queued a rebuild yet; this does.
    UI::InputField_MarkCaretGeometryDirty(field);
    M::Canvas_SendWillRenderCanvases();
    ASSERT_NE(field->m_CaretRenderer, nullptr);
    M::GameObject* caret = M::Component_get_gameObject(field->m_CaretRenderer);
    EXPECT_EQ(TextOf(M::Object_get_name(caret)), "Field Input Caret");
    EXPECT_EQ(M::Object_get_hideFlags(caret), 52);
    M::Transform* fieldTransform = M::Component_get_transform(field);
    // The label and the new caret object. A second rebuild must not add a third child.
    ASSERT_EQ(M::Transform_get_childCount(fieldTransform), 2);
    // Earlier siblings are drawn first, so index 0 puts the caret and the selection behind the
    // letters.
    EXPECT_EQ(M::Transform_GetChild(fieldTransform, 0), M::GameObject_get_transform(caret)) << "drawn under the label";
    EXPECT_EQ(M::GameObject_get_transform(caret), reinterpret_cast<M::Transform*>(field->m_CaretTransform));
    UI::LayoutElement* element = M::GameObject_GetComponent<UI::LayoutElement>(caret);
    ASSERT_NE(element, nullptr);
    // Keeps a layout group on the field from giving the caret object a place of its own.
    EXPECT_TRUE(UI::LayoutElement_get_ignoreLayout(element));
    EXPECT_TRUE(M::Vector2_op_Equality(M::RectTransform_get_sizeDelta(field->m_CaretTransform), M::Vector2{100, 20}))
        << "the caret's rect follows the label's";
    ASSERT_NE(field->m_Mesh, nullptr);
    EXPECT_EQ(M::Mesh_get_vertices(field->m_Mesh)->length, 4) << "the caret quad";

    UI::InputField_SelectAll(field);
    UI::InputField_MarkCaretGeometryDirty(field);
    M::Canvas_SendWillRenderCanvases();
    // Four vertices again, but now from the selection, which takes the place of the caret quad.
    EXPECT_EQ(M::Mesh_get_vertices(field->m_Mesh)->length, 4) << "one selection rectangle";
    UI::InputField_Deactivate(field);
    M::Canvas_SendWillRenderCanvases();
    // The mesh is emptied, not destroyed; that happens only on disabling, below.
    EXPECT_EQ(M::Mesh_get_vertices(field->m_Mesh)->length, 0) << "nothing drawn unfocused";

    M::Behaviour_set_enabled(field, false);
    EXPECT_EQ(field->m_Mesh, nullptr) << "disabling destroys the mesh";
    EXPECT_FALSE(UI::IsNullObject(field->m_CaretRenderer)) << "and keeps the object";
}

/// With frames of unscaled time.
class InputFieldFramesTest : public InputFieldTest
{
protected:
    void SetUp() override
    {
        // The fixture's objects and globals come first, then the virtual clock starts.
        InputFieldTest::SetUp();
        m_Frames.Start();
    }
    void TearDown() override
    {
        // The objects are destroyed while the virtual clock is still running, so their routines
        // end under the clock that drove them.
        InputFieldTest::TearDown();
        m_Frames.Stop();
    }
    // Advances the clock by one frame of dt seconds, in which waiting routines can go on.
    void NextFrame(double dt) { m_Frames.Next(dt); }
    VirtualFrames m_Frames;
};

TEST_F(InputFieldFramesTest, RateTwoTogglesEveryQuarterSecondAndRateZeroIsSteady)
{
    UI::InputField* field = MakeField(100, "ab");
    field->m_CaretBlinkRate = 2;
    UI::InputField_ActivateNow(field);
    // Activation starts the routine when the rate is above 0.
    ASSERT_NE(field->m_BlinkCoroutine, nullptr);
    std::string phases;
    for (int frame = 0; frame < 8; ++frame)
    {
        NextFrame(0.125);
        phases += field->m_CaretVisible ? '1' : '0';
    }
    // Two blinks a second make a period of 0.5 s, half shown and half hidden. At 0.125 s a frame
    // the caret is shown at 0.125, hidden at 0.25 and 0.375, shown at 0.5 and 0.625, and so on.
    EXPECT_EQ(phases, "10011001") << "an eighth of a second a frame";

    // The running routine is not stopped here; it sees the new rate at its next step, hence the
    // frame before the check.
    UI::InputField_set_caretBlinkRate(field, 0);
    NextFrame(0.125);
    EXPECT_EQ(field->m_BlinkCoroutine, nullptr) << "the routine ends with a rate of 0";
    // Half a second in all, long enough for the old rate to have hidden the caret at least once.
    for (int frame = 0; frame < 4; ++frame)
    {
        NextFrame(0.125);
        EXPECT_TRUE(field->m_CaretVisible) << frame;
    }
}

TEST_F(InputFieldFramesTest, ADragSelectsToThePointerAndBeyondTheLabelStepsAfterEachTwentiethOfASecond)
{
    UI::InputField* field = MakeField(100, "abcdefghijklmnopqrst");
    NextFrame(0.06); // the clock's first frame is a short one
    UI::InputField_ActivateNow(field);
    // Puts both ends at 0, so the anchor is known and the label shows "abcdefghij".
    UI::InputField_MoveCaretToStart(field, false);
    UI::VertexHelper* drawn = UI::VertexHelper_ctor();
    UI::Text_OnPopulateMesh(m_Label, drawn); // the drawn label's characters, ten units apart
    UI::VertexHelper_Dispose(drawn);
    // On an overlay canvas screen points are world points; the label spans -50 to 50.
    const M::Vector3 centre = M::Transform_get_position(M::Component_get_transform(m_Label));
    UI::PointerEventRecord* e = UI::NewPointerEventRecord(nullptr);
    // Sets the pointer x units from the label's centre, at the height of its only line.
    const auto pointAt = [&](float x) { e->position = M::Vector2{centre.x + x, centre.y}; };

    UI::InputField_OnDragBegun(field, e);
    EXPECT_TRUE(field->m_Dragging);
    // The label starts at -50, so this is 34 units in. "d" covers 30 to 40, and its left half
    // gives index 3.
    pointAt(-16); // the left half of "d"
    UI::InputField_OnDragged(field, e);
    EXPECT_EQ(TextOf(UI::InputField_SelectedText(field)), "abc");
    EXPECT_TRUE(UI::InputField_IsSelectionInVisibleRange(field));
    EXPECT_FALSE(field->m_DragOutsideText);
    // While the pointer is over the text the drag event alone sets the selection, and no routine
    // is needed.
    EXPECT_EQ(field->m_DragCoroutine, nullptr);

    pointAt(80); // right of the label: to the last shown character, then a unit a step
    UI::InputField_OnDragged(field, e);
    EXPECT_TRUE(field->m_DragOutsideText);
    ASSERT_NE(field->m_DragCoroutine, nullptr);
    // The drag itself goes to 10, the end of the shown characters; the first step adds one.
    EXPECT_EQ(field->m_FocusIndex, 11) << "the routine's first step runs at once";
    for (int frame = 0; frame < 3; ++frame)
        NextFrame(0.06); // each frame outlasts the single-line wait of 0.05 s
    // One step in each of the three frames: 11 + 3.
    EXPECT_EQ(field->m_FocusIndex, 14);
    EXPECT_EQ(field->m_AnchorIndex, 0) << "the anchor stays";
    // The window ends at the moving end: ten characters from index 4 to 13.
    EXPECT_EQ(LabelText(), "efghijklmn") << "the label follows the moving end";
    EXPECT_FALSE(UI::InputField_IsSelectionInVisibleRange(field)) << "the anchor scrolled out of view";

    // Ends the drag but not the routine, which finishes by itself when it next runs. The frame
    // that follows lets it do so, without another step of the selection.
    UI::InputField_OnDragEnded(field, e);
    NextFrame(0.06);
    EXPECT_EQ(field->m_DragCoroutine, nullptr);
    EXPECT_EQ(field->m_FocusIndex, 14);
}

TEST_F(InputFieldTest, ThePlaceholderShowsOnlyWhileUnfocusedAndEmpty)
{
    UI::InputField* field = MakeField(100, "");
    GameObject& hintObject = MakeUIObject("Hint", 100, 20, m_CanvasObject);
    auto* hint = Wrapper<UI::Text>(AddToolkitComponent(hintObject, QuarnClassOf<UI::Text>));
    // Assigned directly, so the label refresh below is needed to bring the hint into its first
    // state.
    field->m_Placeholder = hint;
    UI::InputField_RefreshLabel(field);
    EXPECT_TRUE(M::Behaviour_get_enabled(hint));
    UI::InputField_ActivateNow(field);
    EXPECT_FALSE(M::Behaviour_get_enabled(hint)) << "hidden at once on focus";
    UI::InputField_Deactivate(field);
    // Back again, because nothing was typed while the field had focus.
    EXPECT_TRUE(M::Behaviour_get_enabled(hint));
    UI::InputField_set_text(field, S("a"));
    // The field is unfocused here, so it is the text alone that hides the hint.
    EXPECT_FALSE(M::Behaviour_get_enabled(hint));
}
} // namespace

/// The platform's natives the field reaches, as stand-ins; registered before any call binds.
void RegisterInputFieldStandIns()
{
    // Each key is the full managed signature with its parameter types, and has to match what the
    // caller binds to character for character. The function pointers are passed untyped, so a
    // wrong parameter list here would compile without complaint.
    RegisterInternalCall("OrvexEngine.Application::get_platform()", (const void*)&GetPlatform);
    RegisterInternalCall("OrvexEngine.Input::get_compositionString()", (const void*)&GetComposition);
    RegisterInternalCall("OrvexEngine.Input::set_imeCompositionMode(OrvexEngine.IMECompositionMode)",
                         (const void*)&SetCompositionMode);
    RegisterInternalCall("OrvexEngine.GUIUtility::get_systemCopyBuffer()", (const void*)&GetCopyBuffer);
    RegisterInternalCall("OrvexEngine.GUIUtility::set_systemCopyBuffer(System.String)", (const void*)&SetCopyBuffer);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
                         "OrvexEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,"
                         "System.String)",
                         (const void*)&CreateKeyboard);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::Destroy()", (const void*)&DestroyKeyboard);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_text()", (const void*)&GetKeyboardText);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_text(System.String)", (const void*)&SetKeyboardText);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", (const void*)&SetHideInput);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_active()", (const void*)&GetActive);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_active(System.Boolean)", (const void*)&SetActive);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_done()", (const void*)&GetDone);
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_wasCanceled()", (const void*)&GetCanceled);
    RegisterInternalCall("OrvexEngine.Event::Init(System.Int32)", (const void*)&InitEvent);
    RegisterInternalCall("OrvexEngine.Event::Cleanup()", (const void*)&CleanupEvent);
    RegisterInternalCall("OrvexEngine.Event::get_rawType()", (const void*)&EventType);
    RegisterInternalCall("OrvexEngine.Event::get_type()", (const void*)&EventType);
    RegisterInternalCall("OrvexEngine.Event::get_modifiers()", (const void*)&EventModifiers);
    RegisterInternalCall("OrvexEngine.Event::get_character()", (const void*)&EventCharacter);
    RegisterInternalCall("OrvexEngine.Event::get_keyCode()", (const void*)&EventKeyCode);
    RegisterInternalCall("OrvexEngine.Event::get_commandName()", (const void*)&EventCommand);
    // The event is passed in and filled, which is why InitEvent and CleanupEvent must be
    // registered as well: they supply the record it is copied into.
    RegisterInternalCall("OrvexEngine.Event::PopEvent(OrvexEngine.Event)", (const void*)&PopEvent);
}
