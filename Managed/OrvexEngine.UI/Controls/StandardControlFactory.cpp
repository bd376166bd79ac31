/*
 * Builds ready-made control hierarchies in code: a creator makes a root and its children, gives
 * them graphics and placement, and where the control has behaviour adds its component and points
 * it at the parts it drives. Helpers in the unnamed namespace carry the shared work, and common
 * sizes and colours come from one static settings block filled by the static constructor. Order
 * matters: an object gets its rect transform before it is parented or placed, and pivots are set
 * after Place, which leaves them alone. The dropdown and scroll view take their bars from the
 * scrollbar creator. The last function declares the string literals and the managed class.
 */
#include "Managed/OrvexEngine.UI/Controls/StandardControlFactory.h"

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
namespace
{
// The factory's own names and texts; a name two controls share is one string.
QuarnStringLiteral s_PanelName("Panel");
QuarnStringLiteral s_ButtonName("Button");
// Names the button's label, the standalone text and the input field's text child.
QuarnStringLiteral s_TextName("Text");
QuarnStringLiteral s_ImageName("Image");
QuarnStringLiteral s_RawImageName("Raw Image");
QuarnStringLiteral s_SliderName("Slider");
QuarnStringLiteral s_BackgroundName("Background");
QuarnStringLiteral s_FillAreaName("Fill Area");
QuarnStringLiteral s_FillName("Fill");
QuarnStringLiteral s_HandleAreaName("Handle Area");
QuarnStringLiteral s_HandleName("Handle");
QuarnStringLiteral s_ScrollbarName("Scrollbar");
QuarnStringLiteral s_SlidingAreaName("Sliding Area");
QuarnStringLiteral s_ToggleName("Toggle");
QuarnStringLiteral s_CheckmarkName("Checkmark");
QuarnStringLiteral s_LabelName("Label");
QuarnStringLiteral s_InputFieldName("Input Field");
QuarnStringLiteral s_PlaceholderName("Placeholder");
QuarnStringLiteral s_DropdownName("Dropdown");
QuarnStringLiteral s_ArrowName("Arrow");
QuarnStringLiteral s_TemplateName("Template");
QuarnStringLiteral s_ViewportName("Viewport");
QuarnStringLiteral s_ContentName("Content");
QuarnStringLiteral s_ItemName("Item");
QuarnStringLiteral s_ItemBackgroundName("Item Background");
QuarnStringLiteral s_ItemCheckmarkName("Item Checkmark");
QuarnStringLiteral s_ItemLabelName("Item Label");
QuarnStringLiteral s_ScrollViewName("Scroll View");
QuarnStringLiteral s_HorizontalScrollbarName("Horizontal Scrollbar");
QuarnStringLiteral s_VerticalScrollbarName("Vertical Scrollbar");
// The text shown by a new text control. It is kept apart from s_TextName, which has the same
// characters but names objects, so that either can change alone.
QuarnStringLiteral s_DefaultText("Text");
QuarnStringLiteral s_PlaceholderText("Type here...");
QuarnStringLiteral s_FirstOptionText("First");
QuarnStringLiteral s_SecondOptionText("Second");
QuarnStringLiteral s_ThirdOptionText("Third");

// clang-format off
QuarnStringLiteral* const kLiterals[] = {
    &s_PanelName, &s_ButtonName, &s_TextName, &s_ImageName, &s_RawImageName, &s_SliderName,
    &s_BackgroundName, &s_FillAreaName, &s_FillName, &s_HandleAreaName, &s_HandleName, &s_ScrollbarName,
    &s_SlidingAreaName, &s_ToggleName, &s_CheckmarkName, &s_LabelName, &s_InputFieldName,
    &s_PlaceholderName, &s_DropdownName, &s_ArrowName, &s_TemplateName, &s_ViewportName, &s_ContentName,
    &s_ItemName, &s_ItemBackgroundName, &s_ItemCheckmarkName, &s_ItemLabelName, &s_ScrollViewName,
    &s_HorizontalScrollbarName, &s_VerticalScrollbarName, &s_DefaultText, &s_PlaceholderText,
    &s_FirstOptionText, &s_SecondOptionText, &s_ThirdOptionText};
// clang-format on

/// The static class's managed type; it has no instances.
struct StandardControlFactory : QuarnObject
{
};

// Registered below as the class's static constructor. The creators read these values when they
// run, so a change here affects controls built afterwards and not existing ones.
void StandardControlFactory_cctor()
{
    auto* s = QuarnStatics<StandardControlFactoryStatics>(QuarnClassOf<StandardControlFactory>);
    s->s_ThickElementSize = Vector2{160, 30};
    s->s_ThinElementSize = Vector2{160, 20};
    s->s_ImageElementSize = Vector2{100, 100};
    s->s_DefaultSelectableColor = Color{1, 1, 1, 1};
    // White at an alpha of 0.392, about 100 of 255, so what lies behind a panel or scroll view
    // shows through.
    s->s_PanelColor = Color{1, 1, 1, 0.392f};
    // Dark grey, about 0.196 per channel. The float divisor matters: 50 / 255 in integers would
    // give 0, which is black.
    s->s_TextColor = Color{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
}

// Returns the live block and not a copy, so the colour pointers that the creators take from it
// point into the statics themselves.
StandardControlFactoryStatics* Settings()
{
    return StandardControlFactory_Statics();
}

// The cast is unchecked. It holds for objects from CreateRoot and CreateChild, which add a
// RectTransform; an object without one must not be passed here or to Place, Inset and SetPivot.
RectTransform* RectOfObject(GameObject* go)
{
    return static_cast<RectTransform*>(GameObject_get_transform(go));
}

// The root is left without a parent and on the layer it was created with; the caller places it,
// and its size delta is then read against the anchors it has.
GameObject* CreateRoot(QuarnString* name, Vector2 size)
{
    GameObject* root = GameObject_ctor(name);
    RectTransform* rect = GameObject_AddComponent<RectTransform>(root);
    RectTransform_set_sizeDelta(rect, size);
    return root;
}

// The rect transform is added before parenting, because from then on it is the object's transform,
// and that is what must be attached to the parent. The child also takes the parent's layer.
GameObject* CreateChild(QuarnString* name, GameObject* parent)
{
    GameObject* child = GameObject_ctor(name);
    GameObject_AddComponent<RectTransform>(child);
    StandardControlFactory_SetParentAndAlign(child, parent);
    return child;
}

// Depth first: the object itself, then its children, so a whole subtree changes layer in one call.
void SetLayerRecursively(Transform* transform, int32_t layer)
{
    GameObject_set_layer(Component_get_gameObject(transform), layer);
    for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
        SetLayerRecursively(Transform_GetChild(transform, i), layer);
}

/// A graphic with the canvas renderer it draws through, which the toolkit's classes do not add.
template <class T> T* AddGraphic(GameObject* go)
{
    // Reuses a renderer that is already there, so the object does not end up with a second one.
    if (IsNullObject(GameObject_GetComponent<CanvasRenderer>(go)))
        GameObject_AddComponent<CanvasRenderer>(go);
    return GameObject_AddComponent<T>(go);
}

// A null colour leaves the graphic's own colour untouched, and sliced being false leaves the image
// type as constructed. The colour is passed by pointer so that "no colour" can be told from a real
// one such as white.
Image* AddImage(GameObject* go, Sprite* sprite, bool sliced, const Color* color)
{
    Image* image = AddGraphic<Image>(go);
    Image_set_sprite(image, sprite);
    if (sliced)
        Image_set_imageType(image, ImageType::Sliced);
    if (color)
        Graphic_set_color(image, *color);
    return image;
}

// The text may be null, as it is for the dropdown's caption and item label, which get their
// content later.
Text* AddText(GameObject* go, QuarnString* text)
{
    Text* label = AddGraphic<Text>(go);
    Text_set_text(label, text);
    Graphic_set_color(label, Settings()->s_TextColor);
    return label;
}

/// Anchors, anchored position and size delta of go's rect transform; its pivot stays.
RectTransform* Place(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 position, Vector2 size)
{
    // The size is a delta added to the span between the anchors. With anchors at one point it is
    // the size itself; with anchors 0 to 1 on an axis, 0 means as large as the parent and -20
    // means 20 units smaller.
    RectTransform* rect = RectOfObject(go);
    RectTransform_set_anchorMin(rect, anchorMin);
    RectTransform_set_anchorMax(rect, anchorMax);
    RectTransform_set_anchoredPosition(rect, position);
    RectTransform_set_sizeDelta(rect, size);
    return rect;
}
/// Stretched over the parent, with offset min and max from its corners.
void Inset(GameObject* go, Vector2 offsetMin, Vector2 offsetMax)
{
    // The zeros given to Place only set a clean stretched rect; the two offsets then decide the
    // edges. Offsets (10, 6) and (-10, -7) in a 160 by 30 parent leave an area of 140 by 17.
    RectTransform* rect = Place(go, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 0});
    RectTransform_set_offsetMin(rect, offsetMin);
    RectTransform_set_offsetMax(rect, offsetMax);
}
// The anchored position locates the pivot, so changing the pivot after Place decides which point
// of the rect sits at that position.
void SetPivot(GameObject* go, Vector2 pivot)
{
    RectTransform_set_pivot(RectOfObject(go), pivot);
}
/// A scrollbar of the scrollbar creator under parent, named, along one edge: x from bottom
/// to top at the right edge, else left to right at the bottom; its thickness is kept.
Scrollbar* AttachScrollbar(StandardControlSprites sprites, QuarnString* name, GameObject* parent,
                           bool vertical)
{
    // The bar comes complete with sliding area and handle, so it is only renamed, parented and
    // laid along its edge here.
    GameObject* go = StandardControlFactory_CreateScrollbar(sprites);
    Object_set_name(go, name);
    StandardControlFactory_SetParentAndAlign(go, parent);
    auto* scrollbar = GameObject_GetComponent<Scrollbar>(go);
    RectTransform* rect = RectOfObject(go);
    if (vertical)
    {
        // The direction is set, with its layout flag on, before the width is read. The bar is
        // created 160 by 20, so its thickness lies in y until the rect has been turned; reading x
        // earlier would give the length.
        Scrollbar_SetDirection(scrollbar, ScrollbarDirection::BottomToTop, true);
        const float width = RectTransform_get_sizeDelta(rect).x;
        // Both anchors lie on the right edge and span its height, so a y delta of 0 makes the bar
        // as tall as the parent.
        Place(go, Vector2{1, 0}, Vector2{1, 1}, RectTransform_get_anchoredPosition(rect), Vector2{width, 0});
        // With the pivot at its top right corner the bar extends inwards from the edge instead of
        // straddling it.
        SetPivot(go, Vector2{1, 1});
    }
    else
    {
        // A horizontal bar needs no turning: its thickness is already in y, 20 as created.
        const float height = RectTransform_get_sizeDelta(rect).y;
        Place(go, Vector2{0, 0}, Vector2{1, 0}, RectTransform_get_anchoredPosition(rect), Vector2{0, height});
        // The bottom left pivot makes the bar rise from the parent's bottom edge into it.
        SetPivot(go, Vector2{0, 0});
    }
    return scrollbar;
}
} // namespace

