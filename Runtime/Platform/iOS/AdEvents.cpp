/*
 * Latches the shell's ad notifications as flags in the shared DeferredPlatformEvents, so that no
 * script code runs inside the notification itself, and forwards the managed wrappers' destroy
 * calls to the shell's function table.
 */
#include "Runtime/Platform/iOS/AdEvents.h"

#include "Runtime/Platform/iOS/EngineEntryPoints.h"

extern "C" {
void OrvexADBannerActionFinished()
{
    GetDeferredPlatformEvents().adBannerActionFinished = true;
}

void OrvexADBannerDidLoad()
{
    GetDeferredPlatformEvents().adBannerDidLoad = true;
}

void OrvexADBannerDidFail()
{
    GetDeferredPlatformEvents().adBannerDidFail = true;
}

void OrvexADInterstitialDidLoad()
{
    GetDeferredPlatformEvents().adInterstitialDidLoad = true;
}

void OrvexADInterstitialActionBegins()
{
    GetDeferredPlatformEvents().adInterstitialActionBegins = true;
}
}

void ADBannerView_CUSTOM_Native_DestroyBanner(QuarnIntPtr banner)
{
    // The shell may leave this table entry null, in which case nothing is released.
    if (const auto release = GetOrvexShellFunctions().releaseADBanner)
        release(banner.value);
}

void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(QuarnIntPtr interstitial)
{
    if (interstitial.value)
        if (const auto release = GetOrvexShellFunctions().releaseADInterstitial)
            release(interstitial.value);
}
