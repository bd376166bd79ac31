/*
 * Fills the help texts and selects the language at start. Start passes the system language to
 * LanguageTableChoose, which has BuildHelpEntries join the fixed lines and store them in the
 * language's text array, then points texts and partNames at that language's arrays. The active
 * fields share those arrays and are not copies, so a later change to one shows through the other.
 */
#include "Managed/Game/World/LanguageTable.h"

#include <string>

#include "Managed/OrvexEngine/Application.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

// The first index is the help entry, row 0 for entry 19 and row 1 for entry 20. Each row needs all
// kHelpLineCount lines, since JoinedLines reads that many and a missing one would be a null
// pointer.
constexpr const char* kDefaultHelp[2][kHelpLineCount] = {
    {"Drag with one finger to turn the view.", "Pinch with two fingers to zoom.",
     "Tap a part in the palette, then a connector to attach it.", "Press Run to try your build."},
    {"In look mode tap a part to follow it.", "Delete mode removes the part you tap.",
     "Save keeps your build with a picture.", "The control buttons drive the motors while held."},
};
constexpr const char* kRussianHelp[2][kHelpLineCount] = {
    {"Проведите одним пальцем, чтобы повернуть вид.", "Сведите или разведите два пальца для масштаба.",
     "Выберите деталь в палитре, затем коннектор для неё.", "Нажмите «Пуск», чтобы испытать постройку."},
    {"В режиме обзора коснитесь детали, чтобы следить за ней.", "Режим удаления убирает деталь касанием.",
     "Сохранение хранит постройку вместе с картинкой.", "Кнопки управления ведут моторы, пока их держат."},
};

// Puts a line break between lines but none at the end: four lines give three breaks.
QuarnString* JoinedLines(const char* const* lines)
{
    std::string joined = lines[0];
    for (int i = 1; i < kHelpLineCount; ++i)
        joined.append("\n").append(lines[i]);
    return quarn_string_new(joined.c_str());
}

/// Writes both help entries of one language into its text table; a missing or short table
/// raises the class library's errors, as any scene reader's would.
void BuildHelpEntries(QuarnArray* table, bool russian)
{
    if (!table)
        quarn_throw_null_reference();
    for (int32_t entry : {kHelpEntryFirst, kHelpEntrySecond})
    {
        // The table needs at least 21 elements, because entry 20 is written too.
        quarn_array_check_index(table, entry);
        quarn_array_set_ref_checked(table, entry, JoinedLines(LanguageTableHelpLines(entry, russian)));
    }
}

void LanguageTable_Start(LanguageTable* self)
{
    LanguageTableChoose(self, M::Application_get_systemLanguage());
}
} // namespace

void LanguageTableChoose(LanguageTable* self, int32_t systemLanguage)
{
    // The default pair is built and made active for every language, then replaced for Russian. The
    // default table must therefore be present even on a Russian system.
    BuildHelpEntries(self->defaultTexts, false);
    self->texts = self->defaultTexts;
    self->partNames = self->defaultPartNames;
    if (systemLanguage == kRussianSystemLanguage)
    {
        BuildHelpEntries(self->russianTexts, true);
        self->texts = self->russianTexts;
        self->partNames = self->russianPartNames;
    }
}

// Entry 19 gives row 0 and any other number row 1. The result points into constant tables that
// last as long as the program, so the caller must not free it.
const char* const* LanguageTableHelpLines(int32_t entry, bool russian)
{
    const auto& lines = russian ? kRussianHelp : kDefaultHelp;
    return lines[entry == kHelpEntryFirst ? 0 : 1];
}

void DeclareLanguageTable(QuarnImage* image)
{
    QuarnClass* stringArray = quarn_array_class(quarn_corlib().stringClass, 1);
    QuarnDeclareClass<LanguageTable>(image, "", "LanguageTable")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("texts", QUARN_OFFSETOF(LanguageTable, texts), QuarnTypeRefOfClass(stringArray))
        .Field("partNames", QUARN_OFFSETOF(LanguageTable, partNames), QuarnTypeRefOfClass(stringArray))
        .Field("russianTexts", QUARN_OFFSETOF(LanguageTable, russianTexts), QuarnTypeRefOfClass(stringArray))
        .Field("russianPartNames", QUARN_OFFSETOF(LanguageTable, russianPartNames), QuarnTypeRefOfClass(stringArray))
        .Field("defaultTexts", QUARN_OFFSETOF(LanguageTable, defaultTexts), QuarnTypeRefOfClass(stringArray))
        .Field("defaultPartNames", QUARN_OFFSETOF(LanguageTable, defaultPartNames), QuarnTypeRefOfClass(stringArray))
        .Method("Start", &LanguageTable_Start, kQuarnMethodPrivate);
}
} // namespace Game