// The way in for code outside this unit; Settings forwards here, so both reach the same block.
StandardControlFactoryStatics* StandardControlFactory_Statics()
{
    return ReadyStatics<StandardControlFactoryStatics, StandardControlFactory>();
}

void StandardControlFactory_SetParentAndAlign(GameObject* child, GameObject* parent)
{
    // The child then keeps its current parent and its layer as well.
    if (!parent)
        return;
    Transform_SetParent(GameObject_get_transform(child), GameObject_get_transform(parent), false);
    // Walks the whole subtree because a child may arrive with children of its own, as a finished
    // scrollbar does. The layer is taken once; a later change on the parent is not followed.
    SetLayerRecursively(GameObject_get_transform(child), GameObject_get_layer(parent));
}

// The panel is meant to cover its parent. Place replaces the 160 by 30 from CreateRoot with a zero
// delta on stretched anchors, so the first size has no lasting effect.
GameObject* StandardControlFactory_CreatePanel(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_PanelName.Get(), Settings()->s_ThickElementSize);
    Place(root, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 0});
    AddImage(root, sprites.backgroundSprite, true, &Settings()->s_PanelColor);
    return root;
}

// The image and the Button sit on the root, and the label is a child stretched over it, with its
// text centred.
GameObject* StandardControlFactory_CreateButton(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_ButtonName.Get(), Settings()->s_ThickElementSize);
    GameObject* label = CreateChild(s_TextName.Get(), root);
    AddImage(root, sprites.baseSprite, true, &Settings()->s_DefaultSelectableColor);
    GameObject_AddComponent<Button>(root);
    // The caption is the root's name, "Button", although the label object itself is named "Text".
    Text* text = AddText(label, Object_get_name(root));
    Text_set_alignment(text, TextAnchor::MiddleCenter);
    Place(label, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 0});
    return root;
}

