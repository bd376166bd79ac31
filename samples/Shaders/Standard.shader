Shader "Standard" {
Properties {
_Color ("Color", Color) = (1,1,1,1)
_MainTex ("Albedo", 2D) = "white" {}
_Glossiness ("Smoothness", Range(0.0, 1.0)) = 0.5
_Metallic ("Metallic", Range(0.0, 1.0)) = 0.0
}
SubShader {
Tags { "RenderType" = "Opaque" "PerformanceChecks" = "False" }
LOD 300
// The base pass: the main directional light per pixel ("_WorldSpaceLightPos0" and
// "_LightColor0"), up to four vertex lights and the ambient and folded lights through the
// seven SH vectors per vertex. Variants of a platform share the first text.
Pass {
Name "FORWARD"
Tags { "LightMode" = "ForwardBase" }
Program "vp" {
SubProgram "gles " { "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[4];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
#endif
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLDPOS;
varying lowp vec3 xlv_VERTEXLIGHT;
varying highp float xlv_FOG;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_VERTEXLIGHT = max(sh, vec3(0.0));
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
  highp vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq));
  highp vec4 diff = ndotl / (1.0 + lengthSq * orvex_4LightAtten0);
  xlv_VERTEXLIGHT += orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y +
                     orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main() {
  lowp vec4 albedo = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 l = normalize(_WorldSpaceLightPos0.xyz);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * _LightColor0.rgb + diffuse * xlv_VERTEXLIGHT;
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvex_4LightPosX0;
uniform highp vec4 orvex_4LightPosY0;
uniform highp vec4 orvex_4LightPosZ0;
uniform highp vec4 orvex_4LightAtten0;
uniform lowp vec4 orvex_LightColor[4];
#endif
#ifdef FOG_LINEAR
uniform lowp vec4 orvex_FogColor;
uniform highp vec4 orvex_FogParams;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out highp vec3 xlv_WORLDPOS;
out lowp vec3 xlv_VERTEXLIGHT;
out highp float xlv_FOG;
void main() {
  highp vec4 world = _Object2World * _glesVertex;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_WORLDPOS = world.xyz;
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_VERTEXLIGHT = max(sh, vec3(0.0));
#ifdef VERTEXLIGHT_ON
  highp vec4 dx = orvex_4LightPosX0 - world.x;
  highp vec4 dy = orvex_4LightPosY0 - world.y;
  highp vec4 dz = orvex_4LightPosZ0 - world.z;
  highp vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
  highp vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq));
  highp vec4 diff = ndotl / (1.0 + lengthSq * orvex_4LightAtten0);
  xlv_VERTEXLIGHT += orvex_LightColor[0].rgb * diff.x + orvex_LightColor[1].rgb * diff.y +
                     orvex_LightColor[2].rgb * diff.z + orvex_LightColor[3].rgb * diff.w;
#endif
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in highp vec3 xlv_WORLDPOS;
in lowp vec3 xlv_VERTEXLIGHT;
in highp float xlv_FOG;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec3 l = normalize(_WorldSpaceLightPos0.xyz);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * _LightColor0.rgb + diffuse * xlv_VERTEXLIGHT;
#ifdef FOG_LINEAR
  lit = mix(orvex_FogColor.rgb, lit, xlv_FOG);
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
}
Program "fp" {
SubProgram "gles " { }
SubProgram "gles3 " { }
SubProgram "gles " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "VERTEXLIGHT_ON" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
SubProgram "gles3 " { Keywords { "FOG_LINEAR" "VERTEXLIGHT_ON" } }
}
}
// One additional light per draw, added on top: its position or direction in
// "_WorldSpaceLightPos0", its colour in "_LightColor0", and under every type but DIRECTIONAL
// its cookie or attenuation texture "_LightTexture0" read through "_LightMatrix0".
Pass {
Name "FORWARD_DELTA"
Tags { "LightMode" = "ForwardAdd" }
Blend One One
Fog { Color (0,0,0,0) }
ZWrite Off
ZTest LEqual
Program "vp" {
SubProgram "gles " { Keywords { "DIRECTIONAL" } "#version 100
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
#if defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#elif !defined(DIRECTIONAL)
uniform sampler2D _LightTexture0;
#endif
#ifdef FOG_LINEAR
uniform highp vec4 orvex_FogParams;
#endif
varying mediump vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLDPOS;
varying highp float xlv_FOG;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute mediump vec4 _glesMultiTexCoord0;
void main() {
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
// The built-in curve over squared distance / squared range, for the lights whose texture
// is a cookie rather than the attenuation texture.
highp float Falloff(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  return x < 0.64 ? a : x > 1.0 ? 0.0 : a * (1.0 + (x - 0.64) / -0.36);
}
void main() {
  lowp vec4 albedo = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec4 world = vec4(xlv_WORLDPOS, 1.0);
  highp vec3 l = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  mediump float atten = 1.0;
#if defined(POINT)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  highp float x = dot(lc, lc);
  // The attenuation texture keeps its curve in red (16-bit) or alpha (8-bit); the other
  // channel reads 1 or 0 there.
  lowp vec4 t = texture2D(_LightTexture0, vec2(x, 0.5));
  atten = x < 1.0 ? (t.r > 0.0 ? t.r : t.a) : 0.0;
#elif defined(POINT_COOKIE)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  atten = Falloff(dot(lc, lc)) * textureCube(_LightTexture0, lc).a;
#elif defined(SPOT)
  highp vec4 lc = _LightMatrix0 * world;
  atten = lc.z > 0.0 ? Falloff(dot(lc.xyz, lc.xyz)) * texture2D(_LightTexture0, lc.xy / lc.w + 0.5).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
  atten = texture2D(_LightTexture0, (_LightMatrix0 * world).xy).a;
#endif
  l = normalize(l);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * atten * _LightColor0.rgb;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  gl_FragData[0] = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec3 _WorldSpaceCameraPos;
#if defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#elif !defined(DIRECTIONAL)
uniform sampler2D _LightTexture0;
#endif
#ifdef FOG_LINEAR
uniform highp vec4 orvex_FogParams;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out highp vec3 xlv_WORLDPOS;
out highp float xlv_FOG;
void main() {
  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;
  xlv_NORMAL = normalize(mat3(_Object2World) * _glesNormal);
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_FOG = 1.0;
#ifdef FOG_LINEAR
  xlv_FOG = clamp(gl_Position.z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
#endif
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in highp vec3 xlv_WORLDPOS;
in highp float xlv_FOG;
// The built-in curve over squared distance / squared range, for the lights whose texture
// is a cookie rather than the attenuation texture.
highp float Falloff(highp float x) {
  highp float a = 1.0 / (1.0 + 25.0 * x);
  return x < 0.64 ? a : x > 1.0 ? 0.0 : a * (1.0 + (x - 0.64) / -0.36);
}
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec3 n = normalize(xlv_NORMAL);
  highp vec4 world = vec4(xlv_WORLDPOS, 1.0);
  highp vec3 l = _WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w;
  mediump float atten = 1.0;
#if defined(POINT)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  highp float x = dot(lc, lc);
  // The attenuation texture keeps its curve in red (16-bit) or alpha (8-bit); the other
  // channel reads 1 or 0 there.
  lowp vec4 t = texture(_LightTexture0, vec2(x, 0.5));
  atten = x < 1.0 ? (t.r > 0.0 ? t.r : t.a) : 0.0;
#elif defined(POINT_COOKIE)
  highp vec3 lc = (_LightMatrix0 * world).xyz;
  atten = Falloff(dot(lc, lc)) * texture(_LightTexture0, lc).a;
#elif defined(SPOT)
  highp vec4 lc = _LightMatrix0 * world;
  atten = lc.z > 0.0 ? Falloff(dot(lc.xyz, lc.xyz)) * texture(_LightTexture0, lc.xy / lc.w + 0.5).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
  atten = texture(_LightTexture0, (_LightMatrix0 * world).xy).a;
#endif
  l = normalize(l);
  highp vec3 h = normalize(l + normalize(_WorldSpaceCameraPos - xlv_WORLDPOS));
  mediump float ndotl = max(0.0, dot(n, l));
  mediump float spec = pow(max(0.0, dot(n, h)), exp2(_Glossiness * 10.0 + 1.0)) * _Glossiness;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  lowp vec3 lit = (diffuse + specular * spec) * ndotl * atten * _LightColor0.rgb;
#ifdef FOG_LINEAR
  lit *= xlv_FOG;
#endif
  _glesFragData0 = vec4(lit, albedo.a);
}
#endif
" }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" } }
}
Program "fp" {
SubProgram "gles " { Keywords { "DIRECTIONAL" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" } }
SubProgram "gles " { Keywords { "POINT" } }
SubProgram "gles3 " { Keywords { "POINT" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" } }
SubProgram "gles " { Keywords { "SPOT" } }
SubProgram "gles3 " { Keywords { "SPOT" } }
SubProgram "gles " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "DIRECTIONAL_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "POINT_COOKIE" "FOG_LINEAR" } }
SubProgram "gles " { Keywords { "SPOT" "FOG_LINEAR" } }
SubProgram "gles3 " { Keywords { "SPOT" "FOG_LINEAR" } }
}
}
Pass {
Name "ShadowCaster"
Tags { "LightMode" = "ShadowCaster" }
ZWrite On
ZTest LEqual
Program "vp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } "#version 100
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
attribute highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
void main() { gl_FragData[0] = vec4(0.0); }
#endif
" }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() { _glesFragData0 = vec4(0.0); }
#endif
" }
}
Program "fp" {
SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } }
}
}
// The deferred paths: the G-buffer (albedo, specular and smoothness, normal, ambient light),
// the legacy normals and smoothness, and the legacy final pass over the light buffer, all
// with the lighting model of the forward passes above.
Pass {
Name "DEFERRED"
Tags { "LightMode" = "Deferred" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
layout(location = 1) out mediump vec4 _glesFragData1;
layout(location = 2) out mediump vec4 _glesFragData2;
layout(location = 3) out mediump vec4 _glesFragData3;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  _glesFragData0 = vec4(diffuse, 1.0);
  _glesFragData1 = vec4(mix(vec3(0.04), albedo.rgb, _Metallic), _Glossiness);
  _glesFragData2 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, 1.0);
  lowp vec3 ambient = diffuse * xlv_AMBIENT;
#ifdef ORVEX_HDR_ON
  _glesFragData3 = vec4(ambient, 1.0);
#else
  _glesFragData3 = vec4(exp2(-ambient), 1.0);
#endif
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
}
Program "fp" {
SubProgram "gles3 " { }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
}
}
Pass {
Name "PREPASS"
Tags { "LightMode" = "PrepassBase" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  _glesFragData0 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, _Glossiness);
}
#endif
" }
}
Program "fp" {
SubProgram "gles3 " { }
}
}
Pass {
Name "PREPASS_FINAL"
Tags { "LightMode" = "PrepassFinal" }
Program "vp" {
SubProgram "gles3 " { "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump float _Glossiness;
uniform mediump float _Metallic;
uniform mediump vec4 orvex_SHAr;
uniform mediump vec4 orvex_SHAg;
uniform mediump vec4 orvex_SHAb;
uniform mediump vec4 orvex_SHBr;
uniform mediump vec4 orvex_SHBg;
uniform mediump vec4 orvex_SHBb;
uniform mediump vec4 orvex_SHC;
uniform highp sampler2D _LightBuffer;
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in mediump vec4 _glesMultiTexCoord0;
out mediump vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out lowp vec3 xlv_AMBIENT;
out highp vec4 xlv_SCREEN;
void main() {
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  xlv_NORMAL = n;
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  highp vec4 n1 = vec4(n, 1.0);
  highp vec4 nn = n.xyzz * n.yzzx;
  mediump vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
  sh += vec3(dot(orvex_SHBr, nn), dot(orvex_SHBg, nn), dot(orvex_SHBb, nn));
  sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
  xlv_AMBIENT = max(sh, vec3(0.0));
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in lowp vec3 xlv_AMBIENT;
in highp vec4 xlv_SCREEN;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;
  highp vec4 light = texture(_LightBuffer, xlv_SCREEN.xy / xlv_SCREEN.w * 0.5 + 0.5);
#ifndef ORVEX_HDR_ON
  light = -log2(max(light, vec4(1.0 / 65536.0)));
#endif
  lowp vec3 diffuse = albedo.rgb * (1.0 - _Metallic);
  lowp vec3 specular = mix(vec3(0.04), albedo.rgb, _Metallic);
  _glesFragData0 = vec4(diffuse * (light.rgb + xlv_AMBIENT) + specular * light.a, albedo.a);
}
#endif
" }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
}
Program "fp" {
SubProgram "gles3 " { }
SubProgram "gles3 " { Keywords { "ORVEX_HDR_ON" } }
}
}
}
Fallback "Unlit/Color"
}
