Shader "Hidden/Internal-PrePassCollectShadows" {
Properties {
_ShadowMapTexture ("Shadow map", 2D) = "white" {}
}
// The shadow term of every visible pixel from the camera's depth and the light's cascaded map:
// each pixel's view ray, scaled by its linear depth, gives its world position, the cascade
// (split distances or, with stable fit, split spheres) its map coordinate. The second
// sub-shader filters soft shadows over 5 x 5 texels.
SubShader {
Pass {
ZTest Always Cull Off ZWrite Off
Program "vp" {
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 orvex_ShadowSplitSpheres0;
uniform highp vec4 orvex_ShadowSplitSpheres1;
uniform highp vec4 orvex_ShadowSplitSpheres2;
uniform highp vec4 orvex_ShadowSplitSpheres3;
uniform highp vec4 orvex_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ZBufferParams;
uniform highp sampler2D _CameraDepthTexture;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
void main() {
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  xlv_RAY = _glesNormal;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_RAY;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  highp float depth = texture(_CameraDepthTexture, xlv_TEXCOORD0).r;
  highp vec4 view = vec4(xlv_RAY / (_ZBufferParams.x * depth + _ZBufferParams.y), 1.0);
  highp vec4 world = _CameraToWorld * view;
#if defined(SHADOWS_SINGLE_CASCADE)
  highp vec4 weights = vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
  highp vec3 d0 = world.xyz - orvex_ShadowSplitSpheres0.xyz;
  highp vec3 d1 = world.xyz - orvex_ShadowSplitSpheres1.xyz;
  highp vec3 d2 = world.xyz - orvex_ShadowSplitSpheres2.xyz;
  highp vec3 d3 = world.xyz - orvex_ShadowSplitSpheres3.xyz;
  highp vec4 weights = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), orvex_ShadowSplitSqRadii));
  weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
#else
  highp vec4 weights = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear)) * vec4(lessThan(vec4(view.z), _LightSplitsFar));
#endif
  highp vec4 sc = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                  (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
#ifdef SHADOWS_NATIVE
  highp float shadow = texture(_ShadowMapTexture, sc.xyz);
#else
  highp float shadow = texture(_ShadowMapTexture, sc.xy).r < sc.z ? 0.0 : 1.0;
#endif
  _glesFragData0 = vec4(mix(_LightShadowData.x, 1.0, shadow), 1.0, 1.0, 1.0);
}
#endif
" }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
}
Program "fp" {
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
}
}
}
SubShader {
Tags { "ShadowmapFilter" = "PCF_5x5" }
Pass {
ZTest Always Cull Off ZWrite Off
Program "vp" {
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } "#version 300 es
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 orvex_ShadowSplitSpheres0;
uniform highp vec4 orvex_ShadowSplitSpheres1;
uniform highp vec4 orvex_ShadowSplitSpheres2;
uniform highp vec4 orvex_ShadowSplitSpheres3;
uniform highp vec4 orvex_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ZBufferParams;
uniform highp sampler2D _CameraDepthTexture;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
void main() {
  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
  xlv_RAY = _glesNormal;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_RAY;
layout(location = 0) out mediump vec4 _glesFragData0;
void main() {
  highp float depth = texture(_CameraDepthTexture, xlv_TEXCOORD0).r;
  highp vec4 view = vec4(xlv_RAY / (_ZBufferParams.x * depth + _ZBufferParams.y), 1.0);
  highp vec4 world = _CameraToWorld * view;
#if defined(SHADOWS_SINGLE_CASCADE)
  highp vec4 weights = vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
  highp vec3 d0 = world.xyz - orvex_ShadowSplitSpheres0.xyz;
  highp vec3 d1 = world.xyz - orvex_ShadowSplitSpheres1.xyz;
  highp vec3 d2 = world.xyz - orvex_ShadowSplitSpheres2.xyz;
  highp vec3 d3 = world.xyz - orvex_ShadowSplitSpheres3.xyz;
  highp vec4 weights = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), orvex_ShadowSplitSqRadii));
  weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
#else
  highp vec4 weights = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear)) * vec4(lessThan(vec4(view.z), _LightSplitsFar));
#endif
  highp vec4 sc = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                  (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
#ifdef SHADOWS_NATIVE
  // Percentage-closer filtering over 5 x 5 texels.
  highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
  highp float shadow = 0.0;
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x)
      shadow += texture(_ShadowMapTexture, vec3(sc.xy + vec2(float(x), float(y)) * texel, sc.z));
  shadow /= 25.0;
#else
  highp float shadow = texture(_ShadowMapTexture, sc.xy).r < sc.z ? 0.0 : 1.0;
#endif
  _glesFragData0 = vec4(mix(_LightShadowData.x, 1.0, shadow), 1.0, 1.0, 1.0);
}
#endif
" }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
}
Program "fp" {
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SINGLE_CASCADE" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" } }
SubProgram "gles3 " { Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SPLIT_SPHERES" "SHADOWS_SINGLE_CASCADE" } }
}
}
}
Fallback Off
}