// The sprites are unused; the parameter stays unnamed and gives this creator the same signature as
// the others.
GameObject* StandardControlFactory_CreateText(StandardControlSprites)
{
    GameObject* root = CreateRoot(s_TextName.Get(), Settings()->s_ThickElementSize);
    AddText(root, s_DefaultText.Get());
    return root;
}

// A bare 100 by 100 image: no sprite, type or colour is set, so the component's own defaults hold.
GameObject* StandardControlFactory_CreateImage(StandardControlSprites)
{
    GameObject* root = CreateRoot(s_ImageName.Get(), Settings()->s_ImageElementSize);
    AddGraphic<Image>(root);
    return root;
}

GameObject* StandardControlFactory_CreateRawImage(StandardControlSprites)
{
    GameObject* root = CreateRoot(s_RawImageName.Get(), Settings()->s_ImageElementSize);
    AddGraphic<RawImage>(root);
    return root;
}

// The fill and the handle each sit in an area of their own. The slider moves them inside those
// areas, so the insets below decide how far each can travel.
GameObject* StandardControlFactory_CreateSlider(StandardControlSprites sprites)
{
    const Color* selectable = &Settings()->s_DefaultSelectableColor;
    GameObject* root = CreateRoot(s_SliderName.Get(), Settings()->s_ThinElementSize);
    GameObject* background = CreateChild(s_BackgroundName.Get(), root);
    GameObject* fillArea = CreateChild(s_FillAreaName.Get(), root);
    GameObject* fill = CreateChild(s_FillName.Get(), fillArea);
    GameObject* handleArea = CreateChild(s_HandleAreaName.Get(), root);
    GameObject* handle = CreateChild(s_HandleName.Get(), handleArea);

    AddImage(background, sprites.backgroundSprite, true, selectable);
    // Anchors from a quarter to three quarters of the height make the track the middle half: 10 of
    // the 20 units.
    Place(background, Vector2{0, 0.25f}, Vector2{1, 0.75f}, Vector2{0, 0}, Vector2{0, 0});
    // At a width of 160 this area is 140 wide and moved 5 to the left, so with a centred pivot it
    // spans x from 5 to 145. The handle area below spans 10 to 150.
    Place(fillArea, Vector2{0, 0.25f}, Vector2{1, 0.75f}, Vector2{-5, 0}, Vector2{-20, 0});
    AddImage(fill, sprites.baseSprite, true, selectable);
    // The extra 10 reaches 5 past either end of the filled span. At full value the fill ends at
    // 145 + 5 = 150 and at zero at 5 + 5 = 10, both times under the middle of the handle.
    RectTransform_set_sizeDelta(RectOfObject(fill), Vector2{10, 0});
    Place(handleArea, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{-20, 0});
    Image* handleImage = AddImage(handle, sprites.knobSprite, false, selectable);
    // The handle is 20 wide and its area is 20 narrower than the root, so at either end of its
    // travel it stops flush with the slider's edge.
    RectTransform_set_sizeDelta(RectOfObject(handle), Vector2{20, 0});

    // Added once the parts exist and are sized, since the calls that follow hand those parts over.
    Slider* slider = GameObject_AddComponent<Slider>(root);
    Slider_set_fillRect(slider, RectOfObject(fill));
    Slider_set_handleRect(slider, RectOfObject(handle));
    // The handle, and not the track or the fill, is the graphic that reacts to the selectable's
    // states.
    Selectable_set_targetGraphic(slider, handleImage);
    Slider_SetDirection(slider, SliderDirection::LeftToRight, true);
    return root;
}

