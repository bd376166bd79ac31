// The standard control factory's eleven creators: each hierarchy, depth first, against a
// table of names, components, rect transforms, sprites, image types, colours and
// alignments; unsprited images from null sprite entries; the layer rule; and the references
// each control is given to its own parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/StandardControlFactory.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Transform.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Lines = std::vector<std::string>;
using Creator = M::GameObject* (*)(UI::StandardControlSprites);

// Three significant digits hide float noise, so 50/255 reads 0.196. Adding 0.0f turns a negative
// zero into a positive one, which would otherwise print as "-0" and miss the table's "0".
std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v + 0.0f);
    return text;
}
std::string Pair(M::Vector2 v)
{
    return "(" + Num(v.x) + "," + Num(v.y) + ")";
}
// The parts are parted by spaces, not commas, so that a colour stays one field inside the
// comma-separated brackets that Component writes.
std::string Colour(M::Color c)
{
    return Num(c.r) + " " + Num(c.g) + " " + Num(c.b) + " " + Num(c.a);
}

// Gives the tests seven named sprites, a way to create a control and a way to write its whole
// hierarchy as lines of text. Comparing text lets one table state names, components, layout and
// look together, and a mismatch shows the differing line.
class StandardControlFactoryTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        M::Texture2D* texture = M::Texture2D_ctor(4, 4, M::kTextureFormatRGBA32, false);
        // Instance IDs are recorded rather than pointers, for the texture, the sprites and the
        // roots that Create makes.
        m_Owned.push_back(M::Object_GetInstanceID(texture));
        // The two arrays run in parallel: entry i receives the sprite called names[i]. The sprites
        // share one texture and the same rect, so the name is what tells them apart in a
        // description. The names must stay lower-case letters, because the null sprite test finds
        // them with the pattern [a-z]+.
        M::Sprite** entries[] = {&m_Sprites.baseSprite,       &m_Sprites.backgroundSprite,
                                 &m_Sprites.inputFieldSprite, &m_Sprites.knobSprite,
                                 &m_Sprites.checkmarkSprite,  &m_Sprites.arrowSprite,
                                 &m_Sprites.maskSprite};
        const char* names[] = {"base", "background", "input", "knob", "checkmark", "arrow", "mask"};
        for (int i = 0; i < 7; ++i)
        {
            *entries[i] = M::Sprite_Create(texture, M::Rect{0, 0, 4, 4}, M::Vector2{0.5f, 0.5f}, 100, 0,
                                           M::kSpriteMeshTypeFullRect, M::Vector4{});
            M::Object_set_name(*entries[i], quarn_string_new(names[i]));
            m_Owned.push_back(M::Object_GetInstanceID(*entries[i]));
        }
    }

    // The root's ID alone is recorded; the children hang below it and are reached through its
    // transform.
    M::GameObject* Create(Creator creator, const UI::StandardControlSprites& sprites)
    {
        M::GameObject* root = creator(sprites);
        m_Owned.push_back(M::Object_GetInstanceID(root));
        return root;
    }

    // Writes one component as text. The types tested here add the state worth checking in
    // brackets, while the rest, such as CanvasRenderer, Button or ScrollRect, fall through to the
    // bare class name. The tests are instance checks, so a class derived from one of these would
    // take its branch too.
    static std::string Component(QuarnObject* c)
    {
        QuarnClass* klass = quarn_object_class(c);
        const std::string name = quarn_class_name(klass);
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Image>))
        {
            auto* image = static_cast<UI::Image*>(c);
            M::Sprite* sprite = UI::Image_get_sprite(image);
            // A missing sprite reads "none", so a panel's image gives "Image[background,1,1 1 1
            // 0.392]" with its sprite and "Image[none,1,1 1 1 0.392]" without: name, image type as
            // a number, then colour.
            return "Image[" + (sprite ? TextOf(M::Object_get_name(sprite)) : std::string("none")) + "," +
                   std::to_string(image->m_ImageType) + "," + Colour(UI::Graphic_get_color(image)) + "]";
        }
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Text>))
        {
            auto* text = static_cast<UI::Text*>(c);
            // Rich text is mentioned just when it is off, as ",plain" after the style. In the
            // table that marks the input field's editable text; its placeholder carries no such
            // mark and so must have rich text on.
            return "Text['" + TextOf(UI::Text_get_text(text)) + "'," +
                   std::to_string(int(UI::Text_get_alignment(text))) + "," +
                   Colour(UI::Graphic_get_color(text)) + ",style " +
                   std::to_string(UI::Text_get_fontStyle(text)) +
                   (UI::Text_get_supportRichText(text) ? "" : ",plain") + "]";
        }
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Scrollbar>))
            return "Scrollbar[dir " + std::to_string(int(static_cast<UI::Scrollbar*>(c)->m_Direction)) + "]";
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Slider>))
            return "Slider[dir " + std::to_string(int(static_cast<UI::Slider*>(c)->m_Direction)) + "]";
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Toggle>))
            return std::string("Toggle[") +
                   (UI::Toggle_get_isOn(static_cast<UI::Toggle*>(c)) ? "on" : "off") + "]";
        if (quarn_object_is_instance(c, QuarnClassOf<UI::Mask>))
            return std::string("Mask[") +
                   (static_cast<UI::Mask*>(c)->m_ShowMaskGraphic ? "shown" : "hidden") + "]";
        return name;
    }
    /// One line per object, depth first: indent, name, components after the rect transform,
    /// then anchors, pivot, anchored position and size delta; "(off)" for an inactive one.
    static void Describe(M::GameObject* go, int depth, Lines& out)
    {
        // Two spaces per level, matching the leading spaces typed into the table, so an object
        // under the wrong parent level fails the comparison even when the rest of its line is
        // right.
        std::string line(size_t(depth) * 2, ' ');
        line += TextOf(M::Object_get_name(go));
        if (!M::GameObject_get_activeSelf(go))
            line += " (off)";
        // The managed object is traced back to its native one through the instance ID, because the
        // loop below walks the native component list by index. The order in that list is part of
        // the expectation: a scroll view has its ScrollRect before the CanvasRenderer, a
        // dropdown's template has it after the Image.
        auto& native = *static_cast<GameObject*>(Object::IDToPointer(M::Object_GetInstanceID(go)));
        for (int i = 0; i < native.GetComponentCount(); ++i)
        {
            QuarnObject* c = ManagedWrapperOf(native.GetComponentAtIndex(i));
            // The transform is left out here because its values are printed below in full.
            if (!quarn_object_is_instance(c, QuarnClassOf<M::Transform>))
                line += " " + Component(c);
        }
        // The cast is unchecked, so an object handed to Describe must have a RectTransform and not
        // a plain Transform.
        auto* rect = static_cast<M::RectTransform*>(M::GameObject_get_transform(go));
        line += " a" + Pair(M::RectTransform_get_anchorMin(rect)) + "-" +
                Pair(M::RectTransform_get_anchorMax(rect)) + " p" + Pair(M::RectTransform_get_pivot(rect)) +
                " at" + Pair(M::RectTransform_get_anchoredPosition(rect)) + " size" +
                Pair(M::RectTransform_get_sizeDelta(rect));
        // The line is stored before the children are visited, which puts a parent ahead of its
        // descendants. Siblings follow in index order, so the table also fixes the sibling order.
        // Inactive children are walked as well, which is how the contents below the dropdown's
        // "(off)" template get into the list.
        out.push_back(line);
        M::Transform* t = M::GameObject_get_transform(go);
        for (int32_t i = 0; i < M::Transform_get_childCount(t); ++i)
            Describe(M::Component_get_gameObject(M::Transform_GetChild(t, i)), depth + 1, out);
    }
    static Lines Described(M::GameObject* root)
    {
        Lines out;
        Describe(root, 0, out);
        return out;
    }

    // Starts with null entries; SetUp fills them in before a test body runs.
    UI::StandardControlSprites m_Sprites{};
};

