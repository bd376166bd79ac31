Shader "Hidden/Internal-DeferredShading" {
Properties {
_LightTexture0 ("", any) = "" {}
_LightTextureB0 ("", 2D) = "" {}
_ShadowMapTexture ("", any) = "" {}
_SrcBlend ("", Float) = 1
_DstBlend ("", Float) = 1
}
// Pass 0: one light into G-buffer target 3 (multiplied in as exp2(-light) without HDR).
// Pass 1: the low-range target decoded into the camera target over drawn pixels.
SubShader {
Pass {
Name "LIGHT"
ZWrite Off
Blend [_SrcBlend] [_DstBlend]
Program "vp" {
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _ZBufferParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp float _LightAsQuad;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
#if defined(SHADOWS_DEPTH)
uniform highp mat4 _World2Shadow;
#endif
#if defined(SHADOWS_DEPTH) && defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
out highp vec4 xlv_SCREEN;
out highp vec3 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
  highp vec3 view = (glstate_matrix_modelview0 * _glesVertex).xyz;
  xlv_RAY = mix(vec3(view.xy, -view.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 _glesFragData0;
in highp vec4 xlv_SCREEN;
in highp vec3 xlv_RAY;
highp float Falloff(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  return x < 0.64 ? a : x > 1.0 ? 0.0 : a * (1.0 + (x - 0.64) / -0.36);
}
highp vec2 ScreenUV() { return xlv_SCREEN.xy / xlv_SCREEN.w * 0.5 + 0.5; }
highp vec3 WorldPosition(highp vec2 uv) {
  highp float d = texture(_CameraDepthTexture, uv).r;
  highp float eye = 1.0 / (_ZBufferParams.z * d + _ZBufferParams.w);
  highp vec3 view = xlv_RAY * (eye / xlv_RAY.z);
  return (_CameraToWorld * vec4(view, 1.0)).xyz;
}
// Direction to the light in l; returns the attenuation.
highp float LightAt(highp vec3 world, out highp vec3 l) {
  highp float atten = 1.0;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
  l = -_LightDir.xyz;
#ifdef DIRECTIONAL_COOKIE
  atten = texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#endif
#else
  highp vec3 toLight = _LightPos.xyz - world;
  highp float x = dot(toLight, toLight) * _LightPos.w;
  l = normalize(toLight);
#if defined(SPOT)
  highp vec4 lc = _LightMatrix0 * vec4(world, 1.0);
  atten = lc.w > 0.0 ? Falloff(x) * texture(_LightTexture0, lc.xy / lc.w).a : 0.0;
#else
  lowp vec4 t = texture(_LightTextureB0, vec2(x, 0.5));
  atten = x < 1.0 ? (t.r > 0.0 ? t.r : t.a) : 0.0;
#endif
#endif
  return atten;
}
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
// The light's shadow at the pixel: a directional light's collected screen-space term, a spot
// light's depth map or a point light's distance cube, faded out towards the shadow distance.
highp float LightShadow(highp vec3 world, highp vec2 uv) {
  highp float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
  shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
  highp vec4 sc = _World2Shadow * vec4(world, 1.0);
#ifdef SHADOWS_NATIVE
  shadow = texture(_ShadowMapTexture, sc.xyz / sc.w);
#else
  shadow = texture(_ShadowMapTexture, sc.xy / sc.w).r < sc.z / sc.w ? 0.0 : 1.0;
#endif
  shadow = mix(_LightShadowData.x, 1.0, shadow);
#else
  // The caster pass keeps distance / range packed in the four 8-bit channels.
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
  shadow = stored < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
  highp float fadeDistance = distance(world, orvex_ShadowFadeCenterAndType.xyz);
  return mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
}
#endif
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
void main() {
  highp vec2 uv = ScreenUV();
  highp vec3 world = WorldPosition(uv);
  lowp vec4 diffuse = texture(_CameraGBufferTexture0, uv);
  lowp vec4 specular = texture(_CameraGBufferTexture1, uv);
  highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
  highp vec3 l;
  highp float atten = LightAt(world, l);
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
  atten *= LightShadow(world, uv);
#endif
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - world));
  highp float ndotl = max(0.0, dot(n, l));
  highp float spec = pow(max(0.0, dot(n, h)), exp2(specular.a * 10.0 + 1.0)) * specular.a;
  highp vec3 lit = (diffuse.rgb + specular.rgb * spec) * ndotl * atten * _LightColor.rgb;
#ifdef ORVEX_HDR_ON
  _glesFragData0 = vec4(lit, 1.0);
#else
  _glesFragData0 = vec4(exp2(-lit), 1.0);
#endif
}
#endif
" }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "ORVEX_HDR_ON" } }
}
Program "fp" {
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT" "SHADOWS_CUBE" "ORVEX_HDR_ON" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "ORVEX_HDR_ON" } }
}
}
Pass {
Name "FINAL"
ZTest Always Cull Off ZWrite Off
Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal Pass Keep }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp sampler2D _LightBuffer;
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
  _glesFragData0 = vec4(-log2(max(texture(_LightBuffer, xlv_TEXCOORD0).rgb, vec3(1.0 / 65536.0))), 1.0);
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