// Makes a horizontal bar, 160 by 20, and sets no direction; AttachScrollbar turns it when a
// vertical one is wanted.
GameObject* StandardControlFactory_CreateScrollbar(StandardControlSprites sprites)
{
    const Color* selectable = &Settings()->s_DefaultSelectableColor;
    GameObject* root = CreateRoot(s_ScrollbarName.Get(), Settings()->s_ThinElementSize);
    GameObject* slidingArea = CreateChild(s_SlidingAreaName.Get(), root);
    GameObject* handle = CreateChild(s_HandleName.Get(), slidingArea);

    AddImage(root, sprites.backgroundSprite, true, selectable);
    Image* handleImage = AddImage(handle, sprites.baseSprite, true, selectable);
    // Shrinks the area by 20 on both axes, to 140 by 0, and the handle's delta of 20 by 20 gives
    // it back. A handle spanning the whole area therefore covers the full 160 by 20, and a very
    // short one is still 20 long.
    Place(slidingArea, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{-20, -20});
    RectTransform_set_sizeDelta(RectOfObject(handle), Vector2{20, 20});

    Scrollbar* scrollbar = GameObject_AddComponent<Scrollbar>(root);
    Scrollbar_set_handleRect(scrollbar, RectOfObject(handle));
    Selectable_set_targetGraphic(scrollbar, handleImage);
    return root;
}

