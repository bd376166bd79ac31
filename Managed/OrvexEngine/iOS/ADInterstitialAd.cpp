/*
 * Connects the managed interstitial class to its native handle and to two static event handlers,
 * for loading and viewing. When an object is finalised, a non-zero handle goes to the engine's
 * destroy call. The Fire functions look up the class statics and pass the matching handler on.
 * Registration sets up the two delegate types before the static fields that hold them.
 */
#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::iOS
{
namespace
{
void ReleaseInterstitial(ADInterstitialAd* self)
{
    // An ad whose native side was never made has nothing to release.
    if (self->interstitialView.value)
        ADInterstitialAd_Native_DestroyInterstitial(self->interstitialView);
}
void FinalizeInterstitial(ADInterstitialAd* self)
{
    // Passes the release function on without calling it; the handle check stays in
    // ReleaseInterstitial, so an object with a zero handle can be finalised too.
    FinalizeAfterRelease(self, &ReleaseInterstitial);
}
} // namespace

void ADInterstitialAd_Native_DestroyInterstitial(QuarnIntPtr handle)
{
    // The slot outlives the call and belongs to this one signature; another internal call needs a
    // slot of its own.
    static InternalCallSlot<void (*)(QuarnIntPtr)> s_Call;
    s_Call.Get("OrvexEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)")(handle);
}

ADInterstitialAdStatics* ADInterstitialAd_Statics()
{
    return ReadyStatics<ADInterstitialAdStatics, ADInterstitialAd>();
}

void ADInterstitialAd_FireInterstitialWasLoaded()
{
    // Reads the handler afresh from the statics, so no copy is kept here between events.
    FireEngineCallback(ADInterstitialAd_Statics()->onInterstitialWasLoaded);
}
void ADInterstitialAd_FireInterstitialWasViewed()
{
    FireEngineCallback(ADInterstitialAd_Statics()->onInterstitialWasViewed);
}

void DeclareADInterstitialAd(QuarnImage* image)
{
    QuarnClassBuilder ad = QuarnDeclareClass<ADInterstitialAd>(image, "OrvexEngine.iOS", "ADInterstitialAd");
    DeclareEngineCallback<InterstitialWasLoadedTag>(image, ad, "OrvexEngine.iOS", "InterstitialWasLoadedDelegate");
    DeclareEngineCallback<InterstitialWasViewedTag>(image, ad, "OrvexEngine.iOS", "InterstitialWasViewedDelegate");
    // The handle, the handlers, the destroy call and the Fire methods are all registered as
    // private, so their names here must match what looks them up.
    ad.Field("interstitialView", &ADInterstitialAd::interstitialView, kQuarnFieldPrivate)
        .StaticMethod("Native_DestroyInterstitial", &ADInterstitialAd_Native_DestroyInterstitial, kQuarnMethodPrivate)
        .Virtual("Finalize", &FinalizeInterstitial, kQuarnMethodPrivate)
        .StaticField("onInterstitialWasLoaded", &ADInterstitialAdStatics::onInterstitialWasLoaded, kQuarnFieldPrivate)
        .StaticField("onInterstitialWasViewed", &ADInterstitialAdStatics::onInterstitialWasViewed, kQuarnFieldPrivate)
        .StaticMethod("FireInterstitialWasLoaded", &ADInterstitialAd_FireInterstitialWasLoaded, kQuarnMethodPrivate)
        .StaticMethod("FireInterstitialWasViewed", &ADInterstitialAd_FireInterstitialWasViewed, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::iOS