// One row of the table: the label used in failure messages, the creator to call and the lines that
// Describe must yield for what it returns.
struct CreatorCase
{
    const char* name;
    Creator create;
    Lines hierarchy;
};

// Text colour 50/255 reads 0.196; the panel's alpha 0.392; the dropdown item's 245/255 0.961.
const char* const kTextColour = "0.196 0.196 0.196 1";
// Builds the expected text for an object that shows a Text, including the CanvasRenderer listed
// ahead of it. The style is fixed at 0, so the input field's placeholder, which has style 2, is
// spelled out in the table instead. The extra part lands after the style, where Component puts
// ",plain".
std::string Label(const char* text, int alignment, const char* colour = kTextColour, const char* extra = "")
{
    return std::string("CanvasRenderer Text['") + text + "'," + std::to_string(alignment) + "," + colour +
           ",style 0" + extra + "]";
}
// Covers anchors, pivot and position but stops before the size, which differs between controls. It
// must stay above kCreators: both are initialised at run time in the order they are defined, and
// the table's strings are joined from this one.
const std::string kCentred = " a(0.5,0.5)-(0.5,0.5) p(0.5,0.5) at(0,0)";

// Sizes are relative to the anchors, so a stretched rect has negative ones. The toggle's label at
// (9,-0.5) with size (-28,-3) starts 9 + 14 = 23 from the left and ends 14 - 9 = 5 short of the
// right. The dropdown's label ends 17.5 + 7.5 = 25 short of the right, just where the arrow
// begins, 20 wide and centred 15 in. Scrollbar handles cover 0..0.2 of their area, across for
// direction 0 and upwards for direction 2.
const CreatorCase kCreators[] = {
    {"panel",
     &UI::StandardControlFactory_CreatePanel,
     {"Panel CanvasRenderer Image[background,1,1 1 1 0.392] a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(0,0)"}},
    {"button",
     &UI::StandardControlFactory_CreateButton,
     {"Button CanvasRenderer Image[base,1,1 1 1 1] Button" + kCentred + " size(160,30)",
      "  Text " + Label("Button", 4) + " a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(0,0)"}},
    {"text",
     &UI::StandardControlFactory_CreateText,
     {"Text " + Label("Text", 0) + kCentred + " size(160,30)"}},
    {"image",
     &UI::StandardControlFactory_CreateImage,
     {"Image CanvasRenderer Image[none,0,1 1 1 1]" + kCentred + " size(100,100)"}},
    {"raw image",
     &UI::StandardControlFactory_CreateRawImage,
     {"Raw Image CanvasRenderer RawImage" + kCentred + " size(100,100)"}},
    // The slider drives its fill's and handle's anchors from its value (0, left to right).
    {"slider",
     &UI::StandardControlFactory_CreateSlider,
     {"Slider Slider[dir 0]" + kCentred + " size(160,20)",
      "  Background CanvasRenderer Image[background,1,1 1 1 1] a(0,0.25)-(1,0.75) p(0.5,0.5) at(0,0) "
      "size(0,0)",
      "  Fill Area a(0,0.25)-(1,0.75) p(0.5,0.5) at(-5,0) size(-20,0)",
      "    Fill CanvasRenderer Image[base,1,1 1 1 1] a(0,0)-(0,1) p(0.5,0.5) at(0,0) size(10,0)",
      "  Handle Area a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(-20,0)",
      "    Handle CanvasRenderer Image[knob,0,1 1 1 1] a(0,0)-(0,1) p(0.5,0.5) at(0,0) size(20,0)"}},
    // The scrollbar drives its handle's anchors from its value and size.
    {"scrollbar",
     &UI::StandardControlFactory_CreateScrollbar,
     {"Scrollbar CanvasRenderer Image[background,1,1 1 1 1] Scrollbar[dir 0]" + kCentred + " size(160,20)",
      "  Sliding Area a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(-20,-20)",
      "    Handle CanvasRenderer Image[base,1,1 1 1 1] a(0,0)-(0.2,1) p(0.5,0.5) at(0,0) size(20,20)"}},
    {"toggle",
     &UI::StandardControlFactory_CreateToggle,
     {"Toggle Toggle[on]" + kCentred + " size(160,20)",
      "  Background CanvasRenderer Image[base,1,1 1 1 1] a(0,1)-(0,1) p(0.5,0.5) at(10,-10) size(20,20)",
      "    Checkmark CanvasRenderer Image[checkmark,0,1 1 1 1]" + kCentred + " size(20,20)",
      "  Label " + Label("Toggle", 0) + " a(0,0)-(1,1) p(0.5,0.5) at(9,-0.5) size(-28,-3)"}},
    {"input field",
     &UI::StandardControlFactory_CreateInputField,
     {"Input Field CanvasRenderer Image[input,1,1 1 1 1] InputField" + kCentred + " size(160,30)",
      "  Placeholder " + std::string("CanvasRenderer Text['Type here...',0,0.196 0.196 0.196 0.5,style 2]") +
          " a(0,0)-(1,1) p(0.5,0.5) at(0,-0.5) size(-20,-13)",
      "  Text " + Label("", 0, kTextColour, ",plain") + " a(0,0)-(1,1) p(0.5,0.5) at(0,-0.5) size(-20,-13)"}},
    {"dropdown",
     &UI::StandardControlFactory_CreateDropdown,
     {"Dropdown CanvasRenderer Image[base,1,1 1 1 1] Dropdown" + kCentred + " size(160,30)",
      "  Label " + Label("First", 3) + " a(0,0)-(1,1) p(0.5,0.5) at(-7.5,-0.5) size(-35,-13)",
      "  Arrow CanvasRenderer Image[arrow,0,1 1 1 1] a(1,0.5)-(1,0.5) p(0.5,0.5) at(-15,0) size(20,20)",
      "  Template (off) CanvasRenderer Image[base,1,1 1 1 1] ScrollRect a(0,0)-(1,0) p(0.5,1) at(0,2) "
      "size(0,150)",
      "    Viewport Mask[hidden] CanvasRenderer Image[mask,1,1 1 1 1] a(0,0)-(1,1) p(0,1) at(0,0) "
      "size(-18,0)",
      "      Content a(0,1)-(1,1) p(0.5,1) at(0,0) size(0,28)",
      "        Item Toggle[on] a(0,0.5)-(1,0.5) p(0.5,0.5) at(0,0) size(0,20)",
      "          Item Background CanvasRenderer Image[none,0,0.961 0.961 0.961 1] a(0,0)-(1,1) p(0.5,0.5) "
      "at(0,0) "
      "size(0,0)",
      "          Item Checkmark CanvasRenderer Image[checkmark,0,1 1 1 1] a(0,0.5)-(0,0.5) p(0.5,0.5) "
      "at(10,0) "
      "size(20,20)",
      "          Item Label " + Label("First", 3) + " a(0,0)-(1,1) p(0.5,0.5) at(5,-0.5) size(-30,-3)",
      "    Scrollbar CanvasRenderer Image[background,1,1 1 1 1] Scrollbar[dir 2] a(1,0)-(1,1) p(1,1) at(0,0) "
      "size(20,0)",
      "      Sliding Area a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(-20,-20)",
      "        Handle CanvasRenderer Image[base,1,1 1 1 1] a(0,0)-(1,0.2) p(0.5,0.5) at(0,0) size(20,20)"}},
    {"scroll view",
     &UI::StandardControlFactory_CreateScrollView,
     {"Scroll View ScrollRect CanvasRenderer Image[background,1,1 1 1 0.392]" + kCentred + " size(200,200)",
      "  Viewport Mask[hidden] CanvasRenderer Image[mask,1,1 1 1 1] a(0,0)-(1,1) p(0,1) at(0,0) size(0,0)",
      "    Content a(0,1)-(1,1) p(0,1) at(0,0) size(0,300)",
      "  Horizontal Scrollbar CanvasRenderer Image[background,1,1 1 1 1] Scrollbar[dir 0] a(0,0)-(1,0) "
      "p(0,0) "
      "at(0,0) size(0,20)",
      "    Sliding Area a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(-20,-20)",
      "      Handle CanvasRenderer Image[base,1,1 1 1 1] a(0,0)-(0.2,1) p(0.5,0.5) at(0,0) size(20,20)",
      "  Vertical Scrollbar CanvasRenderer Image[background,1,1 1 1 1] Scrollbar[dir 2] a(1,0)-(1,1) p(1,1) "
      "at(0,0) size(20,0)",
      "    Sliding Area a(0,0)-(1,1) p(0.5,0.5) at(0,0) size(-20,-20)",
      "      Handle CanvasRenderer Image[base,1,1 1 1 1] a(0,0)-(1,0.2) p(0.5,0.5) at(0,0) size(20,20)"}},
};

