#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"

namespace OrvexEngine::iOS
{
ADInterstitialAdStatics* ADInterstitialAd_Statics()
{
    return ReadyStatics<ADInterstitialAdStatics, ADInterstitialAd>();
}

void ADInterstitialAd_FireInterstitialWasLoaded()
{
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
    ad.Field("interstitialView", &ADInterstitialAd::interstitialView, kQuarnFieldPrivate)
        .StaticField("onInterstitialWasLoaded", &ADInterstitialAdStatics::onInterstitialWasLoaded, kQuarnFieldPrivate)
        .StaticField("onInterstitialWasViewed", &ADInterstitialAdStatics::onInterstitialWasViewed, kQuarnFieldPrivate)
        .StaticMethod("FireInterstitialWasLoaded", &ADInterstitialAd_FireInterstitialWasLoaded, kQuarnMethodPrivate)
        .StaticMethod("FireInterstitialWasViewed", &ADInterstitialAd_FireInterstitialWasViewed, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::iOS
