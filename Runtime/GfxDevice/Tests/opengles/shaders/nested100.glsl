#define SHARED 1
#ifdef VERTEX
#if SHARED
attribute vec4 _glesVertex;
#endif
void main()
{
    gl_Position = _glesVertex;
}
#endif
#ifdef FRAGMENT
#extension GL_OES_standard_derivatives : enable
void main()
{
    gl_FragColor = vec4(1.0);
}
#endif
