#pragma once
// OrvexEngine.UI.ClippingProviderRegistry: the rect masks that clip graphics, run between the
// layout and render halves of the canvas update; ClipRectUtility: the common clip rectangle
// of a set of masks.
#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// One slot: ApplyClipping.
struct IClippingProvider;
/// One slot: get_canvasRect, the mask's rectangle in its canvas's space. The rect mask
/// implements it; ClipRectUtility reads masks only through it.
struct IClipRectSource;

struct ClippingProviderRegistry : QuarnObject
{
    IndexedCollectionBase* m_Providers; ///< of IClippingProvider
};
struct ClippingProviderRegistryStatics
{
    ClippingProviderRegistry* s_Instance;
};

ClippingProviderRegistry* ClippingProviderRegistry_get_instance();
/// Null is ignored; a provider is held once.
void ClippingProviderRegistry_RegisterClippingProvider(QuarnObject* provider);
void ClippingProviderRegistry_UnregisterClippingProvider(QuarnObject* provider);
void ClippingProviderRegistry_RunClipping();

/// The overlap of a and b; the zero rectangle when they do not meet.
Rect ClipRectUtility_IntersectClipRects(Rect a, Rect b);
/// The overlap of every mask's canvas rectangle; valid false and the zero rectangle for an
/// empty list or an empty overlap.
Rect ClipRectUtility_FindCullAndClipRect(QuarnList* masks, bool* valid);

void DeclareClippingProviderRegistry(QuarnImage* image);
} // namespace OrvexEngine::UI
