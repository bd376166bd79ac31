/*
 * Writes one fixed message to the log from Start; the component holds no fields and does nothing
 * per frame.
 */
#include "Managed/Game/World/StartLogger.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
QuarnStringLiteral s_Message(GameLiterals::kStartMessage);

void StartLogger_Start(StartLogger*)
{
    OrvexEngine::Debug_Log(s_Message.Get());
}
void StartLogger_Update(StartLogger*)
{
}
} // namespace

void DeclareStartLogger(QuarnImage* image)
{
    // The literal is declared along with the class, ahead of the Start call that reads it through
    // Get.
    s_Message.Declare();
    QuarnDeclareClass<StartLogger>(image, "", "StartLogger")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &StartLogger_Start, kQuarnMethodPrivate)
        .Method("Update", &StartLogger_Update, kQuarnMethodPrivate);
}
} // namespace Game
