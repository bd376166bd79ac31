/*
 * Builds the UI toolkit's assembly in the managed runtime: it registers the engine assembly first,
 * creates this one, then runs the declaration function of each toolkit part against the new image.
 * The sequence matters, since a declaration can refer to classes declared before it as parent,
 * interface or field type. The image is kept in one static, which serves both as the record that
 * registration has started and as the value handed out to other code.
 */
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/StandardControlFactory.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/EventTrigger.h"
#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Events/InputModule.h"
#include "Managed/OrvexEngine.UI/Events/PhysicsRaycaster.h"
#include "Managed/OrvexEngine.UI/Events/PointerModule.h"
#include "Managed/OrvexEngine.UI/Events/PointerPressRelease.h"
#include "Managed/OrvexEngine.UI/Events/RaycasterRegistry.h"
#include "Managed/OrvexEngine.UI/Events/StandaloneInputModule.h"
#include "Managed/OrvexEngine.UI/Events/TouchInputModule.h"
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Graphics/Misc.h"
#include "Managed/OrvexEngine.UI/Graphics/Outline.h"
#include "Managed/OrvexEngine.UI/Graphics/PositionAsUV1.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Graphics/Shadow.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine.UI/Layout/ContentSizeFitter.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/HorizontalLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"
#include "Managed/OrvexEngine.UI/Layout/LinearLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/RatioFitter.h"
#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"
#include "Managed/OrvexEngine.UI/Text/TextFontSettings.h"
#include "Managed/OrvexEngine.UI/Utility/FadeRecords.h"
#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine.UI/Utility/TransitionSettings.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"

namespace
{
// Null means registration has not begun. It is set before the classes are declared, so a non-null
// value does not by itself mean that they are all there.
QuarnImage* s_Image = nullptr;
} // namespace

void RegisterOrvexEngineUIAssembly()
{
    // Makes repeated calls harmless: a second pass would register the assembly and declare its
    // classes again.
    if (s_Image)
        return;
    // The engine's types must exist first, because declarations below refer to them, such as
    // Transform in the signatures of ICanvasRebuildElement.
    RegisterOrvexEngineAssembly();
    // Stored before the declarations run, so a nested call stops at the check above and
    // GetOrvexEngineUIImage already answers while classes are being added.
    s_Image = quarn_assembly_image(quarn_register_assembly(kOrvexEngineUIAssemblyName));
    QuarnImage* image = s_Image;
    using namespace OrvexEngine::UI;
    DeclareRecyclePool(image);
    // Must come before the canvas rebuild registry, whose two queue fields are declared with the
    // collection's base class as their type.
    DeclareIndexedCollection(image);
    DeclareTweenDriverDefinitions(image);
    DeclareFadeRecords(image);
    DeclareTransitionSettings(image);
    // Components that name UIComponent as their parent, such as the aspect ratio fitter further
    // down, need it declared by then.
    DeclareUIComponent(image);
    // The hit record before the raycaster, whose cast takes a list of hits.
    DeclareUIRaycastHit(image);
    DeclareUIRaycaster(image);
    DeclareEventRecords(image);
    DeclareEventReceivers(image);
    DeclareEventDispatch(image);
    DeclareEventTrigger(image);
    DeclareRaycasterRegistry(image);
    // The module base before the event system, whose module list names it.
    DeclareInputModule(image);
    DeclareEventSystem(image);
    DeclarePointerModule(image);
    DeclarePointerPressRelease(image);
    DeclareStandaloneInputModule(image);
    DeclareTouchInputModule(image);
    DeclareVertexHelper(image);
    // Also declares the ICanvasRebuildElement interface and the update phase enum, so a class that
    // implements the interface belongs after this line.
    DeclareCanvasRebuildRegistry(image);
    // The rebuild registry calls this one while updating canvases, not while being declared, so
    // that call puts no demand on the order of these two.
    DeclareClippingProviderRegistry(image);
    DeclareGraphic(image);
    // The graphic raycaster keeps a list of graphics.
    DeclareGraphicRaycaster(image);
    DeclarePhysicsRaycaster(image);
    // Masking: the clip-target interfaces before the rect mask's list of them, the rect mask
    // before the graphic that refers to it.
    DeclareMisc(image);
    DeclareStencilMaterialCache(image);
    DeclareClipTargetInterfaces(image);
    DeclareRectClipCalculator(image);
    DeclareRectMask2D(image);
    DeclareMaskAwareGraphic(image);
    DeclareMask(image);
    DeclareMaskSearch(image);
    // The layout interfaces before every class that implements them.
    DeclareLayoutInterfaces(image);
    DeclareImage(image);
    // The outline after the shadow it derives from.
    DeclareShadow(image);
    DeclareOutline(image);
    DeclarePositionAsUV1(image);
    DeclareRawImage(image);
    DeclarePropertySetter(image);
    // The selectable after the image its sprite transition swaps on.
    DeclareSelectable(image);
    DeclareButton(image);
    DeclareToggle(image);
    DeclareTextFontSettings(image);
    DeclareFontRebuildTracker(image);
    DeclareLayoutRebuildJob(image);
    DeclareLayoutUtility(image);
    DeclareLayoutElement(image);
    DeclareLayoutGroup(image);
    // The shared linear base goes ahead of the vertical group, which derives from it.
    DeclareLinearLayoutGroup(image);
    DeclareVerticalLayoutGroup(image);
    DeclareHorizontalLayoutGroup(image);
    DeclareGridLayoutGroup(image);
    DeclareCanvasScaler(image);
    // Needs UIComponent as its parent and ILayoutSelfDriver as its interface, so it cannot move
    // above either of their declarations.
    DeclareAspectRatioFitter(image);
    DeclareContentSizeFitter(image);
    DeclareText(image);
    // The scroll rect after the scrollbar it binds and the layout interfaces it implements.
    DeclareScrollbar(image);
    DeclareSlider(image);
    DeclareScrollRect(image);
    DeclareInputField(image);
    // The dropdown after the toggle, image and text its template is made of.
    DeclareDropdown(image);
    DeclareStandardControlFactory(image);
}

// A plain read that does not start registration: code that needs the image must make sure
// RegisterOrvexEngineUIAssembly has been called first. During registration it returns the image
// with the classes declared so far. To add a toolkit class, put its declaration call in the
// function above, after the types it refers to.
QuarnImage* GetOrvexEngineUIImage()
{
    return s_Image;
}
