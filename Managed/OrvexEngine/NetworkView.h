#pragma once
// OrvexEngine.NetworkView: the component a network view ID names; looked up by ID.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/NetworkViewID.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkView : Behaviour
{
};

/// The view of that ID, or null.
NetworkView* NetworkView_Find(NetworkViewID viewID);

void DeclareNetworkView(QuarnImage* image);
} // namespace OrvexEngine
