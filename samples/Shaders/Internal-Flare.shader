// Lens flares: quads of view-space vertices with colour and texture coordinates, added on top
// of the frame. The view matrix is the identity while they draw and the world matrix is left
// as the last object set it, so positions go through the projection alone.
Shader "Hidden/Internal-Flare" {
SubShader {
Tags { "RenderType" = "Overlay" }
Cull Off
ZWrite Off
ZTest Always
Blend One One
ColorMask RGB
Pass {
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_projection;
uniform sampler2D _FlareTexture;
varying lowp vec4 xlv_COLOR;
varying mediump vec2 xlv_TEXCOORD0;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  gl_Position = glstate_matrix_projection * vec4(_glesVertex.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = vec4(xlv_COLOR.rgb * texture2D(_FlareTexture, xlv_TEXCOORD0).rgb, 1.0); }
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_projection;
uniform sampler2D _FlareTexture;
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec4 _glesMultiTexCoord0;
out lowp vec4 xlv_COLOR;
out mediump vec2 xlv_TEXCOORD0;
void main() {
  xlv_COLOR = _glesColor;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  gl_Position = glstate_matrix_projection * vec4(_glesVertex.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in lowp vec4 xlv_COLOR;
in mediump vec2 xlv_TEXCOORD0;
void main() { _glesFragData0 = vec4(xlv_COLOR.rgb * texture(_FlareTexture, xlv_TEXCOORD0).rgb, 1.0); }
#endif
" }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
}
}
}
Fallback Off
}
