// The operator's linked event: an event title that waits until the event group's cabinets are on the LAN
// link, the entry (or cancel) that waits for the other cabinets' answers, and after the race a result that
// saves nothing and the event's game-over movie. The cabinets' states come from the flow's link-status
// hook; this cabinet's answer travels as the versus sync id of the flow context.
#include "screens/events/event.h"

#include <cstdio>
#include <memory>
#include <string>

#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_queue.h"
#include "net/node_predicates.h"
#include "net/trial_nodes.h"
#include "screens/screen_kit.h"
#include "screens/attract/test_settings.h"
#include "ui/as_value.h"

namespace vl {
namespace {

// Also the time the cancel message stays on screen, in answer_message, so changing it alters that
// display as well as the time-outs.
constexpr int kGiveUp = 600;  // frames any wait for a layout's animation lasts at most
const char* const kFreePlay = "ＦＲＥＥ　ＰＬＡＹ";
const char* const kTitle = "DRIVE/event_mode/B141_01_TITLE00";
// One movie holds all four event messages, chosen by msg_select00: 0 hang-up, 1 entry, 2 cancel, 3
// no entries.
const char* const kEventMessage = "DRIVE/event_mode/CMN_MSG_EVENT00";

// The event group's cabinets on the link; false (counts 0) without a hook or without a link.
bool event_counts(Flow& flow, net::EventCounts& counts) {
    // Cleared before the first return, so that a caller that ignores the result reads zeros and
    // not the counts of an earlier frame.
    counts = {};
    net::TrialNodes nodes;
    if (!flow.trial_nodes_hook || !flow.trial_nodes_hook(nodes)) return false;
    // A link without a node of this cabinet is heard by nobody: the event cannot count it, so it is no link.
    if (nodes.own_node < 0 || nodes.own_node > 3) return false;
    counts = net::event_counts(nodes, test_settings().event_mode);
    return true;
}

// A layer that did not load counts as finished, here and in done_out. Waits on a missing movie
// therefore end at once instead of running to kGiveUp.
bool done_in(const MenuLayer& l) { return !l.loaded() || layer_flag(l, "get_scene_flag_in"); }
bool done_out(const MenuLayer& l) { return !l.loaded() || layer_flag(l, "get_scene_flag_out"); }

void load_credit(MenuLayer& credit) {
    if (credit.load("DRIVE/cmn/CMN_CREDIT00", 60)) credit.set_text("credit_txt00", kFreePlay);
}

// The title's values before it comes in (the cancel window open or not).
void title_values(MenuLayer& title, bool cancel_window) {
    title.set("entry_cancel_win00", cancel_window ? 1.0 : 0.0);
    for (const char* key : {"race_result_plate", "copylight_anime_mode", "title_sel00", "serial_sel00"})
        title.set(key, 0.0);
}

void tick_loaded(std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* l : layers)
        if (l->loaded()) l->tick();
}

// ---------------------------------------------------------------------------------------------------------

class EventAttractScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    // The news line runs hidden: it is ticked, never drawn.
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&title_, &strip_, &credit_, &card_, &message_}); }

private:
    // Frame on which the title began, after the link wait; the layout steps in tick count from it.
    // -1 until then.
    int start_ = -1;
    int elapsed_ = 0;
    int entry_at_ = -1;
    bool syncing_ = false;
    // Set once and not cleared by this screen: it blocks entry and holds the presence at 90.
    bool hung_up_ = false;
    // The highest count of playing cabinets so far: any fall sets hung_up_, after which the value
    // is no longer updated.
    int last_play_max_ = 0;
    MenuLayer title_, strip_, credit_, card_, news_, message_;
};

void EventAttractScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    // Clears what an earlier event race left in the flow context, so that the title starts with no
    // race done and no rank.
    ctx.store_event = false;
    ctx.race_done = false;
    ctx.race_rank = -1;
    ctx.vs_presence = 100;
    net::EventCounts counts;
    // Without a link at this moment there is nothing to wait for, and the title starts straight
    // away.
    syncing_ = event_counts(flow, counts);
    std::fprintf(stderr, "flow: frame %d: event mode %d (attract: B141_0_3 sync%s, B141_1 title)\n", flow.frame,
                 test_settings().event_mode, syncing_ ? " on the link" : ", no link");
}

