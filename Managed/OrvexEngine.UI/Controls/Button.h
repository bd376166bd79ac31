#pragma once
// OrvexEngine.UI.Button: a selectable that raises its click event on a primary-button click
// or a submit; a submit also shows the pressed look for one fade duration of unscaled time,
// so it stays visible while the game is paused.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"

namespace OrvexEngine::UI
{
/// The argument-less event, with nothing added.
struct ButtonClickEvent : Events::SerializableEvent<>
{
};

struct Button : Selectable
{
    ButtonClickEvent* m_OnClick;
};

/// The coroutine a submit starts on its button.
struct ButtonSubmitRoutine : QuarnObject
{
    QuarnObject* current;
    Button* button;
    float fadeTime;
    float elapsed;
    int32_t state; ///< 0 before the first step, 1 waiting, -1 ended
};

ButtonClickEvent* NewButtonClickEvent();

/// Creates the click event, then runs the selectable's constructor.
void Button_ctor(Button* self);
ButtonClickEvent* Button_get_onClick(Button* self);
void Button_set_onClick(Button* self, ButtonClickEvent* value);
/// Presses on the primary button only; a null record raises null-reference.
void Button_OnPointerClicked(Button* self, PointerEventRecord* data);
void Button_OnSubmitted(Button* self, SystemEventRecord* data);
/// Nothing when not active or not interactable; else the click event.
void Button_Press(Button* self);

bool ButtonSubmitRoutine_MoveNext(ButtonSubmitRoutine* self);

void DeclareButton(QuarnImage* image);
} // namespace OrvexEngine::UI
