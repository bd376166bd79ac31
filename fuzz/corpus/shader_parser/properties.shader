Shader "Seeds/Properties" {
Properties {
    [HideInInspector] [Header(Main Colour)] _Color ("Tint", Color) = (1, 0.5, 0.25, 1)
    [sRGB] _Emission ("Emission", Color) = (1, 1, 1)
    _Offset ("Offset", Vector) = (0, 0, 0, 0)
    _Wide ("Wide", Float) = (1, 2, 3, 4)
    _Count ("Count", Int) = 3
    _Cutoff ("Cutoff", Range(0, 1)) = 0.5
    _MainTex ("Base", 2D) = "white" { TexGen ObjectLinear Matrix [_M] LightmapMode Any }
    _Volume ("Volume", 3D) = "" {}
    _Cube ("Cube", Cube) = "grey"
}
SubShader { Pass { } }
Fallback "Unlit/Color", 2
Fallback Off
Dependency "Base" = "Unlit/Texture"
CustomEditor "Editor"
}