// The box and its checkmark stand at the left and the label fills the rest; the label shows the
// root's name, "Toggle".
GameObject* StandardControlFactory_CreateToggle(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_ToggleName.Get(), Settings()->s_ThinElementSize);
    GameObject* background = CreateChild(s_BackgroundName.Get(), root);
    GameObject* checkmark = CreateChild(s_CheckmarkName.Get(), background);
    GameObject* label = CreateChild(s_LabelName.Get(), root);

    Toggle* toggle = GameObject_AddComponent<Toggle>(root);
    // Switched on while the toggle has no graphic yet, so Toggle_ShowState returns early and no
    // fade starts on the checkmark.
    Toggle_set_isOn(toggle, true);
    Image* backgroundImage =
        AddImage(background, sprites.baseSprite, true, &Settings()->s_DefaultSelectableColor);
    Image* checkmarkImage = AddImage(checkmark, sprites.checkmarkSprite, false, nullptr);
    AddText(label, Object_get_name(root));

    // Both anchors are the top left corner. With a centred pivot, the centre at (10, -10) and a
    // size of 20 by 20 make the box fill exactly that corner.
    Place(background, Vector2{0, 1}, Vector2{0, 1}, Vector2{10, -10}, Vector2{20, 20});
    Place(checkmark, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f}, Vector2{0, 0}, Vector2{20, 20});
    // The box ends at x = 20, so the left offset of 23 leaves a gap of 3 before the text. At 160
    // by 20 the label measures 132 by 17.
    Inset(label, Vector2{23, 1}, Vector2{-5, -2});

    // A plain store that refreshes nothing. The checkmark is left visible, which agrees with the
    // toggle being on.
    toggle->graphic = checkmarkImage;
    Selectable_set_targetGraphic(toggle, backgroundImage);
    return root;
}

// The root carries the frame image and the field component; the hint and the typed text are two
// children that share one rectangle.
GameObject* StandardControlFactory_CreateInputField(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_InputFieldName.Get(), Settings()->s_ThickElementSize);
    GameObject* placeholder = CreateChild(s_PlaceholderName.Get(), root);
    GameObject* textObject = CreateChild(s_TextName.Get(), root);

    AddImage(root, sprites.inputFieldSprite, true, &Settings()->s_DefaultSelectableColor);
    InputField* field = GameObject_AddComponent<InputField>(root);

    Text* text = AddText(textObject, quarn_string_empty());
    // Typed markup tags then appear as typed instead of changing how the text looks.
    Text_set_supportRichText(text, false);
    Text* hint = AddText(placeholder, s_PlaceholderText.Get());
    Text_set_fontStyle(hint, 2);
    Color hintColor = Graphic_get_color(text);
    // Works on a local copy of the text's colour, so only the hint fades: alpha 1 becomes 0.5.
    hintColor.a *= 0.5f;
    Graphic_set_color(hint, hintColor);
    // The same inset for both keeps the hint exactly where the typed text will appear.
    for (GameObject* go : {textObject, placeholder})
        Inset(go, Vector2{10, 6}, Vector2{-10, -7});

    // The field's two references are plain stores: its setters would do no more here.
    field->m_TextComponent = text;
    field->m_Placeholder = hint;
    return root;
}

