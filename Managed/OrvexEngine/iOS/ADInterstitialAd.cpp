#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"

namespace OrvexEngine::iOS
{
namespace
{
void ADInterstitialAd_FireInterstitialWasLoaded() {}
void ADInterstitialAd_FireInterstitialWasViewed() {}
} // namespace

void DeclareADInterstitialAd(QuarnImage* image)
{
    QuarnDeclareClass<ADInterstitialAd>(image, "OrvexEngine.iOS", "ADInterstitialAd")
        .Field("interstitialView", &ADInterstitialAd::interstitialView, kQuarnFieldPrivate)
        .StaticMethod("FireInterstitialWasLoaded", &ADInterstitialAd_FireInterstitialWasLoaded)
        .StaticMethod("FireInterstitialWasViewed", &ADInterstitialAd_FireInterstitialWasViewed);
}
} // namespace OrvexEngine::iOS
