#pragma once
// Axis-aligned 2-D rectangle: position of the minimum corner and size.

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    Rectf() {}
    Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};
