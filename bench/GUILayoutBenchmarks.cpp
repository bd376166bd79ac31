// The automatic layout's four passes over a tree of 200 items (a column of 10 padded rows, each
// of 4 columns of 5 items with margins, half of them stretching), beside a plain loop over
// structs computing the same rectangles for the same tree. The styles' records sit behind the
// internal calls as the native module keeps them; both report the sum of the items' rectangles,
// which agrees for the pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Managed/OrvexEngine/GUILayoutStack.h"
#include "Managed/OrvexEngine/GUILayoutUtility.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/InternalCalls/RectOffsetBindings.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Builds one managed stack tree and a mirror of it made of Node structs, then times a full layout
// of each. Sizes travel up: CalcW and CalcH gather the children's bounds, margins and stretch
// counts into each stack. Rectangles travel down: Place divides a stack's span and PlaceChild
// hands each child its share. Widths are calculated and placed before heights. GetWorld builds
// both trees on first use and both benchmarks share them; the reference benchmark ends by
// comparing the two sums and aborts if they differ.
constexpr int kRows = 10, kColumns = 4, kItems = 5;
constexpr float kWidth = 640, kHeight = 480;
constexpr RectOffsetRecord kItemMargin{4, 4, 2, 2};
constexpr RectOffsetRecord kRowPadding{2, 2, 2, 2};

// ---- the styles' native records ----
struct StyleRecord
{
    // Indexed by the managed side's offset constants, such as M::kOffsetPadding and
    // M::kOffsetMargin.
    RectOffsetRecord offsets[4];
    bool stretchWidth = false, stretchHeight = false;
};
// Valid only once StyleInit has put a record behind m_Ptr; there is no null check.
StyleRecord& Record(M::GUIStyle* s) { return *static_cast<StyleRecord*>(s->m_Ptr.value); }
void StyleInit(M::GUIStyle* s) { s->m_Ptr.value = new StyleRecord(); }
// Hands out an address inside the record, so the record must stay where it is while the pointer is
// in use. The index must be 0 to 3.
QuarnIntPtr OffsetPtr(M::GUIStyle* s, int32_t i) { return QuarnIntPtr{&Record(s).offsets[i]}; }
float NoFixedSize(M::GUIStyle*) { return 0; }
bool StretchWidth(M::GUIStyle* s) { return Record(s).stretchWidth; }
void SetStretchWidth(M::GUIStyle* s, bool v) { Record(s).stretchWidth = v; }
bool StretchHeight(M::GUIStyle* s) { return Record(s).stretchHeight; }
int32_t ScreenWidth() { return int32_t(kWidth); }
float OnePixelPerPoint() { return 1; }

void RegisterNatives()
{
    // Each key must spell the type, method and parameter types exactly as the managed declaration
    // does. NoFixedSize serves both the width and the height getter.
    const std::pair<const char*, const void*> natives[] = {
        {"OrvexEngine.GUIStyle::Init()", (const void*)&StyleInit},
        {"OrvexEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", (const void*)&OffsetPtr},
        {"OrvexEngine.GUIStyle::get_fixedWidth()", (const void*)&NoFixedSize},
        {"OrvexEngine.GUIStyle::get_fixedHeight()", (const void*)&NoFixedSize},
        {"OrvexEngine.GUIStyle::get_stretchWidth()", (const void*)&StretchWidth},
        {"OrvexEngine.GUIStyle::set_stretchWidth(System.Boolean)", (const void*)&SetStretchWidth},
        {"OrvexEngine.GUIStyle::get_stretchHeight()", (const void*)&StretchHeight},
        {"OrvexEngine.RectOffset::Init()", (const void*)&RectOffset_CUSTOM_Init},
        {"OrvexEngine.RectOffset::get_left()", (const void*)&RectOffset_Get_Custom_PropLeft},
        {"OrvexEngine.RectOffset::set_left(System.Int32)", (const void*)&RectOffset_Set_Custom_PropLeft},
        {"OrvexEngine.RectOffset::get_right()", (const void*)&RectOffset_Get_Custom_PropRight},
        {"OrvexEngine.RectOffset::set_right(System.Int32)", (const void*)&RectOffset_Set_Custom_PropRight},
        {"OrvexEngine.RectOffset::get_top()", (const void*)&RectOffset_Get_Custom_PropTop},
        {"OrvexEngine.RectOffset::set_top(System.Int32)", (const void*)&RectOffset_Set_Custom_PropTop},
        {"OrvexEngine.RectOffset::get_bottom()", (const void*)&RectOffset_Get_Custom_PropBottom},
        {"OrvexEngine.RectOffset::set_bottom(System.Int32)", (const void*)&RectOffset_Set_Custom_PropBottom},
        {"OrvexEngine.Screen::get_width()", (const void*)&ScreenWidth},
        {"OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint()", (const void*)&OnePixelPerPoint},
    };
    for (const auto& [name, fn] : natives)
        quarn_register_internal_call(name, fn);
}

