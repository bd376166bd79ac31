/*
 * Implements a drop-down selector: it shows the current option in a caption, opens a list of
 * toggles copied from a template, and stores the index of the one picked. Dropdown_Show checks the
 * template, clones it, fills the clone from the options and puts a click-catching blocker behind
 * it; picking a toggle goes through a per-item listener to Dropdown_OnSelectItem, which sets the
 * value and hides the list. Hiding fades the list and leaves its destruction to a coroutine, so
 * m_Dropdown stays set until that ends and blocks a new Show meanwhile. Creation and destruction
 * of the blocker, list and items go through virtual slots so derived classes can replace them.
 * DeclareDropdown must run first, because the classes, string literals and methods looked up by
 * name are registered there.
 */
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"

#include <iterator>
#include <string>

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kDropdownMenuPath[] = "UI/Dropdown";
constexpr int32_t kDropdownMenuOrder = 35;
// Serves both as the fade length and as the delay before the hidden list is destroyed. The two
// must agree: a shorter delay would cut the fade-out off, a longer one would keep an invisible
// list that still blocks Show.
constexpr float kListFadeSeconds = 0.15f;
// Sorting order of the open list. The blocker takes one less, 29999, so it lies above ordinary
// canvases but below the list.
constexpr int32_t kListSortingOrder = 30000;

// Each of these literals must also be declared in DeclareDropdown before its Get is used.
QuarnStringLiteral s_NoTemplate("Dropdown has no list template to open.");
QuarnStringLiteral s_NoItemToggle(
    "Dropdown template is unusable: it needs a child object with a Toggle to copy the items from.");
QuarnStringLiteral s_ItemParentNotRect(
    "Dropdown template is unusable: the parent of its item Toggle must have a RectTransform.");
QuarnStringLiteral s_ItemTextOutside(
    "Dropdown template is unusable: the item text must be on the item Toggle's object or below it.");
QuarnStringLiteral s_ItemImageOutside(
    "Dropdown template is unusable: the item image must be on the item Toggle's object or below it.");
QuarnStringLiteral s_ListName("Dropdown List");
QuarnStringLiteral s_BlockerName("Blocker");
constexpr char kItemPrefix[] = "Item ";
constexpr char kItemSeparator[] = ": ";

// Indexed by the numeric value of DropdownSlot, so the order here must follow that enum. The names
// must also match the ones given to Virtual in DeclareDropdown.
const char* const kDropdownSlotNames[] = {"CreateBlocker",       "DestroyBlocker", "CreateDropdownList",
                                          "DestroyDropdownList", "CreateItem",     "DestroyItem"};

// Maps an overridable operation to its position in the virtual table. The position is looked up on
// Dropdown itself, and calling through it on a derived object then reaches that class's override.
int32_t DropdownSlotOf(DropdownSlot slot)
{
    static int32_t s_Slots[std::size(kDropdownSlotNames)] = {};
    // The initializer of this static fills s_Slots exactly once, on the first call, and the
    // language makes concurrent first callers wait for it. The literal 1 is the parameter count
    // without self, which holds for the six operations.
    static const bool s_Found = []
    {
        for (size_t i = 0; i < std::size(kDropdownSlotNames); ++i)
            s_Slots[i] = quarn_virtual_slot(QuarnClassOf<Dropdown>, kDropdownSlotNames[i], 1);
        return true;
    }();
    (void)s_Found;
    return s_Slots[static_cast<size_t>(slot)];
}

// Readers of the static data come through here, while Dropdown_cctor writes to the block directly
// through QuarnStatics.
DropdownStatics* DropdownStaticsData()
{
    return ReadyStatics<DropdownStatics, Dropdown>();
}
// Creates one shared blank option, with neither text nor image, which Dropdown_RefreshShownValue
// shows when there are no options. Since it is shared between dropdowns, it must not be modified.
void Dropdown_cctor()
{
    QuarnStatics<DropdownStatics>(QuarnClassOf<Dropdown>)->s_NoOptionData =
        NewDropdownOption(nullptr, nullptr);
}

// Fills in the menu attribute attached to the class in DeclareDropdown, giving its path and its
// order.
void DropdownMenu(QuarnObject* attribute)
{
    auto* menu = static_cast<AddComponentMenu*>(attribute);
    menu->m_AddComponentMenu = quarn_string_new(kDropdownMenuPath);
    menu->m_Ordering = kDropdownMenuOrder;
}

/// The options' list; a missing option list (or list) is the caller's null reference.
DropdownOptionItems* OptionsOf(Dropdown* self)
{
    if (!self->m_Options || !self->m_Options->m_Options)
        quarn_throw_null_reference();
    return self->m_Options->m_Options;
}