// Builds the closed control (caption and arrow) and a hidden template for the open list: a scroll
// rect whose viewport holds a content rect with one sample item. The item is a toggle with a
// background, a checkmark and a label. Components are added first and the rects are placed at the
// end.
GameObject* StandardControlFactory_CreateDropdown(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_DropdownName.Get(), Settings()->s_ThickElementSize);
    GameObject* label = CreateChild(s_LabelName.Get(), root);
    GameObject* arrow = CreateChild(s_ArrowName.Get(), root);
    GameObject* templateObject = CreateChild(s_TemplateName.Get(), root);
    GameObject* viewport = CreateChild(s_ViewportName.Get(), templateObject);
    GameObject* content = CreateChild(s_ContentName.Get(), viewport);
    GameObject* item = CreateChild(s_ItemName.Get(), content);
    GameObject* itemBackground = CreateChild(s_ItemBackgroundName.Get(), item);
    GameObject* itemCheckmark = CreateChild(s_ItemCheckmarkName.Get(), item);
    GameObject* itemLabel = CreateChild(s_ItemLabelName.Get(), item);
    // A vertical bar, 20 wide, along the template's right edge and beside the viewport, so the
    // viewport's mask does not clip it.
    Scrollbar* scrollbar = AttachScrollbar(sprites, s_ScrollbarName.Get(), templateObject, true);

    Text* itemText = AddText(itemLabel, nullptr);
    Text_set_alignment(itemText, TextAnchor::MiddleLeft);
    Image* itemBackgroundImage = AddGraphic<Image>(itemBackground);
    // A very light grey: 245 / 255 is about 0.961 per channel, fully opaque.
    Graphic_set_color(itemBackgroundImage, Color32_op_Implicit(Color32{245, 245, 245, 255}));
    Image* itemCheckmarkImage = AddImage(itemCheckmark, sprites.checkmarkSprite, false, nullptr);
    Toggle* itemToggle = GameObject_AddComponent<Toggle>(item);
    Selectable_set_targetGraphic(itemToggle, itemBackgroundImage);
    itemToggle->graphic = itemCheckmarkImage;
    // The checkmark is already assigned here, unlike in CreateToggle, so this change does run
    // through the toggle's display step.
    Toggle_set_isOn(itemToggle, true);

    AddImage(templateObject, sprites.baseSprite, true, nullptr);
    ScrollRect* scroll = GameObject_AddComponent<ScrollRect>(templateObject);
    ScrollRect_set_content(scroll, RectOfObject(content));
    ScrollRect_set_viewport(scroll, RectOfObject(viewport));
    // The list scrolls up and down only, and clamped movement stops it at its ends.
    scroll->m_Horizontal = false;
    scroll->m_MovementType = MovementType::Clamped;
    ScrollRect_set_verticalScrollbar(scroll, scrollbar);
    ScrollRect_set_verticalScrollbarVisibility(scroll, ScrollbarVisibility::AutoHideAndExpandViewport);
    // A negative spacing lets the viewport and the bar overlap by 3 units instead of leaving a
    // gap.
    ScrollRect_set_verticalScrollbarSpacing(scroll, -3);

    Mask* mask = GameObject_AddComponent<Mask>(viewport);
    // The viewport's image supplies the shape that the mask cuts its children to, without being
    // drawn itself.
    Mask_set_showMaskGraphic(mask, false);
    AddImage(viewport, sprites.maskSprite, true, nullptr);

    Text* caption = AddText(label, nullptr);
    Text_set_alignment(caption, TextAnchor::MiddleLeft);
    // The right margin of 25 is kept for the arrow, which is 20 wide and centred 15 from the right
    // edge, so it covers the strip from 25 to 5 units and meets the caption without overlapping.
    Inset(label, Vector2{10, 6}, Vector2{-25, -7});
    AddImage(arrow, sprites.arrowSprite, false, nullptr);
    Place(arrow, Vector2{1, 0.5f}, Vector2{1, 0.5f}, Vector2{-15, 0}, Vector2{20, 20});

    Image* rootImage = AddImage(root, sprites.baseSprite, true, &Settings()->s_DefaultSelectableColor);
    Dropdown* dropdown = GameObject_AddComponent<Dropdown>(root);
    Selectable_set_targetGraphic(dropdown, rootImage);
    Dropdown_set_template(dropdown, RectOfObject(templateObject));
    Dropdown_set_captionText(dropdown, caption);
    Dropdown_set_itemText(dropdown, itemText);
    // Gives the template's item the text it was created without; it matches the first option.
    Text_set_text(itemText, s_FirstOptionText.Get());
    // The options go straight into the dropdown's own list, so nothing in the loop touches the
    // caption. The refresh after it must come last to show the first option.
    DropdownOptionItems* options = Dropdown_get_options(dropdown);
    for (QuarnStringLiteral* text : {&s_FirstOptionText, &s_SecondOptionText, &s_ThirdOptionText})
        QuarnListAdd<DropdownOption*>(options, NewDropdownOption(text->Get(), nullptr));
    Dropdown_RefreshShownValue(dropdown);

    // Anchored to the root's bottom edge and, through the top pivot set next, hanging down from
    // it: 150 high, with its top 2 units above that edge so the two overlap slightly.
    Place(templateObject, Vector2{0, 0}, Vector2{1, 0}, Vector2{0, 2}, Vector2{0, 150});
    SetPivot(templateObject, Vector2{0.5f, 1});
    // The width is 18 less than the template's, and the pivot at the left keeps the free strip on
    // the right, where the bar stands.
    Place(viewport, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{-18, 0});
    SetPivot(viewport, Vector2{0, 1});
    // Fixed to the viewport's top and 28 high. The item is 20 high and centred, which leaves a
    // margin of 4 above and below it.
    Place(content, Vector2{0, 1}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 28});
    SetPivot(content, Vector2{0.5f, 1});
    Place(item, Vector2{0, 0.5f}, Vector2{1, 0.5f}, Vector2{0, 0}, Vector2{0, 20});
    Place(itemBackground, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 0});
    // Centred 10 from the left and 20 wide, so it fills x from 0 to 20; the item label begins at
    // 20.
    Place(itemCheckmark, Vector2{0, 0.5f}, Vector2{0, 0.5f}, Vector2{10, 0}, Vector2{20, 20});
    Inset(itemLabel, Vector2{20, 1}, Vector2{-10, -2});

    // Hides the template with its whole subtree, as the last step, when all its parts are in
    // place.
    GameObject_SetActive(templateObject, false);
    return root;
}

