#include "Managed/OrvexEngine/iOS/ADBannerView.h"

namespace OrvexEngine::iOS
{
ADBannerViewStatics* ADBannerView_Statics()
{
    return ReadyStatics<ADBannerViewStatics, ADBannerView>();
}

void ADBannerView_FireBannerWasLoaded()
{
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
    DeclareEngineCallback<BannerWasLoadedTag>(image, banner, "OrvexEngine.iOS", "BannerWasLoadedDelegate");
    DeclareEngineCallback<BannerWasClickedTag>(image, banner, "OrvexEngine.iOS", "BannerWasClickedDelegate");
    DeclareEngineCallback<BannerFailedToLoadTag>(image, banner, "OrvexEngine.iOS", "BannerFailedToLoadDelegate");
    banner.Field("_bannerView", &ADBannerView::_bannerView, kQuarnFieldPrivate)
        .StaticField("onBannerWasLoaded", &ADBannerViewStatics::onBannerWasLoaded, kQuarnFieldPrivate)
        .StaticField("onBannerWasClicked", &ADBannerViewStatics::onBannerWasClicked, kQuarnFieldPrivate)
        .StaticField("onBannerFailedToLoad", &ADBannerViewStatics::onBannerFailedToLoad, kQuarnFieldPrivate)
        .StaticMethod("FireBannerFailedToLoad", &ADBannerView_FireBannerFailedToLoad, kQuarnMethodPrivate)
        .StaticMethod("FireBannerWasClicked", &ADBannerView_FireBannerWasClicked, kQuarnMethodPrivate)
        .StaticMethod("FireBannerWasLoaded", &ADBannerView_FireBannerWasLoaded, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::iOS
