#pragma once
// OrvexEngine.GUIContent: what an element shows. The temporary contents are shared scratch
// objects handed to drawing and measuring; the end of every GUI pass empties them.
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Texture;

struct GUIContent : QuarnObject
{
    QuarnString* m_Text;
    Texture* m_Image;
    QuarnString* m_Tooltip;
};

struct GUIContentStatics
{
    GUIContent* s_Text;
    GUIContent* s_Image;
    GUIContent* s_TextImage;
    GUIContent* none;
};

GUIContentStatics* GUIContent_Statics();
GUIContent* GUIContent_new();
GUIContent* GUIContent_new(QuarnString* text);
GUIContent* GUIContent_get_none();
GUIContent* GUIContent_TempText(QuarnString* text);
GUIContent* GUIContent_TempImage(Texture* image);
void GUIContent_ClearTemporaryContents();

void DeclareGUIContent(QuarnImage* image);
} // namespace OrvexEngine
