#include "Runtime/Mono/UserAuthorizationDialog.h"

// This player answers every authorization request at once (the host grants nothing to ask
// about), so no request is ever pending and no dialog object is ever made: there is neither
// a dialog to hand events to nor a leftover one to destroy.
MonoBehaviour* GetAuthorizationDialogBehaviour()
{
    return nullptr;
}
