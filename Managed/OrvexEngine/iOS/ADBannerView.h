#pragma once
// OrvexEngine.iOS.ADBannerView: the banner's static handlers, fired once per frame by the
// deferred platform-events step for each kind that happened.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct ADBannerView : QuarnObject
{
    QuarnIntPtr _bannerView;
};

struct BannerWasLoadedTag;
struct BannerWasClickedTag;
struct BannerFailedToLoadTag;
using BannerWasLoadedDelegate = EngineCallback<BannerWasLoadedTag>;
using BannerWasClickedDelegate = EngineCallback<BannerWasClickedTag>;
using BannerFailedToLoadDelegate = EngineCallback<BannerFailedToLoadTag>;

struct ADBannerViewStatics
{
    BannerWasLoadedDelegate* onBannerWasLoaded;
    BannerWasClickedDelegate* onBannerWasClicked;
    BannerFailedToLoadDelegate* onBannerFailedToLoad;
};
ADBannerViewStatics* ADBannerView_Statics();

void ADBannerView_FireBannerWasLoaded();
void ADBannerView_FireBannerWasClicked();
void ADBannerView_FireBannerFailedToLoad();

/// Releases a native banner handle.
void ADBannerView_Native_DestroyBanner(QuarnIntPtr handle);

void DeclareADBannerView(QuarnImage* image);
} // namespace OrvexEngine::iOS
