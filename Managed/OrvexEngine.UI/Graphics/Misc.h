#pragma once
// OrvexEngine.UI.Misc: the toolkit's destroy helpers, safe on null and in and out of play.
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// Immediate out of play; in play a game object leaves its parent first, so that the
/// hierarchy no longer shows it while the destroy is pending.
void Misc_Destroy(Object* object);
/// Immediate only in the editor: in the player the destroy is deferred.
void Misc_DestroyImmediate(Object* object);

void DeclareMisc(QuarnImage* image);
} // namespace OrvexEngine::UI
