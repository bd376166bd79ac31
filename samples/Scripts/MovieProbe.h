#pragma once
// MovieProbe: counts its updates; logs "MovieProbe: pause B" at each application pause or
// resume and "MovieProbe: updates U" when the application quits.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct MovieProbe : OrvexEngine::MonoBehaviour
{
    int32_t m_Updates;
};

void DeclareMovieProbe(QuarnImage* image);
