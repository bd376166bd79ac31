#pragma once
// TextLocalizer: shows entry textIndex of the language table's active texts on the Text of its
// own object, 0.1 s after its start (the table has chosen its language by then).
#include <cstdint>

#include "Managed/Game/World/LanguageTable.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct TextLocalizer : OrvexEngine::MonoBehaviour
{
    OrvexEngine::UI::Text* label;
    int32_t textIndex;
    LanguageTable* table;
};

/// What the localizer and the editor wait after their start before reading the table.
inline constexpr float kLanguageTableWait = 0.1f;

/// Entry index of the table's active texts; an index outside raises the index error.
QuarnString* LanguageTableText(LanguageTable* table, int32_t index);

void DeclareTextLocalizer(QuarnImage* image);
} // namespace Game
