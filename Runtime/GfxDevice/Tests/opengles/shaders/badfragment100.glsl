#ifdef VERTEX
attribute vec4 _glesVertex;
void main()
{
    gl_Position = _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main()
{
    gl_FragColor = undefinedValue;
}
#endif
