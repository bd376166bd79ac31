#include "Managed/OrvexEngine/Animator.h"

namespace OrvexEngine
{
void DeclareAnimator(QuarnImage* image)
{
    QuarnDeclareClass<Animator>(image, "OrvexEngine", "Animator").Parent(QuarnClassOf<Behaviour>);
}
} // namespace OrvexEngine
