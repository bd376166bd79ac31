Shader "Seeds/Braceless" {
Properties {
_T ("t", 2D) = "white"
_C ("c", Color) = (1,1,1,1)
}
}
