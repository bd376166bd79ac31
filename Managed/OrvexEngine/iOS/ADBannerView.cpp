/*
 * Connects the managed banner class to its native handle and to three static event handlers.
 * Finalisation releases the native banner through an internal call when a handle is held. Each
 * Fire function fetches the class statics and passes one handler to FireEngineCallback.
 * Registration declares the delegate types on the class builder first, then adds the fields and
 * methods to that same builder.
 */
#include "Managed/OrvexEngine/iOS/ADBannerView.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::iOS
{
namespace
{
void ReleaseBanner(ADBannerView* self)
{
    // An ad whose native side was never made has nothing to release.
    if (self->_bannerView.value)
        ADBannerView_Native_DestroyBanner(self->_bannerView);
}
void FinalizeBanner(ADBannerView* self)
{
    // The release step is handed over as a function pointer, not called here, so
    // FinalizeAfterRelease controls when it runs.
    FinalizeAfterRelease(self, &ReleaseBanner);
}
} // namespace

void ADBannerView_Native_DestroyBanner(QuarnIntPtr handle)
{
    // One slot serves all calls; its pointer type must agree with the signature string, where
    // System.IntPtr is passed as QuarnIntPtr.
    static InternalCallSlot<void (*)(QuarnIntPtr)> s_Call;
    s_Call.Get("OrvexEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)")(handle);
}

ADBannerViewStatics* ADBannerView_Statics()
{
    return ReadyStatics<ADBannerViewStatics, ADBannerView>();
}

void ADBannerView_FireBannerWasLoaded()
{
    // The handler is read from the statics at the moment of firing, so a replaced handler takes
    // effect at the next event.
    FireEngineCallback(ADBannerView_Statics()->onBannerWasLoaded);
}
void ADBannerView_FireBannerWasClicked()
{
    FireEngineCallback(ADBannerView_Statics()->onBannerWasClicked);
}
void ADBannerView_FireBannerFailedToLoad()
{
    FireEngineCallback(ADBannerView_Statics()->onBannerFailedToLoad);
}

void DeclareADBannerView(QuarnImage* image)
{
    QuarnClassBuilder banner = QuarnDeclareClass<ADBannerView>(image, "OrvexEngine.iOS", "ADBannerView");
    // The tag gives each delegate its own C++ type, so the three handler fields cannot be mixed
    // up. The tag and the managed name must be kept in step.
    DeclareEngineCallback<BannerWasLoadedTag>(image, banner, "OrvexEngine.iOS", "BannerWasLoadedDelegate");
    DeclareEngineCallback<BannerWasClickedTag>(image, banner, "OrvexEngine.iOS", "BannerWasClickedDelegate");
    DeclareEngineCallback<BannerFailedToLoadTag>(image, banner, "OrvexEngine.iOS", "BannerFailedToLoadDelegate");
    banner.Field("_bannerView", &ADBannerView::_bannerView, kQuarnFieldPrivate)
        .StaticMethod("Native_DestroyBanner", &ADBannerView_Native_DestroyBanner, kQuarnMethodPrivate)
        .Virtual("Finalize", &FinalizeBanner, kQuarnMethodPrivate)
        .StaticField("onBannerWasLoaded", &ADBannerViewStatics::onBannerWasLoaded, kQuarnFieldPrivate)
        .StaticField("onBannerWasClicked", &ADBannerViewStatics::onBannerWasClicked, kQuarnFieldPrivate)
        .StaticField("onBannerFailedToLoad", &ADBannerViewStatics::onBannerFailedToLoad, kQuarnFieldPrivate)
        .StaticMethod("FireBannerFailedToLoad", &ADBannerView_FireBannerFailedToLoad, kQuarnMethodPrivate)
        .StaticMethod("FireBannerWasClicked", &ADBannerView_FireBannerWasClicked, kQuarnMethodPrivate)
        .StaticMethod("FireBannerWasLoaded", &ADBannerView_FireBannerWasLoaded, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::iOS
