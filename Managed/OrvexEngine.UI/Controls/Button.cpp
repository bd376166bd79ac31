/*
 * Turns left clicks and submit events into the onClick event of a UI button. Both go through
 * Button_Press, which invokes the event only while the button is active and interactable. A submit
 * has no pointer release to end its pressed look, so Button_OnSubmitted applies that look itself
 * and starts a ButtonSubmitRoutine, which waits out the fade and then refreshes the button's
 * state. DeclareButton registers the button, its event class and the routine with the runtime.
 */
#include "Managed/OrvexEngine.UI/Controls/Button.h"

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kButtonMenuPath[] = "UI/Button";
constexpr int32_t kButtonMenuOrder = 30;

// Runs the base class constructor through the runtime. The method is looked up by name on the
// first call and kept in the static, so the base event class must be declared before any event is
// made.
void ButtonClickEvent_ctor(ButtonClickEvent* self)
{
    static const QuarnMethod* s_Base =
        quarn_class_method_from_name(QuarnClassOf<Events::SerializableEvent<>>, ".ctor", 0);
    // The constructor takes no arguments; the single null slot is there because standard C++ has
    // no arrays of length zero.
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

void ButtonMenu(QuarnObject* attribute)
{
    auto* menu = static_cast<AddComponentMenu*>(attribute);
    menu->m_AddComponentMenu = quarn_string_new(kButtonMenuPath);
    menu->m_Ordering = kButtonMenuOrder;
}

QuarnObject* ButtonSubmitRoutine_get_Current(ButtonSubmitRoutine* self)
{
    return self->current;
}
// MoveNext returns false for -1, so a routine disposed during the fade ends without refreshing the
// button.
void ButtonSubmitRoutine_Dispose(ButtonSubmitRoutine* self)
{
    self->state = -1;
}
// The routine runs once and cannot be rewound, so this raises instead of setting the state back.
void ButtonSubmitRoutine_Reset(ButtonSubmitRoutine*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}
} // namespace

ButtonClickEvent* NewButtonClickEvent()
{
    auto* event = static_cast<ButtonClickEvent*>(quarn_object_new(QuarnClassOf<ButtonClickEvent>));
    ButtonClickEvent_ctor(event);
    return event;
}

void Button_ctor(Button* self)
{
    // The event is created before the base constructor runs, the same order in which C# runs field
    // initialisers.
    self->m_OnClick = NewButtonClickEvent();
    Selectable_ctor(self);
}

ButtonClickEvent* Button_get_onClick(Button* self)
{
    return self->m_OnClick;
}
void Button_set_onClick(Button* self, ButtonClickEvent* value)
{
    self->m_OnClick = value;
}

// A button that is inactive or not interactable ignores the press quietly, even if its event is
// null. A null event raises only when the press would have gone through.
void Button_Press(Button* self)
{
    if (!UIComponent_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    if (!self->m_OnClick)
        quarn_throw_null_reference();
    Events::SerializableEvent_Invoke<>(self->m_OnClick);
}

void Button_OnPointerClicked(Button* self, PointerEventRecord* data)
{
    if (!data)
        quarn_throw_null_reference();
    if (data->button != PointerButton::Left)
        return;
    Button_Press(self);
}

void Button_OnSubmitted(Button* self, SystemEventRecord*)
{
    // The event data is not read, so a null record is accepted here, whereas a click raises on
    // one.
    Button_Press(self);
    // The click handler may have disabled the button or made it non-interactable.
    if (!UIComponent_IsActive(self) || !Selectable_IsInteractable(self))
        return;
    Selectable_ApplyStateTransition(self, SelectionState::Pressed, false);
    // Only the button is filled in. The routine relies on state being 0 in the new object, which
    // MoveNext takes as its first run.
    auto* routine = static_cast<ButtonSubmitRoutine*>(quarn_object_new(QuarnClassOf<ButtonSubmitRoutine>));
    routine->button = self;
    MonoBehaviour_StartCoroutine(self, routine);
}

// State 0 is a fresh routine, 1 is waiting and -1 is finished. With a fade of 0.1 s and frames of
// 0.04 s, three calls return true as elapsed reaches 0.04, 0.08 and 0.12, and the fourth refreshes
// the button and returns false. A fade of zero finishes within the first call.
bool ButtonSubmitRoutine_MoveNext(ButtonSubmitRoutine* self)
{
    if (self->state == 0)
    {
        // Copied once, so a change to the button's colours during the wait does not alter its
        // length.
        self->fadeTime = self->button->m_Colors.m_FadeDuration;
        self->elapsed = 0.0f;
        self->state = 1;
    }
    if (self->state != 1)
        return false;
    if (self->elapsed < self->fadeTime)
    {
        // Unscaled time lets the pressed look end even while the game is paused with a time scale
        // of zero.
        self->elapsed += Time_get_unscaledDeltaTime();
        self->current = nullptr;
        return true;
    }
    // Marked as finished before the refresh, so a further MoveNext returns false and does not
    // refresh again.
    self->state = -1;
    Selectable_RefreshSelectionStateFromEvent(self->button, false);
    return false;
}

void DeclareButton(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    // Private, final and in a new slot is how C# marks an explicit interface implementation;
    // get_Current is declared that way.
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    // The class first: its nested event class must exist before the field that holds one.
    QuarnClass* button = QuarnDeclareClass<Button>(image, "OrvexEngine.UI", "Button");
    QuarnDeclareClass<ButtonClickEvent>(image, "OrvexEngine.UI", "Button/ButtonClickEvent")
        .DeclaringClass(button)
        .Parent(QuarnClassOf<Events::SerializableEvent<>>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &ButtonClickEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    // The quoted names are the ones the runtime knows and differ from the C++ members, such as $PC
    // for state, so renaming a member here must leave its string alone.
    QuarnDeclareClass<ButtonSubmitRoutine>(image, "OrvexEngine.UI", "<OnFinishSubmit>c__Iterator0")
        .DeclaringClass(button)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &ButtonSubmitRoutine::current, kQuarnFieldPrivate)
        .Field("$this", &ButtonSubmitRoutine::button, kQuarnFieldPrivate)
        .Field("<fadeTime>__0", &ButtonSubmitRoutine::fadeTime, kQuarnFieldPrivate)
        .Field("<elapsedTime>__1", &ButtonSubmitRoutine::elapsed, kQuarnFieldPrivate)
        .Field("$PC", &ButtonSubmitRoutine::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &ButtonSubmitRoutine_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &ButtonSubmitRoutine_get_Current, hidden)
        .Virtual("Dispose", &ButtonSubmitRoutine_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &ButtonSubmitRoutine_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
    // Continues the class declared above, now that the event class exists and m_OnClick can refer
    // to it.
    QuarnClassBuilder(button)
        .Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ButtonMenu)
        .Interface(QuarnClassOf<IPointerClickReceiver>)
        .Interface(QuarnClassOf<ISubmitReceiver>)
        .Field("m_OnClick", &Button::m_OnClick, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Lets data saved under the field name onClick load into m_OnClick.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("onClick");
                         })
        .Method(".ctor", &Button_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_onClick", &Button_get_onClick)
        .Method("set_onClick", &Button_set_onClick)
        .Virtual("OnPointerClicked", &Button_OnPointerClicked, receiver)
        .Virtual("OnSubmitted", &Button_OnSubmitted, receiver)
        .Method("Press", &Button_Press, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