// The full lists are compared, so a surplus or missing object fails just as a wrong value does.
TEST_F(StandardControlFactoryTest, EachCreatorBuildsItsHierarchyAsTheTableHasIt)
{
    for (const CreatorCase& c : kCreators)
        EXPECT_EQ(Described(Create(c.create, m_Sprites)), c.hierarchy) << c.name;
}

TEST_F(StandardControlFactoryTest, NullSpriteEntriesBuildTheSameHierarchyWithThoseImagesUnsprited)
{
    // Matches the bracket and the sprite name up to its comma, leaving the image type and colour
    // alone: "Image[base,1," becomes "Image[none,1,". A null sprite must therefore not alter the
    // image type. Entries that already read "none" are replaced by themselves, and "RawImage" has
    // no bracket to match.
    const std::regex sprite("Image\\[[a-z]+,");
    for (const CreatorCase& c : kCreators)
    {
        Lines expected;
        for (const std::string& line : c.hierarchy)
            expected.push_back(std::regex_replace(line, sprite, "Image[none,"));
        EXPECT_EQ(Described(Create(c.create, UI::StandardControlSprites{})), expected) << c.name;
    }
    // One null entry touches only its own images.
    UI::StandardControlSprites noKnob = m_Sprites;
    noKnob.knobSprite = nullptr;
    const Lines slider = Described(Create(&UI::StandardControlFactory_CreateSlider, noKnob));
    // Lines are numbered depth first from the root at 0: the background is 1, the fill area 2, the
    // fill 3, the handle area 4 and the handle 5. The handle loses its knob while the background
    // keeps its sprite.
    EXPECT_NE(slider[5].find("Image[none,0,"), std::string::npos) << slider[5];
    EXPECT_NE(slider[1].find("Image[background,"), std::string::npos) << slider[1];
}

