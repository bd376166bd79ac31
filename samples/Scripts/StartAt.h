#pragma once
// StartAt: plays its GameObject's AudioSource with Play() in the first Update at or after
// startTime seconds of game time, once.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct StartAt : OrvexEngine::MonoBehaviour
{
    float startTime;
    bool m_Started;
};

void DeclareStartAt(QuarnImage* image);
