#pragma once
// OrvexEngine.iOS.ADBannerView
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct ADBannerView : QuarnObject
{
    QuarnIntPtr _bannerView;
};

void DeclareADBannerView(QuarnImage* image);
} // namespace OrvexEngine::iOS