TEST_F(StandardControlFactoryTest, CreatedObjectsTakeTheParentsLayerAndRootsTheDefault)
{
    GameObject& parent = MakeUIObject("Layer Five", 10, 10);
    // Set to a layer other than 0, so that taking over the parent's layer can be told from keeping
    // the default.
    parent.SetLayer(5);
    for (const CreatorCase& c : kCreators)
    {
        M::GameObject* root = Create(c.create, m_Sprites);
        // A std::function rather than a plain auto lambda, because the body calls itself by name
        // to go down through the children. The layer is thus checked on the whole hierarchy, not
        // just on the root.
        std::function<void(M::Transform*, int32_t)> expectLayer = [&](M::Transform* t, int32_t layer)
        {
            EXPECT_EQ(M::GameObject_get_layer(M::Component_get_gameObject(t)), layer)
                << c.name << " " << TextOf(M::Object_get_name(t));
            for (int32_t i = 0; i < M::Transform_get_childCount(t); ++i)
                expectLayer(M::Transform_GetChild(t, i), layer);
        };
        // The layer five object already exists at this point, yet an unparented control must stay
        // on layer 0 throughout.
        expectLayer(M::GameObject_get_transform(root), 0);
        // A null parent is accepted and leaves the control a root, so the call that follows starts
        // from an unparented object.
        UI::StandardControlFactory_SetParentAndAlign(root, nullptr);
        EXPECT_EQ(M::Transform_get_parent(M::GameObject_get_transform(root)), nullptr) << c.name;
        UI::StandardControlFactory_SetParentAndAlign(root, Wrapper<M::GameObject>(parent));
        // The children were built on layer 0, so finding 5 below the root shows that the change is
        // carried down to them.
        expectLayer(M::GameObject_get_transform(root), 5);
    }
}

