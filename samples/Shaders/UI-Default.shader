// UI graphics: the sprite's colour times the tint and the vertex colour, blended over the
// frame; where the device blends alpha apart, alpha adds up, so an opaque screen stays opaque.
Shader "UI/Default" {
Properties {
_MainTex ("Sprite Texture", 2D) = "white" {}
_Color ("Tint", Color) = (1,1,1,1)
_StencilComp ("Stencil Comparison", Float) = 8
_Stencil ("Stencil ID", Float) = 0
_StencilOp ("Stencil Operation", Float) = 0
_StencilWriteMask ("Stencil Write Mask", Float) = 255
_StencilReadMask ("Stencil Read Mask", Float) = 255
_ColorMask ("Color Mask", Float) = 15
_UseUIAlphaClip ("Use Alpha Clip", Float) = 0
}
SubShader {
Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" "PreviewType" = "Plane" "CanUseSpriteAtlas" = "True" }
Stencil {
Ref [_Stencil]
Comp [_StencilComp]
Pass [_StencilOp]
ReadMask [_StencilReadMask]
WriteMask [_StencilWriteMask]
}
Cull Off
Lighting Off
ZWrite Off
ZTest [orvex_GUIZTestMode]
Blend SrcAlpha OneMinusSrcAlpha, One OneMinusSrcAlpha
ColorMask [_ColorMask]
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
varying lowp vec4 xlv_COLOR;
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesVertex.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() {
  lowp vec4 color = (texture2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  // The rect mask's rectangle, in the canvas space the batch's vertices are in.
  if (_UseClipRect > 0.5 && (any(lessThan(xlv_TEXCOORD1, _ClipRect.xy)) || any(greaterThanEqual(xlv_TEXCOORD1, _ClipRect.zw)))) discard;
#ifdef ORVEX_UI_ALPHACLIP
  // A stencil-writing mask marks only the pixels it shows.
  if (color.a < 0.001) discard;
#endif
  gl_FragData[0] = color;
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec4 _glesMultiTexCoord0;
out lowp vec4 xlv_COLOR;
out mediump vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
void main() { xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesVertex.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
in mediump vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
void main() {
  lowp vec4 color = (texture(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  // The rect mask's rectangle, in the canvas space the batch's vertices are in.
  if (_UseClipRect > 0.5 && (any(lessThan(xlv_TEXCOORD1, _ClipRect.xy)) || any(greaterThanEqual(xlv_TEXCOORD1, _ClipRect.zw)))) discard;
#ifdef ORVEX_UI_ALPHACLIP
  if (color.a < 0.001) discard;
#endif
  _glesFragData0 = color;
}
#endif
" }
SubProgram "gles " { Keywords { "ORVEX_UI_ALPHACLIP" } }
SubProgram "gles3 " { Keywords { "ORVEX_UI_ALPHACLIP" } }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
SubProgram "gles " { Keywords { "ORVEX_UI_ALPHACLIP" } }
SubProgram "gles3 " { Keywords { "ORVEX_UI_ALPHACLIP" } }
}
}
}
// Without separate alpha blending: alpha fades as the colour does.
SubShader {
Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" "PreviewType" = "Plane" "CanUseSpriteAtlas" = "True" }
Stencil {
Ref [_Stencil]
Comp [_StencilComp]
Pass [_StencilOp]
ReadMask [_StencilReadMask]
WriteMask [_StencilWriteMask]
}
Cull Off
Lighting Off
ZWrite Off
ZTest [orvex_GUIZTestMode]
Blend SrcAlpha OneMinusSrcAlpha
ColorMask [_ColorMask]
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
varying lowp vec4 xlv_COLOR;
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute mediump vec4 _glesMultiTexCoord0;
void main() { xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesVertex.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() {
  lowp vec4 color = (texture2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  // The rect mask's rectangle, in the canvas space the batch's vertices are in.
  if (_UseClipRect > 0.5 && (any(lessThan(xlv_TEXCOORD1, _ClipRect.xy)) || any(greaterThanEqual(xlv_TEXCOORD1, _ClipRect.zw)))) discard;
#ifdef ORVEX_UI_ALPHACLIP
  // A stencil-writing mask marks only the pixels it shows.
  if (color.a < 0.001) discard;
#endif
  gl_FragData[0] = color;
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec4 _glesMultiTexCoord0;
out lowp vec4 xlv_COLOR;
out mediump vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
void main() { xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesVertex.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
in mediump vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
void main() {
  lowp vec4 color = (texture(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
  // The rect mask's rectangle, in the canvas space the batch's vertices are in.
  if (_UseClipRect > 0.5 && (any(lessThan(xlv_TEXCOORD1, _ClipRect.xy)) || any(greaterThanEqual(xlv_TEXCOORD1, _ClipRect.zw)))) discard;
#ifdef ORVEX_UI_ALPHACLIP
  if (color.a < 0.001) discard;
#endif
  _glesFragData0 = color;
}
#endif
" }
SubProgram "gles " { Keywords { "ORVEX_UI_ALPHACLIP" } }
SubProgram "gles3 " { Keywords { "ORVEX_UI_ALPHACLIP" } }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
SubProgram "gles " { Keywords { "ORVEX_UI_ALPHACLIP" } }
SubProgram "gles3 " { Keywords { "ORVEX_UI_ALPHACLIP" } }
}
}
}
Fallback Off
}