std::string EventAttractScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    const TestSettings& s = test_settings();
    net::EventCounts n;
    const bool ok = event_counts(flow, n);
    if (syncing_) {
        // The wait ends when the link is up, enough cabinets are counted and none of them is still
        // below 100. With event_mode_count 3 and two cabinets it goes on. A link lost during the
        // wait prolongs it, unlike a link that was absent on entry.
        if (!ok || n.cabinets < s.event_mode_count || n.below_100 > 0) {
            if (flow.frame % 60 == 0)
                std::fprintf(stderr, "flow: frame %d: event mode: B141_0_3 waiting (%d of %d cabinets, %d below 100)\n",
                             flow.frame, n.cabinets, s.event_mode_count, n.below_100);
            return {};
        }
        syncing_ = false;
        ctx.vs_presence = 113;
        std::fprintf(stderr, "flow: frame %d: event mode: B141_0_3 sync end (%d cabinets): sync_id 113\n", flow.frame,
                     n.cabinets);
    }
    // Reached first when the wait is over, so elapsed_ is 0 on the title's first frame however
    // long the link took.
    if (start_ < 0) start_ = flow.frame;
    elapsed_ = flow.frame - start_;

    if (ok && !hung_up_) {
        // Two ways to hang up: fewer cabinets than on the frame before, or fewer than the event
        // requires. With a required count of 2, going from 3 to 2 hangs up although 2 would be
        // enough. A frame without link data is not judged.
        if (n.playing < last_play_max_ || n.playing < s.event_mode_count) {
            hung_up_ = true;
            std::fprintf(stderr,
                         "flow: frame %d: event mode: hang-up (playMax %d, last %d, cabinets %d): sync_id 90, "
                         "CMN_MSG_EVENT00 message 0\n",
                         flow.frame, n.playing, last_play_max_, n.cabinets);
            if (message_.load(kEventMessage, 61)) message_.set("msg_select00", 0.0);
            message_.in();
        }
        last_play_max_ = n.playing;
    }
    if (hung_up_) ctx.vs_presence = 90;

    // The layout is built over four frames: load and set values on 0 and 1, then bring the title
    // in on 2 and the other layers on 3. The values have to be in place before in() so that the
    // animation starts with them.
    switch (elapsed_) {
        case 0:
            if (title_.load(kTitle, 52)) {
                title_values(title_, false);
                title_.set("set_drive_num", 3.0);
                title_.set("entry_player00", 0.0);
                title_.set_text("text_serial00", "S/N ------ - ------");
                title_.set_text("text_serial01", "");
                title_.set_text("text_revision00", "Rev.3.--.--");
                title_.set_text("race_result_title00", msgdb("B141_2_2"));
            }
            strip_.load("DRIVE/attract/B041_11_CMNMSG", 60);
            load_credit(credit_);
            card_.load("DRIVE/attract/B041_12_CARD00", 60);
            break;
        case 1:
            if (news_.load("DRIVE/attract/B041_16_MESSAGE00", 60)) news_.set("nb_line_mode", 0.0);
            break;
        case 2: title_.in(); break;
        case 3:
            strip_.set("crdstatus_00", 1.0);
            strip_.set("set_msg_pos00", 0.0);
            card_.set("set_msg_pos00", 0.0);
            for (MenuLayer* l : {&strip_, &credit_, &card_, &news_}) l->in();
            card_.set("set_card_mes", 2.0);
            break;
        default: break;
    }
    if (strip_.loaded()) strip_.set("set_msg00", 7.0);
    if (title_.loaded()) {
        title_.set("set_date", as::Value::string(ctx.date_text(flow.frame)));
        // Without a link the title keeps the value 3 set at loading, the same one event_drive_num
        // gives for a count outside 2..4.
        if (ok) title_.set("set_drive_num", double(event_drive_num(n.playing)));
    }
    // Entry opens on frame 4, after all layers have been started, and entry_at_ lets it happen
    // once.
    if (!hung_up_ && elapsed_ > 3 && entry_at_ < 0 &&
        (key_pressed(in, FlowKey::gas) || key_pressed(in, FlowKey::card))) {
        entry_at_ = elapsed_;
        // The credit layer is left out on purpose of this list and stays up while the others
        // close.
        for (MenuLayer* l : {&title_, &strip_, &card_, &news_}) l->out();
        std::fprintf(stderr, "flow: frame %d: event mode: entry\n", flow.frame);
    }
    tick_loaded({&title_, &strip_, &credit_, &card_, &news_, &message_});
    // The layers are ticked before this return, so the hang-up message keeps animating while the
    // screen stays put.
    if (hung_up_ || entry_at_ < 0) return {};  // a hung-up title stays on its message
    if (done_out(title_) || elapsed_ - entry_at_ >= kGiveUp) return "event_entry";
    return {};
}

// ---------------------------------------------------------------------------------------------------------

class EventEntryScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        if (state_ == kChoosing) list_loaded(out, {&entry_});
        list_loaded(out, {&title_});
        // The no-entries text comes from the same movie as the answer's message and takes its
        // place, so the two are not drawn together.
        if (state_ != kNoEntries) list_loaded(out, {&message_});
        list_loaded(out, {&no_entry_, &credit_});
    }

private:
    enum { kChoosing = 0, kMessage = 1, kCancelled = 2, kNoEntries = 3 };
    void answer_message(Flow& flow, const net::EventCounts& n, bool ok);
    std::string cancelled(Flow& flow, const net::EventCounts& n, bool ok);
    std::string no_entries(Flow& flow);

    bool not_found_ = false;
    // At most one of go_race_ and not_found_ is set, by answer_message; tick reads it after the
    // message has closed.
    bool go_race_ = false;  // the answers showed enough entries
    // These marks use two time bases: cancel_out_at_ is in elapsed_ frames, while the no_entry_
    // and msg_ marks count from state_at_. Comparing one with the wrong base would shift its wait
    // by the time spent in earlier states.
    int cancel_out_at_ = -1, no_entry_in_at_ = -1, no_entry_out_at_ = -1;
    int start_ = -1;
    int elapsed_ = 0;
    int choice_ = -1;  // 1 entry, 0 cancel
    int decided_at_ = -1;
    int state_ = kChoosing;
    int state_at_ = 0;
    int msg_in_at_ = -1, msg_out_at_ = -1;
    MenuLayer no_entry_, entry_, message_, credit_, title_;
};

std::string EventEntryScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    net::EventCounts n;
    const bool ok = event_counts(flow, n);
    if (start_ < 0) start_ = flow.frame;
    elapsed_ = flow.frame - start_;
    if (elapsed_ == 0) {
        // Withdraws the presence left by the title, so the others see no answer from this cabinet
        // until a choice is made.
        ctx.vs_presence = -1;
        if (entry_.load("DRIVE/event_mode/B141_02_02_ENTRY00", 10))
            for (const char* key : {"mode_select00", "team_select00", "sel_select00"}) entry_.set(key, 0.0);
    }
    if (elapsed_ == 2) entry_.in();

    // A choice is taken once, after the entry movie is in or after kGiveUp frames if it does not
    // report that. If both kinds of key are pressed on one frame, gas or card wins over view.
    if (choice_ < 0 && elapsed_ > 3 && (done_in(entry_) || elapsed_ >= kGiveUp)) {
        if (key_pressed(in, FlowKey::gas) || key_pressed(in, FlowKey::card))
            choice_ = 1;
        else if (key_pressed(in, FlowKey::view))
            choice_ = 0;
        if (choice_ >= 0) {
            decided_at_ = elapsed_;
            entry_.out();
            // Publishes the answer, 3 for an entry and 2 for a cancel, at the moment of the key
            // press, so the other cabinets need not wait for this one's animations.
            ctx.vs_presence = choice_ == 1 ? 3 : 2;
            ctx.accept_challenges = choice_ == 1;
            std::fprintf(stderr, "flow: frame %d: event mode: %s (B141_2_2)\n", flow.frame,
                         choice_ == 1 ? "entry (B141_2_1)" : "cancel (B141_2_3)");
        }
    }
    // The message is loaded after the entry movie has gone, or after kGiveUp frames if it does not
    // report its end. state_at_ restarts the time base that the message marks use.
    if (choice_ >= 0 && state_ == kChoosing && (done_out(entry_) || elapsed_ - decided_at_ >= kGiveUp)) {
        state_ = kMessage;
        state_at_ = elapsed_;
        if (message_.load(kEventMessage, 8)) message_.set("msg_select00", choice_ == 1 ? 1.0 : 2.0);
        load_credit(credit_);
        message_.in();
        credit_.in();
        std::fprintf(stderr, "flow: frame %d: event mode: B141_2_%d (message %d)\n", flow.frame,
                     choice_ == 1 ? 1 : 3, choice_ == 1 ? 1 : 2);
    }
    std::string next;
    if (state_ == kMessage) {
        answer_message(flow, n, ok);
        const int d = elapsed_ - state_at_;
        // answer_message decides when the message closes; the next step is taken here after its
        // closing animation, based on the choice and the verdict.
        if (msg_out_at_ >= 0 && (done_out(message_) || d - msg_out_at_ >= kGiveUp)) {
            if (choice_ == 1 && go_race_) {
                // Set before the card screen starts, so that what follows knows it belongs to an
                // event race. The event's title and its game over clear store_event again.
                ctx.mode = 4;
                ctx.store_event = true;
                next = "card";
            } else if (choice_ == 1) {
                state_ = kNoEntries;
                state_at_ = elapsed_;
                if (no_entry_.load(kEventMessage, 8)) no_entry_.set("msg_select00", 3.0);
                no_entry_.in();
                std::fprintf(stderr, "flow: frame %d: event mode: B141_2_4 (message 3: no entries)\n", flow.frame);
            } else {
                state_ = kCancelled;
                state_at_ = elapsed_;
                if (title_.load(kTitle, 52)) {
                    title_values(title_, true);
                    // A link that is down gives no count, so the title gets the value 3 for "no
                    // valid count".
                    title_.set("set_drive_num", double(ok ? event_drive_num(n.playing) : 3));
                    title_.set("set_date", as::Value::string(ctx.date_text(flow.frame)));
                }
                title_.in();
                std::fprintf(stderr, "flow: frame %d: event mode: B141_1_3 (entry cancelled)\n", flow.frame);
            }
        }
    }
    // Runs on the same frame as the state change above, so the first check of the counts, or of a
    // lost link, happens without a frame's delay.
    if (next.empty() && state_ == kCancelled) next = cancelled(flow, n, ok);
    if (next.empty() && state_ == kNoEntries) next = no_entries(flow);
    entry_.tick();
    tick_loaded({&message_, &credit_, &title_, &no_entry_});
    return next;
}