// Uses a size of its own, 200 by 200, instead of one from the settings. The root holds the scroll
// rect and background, the viewport clips, and the content is what moves.
GameObject* StandardControlFactory_CreateScrollView(StandardControlSprites sprites)
{
    GameObject* root = CreateRoot(s_ScrollViewName.Get(), Vector2{200, 200});
    GameObject* viewport = CreateChild(s_ViewportName.Get(), root);
    GameObject* content = CreateChild(s_ContentName.Get(), viewport);
    Scrollbar* horizontal = AttachScrollbar(sprites, s_HorizontalScrollbarName.Get(), root, false);
    Scrollbar* vertical = AttachScrollbar(sprites, s_VerticalScrollbarName.Get(), root, true);

    // Covers the whole root at first; the visibility mode set below lets the scroll rect make room
    // for the bars that are shown.
    Place(viewport, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 0});
    SetPivot(viewport, Vector2{0, 1});
    // As wide as the viewport and 300 high, so in a view of 200 there are 100 units to scroll
    // vertically and none horizontally.
    Place(content, Vector2{0, 1}, Vector2{1, 1}, Vector2{0, 0}, Vector2{0, 300});
    SetPivot(content, Vector2{0, 1});

    ScrollRect* scroll = GameObject_AddComponent<ScrollRect>(root);
    ScrollRect_set_content(scroll, RectOfObject(content));
    ScrollRect_set_viewport(scroll, RectOfObject(viewport));
    // Both axes get a bar, whereas the dropdown's list has only a vertical one.
    ScrollRect_set_horizontalScrollbar(scroll, horizontal);
    ScrollRect_set_verticalScrollbar(scroll, vertical);
    ScrollRect_set_horizontalScrollbarVisibility(scroll, ScrollbarVisibility::AutoHideAndExpandViewport);
    ScrollRect_set_verticalScrollbarVisibility(scroll, ScrollbarVisibility::AutoHideAndExpandViewport);
    ScrollRect_set_horizontalScrollbarSpacing(scroll, -3);
    ScrollRect_set_verticalScrollbarSpacing(scroll, -3);
    AddImage(root, sprites.backgroundSprite, true, &Settings()->s_PanelColor);

    Mask* mask = GameObject_AddComponent<Mask>(viewport);
    Mask_set_showMaskGraphic(mask, false);
    AddImage(viewport, sprites.maskSprite, true, nullptr);
    return root;
}

