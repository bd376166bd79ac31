#pragma once
// The shadow keyword bits 5 to 12 of a pass keyword set ("SHADOWS_OFF" to
// "SHADOWS_SINGLE_CASCADE"), as the shadow-casting and shadow-receiving passes choose their
// variants.
class ShaderKeywordSet;

/// Light type 0 spot, 1 directional, 2 point; shadow type 0 none, 1 hard, 2 soft.
void SetupShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace,
                         bool softAllowed);
/// Bits 5 to 12 cleared, then "SHADOWS_OFF" (bit 5) set.
void ClearLightKeywords(ShaderKeywordSet& keywords);
