// The element list of a canvas built from small hierarchies: where nested canvases' placeholders
// and pop elements go, and the draw orders across a sorting canvas and its nested canvases.
#include <functional>
#include <string>

#include "Runtime/UI/Tests/CanvasTestFixture.h"

using namespace canvastest;

namespace
{
/// One letter per element of the root's list: a renderer's name, "+" after it for its pop
/// element, "#" for a placeholder.
std::string DescribeElements(Canvas& canvas, const std::vector<std::pair<CanvasRenderer*, char>>& names)
{
    // An element that is neither a placeholder nor matched by a listed renderer adds no letter, so
    // a result shorter than expected points to an element nobody in `names` owns.
    std::string out;
    const CanvasRenderData& data = canvas.GetRenderData();
    for (size_t e = 0; e < data.elements.size(); ++e)
    {
        // A placeholder is settled before the name scan and skips it, so it gives exactly one "#"
        // whatever the listed renderers' slots hold.
        if (data.elements[e].placeholder)
        {
            out += '#';
            continue;
        }
        for (const auto& [renderer, name] : names)
        {
            // The index alone is not enough, because a nested canvas numbers its own list from 0.
            // In the first case 'b' is the first element of the nested list, and without the
            // `renderData` comparison it would be printed beside 'a' at the root's element 0.
            if (size_t(renderer->GetSlot().elementIndex) == e && renderer->GetSlot().renderData == &data)
                out += name;
            // A renderer can own two elements, so its pop slot is compared separately from its
            // main slot. In "pqp+r" the renderer 'p' holds elements 0 and 2.
            if (size_t(renderer->GetPopSlot().elementIndex) == e && renderer->GetPopSlot().renderData == &data)
                out += std::string(1, name) + "+";
        }
    }
    return out;
}
} // namespace

TEST_F(CanvasTest, ElementListsAndDrawOrdersOfSmallHierarchies)
{
    struct Built
    {
        Canvas* root = nullptr;
        std::vector<std::pair<CanvasRenderer*, char>> names; ///< draw orders are read in this order
        // Read only when `nestedIsEmpty` is set. A case with several nested canvases must store
        // the empty one here.
        Canvas* nested = nullptr;
    };
    struct Case
    {
        const char* what;
        // The fixture is passed in as an argument, so the lambdas capture nothing and each
        // hierarchy is built only when the loop below reaches its case.
        std::function<Built(CanvasTest&)> build;
        const char* elements;
        // One value for each entry of `names`, in the order they were pushed, and not one for each
        // element. A pop element or a placeholder therefore has no value of its own here.
        std::vector<int> drawOrders;
        bool nestedIsEmpty = false; ///< the nested canvas holds no renderer
    };
    const Case cases[] = {
        {"a nested canvas sits at its first renderer, between the parent's graphics",
         [](CanvasTest& t)
         {
             Built b;
             b.root = &t.MakeCanvas();
             GameObject& root = ObjectOf(*b.root);
             b.names.push_back({&t.MakeRenderer(root), 'a'});
             b.nested = &t.MakeCanvas(&root);
             b.names.push_back({&t.MakeRenderer(ObjectOf(*b.nested)), 'b'});
             b.names.push_back({&t.MakeRenderer(root), 'c'});
             return b;
         },
         "a#c", {0, 1, 2}},
        {"an overriding nested canvas is a root of its own and leaves no placeholder",
         [](CanvasTest& t)
         {
             Built b;
             b.root = &t.MakeCanvas();
             GameObject& root = ObjectOf(*b.root);
             b.names.push_back({&t.MakeRenderer(root), 'a'});
             b.nested = &t.MakeCanvas(&root);
             // With its own sorting the nested canvas starts counting again: 'b' gets 0, the same
             // as 'a', and 'c' follows 'a' directly with 1.
             b.nested->SetOverrideSorting(true);
             b.names.push_back({&t.MakeRenderer(ObjectOf(*b.nested)), 'b'});
             b.names.push_back({&t.MakeRenderer(root), 'c'});
             return b;
         },
         "ac", {0, 0, 1}},
        {"a nested canvas without renderers keeps render order -1 and sorts last",
         [](CanvasTest& t)
         {
             Built b;
             b.root = &t.MakeCanvas();
             GameObject& root = ObjectOf(*b.root);
             // The empty canvas is made before its filled sibling, so creation order alone would
             // put it first. Finding it last in the child list then shows that sorting moved it.
             // It also adds no "#": the single placeholder belongs to `filled`.
             b.nested = &t.MakeCanvas(&root);
             Canvas& filled = t.MakeCanvas(&root);
             b.names.push_back({&t.MakeRenderer(ObjectOf(filled)), 'b'});
             b.names.push_back({&t.MakeRenderer(root), 'c'});
             return b;
         },
         "#c", {0, 1}, true},
        {"a pop element follows its renderer's whole subtree",
         [](CanvasTest& t)
         {
             Built b;
             b.root = &t.MakeCanvas();
             CanvasRenderer& p = t.MakeRenderer(ObjectOf(*b.root));
             p.SetHasPopInstruction(true);
             b.names.push_back({&p, 'p'});
             // 'q' hangs below the object of 'p', so the pop element has to wait for it. The pop
             // element uses up a draw order too: p is 0, q is 1, the pop is 2, and so 'r' gets 3.
             b.names.push_back({&t.MakeRenderer(ObjectOf(p)), 'q'});
             b.names.push_back({&t.MakeRenderer(ObjectOf(*b.root)), 'r'});
             return b;
         },
         "pqp+r", {0, 1, 3}},
        {"two renderers of a nested canvas at different depths give one placeholder",
         [](CanvasTest& t)
         {
             Built b;
             b.root = &t.MakeCanvas();
             GameObject& root = ObjectOf(*b.root);
             b.nested = &t.MakeCanvas(&root);
             // A plain object between the nested canvas and 'x' puts 'x' one level deeper than
             // 'y'. Both still belong to the same canvas, so they draw as 0 and 1 behind one
             // placeholder, and 'z' follows with 2.
             GameObject& group = t.MakeObject(&ObjectOf(*b.nested));
             b.names.push_back({&t.MakeRenderer(group), 'x'});
             b.names.push_back({&t.MakeRenderer(ObjectOf(*b.nested)), 'y'});
             b.names.push_back({&t.MakeRenderer(root), 'z'});
             return b;
         },
         "#z", {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Built built = c.build(*this);
        // Building only sets up objects. This one update fills the element lists and gives the
        // draw orders that the checks below read.
        GetCanvasManager().WillRenderCanvases();
        EXPECT_EQ(DescribeElements(*built.root, built.names), c.elements);
        std::vector<int> orders;
        for (const auto& [renderer, name] : built.names)
            orders.push_back(renderer->GetAbsoluteDepth());
        EXPECT_EQ(orders, c.drawOrders);
        if (c.nestedIsEmpty)
        {
            EXPECT_EQ(built.nested->GetRenderOrder(), -1.0f);
            EXPECT_EQ(built.root->GetChildCanvases().back(), built.nested) << "sorted after its sibling";
        }
        // All cases run inside one test, so the fixture is renewed by hand to keep one case's
        // canvases out of the next. The order leaves the fixture set up after the last case, ready
        // for the framework's own teardown.
        TearDown();
        SetUp();
    }
}
