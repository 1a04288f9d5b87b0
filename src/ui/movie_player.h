// vl::UiMovie plays one layout movie: the tree of instances of its characters, the timelines that place,
// move and remove them by depth, the action queue that runs the movie's scripts on a script machine of its
// own, the clip host through which those scripts reach the instances, and the queries and display-list
// output its owner uses.
//
// An owner keeps the vl::Lmd alive, calls start once, tick once per movie frame and collect whenever it
// draws. Everything runs on the owner's thread; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/as_machine.h"
#include "ui/display_list.h"
#include "ui/lmd.h"

namespace vl {

class UiRenderer;
struct UiFont;

// A movie handed over by the loader of loadMovie: `owner` keeps the movie (and whatever holds its
// atlases) alive as long as the player uses it; `source` is given to the draw items of its shapes.
struct UiLoadedMovie {
    std::shared_ptr<void> owner;
    const Lmd* lmd = nullptr;
    const UiRenderer* source = nullptr;
};

// True when VL_QUORIN_EXE_ORDER begins with '1': handlers and timelines then run through the action
// queue, newest instance first. Read once per process.
bool quorin_exe_order();
// The rule applied to a value of that variable (nothing when unset).
bool quorin_exe_order_from(std::optional<std::string_view> value);

// Fills the script object "quorin" of a new player with the sound natives; empty until the sound side
// installs itself, and then the object is made but stays without natives.
extern std::function<void(as::Vm&, as::Object& quorin)> g_ui_sound_natives;

// Instances deeper than this below the root build no frames and scripts cannot make children under them,
// so a movie that places a sprite inside itself cannot recurse without end.
constexpr int32_t kUiMaxNesting = 64;
// Live instances past which new sprite instances build no frames, so that a sprite placing several copies
// of itself cannot grow a tree exponentially.
constexpr int64_t kUiMaxInstances = 250'000;

class UiMovie : public as::ClipHost {
public:
    struct DrawEdit {
        uint16_t tag = 0;
        bool has_offset = false;
        UiMat offset = kUiMatIdentity;
    };

    struct Lib {
        const Lmd* lmd = nullptr;
        std::vector<std::shared_ptr<const as::Code>> codes;  // one per action block, by action index
        std::shared_ptr<void> owner;                         // empty for the main movie
        const UiRenderer* source = nullptr;
        uint64_t bytes = 0;  // LMB size of a loaded movie; 0 for the main movie
    };

    struct Inst {
        Inst* parent = nullptr;
        Lib* lib = nullptr;
        const LmdCharacter* character = nullptr;
        uint32_t character_id = 0;
        uint32_t placement_id = 0;  // 0 for instances made by script; all ones after a swap to a free depth
        std::string name;
        int32_t depth = 0;
        int32_t clip_depth = 0;  // non-zero: a mask up to that depth
        uint16_t blend = 0;
        UiMat matrix = kUiMatIdentity;
        bool has_mul = false, has_add = false;
        std::array<int16_t, 4> mul{256, 256, 256, 256};
        std::array<int16_t, 4> add{0, 0, 0, 0};
        bool visible = true;
        bool locked = false;      // a script took over matrix and colours
        bool decomposed = false;  // rotation and scales below are the truth
        double rotation = 0;      // radians
        double xscale = 1, yscale = 1;
        bool dynamic = false;  // made by script; survives jumps back in the parent's timeline
        int32_t frame = -1;
        bool playing = true;
        int32_t born_tick = 0;
        uint64_t serial = 0;
        int32_t nesting = 0;  // levels below the root
        int64_t* live = nullptr;  // the movie's count of live instances
        std::vector<uint32_t> enter_frame_actions;
        bool has_text = false;
        std::string text;
        std::map<int32_t, std::unique_ptr<Inst>> children;  // by depth, ascending = drawing order
        std::shared_ptr<as::Object> clip;
        // Expires with the instance, so that walks interrupted by scripts can tell whether it still exists.
        std::shared_ptr<char> life = std::make_shared<char>(0);

        Inst() = default;
        Inst(const Inst&) = delete;
        Inst& operator=(const Inst&) = delete;
        ~Inst();  // unbinds the clip object

        bool sprite_with_frames() const {
            return character && character->kind == kLmdSprite && !character->frames.empty();
        }

        // Calls `visit` on each child in depth order. A visit runs scripts: children it removes are skipped,
        // and the walk stops once it removed this instance.
        template <typename Visit>
        void each_child(Visit visit) {
            const std::weak_ptr<char> alive = life;
            std::vector<int32_t> depths;
            depths.reserve(children.size());
            for (const auto& [d, child] : children) depths.push_back(d);
            for (int32_t d : depths) {
                auto it = children.find(d);
                if (it == children.end()) continue;
                visit(*it->second);
                if (alive.expired()) return;
            }
        }
    };

    struct PendingLoad {
        std::shared_ptr<as::Object> clip;
        std::string url;
        int32_t tick = 0;
    };

    using Loader = std::function<std::optional<UiLoadedMovie>(const std::string& url)>;
    // Appends the items of a text-field instance drawn with matrix `m` and colour transform `c`.
    using TextDraw = std::function<void(const UiMovie& movie, const Inst& inst, const UiMat& m, const UiCx& c,
                                        bool exact, const UiCollectState& state, std::vector<UiDraw>& out)>;

    // Queue codes other than action indices.
    static constexpr uint32_t kCtorCode = 0xFFFFFFFEu;
    static constexpr uint32_t kDeferredBit = 0x80000000u;
    static constexpr int kQueuePasses = 64;