// ---- the reference: the same passes over plain structs ----
struct Node
{
    // A leaf's bounds are set once by GetWorld; a stack's are worked out by CalcW and CalcH
    // through Finish.
    float minW = 0, maxW = 0, minH = 0, maxH = 0;
    float x = 0, y = 0, w = 0, h = 0;
    int stretchW = 0, stretchH = 0;
    RectOffsetRecord margin{};  // a leaf's style margin, a stack's own margin
    RectOffsetRecord padding{}; // stacks
    bool stack = false, vertical = true, styled = false;
    // Totals of the children before the stack's own padding. CalcW and CalcH leave them here for
    // Place, which needs them to share out the space.
    float childMinW = 0, childMaxW = 0, childMinH = 0, childMaxH = 0;
    int stretchX = 0, stretchY = 0;
    // Points into World::nodes and owns nothing, so that vector must not reallocate once the links
    // are made.
    std::vector<Node*> children;
};

void Finish(float& mn, float& mx, int& stretch, float cMin, float cMax, int count, float lead, float trail)
{
    // Turns the children's totals into the stack's own bounds for one axis. A maximum of 0 means
    // that none has been set: with cMin 100, cMax 180 and 2 of padding at each end, the bounds
    // become 104 and 184 and the children's stretch count is added. A maximum already set is kept
    // and the stack stops stretching.
    mn = M::Mathf_Max(mn, cMin + lead + trail);
    if (mx == 0)
    {
        stretch += count;
        mx = cMax + lead + trail;
    }
    else
        stretch = 0;
    // Keeps the maximum from falling below the minimum, which Place relies on when it clamps and
    // interpolates.
    mx = M::Mathf_Max(mx, mn);
}

void CalcW(Node& n)
{
    // Works from the leaves up: each child is finished before its bounds and margin are read,
    // because an unstyled child stack only gets its margin during its own call.
    if (!n.stack)
        return;
    int lead = 0, trail = 0;
    // The nodes are reused by every iteration, so the totals must start again from zero.
    n.childMinW = n.childMaxW = 0;
    n.stretchX = 0;
    bool first = true;
    int last = 0;
    for (Node* c : n.children)
    {
        CalcW(*c);
        const RectOffsetRecord& m = c->margin;
        if (n.vertical)
        {
            // Across the stack's direction, the smallest left and right margins are those shared
            // by all children. They are taken out of the totals below and become the stack's own
            // margin or a lower limit for its padding.
            lead = first ? m.left : std::min(m.left, lead);
            trail = first ? m.right : std::min(m.right, trail);
            n.childMinW = M::Mathf_Max(c->minW + m.left + m.right, n.childMinW);
            n.childMaxW = M::Mathf_Max(c->maxW + m.left + m.right, n.childMaxW);
        }
        else
        {
            // Neighbouring margins overlap instead of adding up: a right margin of 4 followed by a
            // left margin of 4 costs 4, not 8. The first child's left margin is left out here and
            // handled as the lead.
            const float gap = first ? 0.0f : M::Mathf_Max(float(m.left), float(last));
            n.childMinW += c->minW + gap;
            n.childMaxW += c->maxW + gap;
            last = m.right;
        }
        first = false;
        n.stretchX += c->stretchW;
    }
    if (n.vertical)
    {
        // Removes the shared margins that were counted in each child's width. A child 32 wide with
        // margins of 4 and 4 counts as 40 and comes back to 32, with the two 4s kept in lead and
        // trail.
        n.childMinW -= float(lead + trail);
        n.childMaxW -= float(lead + trail);
    }
    else
    {
        // Needs at least one child, since front() on an empty vector is undefined. The trees built
        // by GetWorld have no empty stack.
        lead = n.children.front()->margin.left;
        trail = last;
    }
    float lp = 0, rp = 0;
    if (n.styled)
    {
        // With a style, padding and the outer child margins overlap, so the larger one counts and
        // the stack's own margin stays untouched.
        lp = M::Mathf_Max(float(n.padding.left), float(lead));
        rp = M::Mathf_Max(float(n.padding.right), float(trail));
    }
    else
    {
        // Without a style the outer margins are passed up as this stack's own, so the parent can
        // overlap them with those of its neighbours. Place has to undo this.
        n.margin.left = lead;
        n.margin.right = trail;
    }
    Finish(n.minW, n.maxW, n.stretchW, n.childMinW, n.childMaxW, n.stretchX, lp, rp);
}

