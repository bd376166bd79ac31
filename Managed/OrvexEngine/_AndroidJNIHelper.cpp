/*
 * Registers _AndroidJNIHelper as a managed class without fields or methods.
 */
#include "Managed/OrvexEngine/_AndroidJNIHelper.h"

namespace OrvexEngine
{
void Declare_AndroidJNIHelper(QuarnImage* image)
{
    QuarnDeclareClass<_AndroidJNIHelper>(image, "OrvexEngine", "_AndroidJNIHelper");
}
} // namespace OrvexEngine
