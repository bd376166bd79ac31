#pragma once
// OrvexEngine.UI.StandardControlFactory: builds the standard controls as small object
// hierarchies with their components, sprites, sizes, anchors and colours set, ready to be
// placed under a canvas. Every creator takes the sprites to use and returns the root.
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GameObject;
}

namespace OrvexEngine::UI
{
/// The sprites of the standard controls; any entry may be null (that image stays unsprited).
struct StandardControlSprites
{
    Sprite* baseSprite;
    Sprite* backgroundSprite;
    Sprite* inputFieldSprite;
    Sprite* knobSprite;
    Sprite* checkmarkSprite;
    Sprite* arrowSprite;
    Sprite* maskSprite;
};

/// The factory's settings, fixed when it is first used.
struct StandardControlFactoryStatics
{
    Vector2 s_ThickElementSize;
    Vector2 s_ThinElementSize;
    Vector2 s_ImageElementSize;
    Color s_DefaultSelectableColor;
    Color s_PanelColor;
    Color s_TextColor;
};
StandardControlFactoryStatics* StandardControlFactory_Statics();

GameObject* StandardControlFactory_CreatePanel(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateButton(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateText(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateImage(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateRawImage(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateSlider(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateScrollbar(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateToggle(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateInputField(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateDropdown(StandardControlSprites sprites);
GameObject* StandardControlFactory_CreateScrollView(StandardControlSprites sprites);

/// Parents child without keeping its world position, then gives it and all its descendants
/// the parent's layer; nothing for a null parent.
void StandardControlFactory_SetParentAndAlign(GameObject* child, GameObject* parent);

void DeclareStandardControlFactory(QuarnImage* image);
} // namespace OrvexEngine::UI