// State 1: the answer's message is in; an entry waits for the other cabinets' answers, a cancel for the
// message's time.
void EventEntryScreen::answer_message(Flow& flow, const net::EventCounts& n, bool ok) {
    const int d = elapsed_ - state_at_;
    // Marks when the message is fully shown. If the movie does not report it, frame 600 of the
    // state counts as shown, so the answers are still evaluated.
    if (msg_in_at_ < 0 && (done_in(message_) || d > kGiveUp - 1)) msg_in_at_ = d;
    // Returns before the message is in and again after it was sent out, so a verdict is reached
    // once and the message stays readable even if all answers are already there.
    if (msg_in_at_ < 0 || msg_out_at_ >= 0) return;
    if (choice_ == 1 && ok) {
        const int allow = n.matching, deny = n.finished, play_max = n.playing;
        const char* verdict = nullptr;
        // A verdict needs everyone's answer: entries plus cancels must reach the playing count.
        // With three playing, 1 entry and 2 cancels is no race, 2 entries and 1 cancel is a race,
        // and 2 entries with one cabinet undecided keeps waiting.
        if (allow <= 1 && deny >= 1 && allow + deny >= play_max) {
            not_found_ = true;
            verdict = "IsNotFoundEntry";
        } else if (allow >= 2 && allow + deny >= play_max) {
            go_race_ = true;
            verdict = "IsEntryGoToRace";
        }
        if (verdict)
            std::fprintf(stderr, "flow: frame %d: event mode: B141_2_1 playMax %d allowCount %d denyCount %d -> %s\n",
                         flow.frame, play_max, allow, deny, verdict);
        else if (d % 60 == 0)
            std::fprintf(stderr, "flow: frame %d: event mode: B141_2_1 waiting (playMax %d allowCount %d denyCount %d)\n",
                         flow.frame, play_max, allow, deny);
    }
    // An entry closes on its verdict. A cancel does not look at the counts here and closes kGiveUp
    // frames after the message came in; cancelled does the checking afterwards.
    const bool goes = choice_ == 1 ? go_race_ || not_found_ : d - msg_in_at_ >= kGiveUp;
    if (goes) {
        msg_out_at_ = d;
        message_.out();
    }
}

// State 2: the title with its cancel window stays until no cabinet has entered, or the entries are
// complete with at most one of them.
std::string EventEntryScreen::cancelled(Flow& flow, const net::EventCounts& n, bool ok) {
    if (cancel_out_at_ < 0) {
        // Without a link the entries can no longer be followed, so the window closes at once and
        // the screen returns to the title.
        if (!ok) {
            cancel_out_at_ = elapsed_;
            title_.out();
        } else {
            title_.set("set_drive_num", double(event_drive_num(n.playing)));
            const int allow = n.matching, deny = n.finished;
            // With three playing, 1 entry and 2 cancels closes the window, because no race will
            // come of it. With 2 entries it stays open until the count of entries falls again.
            if (allow == 0 || (deny >= 1 && allow <= 1 && allow + deny >= n.playing)) {
                cancel_out_at_ = elapsed_;
                title_.out();
                std::fprintf(stderr, "flow: frame %d: event mode: B141_1_3 out (playMax %d allowCount %d denyCount %d)\n",
                             flow.frame, n.playing, allow, deny);
            } else if ((elapsed_ - state_at_) % 60 == 0) {
                std::fprintf(stderr, "flow: frame %d: event mode: B141_1_3 waiting (allowCount %d)\n", flow.frame, allow);
            }
        }
    }
    if (cancel_out_at_ >= 0 && (done_out(title_) || elapsed_ - cancel_out_at_ >= kGiveUp)) return "attract";
    return {};
}

