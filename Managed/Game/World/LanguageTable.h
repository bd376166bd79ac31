#pragma once
// LanguageTable: the interface texts and part names of the two languages. At start it builds
// the two help entries of each language from their fixed lines and makes the pair of the
// system language the active one; everything shown is read from `texts` and `partNames` by
// index when it is shown.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct LanguageTable : OrvexEngine::MonoBehaviour
{
    QuarnArray* texts;     ///< string[]: the active interface texts
    QuarnArray* partNames; ///< string[]: the active part names, by PartInfo's name index
    QuarnArray* russianTexts;
    QuarnArray* russianPartNames;
    QuarnArray* defaultTexts;
    QuarnArray* defaultPartNames;
};

/// The system language whose pair is the Russian one.
inline constexpr int32_t kRussianSystemLanguage = 30;
/// The help entries built from fixed lines, four lines each.
inline constexpr int32_t kHelpEntryFirst = 19;
inline constexpr int32_t kHelpEntrySecond = 20;
inline constexpr int kHelpLineCount = 4;

/// What Start does with the platform's system language: builds the help entries and makes
/// the pair of that language active.
void LanguageTableChoose(LanguageTable* self, int32_t systemLanguage);
/// The fixed lines of a help entry (19 or 20) in the default or the Russian language.
const char* const* LanguageTableHelpLines(int32_t entry, bool russian);

void DeclareLanguageTable(QuarnImage* image);
} // namespace Game
