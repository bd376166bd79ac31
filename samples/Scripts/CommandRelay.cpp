/*
 * Turns a button event into a logged line and a message broadcast from the root's Transform. The
 * line is written before root is checked, so a press with no root assigned is still logged before
 * the exception.
 */
#include "samples/Scripts/CommandRelay.h"

#include <string>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{

void CommandRelay_Relay(CommandRelay* self, bool pressed)
{
    // A null command is logged as an empty name. The UTF-8 text belongs to this method and is
    // freed once the line is out.
    char* name = self->command ? quarn_string_to_utf8(self->command) : nullptr;
    LogFromSampleScript((std::string("CommandRelay: ") + (name ? name : "") + (pressed ? " pressed" : " released")).c_str());
    quarn_free(name);
    if (!self->root)
        quarn_throw_null_reference();
    M::Component_BroadcastMessage(M::GameObject_get_transform(self->root), self->command,
                                  quarn_value_box(quarn_corlib().booleanClass, &pressed), kDontRequireReceiver);
}
} // namespace

void DeclareCommandRelay(QuarnImage* image)
{
    QuarnDeclareClass<CommandRelay>(image, "", "CommandRelay")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("root", &CommandRelay::root)
        .Field("command", &CommandRelay::command)
        .Method("Relay", &CommandRelay_Relay);
}