// State 3: the no-entries message shows for three seconds, then back to the title.
std::string EventEntryScreen::no_entries(Flow&) {
    const int d = elapsed_ - state_at_;
    // The 180 frames start when the message is fully in: in at frame 20, out at frame 200. If the
    // animation does not report, frame 600 stands in for it and the message goes out at 780.
    if (no_entry_in_at_ < 0 && (done_in(no_entry_) || d > kGiveUp - 1)) no_entry_in_at_ = d;
    if (no_entry_in_at_ >= 0 && no_entry_out_at_ < 0 && d - no_entry_in_at_ >= 180) {
        no_entry_out_at_ = d;
        no_entry_.out();
    }
    if (no_entry_out_at_ >= 0 && (done_out(no_entry_) || d - no_entry_out_at_ >= kGiveUp)) return "attract";
    return {};
}

// ---------------------------------------------------------------------------------------------------------

// After an event race: no card save and no server call (the race was counted when it started).
class EventResultScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput&) override {
        FlowContext& ctx = flow.context;
        if (flow.background_layer) flow.background_layer->set("sel_select00", 3.0);
        // Advances the presence from 22 to 23 and leaves any other value alone, so a state set
        // elsewhere is not overwritten.
        if (ctx.vs_presence == 22) ctx.vs_presence = 23;
        std::fprintf(stderr, "flow: frame %d: event mode: not save (bookkeeping only), race_rank %d\n", flow.frame,
                     ctx.race_rank);
        return "event_game_over";
    }
};

// Shows the game-over movie and then clears the user and the event's state, so that the next
// player starts from a clean context.
class EventGameOverScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&movie_}); }

private:
    int start_ = -1;
    int elapsed_ = 0;
    int out_at_ = -1;
    MenuLayer movie_;
};

std::string EventGameOverScreen::tick(Flow& flow, const FlowInput& in) {
    if (start_ < 0) start_ = flow.frame;
    elapsed_ = flow.frame - start_;
    if (elapsed_ == 0) movie_.load("DRIVE/event_mode/B141_06_03_GAMEOVER00", 10);
    if (elapsed_ == 2) movie_.in();
    if (elapsed_ > 3 && out_at_ < 0) {
        const bool shown = layer_flag(movie_, "get_scene_flag_in");
        // While the movie is in, it closes from frame 300 on or at once on gas. Until it reports
        // that, gas is ignored and frame 600 ends the wait, so the screen cannot be skipped during
        // its opening animation.
        if (shown ? elapsed_ > 299 || key_pressed(in, FlowKey::gas) : elapsed_ > 599) {
            out_at_ = elapsed_;
            movie_.out();
        }
    }
    if (movie_.loaded()) movie_.tick();
    // The cleanup below runs once, on the frame the screen leaves. Until then the user's data
    // stays in the context while the movie is still on screen.
    if (out_at_ < 0 || !(done_out(movie_) || elapsed_ - out_at_ >= kGiveUp)) return {};
    FlowContext& ctx = flow.context;
    net_clear_user(ctx);
    ctx.race_done = false;
    ctx.race_rank = -1;
    ctx.store_event = false;
    flow.background_out();
    return "attract";
}

// The names have to match the strings returned by tick: event_attract leads to "event_entry" and
// event_result to "event_game_over".
const FlowScreenRegistrar g_event_attract("event_attract", [] { return std::make_unique<EventAttractScreen>(); });
const FlowScreenRegistrar g_event_entry("event_entry", [] { return std::make_unique<EventEntryScreen>(); });
const FlowScreenRegistrar g_event_result("event_result", [] { return std::make_unique<EventResultScreen>(); });
const FlowScreenRegistrar g_event_game_over("event_game_over", [] { return std::make_unique<EventGameOverScreen>(); });

}  // namespace

// Maps 2, 3 and 4 playing cabinets to the movie's items 0, 1 and 2. Any other count, such as 1 or
// the 0 of an empty link, gives 3.
int event_drive_num(int play_max) { return play_max >= 2 && play_max <= 4 ? play_max - 2 : 3; }

}  // namespace vl