// Registers everything the managed side sees of the factory. A field's name string and its member
// pointer belong together, so renaming or adding a field means changing both.
void DeclareStandardControlFactory(QuarnImage* image)
{
    // Only literals listed in kLiterals are declared here, so a new one must be added to that
    // table too.
    for (QuarnStringLiteral* literal : kLiterals)
        literal->Declare();
    const uint32_t hidden = kQuarnFieldPrivate;
    using P = StandardControlSprites;
    using S = StandardControlFactoryStatics;
    // The class first: the sprites record nests in it, and its creators take one.
    QuarnClassBuilder factory =
        QuarnDeclareClass<StandardControlFactory>(image, "OrvexEngine.UI", "StandardControlFactory");
    QuarnDeclareValueType<StandardControlSprites>(image, "OrvexEngine.UI",
                                                  "StandardControlFactory/StandardControlSprites")
        .DeclaringClass(factory)
        .Flags(kQuarnTypePublic)
        .Field("baseSprite", &P::baseSprite)
        .Field("backgroundSprite", &P::backgroundSprite)
        .Field("inputFieldSprite", &P::inputFieldSprite)
        .Field("knobSprite", &P::knobSprite)
        .Field("checkmarkSprite", &P::checkmarkSprite)
        .Field("arrowSprite", &P::arrowSprite)
        .Field("maskSprite", &P::maskSprite);
    // Abstract and sealed together are how CLI metadata expresses a static class: it can be
    // neither instantiated nor derived from.
    factory.Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticField("s_ThickElementSize", &S::s_ThickElementSize, hidden)
        .StaticField("s_ThinElementSize", &S::s_ThinElementSize, hidden)
        .StaticField("s_ImageElementSize", &S::s_ImageElementSize, hidden)
        .StaticField("s_DefaultSelectableColor", &S::s_DefaultSelectableColor, hidden)
        .StaticField("s_PanelColor", &S::s_PanelColor, hidden)
        .StaticField("s_TextColor", &S::s_TextColor, hidden)
        .StaticConstructor(&StandardControlFactory_cctor)
        .StaticMethod("CreatePanel", &StandardControlFactory_CreatePanel)
        .StaticMethod("CreateButton", &StandardControlFactory_CreateButton)
        .StaticMethod("CreateText", &StandardControlFactory_CreateText)
        .StaticMethod("CreateImage", &StandardControlFactory_CreateImage)
        .StaticMethod("CreateRawImage", &StandardControlFactory_CreateRawImage)
        .StaticMethod("CreateSlider", &StandardControlFactory_CreateSlider)
        .StaticMethod("CreateScrollbar", &StandardControlFactory_CreateScrollbar)
        .StaticMethod("CreateToggle", &StandardControlFactory_CreateToggle)
        .StaticMethod("CreateInputField", &StandardControlFactory_CreateInputField)
        .StaticMethod("CreateDropdown", &StandardControlFactory_CreateDropdown)
        .StaticMethod("CreateScrollView", &StandardControlFactory_CreateScrollView)
        .StaticMethod("SetParentAndAlign", &StandardControlFactory_SetParentAndAlign, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