void CalcH(Node& n)
{
    // The same scheme as CalcW with the axes swapped: a vertical stack adds heights up, a
    // horizontal one takes the tallest child.
    if (!n.stack)
        return;
    int lead = 0, trail = 0;
    n.childMinH = n.childMaxH = 0;
    n.stretchY = 0;
    bool first = true;
    int last = 0;
    for (Node* c : n.children)
    {
        CalcH(*c);
        const RectOffsetRecord& m = c->margin;
        if (n.vertical)
        {
            const float gap = first ? 0.0f : M::Mathf_Max(float(m.top), float(last));
            n.childMinH += c->minH + gap;
            n.childMaxH += c->maxH + gap;
            last = m.bottom;
        }
        else
        {
            lead = first ? m.top : std::min(m.top, lead);
            trail = first ? m.bottom : std::min(m.bottom, trail);
            // Margins are not added here, unlike across the stack in CalcW, so there is nothing to
            // subtract after the loop.
            n.childMinH = M::Mathf_Max(c->minH, n.childMinH);
            n.childMaxH = M::Mathf_Max(c->maxH, n.childMaxH);
        }
        first = false;
        n.stretchY += c->stretchH;
    }
    if (n.vertical)
    {
        lead = n.children.front()->margin.top;
        trail = last;
    }
    float tp = 0, bp = 0;
    if (n.styled)
    {
        tp = M::Mathf_Max(float(n.padding.top), float(lead));
        bp = M::Mathf_Max(float(n.padding.bottom), float(trail));
    }
    else
    {
        n.margin.top = lead;
        n.margin.bottom = trail;
    }
    Finish(n.minH, n.maxH, n.stretchH, n.childMinH, n.childMaxH, n.stretchY, tp, bp);
}

// Declared ahead because Place and PlaceChild call each other down the tree.
void Place(Node& n, bool horizontal, float pos, float size);

void PlaceChild(Node& c, bool horizontal, float pos, float size)
{
    // Writes one axis only; the other axis of the rectangle comes from the other placing pass.
    // Leaves end the recursion.
    if (horizontal)
    {
        c.x = pos;
        c.w = size;
    }
    else
    {
        c.y = pos;
        c.h = size;
    }
    if (c.stack)
        Place(c, horizontal, pos, size);
}

