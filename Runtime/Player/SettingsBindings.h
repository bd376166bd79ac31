#pragma once
// The internal calls of OrvexEngine.QualitySettings, OrvexEngine.Screen, OrvexEngine.GL and
// OrvexEngine.SortingLayer: one field or one manager operation each. Main thread only.
#include <cstdint>

// ---- OrvexEngine.QualitySettings ----
/// Of the current quality level.
int32_t QualitySettings_Get_Custom_PropPixelLightCount();
void QualitySettings_Set_Custom_PropPixelLightCount(int32_t value);
/// 0 (gamma) unless the device supports linear colour space.
int32_t QualitySettings_Get_Custom_PropActiveColorSpace();

// ---- OrvexEngine.Screen ----
int32_t Screen_Get_Custom_PropWidth();
int32_t Screen_Get_Custom_PropHeight();
float Screen_Get_Custom_PropDpi();

// ---- OrvexEngine.GL ----
bool GL_Get_Custom_PropInvertCulling();
void GL_Set_Custom_PropInvertCulling(bool value);

// ---- OrvexEngine.SortingLayer ----
/// 0 for ID 0 and for an ID no layer has.
int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID);
