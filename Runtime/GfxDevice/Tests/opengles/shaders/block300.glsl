#version 300 es
precision highp float;
layout(std140) uniform Globals
{
    vec4 _Tint;
    vec4 _Offset;
    float _Weights[3];
};
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = in_POSITION0 * _Weights[int(in_POSITION0.w)] + _Offset;
}
#endif
#ifdef FRAGMENT
out vec4 color;
void main()
{
    color = _Tint;
}
#endif
