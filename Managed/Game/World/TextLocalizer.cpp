/*
 * Fills a text label from a language table after a short wait. Start launches a routine whose
 * first step yields the wait and whose second finds the table by tag, looks up the entry and
 * writes it to the label on the same object. The table and label stay in the component's fields.
 */
#include "Managed/Game/World/TextLocalizer.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_LanguageTag(GameLiterals::kTagLanguage);

struct LoadTextsRoutine : ScriptRoutine
{
    TextLocalizer* owner;
};

bool LoadTexts_MoveNext(LoadTextsRoutine* self)
{
    // The steps run 0, 1, -1: the first call yields the wait, the second sets the text, and later
    // calls return false. This relies on a new routine starting at 0.
    if (self->step == 0)
    {
        self->current = WaitSeconds(kLanguageTableWait);
        self->step = 1;
        return true;
    }
    if (self->step != 1)
        return false;
    // Marked as ended before the lookups, so if one of them throws, another MoveNext does not
    // repeat the work.
    self->step = -1;
    TextLocalizer* localizer = self->owner;
    M::GameObject* holder = M::GameObject_FindGameObjectWithTag(s_LanguageTag.Get());
    if (!holder)
        quarn_throw_null_reference();
    localizer->table = M::GameObject_GetComponent<LanguageTable>(holder);
    localizer->label = M::Component_GetComponent<M::UI::Text>(localizer);
    // The text is fetched before the label is checked, so a bad index is reported ahead of a
    // missing label.
    QuarnString* text = LanguageTableText(localizer->table, localizer->textIndex);
    if (!localizer->label)
        quarn_throw_null_reference();
    M::UI::Text_set_text(localizer->label, text);
    return false;
}

void TextLocalizer_Start(TextLocalizer* self)
{
    auto* routine = static_cast<LoadTextsRoutine*>(quarn_object_new(QuarnClassOf<LoadTextsRoutine>));
    routine->owner = self;
    M::MonoBehaviour_StartCoroutine(self, routine);
}
} // namespace

// A missing table or text array raises a null reference. The index is checked before the address
// is taken, so with 10 texts only 0 to 9 reach the read.
QuarnString* LanguageTableText(LanguageTable* table, int32_t index)
{
    if (!table || !table->texts)
        quarn_throw_null_reference();
    quarn_array_check_index(table->texts, index);
    return *static_cast<QuarnString**>(
        quarn_array_element_address(table->texts, int32_t(sizeof(QuarnString*)), index));
}

void DeclareTextLocalizer(QuarnImage* image)
{
    s_LanguageTag.Declare();
    QuarnClass* localizer = QuarnDeclareClass<TextLocalizer>(image, "", "TextLocalizer")
                                .Parent(QuarnClassOf<M::MonoBehaviour>)
                                .Field("label", &TextLocalizer::label)
                                .Field("textIndex", &TextLocalizer::textIndex)
                                .Field("table", &TextLocalizer::table)
                                .Method("Start", &TextLocalizer_Start, kQuarnMethodPrivate);
    // The routine is declared inside the localizer's class, so that class has to be declared
    // first.
    DeclareScriptRoutine<LoadTextsRoutine>(image, "<LoadTexts>c__Iterator0", localizer, &LoadTexts_MoveNext)
        .Field("<>f__this", &LoadTextsRoutine::owner, kQuarnFieldPrivate);
}
} // namespace Game
