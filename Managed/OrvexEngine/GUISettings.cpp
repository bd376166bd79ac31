/*
 * Implements the text-editing settings object: construction with defaults, plain getters and the
 * registration that exposes them to the managed runtime. The constructor's values stand until
 * something overwrites the fields, which are registered as private and marked with SerializeField.
 * The cursor flash speed is the one value not read straight from its field, since a negative
 * number hands the question to the platform.
 */
#include "Managed/OrvexEngine/GUISettings.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUISETTINGS_INTERNAL_CALLS(X)                                                                  \
    X(GetPlatformFlashSpeed, "OrvexEngine.GUISettings::Internal_GetCursorFlashSpeed()", float (*)())

namespace
{
// Makes GetPlatformFlashSpeed, which returns the function to call; that is why its use below has
// two pairs of parentheses.
ORVEX_GUISETTINGS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(GUISettings* self)
{
    self->m_DoubleClickSelectsWord = true;
    self->m_TripleClickSelectsLine = true;
    self->m_CursorColor = Color{1, 1, 1, 1};
    // Any negative speed selects the platform's value in GUISettings_get_cursorFlashSpeed, so a
    // new object starts by following the platform.
    self->m_CursorFlashSpeed = -1;
    self->m_SelectionColor = Color{0.5f, 0.5f, 1, 1};
}
Color CursorColor(GUISettings* self) { return self->m_CursorColor; }
Color SelectionColor(GUISettings* self) { return self->m_SelectionColor; }
bool DoubleClickSelectsWord(GUISettings* self) { return self->m_DoubleClickSelectsWord; }
bool TripleClickSelectsLine(GUISettings* self) { return self->m_TripleClickSelectsLine; }
} // namespace

GUISettings* GUISettings_new()
{
    auto* self = static_cast<GUISettings*>(quarn_object_new(QuarnClassOf<GUISettings>));
    Construct(self);
    return self;
}
float GUISettings_get_cursorFlashSpeed(GUISettings* self)
{
    // Zero counts as a set value and is returned as it stands: 0 gives 0, 0.5 gives 0.5, and -1
    // gives whatever the platform call returns.
    return self->m_CursorFlashSpeed >= 0 ? self->m_CursorFlashSpeed : GetPlatformFlashSpeed()();
}

void DeclareGUISettings(QuarnImage* image)
{
    QuarnDeclareClass<GUISettings>(image, "OrvexEngine", "GUISettings")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CursorColor", &GUISettings::m_CursorColor, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_SelectionColor", &GUISettings::m_SelectionColor, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &Construct)
        .Method("get_doubleClickSelectsWord", &DoubleClickSelectsWord)
        .Method("get_tripleClickSelectsLine", &TripleClickSelectsLine)
        .Method("get_cursorColor", &CursorColor)
        .Method("get_cursorFlashSpeed", &GUISettings_get_cursorFlashSpeed)
        .Method("get_selectionColor", &SelectionColor);
}
} // namespace OrvexEngine
