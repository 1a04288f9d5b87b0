/*
 * Checks how the player answers questions about a running movie: finding instances by path,
 * listing paths, computing boxes and collecting the items to draw. Most tests share one scene with
 * repeated names, an unnamed sprite and masks. Paths also key the draw edits, offsets and tags set
 * from outside the movie, which collect and instance_box apply on the way down from the root.
 * Queries need start to have run: before that, lookups give null and collect adds nothing.
 */
#include "movie_test_kit.h"

namespace {

using namespace vl::test;
using vl::UiDraw;
using vl::UiMat;

// Root: an unnamed sprite holding "a" (depth 1), sprite "a" at (100, 0) holding "b" at (5, 5) and a mask
// "m" (depth 2), a shape also named "a" (depth 3) and a sprite "masky" whose only drawing is a mask.
MovieKit scene() {
    MovieKit k;
    k.square(5, 10);
    k.movie.positions = {{100, 0}, {5, 5}};
    LmbPlace at0, at1, mask;
    at0.transform = int32_t(0x80000000u);
    at1.transform = int32_t(0x80000001u);
    // A nonzero clip_depth turns a placement into a mask, which collect reports as a stencil write
    // and instance_box leaves out.
    mask.clip_depth = 3;
    k.sprite(30, {{MovieKit::place(5, 1, 1, k.str("a"))}});
    k.sprite(31, {{MovieKit::place(5, 1, 1, k.str("b"), at1), MovieKit::place(5, 2, 2, k.str("m"), mask)}});
    k.sprite(32, {{MovieKit::place(5, 1, 1, 0, mask)}});
    k.sprite(1, {{MovieKit::place(30, 1, 1), MovieKit::place(31, 2, 2, k.str("a"), at0),
                  MovieKit::place(5, 3, 3, k.str("a")), MovieKit::place(32, 4, 4, k.str("masky"))}});
    k.root(1);
    return k;
}

TEST(MovieQueries, PathsResolveByNameAtTheLowestDepth) {
    Played p(scene());
    EXPECT_EQ(p->find_inst(""), nullptr);  // no root yet
    EXPECT_EQ(p->find(""), nullptr);
    p->start();
    const Inst* root = p->root.get();
    const Inst* unnamed = root->children.at(1).get();
    const Inst* a = root->children.at(2).get();
    // A path matches names level by level. "a" picks the sprite at depth 2 over the shape at depth
    // 3, a trailing slash changes nothing, and the empty first part of "/a" matches the unnamed
    // sprite. The last path fails because b has no children.
    const struct {
        const char* path;
        const Inst* want;
    } cases[] = {
        {"", root},
        {"a", a},
        {"a/", a},
        {"a/b", a->children.at(1).get()},
        {"/a", unnamed->children.at(1).get()},
        {"x", nullptr},
        {"a/b/c", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(p->find_inst(c.path), c.want) << c.path;
    EXPECT_EQ(p->find("a"), a->clip);
    EXPECT_EQ(p->root_clip(), root->clip);

    UiMat m{};
    EXPECT_TRUE(p->instance_matrix("a/b", m));
    EXPECT_EQ(m, (UiMat{1, 0, 0, 1, 5, 5}));  // its own matrix, not combined
    EXPECT_FALSE(p->instance_matrix("nope", m));

    // The entry already present shows that paths_named appends and leaves clearing to the caller.
    std::vector<std::string> out{"kept"};
    p->paths_named("*", out);
    // Parents come before their children, in depth order. The unnamed sprite is skipped with all
    // it holds, so the second "a" is the shape at depth 3, listed although find_inst would not
    // reach it.
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "a/b", "a/m", "a", "masky"}));
    out.clear();
    p->paths_named("b", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a/b"}));
}

TEST(MovieQueries, DrawEditsKeepTheirOtherHalf) {
    Played p(scene());
    // Edits are stored under the path itself, so they can be set before start, when no instance
    // exists.
    p->set_draw_offset("a", {1, 0, 0, 1, 7, 0});
    p->set_draw_tag("a", 5);
    EXPECT_TRUE(p->draw_edits["a"].has_offset);
    // An identity offset counts as none and clears has_offset, but the entry must survive because
    // it still holds the tag.
    p->set_draw_offset("a", vl::kUiMatIdentity);
    EXPECT_FALSE(p->draw_edits["a"].has_offset);
    EXPECT_EQ(p->draw_edits["a"].tag, 5);
}

TEST(MovieQueries, BoxesFollowAncestorsOffsetsAndVisibility) {
    Played p(scene());
    p->start();
    std::array<float, 4> box{};
    ASSERT_TRUE(p->instance_box("a/b", box));
    // The square covers 0 to 10. Its own (5, 5) and the parent's (100, 0) move it to x 105 to 115
    // and y 5 to 15.
    EXPECT_EQ(box, (std::array<float, 4>{105, 5, 115, 15}));
    ASSERT_TRUE(p->instance_box("a", box));  // the mask is not part of the box
    EXPECT_EQ(box, (std::array<float, 4>{105, 5, 115, 15}));

    // Scaling comes after the translation, so the position doubles along with the size: x 105 to
    // 115 becomes 210 to 230 and y 5 to 15 becomes 10 to 30.
    p->set_draw_offset("a", {2, 0, 0, 2, 0, 0});  // applied after a's own matrix
    ASSERT_TRUE(p->instance_box("a/b", box));
    EXPECT_EQ(box, (std::array<float, 4>{210, 10, 230, 30}));
    p->set_draw_offset("a", vl::kUiMatIdentity);

    // Recognisable values show that a failed query leaves the caller's box untouched.
    box = {1, 2, 3, 4};
    EXPECT_FALSE(p->instance_box("", box));  // the root
    EXPECT_FALSE(p->instance_box("missing", box));
    EXPECT_EQ(box, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(p->instance_box("masky", box));  // only a mask
    // Hiding a parent hides b as well, although b's own flag is still set.
    p.at("a").visible = false;
    EXPECT_FALSE(p->instance_box("a/b", box));

    // The root's matrix counts only with use_root_transform.
    p.at("a").visible = true;
    p->root->matrix[4] = 1000;
    ASSERT_TRUE(p->instance_box("a/b", box));
    EXPECT_EQ(box[0], 105);
    p->use_root_transform = true;
    ASSERT_TRUE(p->instance_box("a/b", box));
    EXPECT_EQ(box[0], 1105);
}

TEST(MovieQueries, CollectAppliesMasksTagsOffsetsAndTheRootTransform) {
    Played p(scene());
    std::vector<UiDraw> items;
    p->collect(true, items);
    EXPECT_TRUE(items.empty());  // no root
    p->start();

    // The three items are the square in the unnamed sprite, a/b and the shape "a", in depth order.
    p->collect(false, items);
    ASSERT_EQ(items.size(), 3u);  // masks are left out without exact
    EXPECT_EQ(items[1].matrix[4], 105);
    items.clear();

    p->set_draw_tag("a", 5);
    p->set_draw_tag("a/b", 9);
    p->set_draw_offset("a", {1, 0, 0, 1, 0, 50});
    p->collect(true, items);
    // With exact, the two masks join in: "m" becomes item 2, after its sibling b, and the mask
    // inside "masky" becomes item 4.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].tag, 0);
    EXPECT_EQ(items[1].tag, 9);  // the innermost tag wins
    // The mask "m" has no tag of its own and takes the 5 from its parent.
    EXPECT_EQ(items[2].tag, 5);
    EXPECT_EQ(items[2].stencil, vl::UiStencil::write);
    EXPECT_EQ(items[4].stencil, vl::UiStencil::write);
    // y is 5 from b's position plus 50 from the offset on its parent.
    EXPECT_EQ(items[1].matrix[5], 55);

    // The edits follow whatever the path names at collection time.
    p->set_draw_tag("later", 3);
    p.call("", "createEmptyMovieClip", {Value("later"), Value::number(9)});
    testing::internal::CaptureStderr();
    p.call("later", "attachMovie", {});  // nothing exported: no children, nothing drawn
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: attachMovie: no sprite exported as undefined\n");
    items.clear();
    p->collect(true, items);
    EXPECT_EQ(items.size(), 5u);

    // The root's "_x" and "_alpha" move and fade everything only with use_root_transform.
    p.set("", "_x", Value::number(1000));
    // 50 percent of the full factor 256 gives the 128 expected further down, once
    // use_root_transform is on.
    p.set("", "_alpha", Value::number(50));
    items.clear();
    p->collect(true, items);
    EXPECT_EQ(items[0].matrix[4], 0);
    EXPECT_EQ(items[0].cxform[3], 256);
    p->use_root_transform = true;
    items.clear();
    p->collect(true, items);
    EXPECT_EQ(items[0].matrix[4], 1000);
    EXPECT_EQ(items[0].cxform[3], 128);
    p.set("", "_visible", Value::boolean(false));
    items.clear();
    p->collect(true, items);
    EXPECT_TRUE(items.empty());
}

}  // namespace

namespace {

TEST(MovieQueries, TextFieldsDrawThroughTheTextHook) {
    MovieKit k;
    k.movie.positions = {{5, 6}};
    k.movie.bounds = {{0, 0, 40, 10}};
    k.movie.characters.push_back({lmb_text_field(6, k.str("hi"), 0, 0, 12)});
    LmbPlace at;
    at.transform = int32_t(0x80000000u);
    k.sprite(1, {{MovieKit::place(6, 1, 1, k.str("t"), at)}});
    k.root(1);
    Played p(k);
    p->start();
    std::vector<UiDraw> items;
    p->collect(true, items);
    // The field itself exists by now, but text is drawn by the hook alone.
    EXPECT_TRUE(items.empty());  // no hook: nothing drawn
    std::string seen;
    p->text_draw = [&](const vl::UiMovie&, const Inst& in, const UiMat& m, const vl::UiCx&, bool exact,
                       const vl::UiCollectState&, std::vector<UiDraw>& out) {
        // Records the name, the exact flag and the x translation, which is 5 from the field's
        // position.
        seen = in.name + (exact ? " exact " : " ") + std::to_string(int(m[4]));
        out.emplace_back();
    };
    p->set_draw_tag("t", 4);
    p->collect(true, items);
    EXPECT_EQ(seen, "t exact 5");
    ASSERT_EQ(items.size(), 1u);
    // The hook added a blank item, so the 4 was put on it by the player after the hook returned.
    EXPECT_EQ(items[0].tag, 4);
    std::array<float, 4> box{};
    ASSERT_TRUE(p->instance_box("t", box));
    // The bounds of 40 by 10, moved by (5, 6), end at (45, 16).
    EXPECT_EQ(box, (std::array<float, 4>{5, 6, 45, 16}));
}

}  // namespace
