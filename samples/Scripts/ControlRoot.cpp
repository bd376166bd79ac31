/*
 * Sends a named command through the hierarchy and brackets it with two log lines, so lines that
 * receivers write during the broadcast fall between them. The flag sent is the constant true; this
 * path has no release.
 */
#include "samples/Scripts/ControlRoot.h"

#include <string>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_Done("ControlRoot: broadcast done");

void ControlRoot_Broadcast(ControlRoot* self, QuarnString* command)
{
    // A null command is logged as an empty name. The line holds its own copy, so the UTF-8 text
    // can be freed before logging.
    char* name = command ? quarn_string_to_utf8(command) : nullptr;
    const std::string line = std::string("ControlRoot: broadcasting ") + (name ? name : "");
    quarn_free(name);
    LogFromSampleScript(line.c_str());
    const bool pressed = true;
    M::Component_BroadcastMessage(self, command, quarn_value_box(quarn_corlib().booleanClass, &pressed),
                                  M::kSendMessageDontRequireReceiver);
    LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclareControlRoot(QuarnImage* image)
{
    s_Done.Declare();
    QuarnDeclareClass<ControlRoot>(image, "", "ControlRoot")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Broadcast", &ControlRoot_Broadcast);
}
