#pragma once
// OrvexEngine.UI.Dropdown ("UI/Dropdown"): a selectable that shows the text and image of its
// selected option and, when clicked or submitted, opens a list of every option copied from
// a template object. The list draws above everything through its own sorting canvas, over a
// full-screen transparent blocker that closes it when the pointer lands anywhere else;
// choosing an item sets the index, raises the event and fades the list out.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Utility/FadeRecords.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Sprite.h"

namespace OrvexEngine
{
struct Canvas;
struct GameObject;
struct RectTransform;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
struct Image;
struct Text;
struct Toggle;

/// One option: a text and an image, either may be null.
struct DropdownOption : QuarnObject
{
    QuarnString* m_Text;
    Sprite* m_Image;
};

// The lists the dropdown's members take, named as C++ types so that they declare themselves.
/// List<DropdownOption>.
struct DropdownOptionItems : QuarnList
{
};
/// List<string>.
struct DropdownTextList : QuarnList
{
};
/// List<Sprite>.
struct DropdownSpriteList : QuarnList
{
};
/// List<DropdownListItem>.
struct DropdownListItems : QuarnList
{
};

struct DropdownOptionList : QuarnObject
{
    DropdownOptionItems* m_Options;
};

/// The selection-changed event, raised with the new index.
struct DropdownSelectionEvent : Events::SerializableEvent<int32_t>
{
};

/// Put on the template's item toggle: its parts, so that copies know them.
struct DropdownListItem : MonoBehaviour
{
    Text* m_Text;
    Image* m_Image;
    RectTransform* m_RectTransform;
    Toggle* m_Toggle;
};

struct Dropdown : Selectable
{
    RectTransform* m_Template;
    Text* m_CaptionText;
    Image* m_CaptionImage;
    Text* m_ItemText;
    Image* m_ItemImage;
    int32_t m_Value;
    DropdownOptionList* m_Options;
    DropdownSelectionEvent* m_OnValueChanged;
    // Run-time state, not serialized.
    GameObject* m_Dropdown; ///< the open list while it exists
    GameObject* m_Blocker;
    DropdownListItems* m_Items;
    TweenDriver<FloatFadeRecord>* m_AlphaTweenRunner;
    bool validTemplate;
};

struct DropdownStatics
{
    DropdownOption* s_NoOptionData; ///< shown when there are no options
};

/// The coroutine that destroys the list once its fade has run.
struct DropdownDelayedDestroy : QuarnObject
{
    QuarnObject* current;
    Dropdown* dropdown;
    float delay;
    float endTime;
    int32_t state; ///< 0 before the first step, 1 waiting, -1 ended
};

/// The listener an item's toggle calls: the item and its dropdown.
struct DropdownItemListener : QuarnObject
{
    DropdownListItem* item;
    Dropdown* dropdown;
};

/// The overridable operations Dropdown adds, in slot order.
enum class DropdownSlot
{
    CreateBlocker,
    DestroyBlocker,
    CreateDropdownList,
    DestroyDropdownList,
    CreateItem,
    DestroyItem,
};

DropdownOption* NewDropdownOption(QuarnString* text, Sprite* image);
DropdownOptionList* NewDropdownOptionList();

/// Empty options, the event and the item list, then the selectable's constructor.
void Dropdown_ctor(Dropdown* self);
RectTransform* Dropdown_get_template(Dropdown* self);
void Dropdown_set_template(Dropdown* self, RectTransform* value);
Text* Dropdown_get_captionText(Dropdown* self);
void Dropdown_set_captionText(Dropdown* self, Text* value);
Image* Dropdown_get_captionImage(Dropdown* self);
void Dropdown_set_captionImage(Dropdown* self, Image* value);
Text* Dropdown_get_itemText(Dropdown* self);
void Dropdown_set_itemText(Dropdown* self, Text* value);
Image* Dropdown_get_itemImage(Dropdown* self);
void Dropdown_set_itemImage(Dropdown* self, Image* value);
/// The option list's list; a null option list raises null-reference.
DropdownOptionItems* Dropdown_get_options(Dropdown* self);
void Dropdown_set_options(Dropdown* self, DropdownOptionItems* value);
DropdownSelectionEvent* Dropdown_get_onValueChanged(Dropdown* self);
void Dropdown_set_onValueChanged(Dropdown* self, DropdownSelectionEvent* value);
int32_t Dropdown_get_value(Dropdown* self);
/// While playing, nothing for the current index or without options; else the index clamped
/// to the options, the shown value refreshed and the event raised with it.
void Dropdown_set_value(Dropdown* self, int32_t value);
void Dropdown_Awake(Dropdown* self);
void Dropdown_RefreshShownValue(Dropdown* self);
void Dropdown_AddOptions(Dropdown* self, DropdownOptionItems* options);
/// One new option per text or per image.
void Dropdown_AddOptionTexts(Dropdown* self, DropdownTextList* texts);
void Dropdown_AddOptionImages(Dropdown* self, DropdownSpriteList* images);
void Dropdown_ClearOptions(Dropdown* self);
/// Copies the template into an open list above a blocker; nothing when not active, not
/// interactable, already open, or the template fails its checks.
void Dropdown_Show(Dropdown* self);
/// Fades the list out and destroys it afterwards; the blocker goes at once.
void Dropdown_Hide(Dropdown* self);
/// The toggle listener of an item: selects its option and closes the list.
void Dropdown_OnSelectItem(Dropdown* self, Toggle* toggle);

// The overridable operations, through their slots.
GameObject* Dropdown_CreateBlocker(Dropdown* self, Canvas* rootCanvas);
void Dropdown_DestroyBlocker(Dropdown* self, GameObject* blocker);
GameObject* Dropdown_CreateDropdownList(Dropdown* self, GameObject* templateObject);
void Dropdown_DestroyDropdownList(Dropdown* self, GameObject* list);
DropdownListItem* Dropdown_CreateItem(Dropdown* self, DropdownListItem* itemTemplate);
void Dropdown_DestroyItem(Dropdown* self, DropdownListItem* item);

bool DropdownDelayedDestroy_MoveNext(DropdownDelayedDestroy* self);

void DeclareDropdown(QuarnImage* image);
} // namespace OrvexEngine::UI
