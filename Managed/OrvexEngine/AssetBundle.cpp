/*
 * Loads assets from a bundle by name and type through native calls. The single-asset load checks
 * its arguments first and raises managed exceptions that name the offending parameter; the
 * sub-asset load returns an array.
 */
#include "Managed/OrvexEngine/AssetBundle.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
// Does not return, so the callers need no else branch after it.
[[noreturn]] void RaiseArgumentNull(const char* parameter)
{
    auto* e = static_cast<QuarnArgumentException*>(
        quarn_exception_from_name(quarn_corlib_image(), "System", "ArgumentNullException", "Value cannot be null."));
    // Set before raising so that the handler can see which argument was null. The cast to the
    // argument exception type holds because ArgumentNullException derives from ArgumentException.
    e->paramName = quarn_string_new(parameter);
    quarn_raise_exception(e);
}
} // namespace

Object* AssetBundle_LoadAsset(AssetBundle* self, QuarnString* name, QuarnObject* type)
{
    if (!name)
        RaiseArgumentNull("name");
    // Comes after the null test because it reads the string's length. The first failing test
    // decides the exception: a null name with a null type reports the name.
    if (quarn_string_length(name) == 0)
        quarn_raise_exception(quarn_argument_exception("name", "The asset name is empty."));
    if (!type)
        RaiseArgumentNull("type");
    static InternalCallSlot<Object* (*)(AssetBundle*, QuarnString*, QuarnObject*)> s_Call;
    return s_Call.Get("OrvexEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)")(self, name, type);
}

QuarnArray* AssetBundle_LoadAssetWithSubAssets(AssetBundle* self, QuarnString* name, QuarnObject* type)
{
    static InternalCallSlot<QuarnArray* (*)(AssetBundle*, QuarnString*, QuarnObject*)> s_Call;
    return s_Call.Get("OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)")(
        self, name, type);
}

void DeclareAssetBundle(QuarnImage* image)
{
    QuarnDeclareClass<AssetBundle>(image, "OrvexEngine", "AssetBundle")
        .Flags(kQuarnTypeSealed)
        .Parent(QuarnClassOf<Object>)
        .Method("LoadAsset", &AssetBundle_LoadAsset)
        .Method("LoadAssetWithSubAssets", &AssetBundle_LoadAssetWithSubAssets);
}
} // namespace OrvexEngine
