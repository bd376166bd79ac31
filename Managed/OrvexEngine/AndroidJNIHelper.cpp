/*
 * Registers a class with no members of its own under OrvexEngine.
 */
#include "Managed/OrvexEngine/AndroidJNIHelper.h"

namespace OrvexEngine
{
void DeclareAndroidJNIHelper(QuarnImage* image)
{
    QuarnDeclareClass<AndroidJNIHelper>(image, "OrvexEngine", "AndroidJNIHelper");
}
} // namespace OrvexEngine