void Place(Node& n, bool horizontal, float pos, float size)
{
    // True when the axis being placed is the one the children are lined up on: x for a horizontal
    // stack, y for a vertical one.
    const bool along = n.vertical != horizontal;
    if (!along)
    {
        if (!n.styled)
        {
            // Widens the span by the margins that CalcW or CalcH moved from the children to this
            // stack, since each child takes off its own margin below. A column at 4 with a left
            // margin of 4 goes back to 0, and its child with a margin of 4 lands on 4 again.
            pos -= float(horizontal ? n.margin.left : n.margin.top);
            size += float(horizontal ? n.margin.left + n.margin.right : n.margin.top + n.margin.bottom);
        }
        for (Node* c : n.children)
        {
            const RectOffsetRecord& m = c->margin;
            float p, s;
            if (n.styled)
            {
                const float lead = M::Mathf_Max(float(horizontal ? m.left : m.top),
                                                float(horizontal ? n.padding.left : n.padding.top));
                p = pos + lead;
                s = size - M::Mathf_Max(float(horizontal ? m.right : m.bottom),
                                        float(horizontal ? n.padding.right : n.padding.bottom)) - lead;
            }
            else
            {
                p = pos + float(horizontal ? m.left : m.top);
                s = size - float(horizontal ? m.left + m.right : m.top + m.bottom);
            }
            // A child that stretches takes the whole span; others are held within their own
            // bounds.
            if ((horizontal ? c->stretchW : c->stretchH) == 0)
                s = horizontal ? M::Mathf_Clamp(s, c->minW, c->maxW) : M::Mathf_Clamp(s, c->minH, c->maxH);
            PlaceChild(*c, horizontal, p, s);
        }
        return;
    }
    if (n.styled)
    {
        // Trims the same larger-of-padding-and-margin amounts that the calculating pass added, so
        // the size left over can be compared with cMin and cMax. Needs at least one child.
        const RectOffsetRecord& first = n.children.front()->margin;
        const RectOffsetRecord& last = n.children.back()->margin;
        const float lead = M::Mathf_Max(float(horizontal ? n.padding.left : n.padding.top),
                                        float(horizontal ? first.left : first.top));
        const float trail = M::Mathf_Max(float(horizontal ? n.padding.right : n.padding.bottom),
                                         float(horizontal ? last.right : last.bottom));
        size -= lead + trail;
        pos += lead;
    }
    const float cMin = horizontal ? n.childMinW : n.childMinH, cMax = horizontal ? n.childMaxW : n.childMaxH;
    const int count = horizontal ? n.stretchX : n.stretchY;
    // Places the size between the totals: 150 between 100 and 200 gives 0.5, and every child goes
    // halfway from its minimum to its maximum. Equal totals would divide by zero, so they give 0.
    // That is the case for the heights here, where each row is at least 70 high and keeps that
    // height even though ten of them exceed the root's 480.
    const float t = cMin == cMax ? 0.0f : M::Mathf_Clamp01((size - cMin) / (cMax - cMin));
    // Space beyond the maxima is split by stretch count, and a child counting 2 gets two shares.
    const float extra = size > cMax && count > 0 ? (size - cMax) / float(count) : 0.0f;
    int lastMargin = 0;
    bool first = true;
    for (Node* c : n.children)
    {
        const float s = horizontal ? M::Mathf_Lerp(c->minW, c->maxW, t) + extra * float(c->stretchW)
                                   : M::Mathf_Lerp(c->minH, c->maxH, t) + extra * float(c->stretchH);
        const RectOffsetRecord& m = c->margin;
        pos += M::Mathf_Max(float(lastMargin), first ? 0.0f : float(horizontal ? m.left : m.top));
        lastMargin = horizontal ? m.right : m.bottom;
        first = false;
        // Only the stored values are rounded. The running position keeps its fraction, so errors
        // do not build up: sizes of 10.4 start at 0, 10 and 21.
        PlaceChild(*c, horizontal, M::Mathf_Round(pos), M::Mathf_Round(s));
        pos += s;
    }
}

// ---- the two trees ----
struct World
{
    // The leaves of both trees are listed in the same order, so the sums add the same terms in the
    // same sequence.
    M::GUILayoutStack* root;
    std::vector<M::GUILayoutItem*> leaves;
    std::vector<Node> nodes;
    Node* reference;
    std::vector<Node*> referenceLeaves;
};

World& GetWorld()
{
    // Runs once, on the first call. The natives must be registered before the styles are made,
    // because Record reads the pointer that StyleInit stores. Moving the result out keeps the
    // nodes' heap buffer, so the links between them stay valid; a copy would leave them pointing
    // at the old one.
    static World w = [] {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        RegisterNatives();
        LoadDeclaredMetadata();
        World r{};
        M::GUIStyle* row = M::GUIStyle_new();
        Record(row).offsets[M::kOffsetPadding] = kRowPadding;
        M::GUIStyle* fixed = M::GUIStyle_new();
        Record(fixed).offsets[M::kOffsetMargin] = kItemMargin;
        M::GUIStyle* stretching = M::GUIStyle_new();
        Record(stretching).offsets[M::kOffsetMargin] = kItemMargin;
        Record(stretching).stretchWidth = true;

        // Reserves the exact count, 1 + 10 * (1 + 4 * 6) = 251. The lambda returns references and
        // the tree stores addresses, so emplace_back must never reallocate.
        r.nodes.reserve(1 + kRows * (1 + kColumns * (1 + kItems)));
        auto node = [&r](bool stack, bool vertical) -> Node& {
            r.nodes.emplace_back();
            Node& n = r.nodes.back();
            n.stack = stack;
            n.vertical = vertical;
            return n;
        };
        r.root = M::GUILayoutStack_new();
        // Keeps the managed root alive for the rest of the process; the handle is not stored
        // because it is never released.
        quarn_gc_handle_new(r.root, false);
        r.reference = &node(true, true);
        for (int i = 0; i < kRows; ++i)
        {
            M::GUILayoutStack* rowStack = M::GUILayoutStack_new();
            rowStack->isVertical = false;
            // Only the rows are given a style. The root and the columns are not, which their nodes
            // mirror by leaving styled false.
            M::GUILayoutItem_set_style(rowStack, row);
            M::GUILayoutStack_Add(r.root, rowStack);
            Node& rowNode = node(true, false);
            rowNode.styled = true;
            rowNode.padding = kRowPadding;
            r.reference->children.push_back(&rowNode);
            for (int j = 0; j < kColumns; ++j)
            {
                M::GUILayoutStack* column = M::GUILayoutStack_new();
                M::GUILayoutStack_Add(rowStack, column);
                Node& columnNode = node(true, true);
                rowNode.children.push_back(&columnNode);
                for (int k = 0; k < kItems; ++k)
                {
                    // When i + j is even, items 0, 2 and 4 stretch, otherwise items 1 and 3. A row
                    // thus has 3 + 2 + 3 + 2 = 10 stretching items out of 20.
                    const bool stretches = (i + j + k) % 2 == 0;
                    // Minimum widths run from 20 to 32 and maximum widths from 40 to 55, so there
                    // is always room to interpolate. The height serves as both minimum and
                    // maximum.
                    const float minW = float(20 + 3 * k), maxW = float(40 + 5 * j), h = float(12 + k);
                    M::GUILayoutItem* item = M::GUILayoutItem_new(minW, maxW, h, h, stretches ? stretching : fixed);
                    M::GUILayoutStack_Add(column, item);
                    r.leaves.push_back(item);
                    Node& leaf = node(false, true);
                    leaf.minW = minW;
                    leaf.maxW = maxW;
                    leaf.minH = leaf.maxH = h;
                    leaf.stretchW = stretches ? 1 : 0;
                    leaf.margin = kItemMargin;
                    columnNode.children.push_back(&leaf);
                    r.referenceLeaves.push_back(&leaf);
                }
            }
        }
        return r;
    }();
    return w;
}

