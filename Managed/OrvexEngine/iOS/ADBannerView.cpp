#include "Managed/OrvexEngine/iOS/ADBannerView.h"

namespace OrvexEngine::iOS
{
namespace
{
void ADBannerView_FireBannerFailedToLoad() {}
void ADBannerView_FireBannerWasClicked() {}
void ADBannerView_FireBannerWasLoaded() {}
} // namespace

void DeclareADBannerView(QuarnImage* image)
{
    QuarnDeclareClass<ADBannerView>(image, "OrvexEngine.iOS", "ADBannerView")
        .Field("_bannerView", &ADBannerView::_bannerView, kQuarnFieldPrivate)
        .StaticMethod("FireBannerFailedToLoad", &ADBannerView_FireBannerFailedToLoad)
        .StaticMethod("FireBannerWasClicked", &ADBannerView_FireBannerWasClicked)
        .StaticMethod("FireBannerWasLoaded", &ADBannerView_FireBannerWasLoaded);
}
} // namespace OrvexEngine::iOS
