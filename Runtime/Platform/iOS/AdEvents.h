#pragma once
// The engine's side of the shell's ads: five entry points through which the shell reports ad
// events, each only setting its flag in DeferredPlatformEvents (the player loop's deferred
// step fires the managed event once per frame, however many came), and the internal calls
// with which the managed wrappers release their native ad objects.
#include "Platform/Quarn/QuarnCorlib.h"

extern "C" {
void OrvexADBannerActionFinished();
void OrvexADBannerDidLoad();
void OrvexADBannerDidFail();
void OrvexADInterstitialDidLoad();
void OrvexADInterstitialActionBegins();
}

/// OrvexEngine.iOS.ADBannerView::Native_DestroyBanner: the shell's OrvexReleaseADBanner.
void ADBannerView_CUSTOM_Native_DestroyBanner(QuarnIntPtr banner);
/// OrvexEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial: OrvexReleaseADInterstitial;
/// null does nothing.
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(QuarnIntPtr interstitial);