void LayOut(World& w)
{
    M::GUILayoutStack* root = w.root;
    // Clears the results of the previous run from the root, as LayOutReference does for its own.
    // Each Calc call must precede its Set call, which reads the maximum it produced.
    root->minWidth = root->maxWidth = root->minHeight = root->maxHeight = 0;
    root->stretchWidth = root->stretchHeight = 0;
    M::GUILayoutItem_CalcWidth(root);
    M::GUILayoutItem_SetHorizontal(root, 0, M::Mathf_Min(kWidth, root->maxWidth));
    M::GUILayoutItem_CalcHeight(root);
    M::GUILayoutItem_SetVertical(root, 0, M::Mathf_Min(kHeight, root->maxHeight));
}

void LayOutReference(World& w)
{
    Node& root = *w.reference;
    // Only the root is cleared. Nested stacks keep their bounds, so from the second run on Finish
    // finds their maximum set and zeroes their stretch count.
    root.minW = root.maxW = root.minH = root.maxH = 0;
    root.stretchW = root.stretchH = 0;
    CalcW(root);
    root.x = 0;
    // The widest row needs little more than 200, so the root takes its maximum width and not the
    // full 640.
    root.w = M::Mathf_Min(kWidth, root.maxW);
    Place(root, true, root.x, root.w);
    CalcH(root);
    root.y = 0;
    root.h = M::Mathf_Min(kHeight, root.maxH);
    Place(root, false, root.y, root.h);
}

double Sum(World& w)
{
    double total = 0;
    // The different weights make swapped fields or axes change the total.
    for (M::GUILayoutItem* item : w.leaves)
        total += item->rect.m_XMin + 3 * item->rect.m_YMin + 5 * item->rect.m_Width + 7 * item->rect.m_Height;
    return total;
}
double SumReference(World& w)
{
    double total = 0;
    for (Node* n : w.referenceLeaves)
        total += n->x + 3 * n->y + 5 * n->w + 7 * n->h;
    return total;
}

void BM_GUILayoutPass(benchmark::State& state)
{
    // Fetched before the loop so that building the trees is not timed.
    World& w = GetWorld();
    for (auto _ : state)
        LayOut(w);
    state.counters["rects"] = Sum(w);
}
BENCHMARK(BM_GUILayoutPass);

void BM_GUILayoutPass_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    for (auto _ : state)
        LayOutReference(w);
    state.counters["rects"] = SumReference(w);
    // The managed tree is laid out here too, since this benchmark may run without the other one.
    // The comparison is exact, which works because both sums use the same expression in the same
    // order.
    LayOut(w);
    if (Sum(w) != SumReference(w))
    {
        std::fprintf(stderr, "the reference lays the tree out differently: %f against %f\n", SumReference(w), Sum(w));
        std::abort();
    }
}
// reference: the same passes as a plain loop over structs
BENCHMARK(BM_GUILayoutPass_Reference);
} // namespace