// Both bounds are inclusive. With three options the range is 0 to 2, so 7 becomes 2 and -4 becomes
// 0.
int32_t ClampIndex(int32_t n, int32_t lo, int32_t hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

// Checks the transform's class before casting, so an object with a plain Transform is not treated
// as a RectTransform.
RectTransform* RectTransformOf(Component* component)
{
    return static_cast<RectTransform*>(
        quarn_object_is_instance(Component_get_transform(component), QuarnClassOf<RectTransform>));
}
RectTransform* RectTransformOf(GameObject* go)
{
    return static_cast<RectTransform*>(
        quarn_object_is_instance(GameObject_get_transform(go), QuarnClassOf<RectTransform>));
}

bool IsBelowToggle(Component* part, Component* toggle)
{
    return Transform_IsChildOf(Component_get_transform(part), Component_get_transform(toggle));
}

// Disables the image component when there is no sprite, so an option without a picture does not
// leave an empty image showing, and enables it again once a sprite arrives.
void ShowSpriteOn(Image* image, Sprite* sprite)
{
    Image_set_sprite(image, sprite);
    Behaviour_set_enabled(image, !IsNullObject(sprite));
}

// Shared by the caption and the list items. Either target may be absent and is then skipped, but
// the option itself must not be null.
void ShowOptionOn(Text* label, Image* image, DropdownOption* option)
{
    // A null text is replaced by the empty string, so the label does not keep the text of the
    // option shown before.
    if (!IsNullObject(label))
        Text_set_text(label, option->m_Text ? option->m_Text : quarn_string_empty());
    if (!IsNullObject(image))
        ShowSpriteOn(image, option->m_Image);
}

/// Setup template: the template's item checked, its list item and sorting canvas added.
void SetupDropdownTemplate(Dropdown* self)
{
    // Starts as invalid so that the early return below leaves the flag false. Show runs this setup
    // again on each attempt until the flag is true, so a corrected template is picked up the next
    // time.
    self->validTemplate = false;
    if (IsNullObject(self->m_Template))
    {
        Debug_LogError(s_NoTemplate.Get(), self);
        return;
    }
    GameObject* templateObject = Component_get_gameObject(self->m_Template);
    // The template is active only while it is inspected and extended. Both exits below switch it
    // off again, and an exit added here must do the same.
    GameObject_SetActive(templateObject, true);
    Toggle* itemToggle = Component_GetComponentInChildren<Toggle>(self->m_Template);
    self->validTemplate = true;
    QuarnString* failure = nullptr;
    // The checks run in order and only the first failure is reported. A toggle on the template's
    // own object is refused, because the item has to be a child that can be copied many times
    // inside the list. Item text and item image are optional, so they are tested only when
    // assigned.
    if (IsNullObject(itemToggle) ||
        Component_get_transform(itemToggle) == Component_get_transform(self->m_Template))
        failure = s_NoItemToggle.Get();
    else if (!AsExistingRectTransform(Transform_get_parent(Component_get_transform(itemToggle))))
        failure = s_ItemParentNotRect.Get();
    else if (!IsNullObject(self->m_ItemText) && !IsBelowToggle(self->m_ItemText, itemToggle))
        failure = s_ItemTextOutside.Get();
    else if (!IsNullObject(self->m_ItemImage) && !IsBelowToggle(self->m_ItemImage, itemToggle))
        failure = s_ItemImageOutside.Get();
    if (failure)
    {
        self->validTemplate = false;
        Debug_LogError(failure, self->m_Template);
        GameObject_SetActive(templateObject, false);
        return;
    }

    // The item component goes on the template itself, not on the opened copy. Each list cloned
    // later therefore already carries it, and Show finds it there to learn which text, image,
    // toggle and rectangle belong to an item.
    auto* item = GameObject_AddComponent<DropdownListItem>(Component_get_gameObject(itemToggle));
    item->m_Text = self->m_ItemText;
    item->m_Image = self->m_ItemImage;
    item->m_Toggle = itemToggle;
    item->m_RectTransform = RectTransformOf(itemToggle);

    // The list gets its own canvas with overridden sorting so that it draws over neighbouring
    // controls whatever its place in the hierarchy. Components the template already has are reused
    // rather than added twice.
    Canvas* canvas = GetOrAddComponent<Canvas>(templateObject);
    Canvas_set_overrideSorting(canvas, true);
    Canvas_set_sortingOrder(canvas, kListSortingOrder);
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    // The fade works on this group's alpha, and FadeListAlpha reads it without a null check, so
    // the template must have one before the list is copied.
    GetOrAddComponent<CanvasGroup>(templateObject);
    GameObject_SetActive(templateObject, false);
    self->validTemplate = true;
}

// Callback of the fade tween, bound by name as "SetAlpha". A tween step may arrive after the list
// is gone, so both the list and its group are checked first.
void SetListAlpha(Dropdown* self, float alpha)
{
    if (IsNullObject(self->m_Dropdown))
        return;
    CanvasGroup* group = GameObject_GetComponent<CanvasGroup>(self->m_Dropdown);
    if (!IsNullObject(group))
        CanvasGroup_set_alpha(group, alpha);
}

void FadeListAlpha(Dropdown* self, float duration, float start, float end)
{
    // With equal ends there is nothing to animate, so no tween is started and the alpha is left as
    // it is.
    if (end == start)
        return;
    FloatFadeRecord fade{};
    fade.duration = duration;
    fade.m_StartValue = start;
    fade.m_TargetValue = end;
    // The callback is found by its registered name and parameter count. Renaming "SetAlpha" in
    // DeclareDropdown without changing it here would break this lookup.
    FloatFadeRecord_AddOnChangedCallback(
        &fade, static_cast<FloatFadeChanged*>(
                   quarn_delegate_new(QuarnClassOf<FloatFadeChanged>, self,
                                      quarn_class_method_from_name(QuarnClassOf<Dropdown>, "SetAlpha", 1))));
    // Unscaled time lets the fade run while the game is paused, in step with the delayed destroy,
    // which measures real time as well.
    fade.unscaledTime = true;
    TweenDriver_Run(self->m_AlphaTweenRunner, fade);
}
// Fades from whatever alpha the list has now. If it is hidden while still fading in at 0.4, it
// goes from 0.4 to 0 instead of jumping to 1 first, and still takes the whole duration.
void FadeListAlpha(Dropdown* self, float duration, float end)
{
    if (IsNullObject(self->m_Dropdown))
        return;
    CanvasGroup* group = GameObject_GetComponent<CanvasGroup>(self->m_Dropdown);
    FadeListAlpha(self, duration, CanvasGroup_get_alpha(group), end);
}

// The UTF-8 buffer belongs to the caller, so it is copied into the std::string before it is
// released. A null buffer gives an empty result.
std::string Utf8Of(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// Add item: a copy of the item template beside it, named and showing the option.
DropdownListItem* AddListItem(Dropdown* self, DropdownOption* option, DropdownListItem* itemTemplate,
                              DropdownListItems* items)
{
    // Creation goes through the virtual slot, so a derived class may supply its own item. The
    // result must have its rectangle assigned, as that is used right away to place it.
    DropdownListItem* item = Dropdown_CreateItem(self, itemTemplate);
    Transform_SetParent(item->m_RectTransform, Transform_get_parent(itemTemplate->m_RectTransform), false);
    GameObject* itemObject = Component_get_gameObject(item);
    GameObject_SetActive(itemObject, true);
    // The number is the list's count before this item is added, so it starts at 0. The third
    // option with text "Blue" is named "Item 2: Blue", and one without text is just "Item 2".
    std::string name = kItemPrefix + std::to_string(quarn_list_count(items));
    if (option->m_Text)
        name += kItemSeparator + Utf8Of(option->m_Text);
    Object_set_name(itemObject, quarn_string_new(name.c_str()));
    // Clears the state copied from the template's toggle, so at most the item matching the current
    // value ends up switched on in Show.
    if (!IsNullObject(item->m_Toggle))
        Toggle_set_isOn(item->m_Toggle, false);
    ShowOptionOn(item->m_Text, item->m_Image, option);
    QuarnListAdd<DropdownListItem*>(items, item);
    return item;
}

// Makes one listener object per item, because the toggle's event passes only a bool and the
// handler has to know which item and which dropdown it came from. The method handle is looked up
// once and reused.
void ListenToListItem(Dropdown* self, DropdownListItem* item)
{
    auto* listener = static_cast<DropdownItemListener*>(quarn_object_new(QuarnClassOf<DropdownItemListener>));
    listener->item = item;
    listener->dropdown = self;
    static const QuarnMethod* s_Toggled =
        quarn_class_method_from_name(QuarnClassOf<DropdownItemListener>, "OnToggled", 1);
    Events::SerializableEvent_AddListener<bool>(item->m_Toggle->onValueChanged,
                                                static_cast<Events::EventAction<bool>*>(quarn_delegate_new(
                                                    Events::EventActionClass<bool>(), listener, s_Toggled)));
}
// The new on/off state is ignored on purpose of choice: clicking the item that is already on
// switches it off, and that must still count as picking it. Dropdown_OnSelectItem turns it back
// on.
void ItemListener_OnToggled(DropdownItemListener* self, bool)
{
    Dropdown_OnSelectItem(self->dropdown, self->item->m_Toggle);
}

// Links two neighbours in both directions with explicit navigation: down and right lead to the
// next item, up and left to the previous one.
void LinkListItems(Toggle* previous, Toggle* next)
{
    // The navigation settings are copies, so they are changed here and written back below. Reading
    // them first matters for a middle item: it is "next" in one call and "previous" in the
    // following one, and must keep its upward link when it gains its downward one.
    SelectableNavigation before = Selectable_get_navigation(previous);
    SelectableNavigation after = Selectable_get_navigation(next);
    before.m_Mode = NavigationMode::Explicit;
    after.m_Mode = NavigationMode::Explicit;
    before.m_SelectOnDown = next;
    before.m_SelectOnRight = next;
    after.m_SelectOnLeft = previous;
    after.m_SelectOnUp = previous;
    Selectable_set_navigation(previous, before);
    Selectable_set_navigation(next, after);
}

// Returns the first canvas among the component and its parents, or null when there is none, in
// which case Show gives up. The temporary list comes from a pool and has to be released before
// returning.
Canvas* FindDropdownRootCanvas(Dropdown* self)
{
    QuarnList* canvases = ListRecycler<Canvas>::Get();
    Component_GetComponentsInParent<Canvas>(self, false, canvases);
    Canvas* root = quarn_list_count(canvases) > 0 ? QuarnListGet<Canvas*>(canvases, 0) : nullptr;
    ListRecycler<Canvas>::Release(canvases);
    return root;
}

/// Mirrors the list on each axis where one of its corners leaves the root canvas's rectangle.
void KeepListInsideCanvas(RectTransform* list, Canvas* rootCanvas)
{
    QuarnArray* corners = quarn_array_new(QuarnClassOf<Vector3>, 4);
    // The corners are read once, before either axis is flipped, so both axes are judged by the
    // list's original placement.
    RectTransform_GetWorldCorners(list, corners);
    RectTransform* rootRect = RectTransformOf(rootCanvas);
    const Rect bounds = RectTransform_get_rect(rootRect);
    const float min[2] = {bounds.m_XMin, bounds.m_YMin};
    const float max[2] = {bounds.m_XMin + bounds.m_Width, bounds.m_YMin + bounds.m_Height};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (int32_t i = 0; i < 4 && !outside; ++i)
        {
            // Corners are in world space and the bounds in the canvas's local space, so each
            // corner is converted before comparing. If the canvas spans -300 to 300 vertically, a
            // corner at y = -340 flips axis 1, while one at exactly -300 still counts as inside.
            const Vector3 corner = Transform_InverseTransformPoint(rootRect, corners->Data<Vector3>()[i]);
            const float v = axis == 0 ? corner.x : corner.y;
            outside = v < min[axis] || v > max[axis];
        }
        if (outside)
            RectTransformUtility_FlipLayoutOnAxis(list, axis, false, false);
    }
}

// Starts the coroutine on the dropdown itself rather than on the list it will destroy.
// DropdownDelayedDestroy_MoveNext expects the new object's state to be 0.
void StartDelayedDestroy(Dropdown* self, float delay)
{
    auto* routine =
        static_cast<DropdownDelayedDestroy*>(quarn_object_new(QuarnClassOf<DropdownDelayedDestroy>));
    routine->dropdown = self;
    routine->delay = delay;
    MonoBehaviour_StartCoroutine(self, routine);
}

QuarnObject* DelayedDestroy_get_Current(DropdownDelayedDestroy* self)
{
    return self->current;
}
// Ends the sequence without any cleanup: a later MoveNext returns false at once and the list is
// left as it is.
void DelayedDestroy_Dispose(DropdownDelayedDestroy* self)
{
    self->state = -1;
}
// The sequence runs once only, so restarting it raises a not-supported exception.
void DelayedDestroy_Reset(DropdownDelayedDestroy*)
{
    quarn_raise_exception(quarn_not_supported_exception(nullptr));
}

// Leaves the fields as allocated. The four option constructors share one managed name and differ
// only in their parameters.
void DropdownOption_ctor(DropdownOption*) {}
void DropdownOption_ctorText(DropdownOption* self, QuarnString* text)
{
    self->m_Text = text;
}
void DropdownOption_ctorImage(DropdownOption* self, Sprite* image)
{
    self->m_Image = image;
}
void DropdownOption_ctorBoth(DropdownOption* self, QuarnString* text, Sprite* image)
{
    self->m_Text = text;
    self->m_Image = image;
}
QuarnString* DropdownOption_get_text(DropdownOption* self)
{
    return self->m_Text;
}
void DropdownOption_set_text(DropdownOption* self, QuarnString* value)
{
    self->m_Text = value;
}
Sprite* DropdownOption_get_image(DropdownOption* self)
{
    return self->m_Image;
}
void DropdownOption_set_image(DropdownOption* self, Sprite* value)
{
    self->m_Image = value;
}
void DropdownOptionList_ctor(DropdownOptionList* self)
{
    self->m_Options = static_cast<DropdownOptionItems*>(quarn_list_new(QuarnClassOf<DropdownOptionItems>, 0));
}
DropdownOptionItems* DropdownOptionList_get_options(DropdownOptionList* self)
{
    return self->m_Options;
}
void DropdownOptionList_set_options(DropdownOptionList* self, DropdownOptionItems* value)
{
    self->m_Options = value;
}
// Runs the parent event's constructor through the runtime, so the inherited event state is set up
// before listeners are added.
void DropdownSelectionEvent_ctor(DropdownSelectionEvent* self)
{
    static const QuarnMethod* s_Base =
        quarn_class_method_from_name(QuarnClassOf<Events::SerializableEvent<int32_t>>, ".ctor", 0);
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

// DropdownListItem: its references and its two receivers.
template <class T, T* DropdownListItem::*Member> T* ItemGet(DropdownListItem* self)
{
    return self->*Member;
}
template <class T, T* DropdownListItem::*Member> void ItemSet(DropdownListItem* self, T* value)
{
    self->*Member = value;
}
// Hovering over an item selects it, so pointer and keyboard or gamepad navigation share one
// highlighted item. Without a current event system nothing happens.
void ListItem_OnPointerEntered(DropdownListItem* self, PointerEventRecord*)
{
    EventSystem* system = EventSystem_get_current();
    if (!IsNullObject(system))
        EventSystem_SelectObject(system, Component_get_gameObject(self));
}
// While the list is open the selection is on an item, so the cancel event arrives here and not at
// the dropdown. The dropdown is found through the parents, which works when the template lies
// below it, because Show puts the list beside the template.
void ListItem_OnCancelled(DropdownListItem* self, SystemEventRecord*)
{
    Dropdown* dropdown = Component_GetComponentInParent<Dropdown>(self);
    if (!IsNullObject(dropdown))
        Dropdown_Hide(dropdown);
}

// The overridable bodies.
GameObject* CreateBlockerBody(Dropdown* self, Canvas* rootCanvas)
{
    GameObject* blocker = GameObject_ctor(s_BlockerName.Get());
    RectTransform* rect = GameObject_AddComponent<RectTransform>(blocker);
    Transform_SetParent(rect, Component_get_transform(rootCanvas), false);
    // Anchors at 0 and 1 with no size difference stretch the blocker over the entire root canvas,
    // whatever its size.
    RectTransform_set_anchorMin(rect, Vector2{0, 0});
    RectTransform_set_anchorMax(rect, Vector2{1, 1});
    RectTransform_set_sizeDelta(rect, Vector2{0, 0});

    Canvas* canvas = GameObject_AddComponent<Canvas>(blocker);
    Canvas_set_overrideSorting(canvas, true);
    // The sorting is derived from the open list's canvas, so m_Dropdown must already be set. The
    // same layer and an order one lower, 29999 against 30000, let the list receive clicks first
    // and the blocker catch the rest.
    Canvas* listCanvas = GameObject_GetComponent<Canvas>(self->m_Dropdown);
    Canvas_set_sortingLayerID(canvas, Canvas_get_sortingLayerID(listCanvas));
    Canvas_set_sortingOrder(canvas, Canvas_get_sortingOrder(listCanvas) - 1);
    GameObject_AddComponent<GraphicRaycaster>(blocker);
    // The toolkit's graphics do not add the canvas renderer they draw through.
    GameObject_AddComponent<CanvasRenderer>(blocker);
    // The image is fully transparent, so the screen looks unchanged, yet it gives the blocker's
    // button a graphic covering the canvas.
    Image* image = GameObject_AddComponent<Image>(blocker);
    Graphic_set_color(image, Color{0, 0, 0, 0});
    Button* button = GameObject_AddComponent<Button>(blocker);
    // A click outside the list hits the blocker's button and calls the dropdown's Hide, found by
    // name with no parameters.
    static const QuarnMethod* s_Hide = quarn_class_method_from_name(QuarnClassOf<Dropdown>, "Hide", 0);
    Events::SerializableEvent_AddListener<>(
        Button_get_onClick(button),
        static_cast<Events::EventAction<>*>(quarn_delegate_new(Events::EventActionClass<>(), self, s_Hide)));
    return blocker;
}
void DestroyBlockerBody(Dropdown*, GameObject* blocker)
{
    Object_Destroy(blocker);
}
GameObject* CreateDropdownListBody(Dropdown*, GameObject* templateObject)
{
    return Object_Instantiate<GameObject>(templateObject);
}
void DestroyDropdownListBody(Dropdown*, GameObject* list)
{
    Object_Destroy(list);
}
DropdownListItem* CreateItemBody(Dropdown*, DropdownListItem* itemTemplate)
{
    return Object_Instantiate<DropdownListItem>(itemTemplate);
}
// Does nothing by default because the items are children of the list and go away with it. A
// derived class that keeps items for reuse can take them back here.
void DestroyItemBody(Dropdown*, DropdownListItem*) {}

// Receivers.
void Dropdown_OnPointerClicked(Dropdown* self, PointerEventRecord*)
{
    Dropdown_Show(self);
}
// Submit behaves like a click: both only open the list. Closing is left to cancel, the blocker or
// the choice of an item.
void Dropdown_OnSubmitted(Dropdown* self, SystemEventRecord*)
{
    Dropdown_Show(self);
}
void Dropdown_OnCancelled(Dropdown* self, SystemEventRecord*)
{
    Dropdown_Hide(self);
}
} // namespace

DropdownOption* NewDropdownOption(QuarnString* text, Sprite* image)
{
    auto* option = static_cast<DropdownOption*>(quarn_object_new(QuarnClassOf<DropdownOption>));
    DropdownOption_ctorBoth(option, text, image);
    return option;
}

DropdownOptionList* NewDropdownOptionList()
{
    auto* list = static_cast<DropdownOptionList*>(quarn_object_new(QuarnClassOf<DropdownOptionList>));
    DropdownOptionList_ctor(list);
    return list;
}

// Options, event and item list are created before the base constructor runs, so the accessors and
// Dropdown_RefreshShownValue find them in place from the start.
void Dropdown_ctor(Dropdown* self)
{
    self->m_Options = NewDropdownOptionList();
    self->m_OnValueChanged =
        static_cast<DropdownSelectionEvent*>(quarn_object_new(QuarnClassOf<DropdownSelectionEvent>));
    DropdownSelectionEvent_ctor(self->m_OnValueChanged);
    self->m_Items = static_cast<DropdownListItems*>(quarn_list_new(QuarnClassOf<DropdownListItems>, 0));
    Selectable_ctor(self);
}

RectTransform* Dropdown_get_template(Dropdown* self)
{
    return self->m_Template;
}
void Dropdown_set_template(Dropdown* self, RectTransform* value)
{
    self->m_Template = value;
    Dropdown_RefreshShownValue(self);
}
Text* Dropdown_get_captionText(Dropdown* self)
{
    return self->m_CaptionText;
}
// Like the other part setters, redraws at once so that the new label shows the current option
// without waiting for the value to change.
void Dropdown_set_captionText(Dropdown* self, Text* value)
{
    self->m_CaptionText = value;
    Dropdown_RefreshShownValue(self);
}
Image* Dropdown_get_captionImage(Dropdown* self)
{
    return self->m_CaptionImage;
}
void Dropdown_set_captionImage(Dropdown* self, Image* value)
{
    self->m_CaptionImage = value;
    Dropdown_RefreshShownValue(self);
}
Text* Dropdown_get_itemText(Dropdown* self)
{
    return self->m_ItemText;
}
void Dropdown_set_itemText(Dropdown* self, Text* value)
{
    self->m_ItemText = value;
    Dropdown_RefreshShownValue(self);
}
Image* Dropdown_get_itemImage(Dropdown* self)
{
    return self->m_ItemImage;
}
void Dropdown_set_itemImage(Dropdown* self, Image* value)
{
    self->m_ItemImage = value;
    Dropdown_RefreshShownValue(self);
}
DropdownOptionItems* Dropdown_get_options(Dropdown* self)
{
    return OptionsOf(self);
}
// Stores the caller's list itself, not a copy, so later changes to that list need a call to
// Dropdown_RefreshShownValue to appear. The stored value is not adjusted here. A null list is
// stored first and then raises a null reference in the refresh.
void Dropdown_set_options(Dropdown* self, DropdownOptionItems* value)
{
    if (!self->m_Options)
        quarn_throw_null_reference();
    self->m_Options->m_Options = value;
    Dropdown_RefreshShownValue(self);
}
DropdownSelectionEvent* Dropdown_get_onValueChanged(Dropdown* self)
{
    return self->m_OnValueChanged;
}
void Dropdown_set_onValueChanged(Dropdown* self, DropdownSelectionEvent* value)
{
    self->m_OnValueChanged = value;
}
// Returns the stored index, which may be larger than the last option if the options were replaced
// by fewer. Only the caption clamps it: with a value of 4 and three options, the caption shows
// option 2 and this still returns 4.
int32_t Dropdown_get_value(Dropdown* self)
{
    return self->m_Value;
}
void Dropdown_set_value(Dropdown* self, int32_t value)
{
    const int32_t count = quarn_list_count(OptionsOf(self));
    // During play, setting the same value or having no options ends here without an event. The
    // comparison uses the value before clamping: with three options and a current value of 2,
    // setting 7 is stored as 2 again and still raises the event.
    if (Application_get_isPlaying() && (value == self->m_Value || count == 0))
        return;
    self->m_Value = ClampIndex(value, 0, count - 1);
    Dropdown_RefreshShownValue(self);
    // Listeners are called last, so a handler that reads the value or the caption sees the new
    // state.
    Events::SerializableEvent_Invoke<int32_t>(self->m_OnValueChanged, self->m_Value);
}

// Creates the tween driver that the fades need, with this component as its host, so Show and Hide
// depend on this having run.
void Dropdown_Awake(Dropdown* self)
{
    self->m_AlphaTweenRunner = NewTweenDriver<FloatFadeRecord>();
    TweenDriver_AttachHost(self->m_AlphaTweenRunner, static_cast<MonoBehaviour*>(self));
    // Brings the caption image in line with the rule of ShowSpriteOn before the first refresh: it
    // is enabled only while it has a sprite.
    if (!IsNullObject(self->m_CaptionImage))
        Behaviour_set_enabled(self->m_CaptionImage, !IsNullObject(Image_get_sprite(self->m_CaptionImage)));
    if (!IsNullObject(self->m_Template))
        GameObject_SetActive(Component_get_gameObject(self->m_Template), false);
}

// Redraws the caption from the current value without changing the value or raising the event. Call
// it after editing the option list directly.
void Dropdown_RefreshShownValue(Dropdown* self)
{
    DropdownOptionItems* options = OptionsOf(self);
    const int32_t count = quarn_list_count(options);
    // The index is clamped for display only, so a value beyond the end shows the last option. With
    // no options the shared blank one empties the caption.
    DropdownOption* shown =
        count > 0 ? QuarnListGet<DropdownOption*>(options, ClampIndex(self->m_Value, 0, count - 1))
                  : DropdownStaticsData()->s_NoOptionData;
    ShowOptionOn(self->m_CaptionText, self->m_CaptionImage, shown);
}

// Appends the caller's option objects themselves, so editing one of them later also changes what
// this dropdown holds. A null argument raises before anything is added, and the caption is
// refreshed once at the end.
void Dropdown_AddOptions(Dropdown* self, DropdownOptionItems* options)
{
    DropdownOptionItems* own = OptionsOf(self);
    if (!options)
        quarn_throw_null_reference();
    for (int32_t i = 0; i < quarn_list_count(options); ++i)
        QuarnListAdd<DropdownOption*>(own, QuarnListGet<DropdownOption*>(options, i));
    Dropdown_RefreshShownValue(self);
}
// Wraps each string in a new option without an image. The value is kept, so filling an empty
// dropdown with a value of 0 makes the first text appear in the caption.
void Dropdown_AddOptionTexts(Dropdown* self, DropdownTextList* texts)
{
    DropdownOptionItems* own = OptionsOf(self);
    if (!texts)
        quarn_throw_null_reference();
    for (int32_t i = 0; i < quarn_list_count(texts); ++i)
        QuarnListAdd<DropdownOption*>(own, NewDropdownOption(QuarnListGet<QuarnString*>(texts, i), nullptr));
    Dropdown_RefreshShownValue(self);
}
void Dropdown_AddOptionImages(Dropdown* self, DropdownSpriteList* images)
{
    DropdownOptionItems* own = OptionsOf(self);
    if (!images)
        quarn_throw_null_reference();
    for (int32_t i = 0; i < quarn_list_count(images); ++i)
        QuarnListAdd<DropdownOption*>(own, NewDropdownOption(nullptr, QuarnListGet<Sprite*>(images, i)));
    Dropdown_RefreshShownValue(self);
}
// Keeps the stored value, so options added afterwards are shown at the old index, clamped to the
// new count.
void Dropdown_ClearOptions(Dropdown* self)
{
    quarn_list_clear(OptionsOf(self));
    Dropdown_RefreshShownValue(self);
}

void Dropdown_Show(Dropdown* self)
{
    // A list that exists is either open or still fading out, and in both cases a second one must
    // not be made. After Hide, Show therefore has no effect until the delayed destroy has cleared
    // m_Dropdown.
    if (!UIComponent_IsActive(self) || !Selectable_IsInteractable(self) || !IsNullObject(self->m_Dropdown))
        return;
    // The template is checked on first use and the result is remembered, so the item component and
    // canvas are added only once.
    if (!self->validTemplate)
    {
        SetupDropdownTemplate(self);
        if (!self->validTemplate)
            return;
    }
    Canvas* rootCanvas = FindDropdownRootCanvas(self);
    if (IsNullObject(rootCanvas))
        return;
    DropdownOptionItems* options = OptionsOf(self);

    // The template is active while it is copied and is switched off again near the end. The copy
    // is placed under the template's own parent without keeping its world position, so it takes
    // the position laid out for the template.
    GameObject* templateObject = Component_get_gameObject(self->m_Template);
    GameObject_SetActive(templateObject, true);
    self->m_Dropdown = Dropdown_CreateDropdownList(self, templateObject);
    Object_set_name(self->m_Dropdown, s_ListName.Get());
    GameObject_SetActive(self->m_Dropdown, true);
    RectTransform* listRect = RectTransformOf(self->m_Dropdown);
    Transform_SetParent(listRect, Transform_get_parent(self->m_Template), false);

    // This is the item inside the copy, not the one in the original template. It serves as the
    // pattern for the real items and its parent is the content they are laid out in.
    auto* itemTemplate = GameObject_GetComponentInChildren<DropdownListItem>(self->m_Dropdown);
    if (IsNullObject(itemTemplate))
        quarn_throw_null_reference();
    RectTransform* content = AsExistingRectTransform(Transform_get_parent(itemTemplate->m_RectTransform));
    GameObject_SetActive(Component_get_gameObject(itemTemplate), true);

    // The margins between the pattern item and the content's edges have to be measured now, before
    // items are added and the content is resized.
    Rect contentRect = RectTransform_get_rect(content);
    Rect itemRect = RectTransform_get_rect(itemTemplate->m_RectTransform);
    const Vector3 local = Transform_get_localPosition(itemTemplate->m_RectTransform);
    const Vector2 itemMin = Rect_get_min(&itemRect);
    const Vector2 itemMax = Rect_get_max(&itemRect);
    const Vector2 contentMin = Rect_get_min(&contentRect);
    const Vector2 contentMax = Rect_get_max(&contentRect);
    // Example for y: the content spans -28 to 0, the item -10 to 10 and sits at local y -14. Then
    // offsetMin.y is -10 + 28 - 14 = 4 and offsetMax.y is 10 - 0 - 14 = -4, a margin of 4 at the
    // bottom and at the top.
    const Vector2 offsetMin{itemMin.x - contentMin.x + local.x, itemMin.y - contentMin.y + local.y};
    const Vector2 offsetMax{itemMax.x - contentMax.x + local.x, itemMax.y - contentMax.y + local.y};
    const float itemHeight = itemRect.m_Height;

    // m_Items must hold only the items of this list, because its count sets the content height and
    // the delayed destroy walks through it.
    quarn_list_clear(self->m_Items);
    Toggle* previous = nullptr;
    for (int32_t i = 0; i < quarn_list_count(options); ++i)
    {
        DropdownListItem* item =
            AddListItem(self, QuarnListGet<DropdownOption*>(options, i), itemTemplate, self->m_Items);
        if (IsNullObject(item))
            continue;
        Toggle* toggle = item->m_Toggle;
        // The state is set before the listener is attached. In the other order, switching on the
        // current item would count as a choice and hide the list while it is being built.
        Toggle_set_isOn(toggle, self->m_Value == i);
        ListenToListItem(self, item);
        // Selects the item of the current value, so navigation starts from there.
        if (Toggle_get_isOn(toggle))
            Selectable_Select(toggle);
        if (!IsNullObject(previous))
            LinkListItems(previous, toggle);
        previous = toggle;
    }

    const int32_t count = quarn_list_count(self->m_Items);
    Vector2 contentSize = RectTransform_get_sizeDelta(content);
    // Content height is bottom margin plus items plus top margin, the latter being stored as a
    // negative number. With margins 4 and -4, a height of 20 and five items this gives 4 + 100 + 4
    // = 108.
    contentSize.y = offsetMin.y + itemHeight * float(count) - offsetMax.y;
    RectTransform_set_sizeDelta(content, contentSize);
    // Shrinks a list that is taller than its content: at 150 against 108 it loses 42. When the
    // content is taller, extra is negative and the list keeps the template's size.
    const float extra = RectTransform_get_rect(listRect).m_Height - RectTransform_get_rect(content).m_Height;
    if (extra > 0)
    {
        Vector2 listSize = RectTransform_get_sizeDelta(listRect);
        listSize.y -= extra;
        RectTransform_set_sizeDelta(listRect, listSize);
    }

    // Runs only after the list has its final size, since its corners depend on that size.
    KeepListInsideCanvas(listRect, rootCanvas);

    for (int32_t k = 0; k < count; ++k)
    {
        RectTransform* itemRectTransform = QuarnListGet<DropdownListItem*>(self->m_Items, k)->m_RectTransform;
        Vector2 anchorMin = RectTransform_get_anchorMin(itemRectTransform);
        Vector2 anchorMax = RectTransform_get_anchorMax(itemRectTransform);
        // Anchoring to the content's bottom edge makes the vertical positions below independent of
        // how the template item was anchored. The horizontal anchors stay as they were.
        anchorMin.y = 0;
        anchorMax.y = 0;
        RectTransform_set_anchorMin(itemRectTransform, anchorMin);
        RectTransform_set_anchorMax(itemRectTransform, anchorMax);
        Vector2 position = RectTransform_get_anchoredPosition(itemRectTransform);
        // Counts from the bottom, so the first option ends up on top. With margin 4, height 20,
        // five items and a pivot of 0.5, item 0 lies at 4 + 80 + 10 = 94 and item 4 at 4 + 0 + 10
        // = 14. The pivot term is needed because the position is that of the pivot, not of the
        // lower edge.
        position.y = offsetMin.y + itemHeight * float(count - 1 - k) +
                     itemHeight * RectTransform_get_pivot(itemRectTransform).y;
        RectTransform_set_anchoredPosition(itemRectTransform, position);
        Vector2 size = RectTransform_get_sizeDelta(itemRectTransform);
        size.y = itemHeight;
        RectTransform_set_sizeDelta(itemRectTransform, size);
    }

    FadeListAlpha(self, kListFadeSeconds, 0.0f, 1.0f);
    GameObject_SetActive(templateObject, false);
    // The pattern item is hidden but stays a child of the content. Dropdown_OnSelectItem counts on
    // it when it turns a child position into an option index.
    GameObject_SetActive(Component_get_gameObject(itemTemplate), false);
    // Comes last because the default blocker copies its sorting from the canvas of the list in
    // m_Dropdown.
    self->m_Blocker = Dropdown_CreateBlocker(self, rootCanvas);
}

// Closes in two stages: the blocker goes at once, so the rest of the screen reacts to clicks
// again, while the list fades and is destroyed later by the coroutine.
void Dropdown_Hide(Dropdown* self)
{
    if (!IsNullObject(self->m_Dropdown))
    {
        FadeListAlpha(self, kListFadeSeconds, 0.0f);
        StartDelayedDestroy(self, kListFadeSeconds);
    }
    if (!IsNullObject(self->m_Blocker))
        Dropdown_DestroyBlocker(self, self->m_Blocker);
    self->m_Blocker = nullptr;
    // Returns the selection to the dropdown, since the selected item is about to disappear. This
    // happens even when no list was open.
    Selectable_Select(self);
}

void Dropdown_OnSelectItem(Dropdown* self, Toggle* toggle)
{
    // Picking the item that was already on has just switched it off, so it is turned on again to
    // keep the current choice marked during the fade.
    if (!Toggle_get_isOn(toggle))
        Toggle_set_isOn(toggle, true);
    Transform* own = Component_get_transform(toggle);
    Transform* parent = Transform_get_parent(own);
    int32_t selected = -1;
    for (int32_t i = 0; i < Transform_get_childCount(parent); ++i)
        if (Transform_GetChild(parent, i) == own)
        {
            // Child 0 is the hidden pattern item, so the option index is one less than the child
            // position: the toggle at child 3 stands for option 2. The pattern itself gives -1 and
            // is ignored below.
            selected = i - 1;
            break;
        }
    if (selected < 0)
        return;
    // The value is set before hiding. If the current option was picked again, the setter raises no
    // event during play, but the list still closes.
    Dropdown_set_value(self, selected);
    Dropdown_Hide(self);
}

// This and the five functions below are what the rest of the code calls. They dispatch through the
// virtual table, so calling a default body directly would bypass a derived class's override.
GameObject* Dropdown_CreateBlocker(Dropdown* self, Canvas* rootCanvas)
{
    return quarn_call_virtual<GameObject*>(DropdownSlotOf(DropdownSlot::CreateBlocker), self, rootCanvas);
}
void Dropdown_DestroyBlocker(Dropdown* self, GameObject* blocker)
{
    quarn_call_virtual<void>(DropdownSlotOf(DropdownSlot::DestroyBlocker), self, blocker);
}
GameObject* Dropdown_CreateDropdownList(Dropdown* self, GameObject* templateObject)
{
    return quarn_call_virtual<GameObject*>(DropdownSlotOf(DropdownSlot::CreateDropdownList), self,
                                           templateObject);
}
void Dropdown_DestroyDropdownList(Dropdown* self, GameObject* list)
{
    quarn_call_virtual<void>(DropdownSlotOf(DropdownSlot::DestroyDropdownList), self, list);
}
DropdownListItem* Dropdown_CreateItem(Dropdown* self, DropdownListItem* itemTemplate)
{
    return quarn_call_virtual<DropdownListItem*>(DropdownSlotOf(DropdownSlot::CreateItem), self,
                                                 itemTemplate);
}
void Dropdown_DestroyItem(Dropdown* self, DropdownListItem* item)
{
    quarn_call_virtual<void>(DropdownSlotOf(DropdownSlot::DestroyItem), self, item);
}

// One step of the coroutine: true means keep waiting, false means finished. State 0 is not
// started, 1 is waiting and -1 is ended, and a step after the end does nothing.
bool DropdownDelayedDestroy_MoveNext(DropdownDelayedDestroy* self)
{
    if (self->state == 0)
    {
        // The end time is fixed on the first step, not when the object is created. Starting at
        // 10.00 with a delay of 0.15, it waits until 10.15 on the real-time clock, so a paused
        // game does not hold it up.
        self->endTime = Time_get_realtimeSinceStartup() + self->delay;
        self->state = 1;
    }
    if (self->state != 1)
        return false;
    // The first step falls through to this test as well, so with a delay of 0 the cleanup happens
    // at once.
    if (self->endTime > Time_get_realtimeSinceStartup())
    {
        self->current = nullptr;
        return true;
    }
    // Marked as ended before the cleanup, so an exception from an overridden destroy method cannot
    // make a later step repeat it.
    self->state = -1;
    Dropdown* dropdown = self->dropdown;
    DropdownListItems* items = dropdown->m_Items;
    // Items are handed to their destroy method before the list goes, so an override still finds
    // them alive.
    for (int32_t i = 0; i < quarn_list_count(items); ++i)
    {
        DropdownListItem* item = QuarnListGet<DropdownListItem*>(items, i);
        if (!IsNullObject(item))
            Dropdown_DestroyItem(dropdown, item);
    }
    quarn_list_clear(items);
    if (!IsNullObject(dropdown->m_Dropdown))
        Dropdown_DestroyDropdownList(dropdown, dropdown->m_Dropdown);
    // Clearing the reference is what allows Show to open a new list.
    dropdown->m_Dropdown = nullptr;
    return false;
}

void DeclareDropdown(QuarnImage* image)
{
    // The literals come first, as the rest of the code reads them with Get.
    s_NoTemplate.Declare();
    s_NoItemToggle.Declare();
    s_ItemParentNotRect.Declare();
    s_ItemTextOutside.Declare();
    s_ItemImageOutside.Declare();
    s_ListName.Declare();
    s_BlockerName.Declare();
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnFieldPrivate;
    // Receiver methods are final, so derived classes cannot override them, whereas the slot flags
    // below make the six creation and destruction methods new, overridable and visible to derived
    // classes.
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t slot = kQuarnMethodFamily | kQuarnMethodNewSlot;
    const uint32_t ctor = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    const uint32_t enumerator =
        kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    using D = Dropdown;
    using L = DropdownListItem;

    // These classes are declared before their members are described because they refer to each
    // other: the option is nested in the dropdown, and the dropdown has fields of list types built
    // from the other two.
    QuarnClassBuilder dropdown = QuarnDeclareClass<Dropdown>(image, "OrvexEngine.UI", "Dropdown");
    QuarnClassBuilder listItem =
        QuarnDeclareClass<DropdownListItem>(image, "OrvexEngine.UI", "DropdownListItem");
    QuarnClassBuilder option =
        QuarnDeclareClass<DropdownOption>(image, "OrvexEngine.UI", "Dropdown/DropdownOption");
    // A list class needs its element class, so these lines must follow the declarations above and
    // precede the fields that use the list types.
    QuarnClassOf<DropdownOptionItems> = quarn_list_class(QuarnClassOf<DropdownOption>);
    QuarnClassOf<DropdownTextList> = quarn_list_class(c.stringClass);
    QuarnClassOf<DropdownSpriteList> = quarn_list_class(QuarnClassOf<Sprite>);
    QuarnClassOf<DropdownListItems> = quarn_list_class(QuarnClassOf<DropdownListItem>);
    option.DeclaringClass(dropdown)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_Text", &DropdownOption::m_Text, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Image", &DropdownOption::m_Image, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &DropdownOption_ctor, ctor)
        .Method(".ctor", &DropdownOption_ctorText, ctor)
        .Method(".ctor", &DropdownOption_ctorImage, ctor)
        .Method(".ctor", &DropdownOption_ctorBoth, ctor)
        .Method("get_text", &DropdownOption_get_text)
        .Method("set_text", &DropdownOption_set_text)
        .Method("get_image", &DropdownOption_get_image)
        .Method("set_image", &DropdownOption_set_image);
    QuarnDeclareClass<DropdownOptionList>(image, "OrvexEngine.UI", "Dropdown/DropdownOptionList")
        .DeclaringClass(dropdown)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_Options", &DropdownOptionList::m_Options, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &DropdownOptionList_ctor, ctor)
        .Method("get_options", &DropdownOptionList_get_options)
        .Method("set_options", &DropdownOptionList_set_options);
    // Adds only a constructor to the int event; the argument passed to listeners is the new option
    // index.
    QuarnDeclareClass<DropdownSelectionEvent>(image, "OrvexEngine.UI", "Dropdown/DropdownSelectionEvent")
        .DeclaringClass(dropdown)
        .Parent(QuarnClassOf<Events::SerializableEvent<int32_t>>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &DropdownSelectionEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);

    // The private references carry SerializeField to mark them for the engine's serializer. The
    // copies made from the template are used through these same fields.
    listItem.Parent(QuarnClassOf<MonoBehaviour>)
        .Flags(kQuarnTypePublic)
        .Interface(QuarnClassOf<IPointerEnterReceiver>)
        .Interface(QuarnClassOf<ICancelReceiver>)
        .Field("m_Text", &L::m_Text, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Image", &L::m_Image, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_RectTransform", &L::m_RectTransform, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Toggle", &L::m_Toggle, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method("get_text", &ItemGet<Text, &L::m_Text>)
        .Method("set_text", &ItemSet<Text, &L::m_Text>)
        .Method("get_image", &ItemGet<Image, &L::m_Image>)
        .Method("set_image", &ItemSet<Image, &L::m_Image>)
        .Method("get_rectTransform", &ItemGet<RectTransform, &L::m_RectTransform>)
        .Method("set_rectTransform", &ItemSet<RectTransform, &L::m_RectTransform>)
        .Method("get_toggle", &ItemGet<Toggle, &L::m_Toggle>)
        .Method("set_toggle", &ItemSet<Toggle, &L::m_Toggle>)
        .Virtual("OnPointerEntered", &ListItem_OnPointerEntered, receiver)
        .Virtual("OnCancelled", &ListItem_OnCancelled, receiver);

    // Implements the enumerator and disposable interfaces, which is the form in which
    // StartDelayedDestroy hands it over as a coroutine. The fields hold what must survive between
    // two steps.
    QuarnDeclareClass<DropdownDelayedDestroy>(image, "OrvexEngine.UI",
                                              "<DelayedDestroyDropdownList>c__Iterator0")
        .DeclaringClass(dropdown)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &DropdownDelayedDestroy::current, kQuarnFieldPrivate)
        .Field("$this", &DropdownDelayedDestroy::dropdown, kQuarnFieldPrivate)
        .Field("delay", &DropdownDelayedDestroy::delay, kQuarnFieldPrivate)
        .Field("<endTime>__0", &DropdownDelayedDestroy::endTime, kQuarnFieldPrivate)
        .Field("$PC", &DropdownDelayedDestroy::state, kQuarnFieldPrivate)
        .Virtual("MoveNext", &DropdownDelayedDestroy_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &DelayedDestroy_get_Current, enumerator)
        .Virtual("Dispose", &DelayedDestroy_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &DelayedDestroy_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
    // ListenToListItem finds "OnToggled" by name with one parameter, so both places must change
    // together.
    QuarnDeclareClass<DropdownItemListener>(image, "OrvexEngine.UI", "<Show>c__AnonStorey0")
        .DeclaringClass(dropdown)
        .Flags(kQuarnTypeSealed)
        .Field("item", &DropdownItemListener::item, kQuarnFieldPrivate)
        .Field("$this", &DropdownItemListener::dropdown, kQuarnFieldPrivate)
        .Method("OnToggled", &ItemListener_OnToggled, kQuarnMethodPrivate);

    // Fields without SerializeField, such as m_Dropdown, m_Blocker and m_Items, hold run-time
    // state of an open list only. "Hide" and "SetAlpha" are looked up by name elsewhere, and the
    // six slot methods by the names in kDropdownSlotNames, so renaming one here needs the same
    // change there. The casts on the two "AlphaFadeList" entries choose between the C++ overloads.
    dropdown.Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &DropdownMenu)
        .Interface(QuarnClassOf<IPointerClickReceiver>)
        .Interface(QuarnClassOf<ISubmitReceiver>)
        .Interface(QuarnClassOf<ICancelReceiver>)
        .Field("m_Template", &D::m_Template, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CaptionText", &D::m_CaptionText, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CaptionImage", &D::m_CaptionImage, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ItemText", &D::m_ItemText, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ItemImage", &D::m_ItemImage, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Value", &D::m_Value, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Options", &D::m_Options, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_OnValueChanged", &D::m_OnValueChanged, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Dropdown", &D::m_Dropdown, hidden)
        .Field("m_Blocker", &D::m_Blocker, hidden)
        .Field("m_Items", &D::m_Items, hidden)
        .Field("m_AlphaTweenRunner", QUARN_OFFSETOF(Dropdown, m_AlphaTweenRunner),
               QuarnTypeRefOfClass(QuarnClassOf<TweenDriver<FloatFadeRecord>>), hidden)
        .Field("validTemplate", &D::validTemplate, hidden)
        .StaticField("s_NoOptionData", &DropdownStatics::s_NoOptionData, kQuarnFieldPrivate)
        .StaticConstructor(&Dropdown_cctor)
        .Method(".ctor", &Dropdown_ctor,
                kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_template", &Dropdown_get_template)
        .Method("set_template", &Dropdown_set_template)
        .Method("get_captionText", &Dropdown_get_captionText)
        .Method("set_captionText", &Dropdown_set_captionText)
        .Method("get_captionImage", &Dropdown_get_captionImage)
        .Method("set_captionImage", &Dropdown_set_captionImage)
        .Method("get_itemText", &Dropdown_get_itemText)
        .Method("set_itemText", &Dropdown_set_itemText)
        .Method("get_itemImage", &Dropdown_get_itemImage)
        .Method("set_itemImage", &Dropdown_set_itemImage)
        .Method("get_options", &Dropdown_get_options)
        .Method("set_options", &Dropdown_set_options)
        .Method("get_onValueChanged", &Dropdown_get_onValueChanged)
        .Method("set_onValueChanged", &Dropdown_set_onValueChanged)
        .Method("get_value", &Dropdown_get_value)
        .Method("set_value", &Dropdown_set_value)
        .Virtual("Awake", &Dropdown_Awake, kQuarnMethodFamily)
        .Method("RefreshShownValue", &Dropdown_RefreshShownValue)
        .Method("AddOptions", &Dropdown_AddOptions)
        .Method("AddOptions", &Dropdown_AddOptionTexts)
        .Method("AddOptions", &Dropdown_AddOptionImages)
        .Method("ClearOptions", &Dropdown_ClearOptions)
        .Method("SetupTemplate", &SetupDropdownTemplate, kQuarnMethodPrivate)
        .Virtual("OnPointerClicked", &Dropdown_OnPointerClicked, receiver)
        .Virtual("OnSubmitted", &Dropdown_OnSubmitted, receiver)
        .Virtual("OnCancelled", &Dropdown_OnCancelled, receiver)
        .Method("Show", &Dropdown_Show)
        .Method("Hide", &Dropdown_Hide)
        .Virtual("CreateBlocker", &CreateBlockerBody, slot)
        .Virtual("DestroyBlocker", &DestroyBlockerBody, slot)
        .Virtual("CreateDropdownList", &CreateDropdownListBody, slot)
        .Virtual("DestroyDropdownList", &DestroyDropdownListBody, slot)
        .Virtual("CreateItem", &CreateItemBody, slot)
        .Virtual("DestroyItem", &DestroyItemBody, slot)
        .Method("AddItem", &AddListItem, kQuarnMethodPrivate)
        .Method("AlphaFadeList", static_cast<void (*)(Dropdown*, float, float, float)>(&FadeListAlpha),
                kQuarnMethodPrivate)
        .Method("AlphaFadeList", static_cast<void (*)(Dropdown*, float, float)>(&FadeListAlpha),
                kQuarnMethodPrivate)
        .Method("SetAlpha", &SetListAlpha, kQuarnMethodPrivate)
        .Method("DelayedDestroyDropdownList", &StartDelayedDestroy, kQuarnMethodPrivate)
        .Method("OnSelectItem", &Dropdown_OnSelectItem, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
