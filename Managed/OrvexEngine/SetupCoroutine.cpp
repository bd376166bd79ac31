#include "Managed/OrvexEngine/SetupCoroutine.h"

#include <string>

#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
namespace
{
QuarnObject* SetupCoroutine_InvokeMember(QuarnObject* instance, QuarnString* name, QuarnObject* argument)
{
    if (!instance)
        quarn_throw_null_reference();
    char* text = quarn_string_to_utf8(name);
    const std::string methodName = text ? text : "";
    quarn_free(text);
    const int parameterCount = argument ? 1 : 0;
    for (QuarnClass* k = quarn_object_class(instance); k; k = quarn_class_parent(k))
        if (const QuarnMethod* method = quarn_class_method_from_name(k, methodName.c_str(), parameterCount))
        {
            void* args[1] = {argument};
            return quarn_invoke(method, instance, args, nullptr);
        }
    quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "MissingMethodException",
                                                    methodName.c_str()));
}
} // namespace

void DeclareSetupCoroutine(QuarnImage* image)
{
    QuarnDeclareClass<SetupCoroutine>(image, "OrvexEngine", "SetupCoroutine")
        .StaticMethod("InvokeMember", &SetupCoroutine_InvokeMember);
}
} // namespace OrvexEngine
