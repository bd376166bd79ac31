#pragma once
// ThumbnailProbe: at Start makes a 16 x 16 texture, applies it and encodes it as JPEG, as the
// game does for a saved build's thumbnail; logs the byte count and the first two bytes, frees
// the texture and logs "ThumbnailProbe: done".
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ThumbnailProbe : OrvexEngine::MonoBehaviour
{
};

void DeclareThumbnailProbe(QuarnImage* image);
