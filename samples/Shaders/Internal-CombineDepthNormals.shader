Shader "Hidden/Internal-CombineDepthNormals" {
// View-space normals and linear depth from the G-buffer, in the camera depth-normals encoding.
SubShader {
Pass {
ZTest Always Cull Off ZWrite Off
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _WorldToCamera;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture2;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 xlv_TEXCOORD0;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 _glesFragData0;
in highp vec2 xlv_TEXCOORD0;
void main() {
  highp float d = texture(_CameraDepthTexture, xlv_TEXCOORD0).r;
  highp float depth = 1.0 / (_ZBufferParams.z * d + _ZBufferParams.w) * _ProjectionParams.w;
  highp vec3 n = mat3(_WorldToCamera) * (texture(_CameraGBufferTexture2, xlv_TEXCOORD0).xyz * 2.0 - 1.0);
  n = normalize(n * vec3(1.0, 1.0, -1.0));
  highp vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
  highp vec2 pk = fract(vec2(1.0, 255.0) * depth);
  pk.x -= pk.y / 255.0;
  _glesFragData0 = d < 1.0 ? vec4(enc, pk) : vec4(0.5, 0.5, 1.0, 1.0);
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
}
Fallback Off
}
