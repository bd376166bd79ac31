#pragma once
// InputFieldProbe: beside an InputField; logs "InputFieldProbe: <frame> touches <count>
// <focused|unfocused> <label text>" at each Update, counting its frames from 0, and
// "InputFieldProbe: changed <text>" and "InputFieldProbe: ended <text>" for the field's two
// events, so that a run's log shows when the field took focus, opened and closed its keyboard
// and what it was given.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct InputFieldProbe : OrvexEngine::MonoBehaviour
{
    int32_t frame;
};
} // namespace samples

void DeclareInputFieldProbe(QuarnImage* image);
