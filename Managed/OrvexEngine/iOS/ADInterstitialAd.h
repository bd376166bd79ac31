#pragma once
// OrvexEngine.iOS.ADInterstitialAd
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct ADInterstitialAd : QuarnObject
{
    QuarnIntPtr interstitialView;
};

void DeclareADInterstitialAd(QuarnImage* image);
} // namespace OrvexEngine::iOS
