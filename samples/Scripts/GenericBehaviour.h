#pragma once
// GenericBehaviour`1: a generic script base, GenericBehaviour<T> { T value; List<T> history; }.
// Generic instances are pre-declared as closed classes: GenericBehaviour<float> is the one
// the scripts use (FloatBehaviour derives from it).
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace samples
{
template <class T>
struct GenericBehaviour : OrvexEngine::MonoBehaviour
{
    T value;
    QuarnList* history; ///< List<T>
};
using GenericFloatBehaviour = GenericBehaviour<float>;
/// GenericBehaviour<float>.Remember(): appends value to history (made on first use).
void GenericFloatBehaviour_Remember(GenericFloatBehaviour* self);
} // namespace samples

void DeclareGenericBehaviour(QuarnImage* image);
