/*
 * Polls a fixed set of joystick keys every frame and logs their changes. The names exist twice, as
 * C strings for the log and as string literals for the input calls, and one index serves both
 * arrays.
 */
#include "samples/Scripts/ControllerProbe.h"

#include <string>

#include "Managed/OrvexEngine/Input.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
const char* const kKeyNames[] = {"joystick 1 button 14", "joystick button 14", "joystick 1 button 0"};
QuarnStringLiteral s_Keys[] = {QuarnStringLiteral(kKeyNames[0]), QuarnStringLiteral(kKeyNames[1]),
                               QuarnStringLiteral(kKeyNames[2])};

void ControllerProbe_Update(ControllerProbe* self)
{
    ++self->m_Frame;
    // The bound must match the length of both arrays. Down is asked before up, so a key that does
    // both in one frame logs them in that order. One press can log two lines, as the names
    // overlap.
    for (int i = 0; i < 3; ++i)
        for (const bool down : {true, false})
            if (down ? M::Input_GetKeyDown(s_Keys[i].Get()) : M::Input_GetKeyUp(s_Keys[i].Get()))
            {
                const std::string line = "ControllerProbe: frame " + std::to_string(self->m_Frame) +
                                         (down ? " down " : " up ") + kKeyNames[i];
                LogFromSampleScript(line.c_str());
            }
}
} // namespace

void DeclareControllerProbe(QuarnImage* image)
{
    for (QuarnStringLiteral& key : s_Keys)
        key.Declare();
    QuarnDeclareClass<ControllerProbe>(image, "", "ControllerProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Frame", &ControllerProbe::m_Frame, kQuarnFieldPrivate)
        .Method("Update", &ControllerProbe_Update, kQuarnMethodPrivate);
}