    Loader loader;
    TextDraw text_draw;  // replaces text_draws when set
    // Text fields show texts the owner supplies, already in the UI language, by the key the field's stored
    // or script-assigned text names (ui/text_fields.cpp).
    std::map<std::string, std::string> texts;
    std::map<int32_t, int32_t> font_overrides;  // a field's font type to the type it uses instead
    std::vector<int32_t> font_steps;             // font-type offsets of "_TS" fields
    int32_t font_step_m = 0, font_step_o = 0;    // indices into font_steps for "_TSM" and "_TSO" names
    std::map<std::string, DrawEdit> draw_edits;
    std::map<const Inst*, DrawEdit> resolved_edits;
    bool use_root_transform = false;
    const Lmd* lmd = nullptr;
    as::Vm vm;
    std::vector<std::unique_ptr<Lib>> libs;
    std::vector<PendingLoad> pending_loads;
    std::unique_ptr<Inst> root;
    std::vector<std::pair<std::shared_ptr<as::Object>, uint32_t>> queue;
    std::vector<as::Value> deferred;
    uint64_t serial = 0;
    std::set<const LmdFrameChild*> init_done;
    int32_t tick_count = 0;
    bool quorin_order = quorin_exe_order();  // the tick order; fixed per process, tools and tests may set it
    int64_t live_instances = 0;
    int64_t max_instances = kUiMaxInstances;

    explicit UiMovie(const Lmd& movie);
    ~UiMovie() override;
    UiMovie(const UiMovie&) = delete;
    UiMovie& operator=(const UiMovie&) = delete;

    // Timelines.
    void start();
    void tick();
    void goto_frame(Inst& inst, int32_t f);
    std::unique_ptr<Inst> make_inst(Inst* parent, uint32_t character_id, int32_t depth, Lib* lib);
    void place(Inst& parent, const LmdFrameChild& record);
    void run_tags(Inst& inst, int32_t f, bool target);
    void advance(Inst& inst);
    void finish_loads();
    std::shared_ptr<as::Object> clip_of(Inst& inst);
    std::shared_ptr<as::Object> root_clip();

    // Scripts.
    void queue_action(Inst& inst, const LmdFrameChild& record);
    void init_action(Inst& inst, const LmdFrameChild& record);
    void run_queue();
    void enter_frame(Inst& inst);

    // Queries and display-list output.
    Inst* find_inst(const std::string& path) const;
    std::shared_ptr<as::Object> find(const std::string& path);
    bool instance_matrix(const std::string& path, UiMat& out) const;
    bool instance_box(const std::string& path, std::array<float, 4>& box) const;
    void paths_named(const std::string& name, std::vector<std::string>& out) const;
    void set_draw_tag(const std::string& path, uint16_t tag);
    void set_draw_offset(const std::string& path, const UiMat& m);
    void collect(bool exact, std::vector<UiDraw>& out);

    // Text fields. `text` is the instance's script text, null when it has none.
    void text_draws(const Lmd& movie, const LmdCharacter& character, const std::string& name, const std::string* text,
                    const UiMat& matrix, const UiCx& cxform, bool exact, const UiCollectState& state,
                    std::vector<UiDraw>& out) const;
    // The field's font (null when it shows nothing), its key, the text it shows and its font type.
    UiFont* text_font(const Lmd& movie, const LmdCharacter& character, const std::string& name,
                      const std::string* text, std::string& key, const std::string*& shown, int32_t& type) const;
    // The width of a text in half-width character cells of a field of that font size.
    static float text_half_width(const UiFont& font, const std::string& text, float font_size);
    // For every text field shown: its key and the width of its text in half-width cells.
    void drawn_texts(std::vector<std::pair<std::string, int32_t>>& out) const;

    // Clip host.
    bool clip_get(const std::shared_ptr<as::Object>& clip, const std::string& name, as::Value& out) override;
    bool clip_set(const std::shared_ptr<as::Object>& clip, const std::string& name, const as::Value& value) override;
    bool clip_call(const std::shared_ptr<as::Object>& clip, const std::string& name,
                   const std::vector<as::Value>& args, as::Value& result) override;
    bool clip_cxform(const std::shared_ptr<as::Object>& clip, std::array<int16_t, 4>& mul,
                     std::array<int16_t, 4>& add) override;
    bool clip_set_cxform(const std::shared_ptr<as::Object>& clip, const std::array<int16_t, 4>& mul,
                         const std::array<int16_t, 4>& add) override;
    void swap_depths(Inst& inst, int32_t d);

private:
    // Every clip object this player made: they lose their host with it, since scripts may keep them.
    std::vector<std::weak_ptr<as::Object>> made_clips_;
    size_t pruned_at_ = 64;

    void adopt(Inst& inst);
    std::unique_ptr<Lib> make_lib(const Lmd& movie);
    as::Value enter_frame_handler(const std::shared_ptr<as::Object>& clip);
    void quorin_tick();
    bool step_timeline(Inst& inst);
    int32_t frame_arg(const Inst& inst, const as::Value& arg) const;
    bool make_child(Inst& parent, std::unique_ptr<Inst> child, const std::string& name, int32_t depth,
                    as::Value& result);
    void collect_children(const Inst& inst, const UiMat& m, const UiCx& c, bool exact, UiCollectState& state,
                          std::vector<UiDraw>& out) const;
    void collect_one(const Inst& inst, const UiMat& p, const UiCx& q, bool exact, UiCollectState& state,
                     std::vector<UiDraw>& out) const;
    const DrawEdit* offset_edit(const Inst& inst) const;
};

// Plays every ".LMD" movie under `path` (or the one file `path` names) headless for `frames` ticks, so
// that the script machine's diagnostics show on standard error under a line naming each file. Answers 0.
int ui_script_sweep(const std::string& path, int frames);

}  // namespace vl