/// The name of a component's or rect transform's object; "null" for none.
std::string NameOf(QuarnObject* c)
{
    // A reference that was not set comes back as "null" and shows up as a readable mismatch. The
    // cast expects a component, so the readers below return components and rect transforms, not
    // game objects.
    return c ? TextOf(M::Object_get_name(M::Component_get_gameObject(static_cast<M::Component*>(c))))
             : "null";
}

TEST_F(StandardControlFactoryTest, EachControlRefersToItsOwnParts)
{
    // Pairs a creator with a reader for one reference of the finished control and the name of the
    // object it must lead to; what labels the failure.
    struct Reference
    {
        Creator create;
        const char* what;
        std::function<QuarnObject*(M::GameObject*)> read;
        const char* object;
    };
    // These getters find the control on the root object itself. They are captured by reference in
    // the table's readers, which is fine because the table is used up within this test.
    auto slider = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::Slider>(go); };
    auto scrollbar = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::Scrollbar>(go); };
    auto toggle = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::Toggle>(go); };
    auto field = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::InputField>(go); };
    auto dropdown = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::Dropdown>(go); };
    auto scroll = [](M::GameObject* go) { return M::GameObject_GetComponent<UI::ScrollRect>(go); };
    // The dropdown's item toggle lies below the template, which is inactive, so the search is told
    // to include inactive objects. It is the one Toggle in that hierarchy, so the first hit is the
    // right one.
    auto itemToggle = [](M::GameObject* go)
    { return M::Component_GetComponentInChildren<UI::Toggle>(M::GameObject_get_transform(go), true); };
    // The readers return different pointer types, which std::function converts to QuarnObject*. A
    // name is enough to identify a part because the names expected here occur once within their
    // own control. The dropdown's target is its root, whose own image is the graphic.
    const Reference references[] = {
        {&UI::StandardControlFactory_CreateSlider, "slider fill",
         [&](auto go) { return slider(go)->m_FillRect; }, "Fill"},
        {&UI::StandardControlFactory_CreateSlider, "slider handle",
         [&](auto go) { return slider(go)->m_HandleRect; }, "Handle"},
        {&UI::StandardControlFactory_CreateSlider, "slider target",
         [&](auto go) { return slider(go)->m_TargetGraphic; }, "Handle"},
        {&UI::StandardControlFactory_CreateScrollbar, "bar handle",
         [&](auto go) { return scrollbar(go)->m_HandleRect; }, "Handle"},
        {&UI::StandardControlFactory_CreateScrollbar, "bar target",
         [&](auto go) { return scrollbar(go)->m_TargetGraphic; }, "Handle"},
        {&UI::StandardControlFactory_CreateToggle, "toggle mark",
         [&](auto go) { return toggle(go)->graphic; }, "Checkmark"},
        {&UI::StandardControlFactory_CreateToggle, "toggle target",
         [&](auto go) { return toggle(go)->m_TargetGraphic; }, "Background"},
        {&UI::StandardControlFactory_CreateInputField, "field text",
         [&](auto go) { return field(go)->m_TextComponent; }, "Text"},
        {&UI::StandardControlFactory_CreateInputField, "field placeholder",
         [&](auto go) { return field(go)->m_Placeholder; }, "Placeholder"},
        {&UI::StandardControlFactory_CreateDropdown, "list template",
         [&](auto go) { return dropdown(go)->m_Template; }, "Template"},
        {&UI::StandardControlFactory_CreateDropdown, "caption",
         [&](auto go) { return dropdown(go)->m_CaptionText; }, "Label"},
        {&UI::StandardControlFactory_CreateDropdown, "item text",
         [&](auto go) { return dropdown(go)->m_ItemText; }, "Item Label"},
        {&UI::StandardControlFactory_CreateDropdown, "dropdown target",
         [&](auto go) { return dropdown(go)->m_TargetGraphic; }, "Dropdown"},
        {&UI::StandardControlFactory_CreateDropdown, "item target",
         [&](auto go) { return itemToggle(go)->m_TargetGraphic; }, "Item Background"},
        {&UI::StandardControlFactory_CreateDropdown, "item mark",
         [&](auto go) { return itemToggle(go)->graphic; }, "Item Checkmark"},
        {&UI::StandardControlFactory_CreateDropdown, "list content",
         [&](auto go)
         {
             // The ScrollRect sits on the inactive template rather than on the dropdown's root,
             // hence the search with inactive objects included.
             return M::Component_GetComponentInChildren<UI::ScrollRect>(M::GameObject_get_transform(go), true)
                 ->m_Content;
         },
         "Content"},
        {&UI::StandardControlFactory_CreateDropdown, "list scrollbar",
         [&](auto go)
         {
             return M::Component_GetComponentInChildren<UI::ScrollRect>(M::GameObject_get_transform(go), true)
                 ->m_VerticalScrollbar;
         },
         "Scrollbar"},
        {&UI::StandardControlFactory_CreateScrollView, "view content",
         [&](auto go) { return scroll(go)->m_Content; }, "Content"},
        {&UI::StandardControlFactory_CreateScrollView, "view viewport",
         [&](auto go) { return scroll(go)->m_Viewport; }, "Viewport"},
        {&UI::StandardControlFactory_CreateScrollView, "view across",
         [&](auto go) { return scroll(go)->m_HorizontalScrollbar; }, "Horizontal Scrollbar"},
        {&UI::StandardControlFactory_CreateScrollView, "view down",
         [&](auto go) { return scroll(go)->m_VerticalScrollbar; }, "Vertical Scrollbar"},
    };
    // A fresh control is built for each row, so one reading cannot affect the next.
    for (const Reference& r : references)
        EXPECT_EQ(NameOf(r.read(Create(r.create, m_Sprites))), r.object) << r.what;

    // The dropdown's scroll settings and its three options.
    M::GameObject* root = Create(&UI::StandardControlFactory_CreateDropdown, m_Sprites);
    auto* list = M::Component_GetComponentInChildren<UI::ScrollRect>(M::GameObject_get_transform(root), true);
    // Horizontal scrolling is off, in line with the table, where the list has a vertical scrollbar
    // and no horizontal one.
    EXPECT_FALSE(list->m_Horizontal);
    EXPECT_EQ(list->m_MovementType, UI::MovementType::Clamped);
    EXPECT_EQ(list->m_VerticalScrollbarVisibility, UI::ScrollbarVisibility::AutoHideAndExpandViewport);
    EXPECT_EQ(list->m_VerticalScrollbarSpacing, -3);
    Lines options;
    UI::DropdownOptionItems* items = UI::Dropdown_get_options(dropdown(root));
    // The options are read in list order, so the comparison fixes their sequence as well as their
    // texts. The first of them is also the text that the hierarchy table expects in the caption
    // and in the item label.
    for (int32_t i = 0; i < quarn_list_count(items); ++i)
        options.push_back(TextOf(QuarnListGet<UI::DropdownOption*>(items, i)->m_Text));
    EXPECT_EQ(options, (Lines{"First", "Second", "Third"}));
}
} // namespace
