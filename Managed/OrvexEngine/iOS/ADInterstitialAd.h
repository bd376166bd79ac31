/*
 * Declares the managed interstitial object, which holds a native handle, and the separate struct
 * of static handlers shared by all instances.
 */
#pragma once
// OrvexEngine.iOS.ADInterstitialAd: the interstitial's static handlers, fired by the deferred
// platform-events step.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct ADInterstitialAd : QuarnObject
{
    // Zero means no native interstitial exists, and the finaliser then skips the destroy call.
    QuarnIntPtr interstitialView;
};

// Declared without a body, as it serves only as a template argument that makes this delegate type
// distinct.
struct InterstitialWasLoadedTag;
struct InterstitialWasViewedTag;
using InterstitialWasLoadedDelegate = EngineCallback<InterstitialWasLoadedTag>;
using InterstitialWasViewedDelegate = EngineCallback<InterstitialWasViewedTag>;

struct ADInterstitialAdStatics
{
    InterstitialWasLoadedDelegate* onInterstitialWasLoaded;
    InterstitialWasViewedDelegate* onInterstitialWasViewed;
};
ADInterstitialAdStatics* ADInterstitialAd_Statics();

void ADInterstitialAd_FireInterstitialWasLoaded();
void ADInterstitialAd_FireInterstitialWasViewed();

/// Releases a native interstitial handle.
void ADInterstitialAd_Native_DestroyInterstitial(QuarnIntPtr handle);

void DeclareADInterstitialAd(QuarnImage* image);
} // namespace OrvexEngine::iOS
