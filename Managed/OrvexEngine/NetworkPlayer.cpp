#include "Managed/OrvexEngine/NetworkPlayer.h"

namespace OrvexEngine
{
void DeclareNetworkPlayer(QuarnImage* image)
{
    QuarnDeclareValueType<NetworkPlayer>(image, "OrvexEngine", "NetworkPlayer")
        .Field("index", &NetworkPlayer::index);
}
} // namespace OrvexEngine
