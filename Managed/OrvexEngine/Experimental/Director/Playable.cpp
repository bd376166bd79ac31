#include "Managed/OrvexEngine/Experimental/Director/Playable.h"

namespace OrvexEngine::Experimental::Director
{
void DeclarePlayable(QuarnImage* image)
{
    QuarnDeclareClass<Playable>(image, "OrvexEngine.Experimental.Director", "Playable")
        .Field("m_Ptr", &Playable::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine::Experimental::Director
