// The trial: cabinets on the LAN link gathered into one versus on the spot. "trial_matching" reads the
// touched card, decides host or client from every cabinet's published matching state, recruits or waits,
// and leads into the car entry; "trial_sync" waits after the car choice until host and clients are ready,
// raising a client's tune to the host's level. Each cabinet publishes its matching state (the context's
// `matching_state`, mirrored into `trial_state` for the entry screens) and its chip id on the link.
#include "screens/versus/trial.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/nut.h"
#include "flow/card/card_identity.h"
#include "flow/card/card_in.h"
#include "flow/card/menu_session.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_session.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "net/node_predicates.h"
#include "net/versus_messages.h"
#include "screens/screen_kit.h"

namespace vl {

namespace {

// The frame is not counted until the message is active: state_step() stays in phase 0 while `age`
// is below 30, so gas or brake pressed while a message is still coming in decides nothing.
constexpr int kMessageIn = 30;       // a message is active this many frames after its state began
constexpr int kMessageOut = 20;      // and its state changes this many after it went out
constexpr int kRecruitFrames = 3600; // the host's whole recruiting time
// The longest the trial waits on another cabinet: its card read and decision, or its car choice and entry screens
// with their countdowns and the host's start of the versus. A cabinet that never comes on (its player walked
// away, it left, only its status is left) holds the trial no longer.
constexpr double kSyncWaitSeconds = 90;
constexpr int kTopUpFrames = 1800;   // a new participant tops the time left up to this
constexpr int kFailureFrames = 600;  // a failure message stays this long without gas
constexpr int kReadFailFrames = 180;
constexpr int kMaxTune = 34;         // the highest tune power plus handling a car can have

// The order matters. message_state() and the countdown test in tick() compare these values as
// ranges, and trial_state_name() uses them as indexes into its table, so a new state needs a name
// at the same position and a look at both range tests. The values are local to this screen and
// differ from the published matching state: kCheckUserData is 1 here but publishes 3.
enum St {
    kNone, kCheckUserData, kCheckOtherHost, kWaitForHost, kHostStart, kShowOverview, kExplanation, kWaitEntryHost,
    kWaitMatchingHost, kClientStart, kWaitEntryClient, kWaitMatchingClient, kReadFailed, kNetworkError,
    kCarNotRegistered, kDuplicateHost, kNeedToTransfer, kNotSuccessful, kCommunicationFailed, kReturnToAttract,
    kCancelToEntry,
};

// True for the states that run through the three message phases in state_step(). kReadFailed and
// kNetworkError are left out although they are failures: they set no message and end after
// kReadFailFrames.
bool message_state(int s) {
    return s == kWaitForHost || (s >= kShowOverview && s <= kWaitMatchingHost) || s == kWaitEntryClient ||
           s == kWaitMatchingClient || (s >= kCarNotRegistered && s <= kCommunicationFailed);
}

// The sign is tested before the cast, because a negative index turned into size_t would become a
// huge number. A card with no cars gives false for whatever index it holds.
bool valid_index(const FlowContext& ctx) {
    return ctx.car_index >= 0 && size_t(ctx.car_index) < ctx.card.cars.size();
}

// This cabinet counts too if its own node is present, so a result of 1 means that no second
// cabinet is seen. The fallback of trial_view() gives exactly that.
int present_count(const net::TrialNodes& nodes) {
    int n = 0;
    for (const net::TrialNode& node : nodes.nodes) n += node.present ? 1 : 0;
    return n;
}

}  // namespace

// The table has 21 names, one for each value of St from kNone (0) to kCancelToEntry (20), in the
// same order.
const char* trial_state_name(int state) {
    static const char* const kNames[] = {
        "None", "CheckUserDataState", "CheckOtherHostState", "WaitForHostToBeChosenState", "HostStartState",
        "ShowOverviewState", "ExplanationOfEntryState", "WaitEntryForHostState", "WaitMatchingForHostState",
        "ClientStartState", "WaitEntryForClientState", "WaitMatchingForClientState", "ReadFailedState",
        "NetworkErrorState", "CarNotRegisteredState", "DuplicateHostState", "NeedToTransferState",
        "MatchingNotSuccessfulState", "MatchingCommunicationFailedState", "ReturnToAttractState",
        "CancelTrialAndGoToEntryState"};
    return state >= 0 && state <= 20 ? kNames[state] : "?";
}

// Both fields are written together so that they can't drift apart. Along the usual path a host
// publishes 2, 3, 4, 5 and 6 on the matching screen, then 7 and 8 on the sync screen. A client
// publishes 11, 12 and 13, then 14 and 15. A trial that is over or failed publishes 0.
// trial_player_count() and the versus screen test ranges of these numbers.
void set_matching_state(FlowContext& ctx, int state) {
    ctx.matching_state = state;
    ctx.trial_state = state;
}

net::TrialNodes trial_view(Flow& flow) {
    net::TrialNodes nodes;
    if (flow.trial_nodes_hook && flow.trial_nodes_hook(nodes)) return nodes;
    // A hook that returned false may already have written into `nodes`, so it is emptied before
    // this cabinet is entered as the single present node.
    nodes = net::TrialNodes{};
    nodes.own_node = 0;
    nodes.nodes[0].present = true;
    nodes.nodes[0].count = flow.context.matching_state;
    nodes.nodes[0].text = flow.context.chip_id;
    return nodes;
}

// Each pass adds one point, so the loop ends when the sum reaches the level; a tune already at or
// above it stays as it is. With level 15, host handling 6 and a tune of 5 + 4, handling goes to 6
// and power then to 9. With level 25 and 5 + 10, handling goes to 17 and power to 8.
void trial_sync_tune(int host_level, int host_handling, int& power, int& handling) {
    // The clamp bounds the loop: a level of 48 is treated as 34, and a negative one as 0, which
    // leaves the tune alone.
    const int level = std::clamp(host_level, 0, kMaxTune);
    while (power + handling < level) {
        // The test `handling <= 16` lets the last step bring handling to 17. Once handling is
        // full, or at a level of 20 or less has reached the host's, the remaining points go to
        // power.
        const bool to_handling = level > 20 ? handling <= 16 : handling < host_handling && handling <= 16;
        (to_handling ? handling : power) += 1;
    }
}

// Own and other nodes count by their state, 5 to 9 or 12 to 16. A node at state 0 counts just when
// it is another cabinet with sync id 3. A host at 8 with clients at 15 and 15 gives 3, while a
// client still at 11 adds nothing.
int trial_player_count(const net::TrialNodes& nodes) {
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const net::TrialNode& n = nodes.nodes[i];
        if (!n.present) continue;
        const int s = n.count;
        if ((s >= 5 && s <= 9) || (s >= 12 && s <= 16)) ++count;
        else if (i != nodes.own_node && s == 0 && n.sync_id == 3) ++count;
    }
    // A versus needs an opponent, so the floor of 2 holds even if the view at this moment shows
    // one node or none in a counted state.
    return std::max(count, 2);
}

namespace {

// --- The matching screen ---

class TrialMatchingScreen : public FlowScreen {
public:
    ~TrialMatchingScreen() override { destroy_texture(announcement); }  // made outside every arena
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override {
        list_loaded(list, {&message_layer});
        // The recruiting picture is listed in this state alone, although tick() keeps advancing it
        // in the others once it is loaded.
        if (state == kWaitMatchingHost) list_loaded(list, {&matching_layer});
        list_loaded(list, {&title_layer, &header_layer, &credit_layer, &footer});
    }
    bool has_back() const override { return true; }

private:
    void go(Flow& flow, int s);
    void message(int msg);
    void friend_states();
    void header_in();
    void footer_in(bool two_keys);
    void title_out();
    // Rounds up at 60 frames a second, so the display reaches 0 just when the time is over: 61
    // frames left show 2, 60 show 1, 1 shows 1. A deadline already past shows 0.
    int seconds_left() const { return std::max(0, (deadline - now + 59) / 60); }
    void state_step(Flow& flow, const FlowInput& in, int w);
    void take_out();

    MenuLayer message_layer, matching_layer, title_layer, header_layer, credit_layer;
    MenuFooter footer;
    bool title_out_done = false, header_shown = false, footer_shown = false;
    int title_out_frame = 0;
    int shown_seconds = -1;
    // Owned by this screen. It is made under GpuKeep in go(), and the destructor releases it.
    GpuTexture announcement;
    net::TrialNodes nodes;
    // `state` is the running state; `pending` is the one that follows once the current message has
    // gone out. kNone as the state means that the first tick has not yet chosen a path.
    int state = kNone, pending = kNone;
    // When this is set, the end of phase 2 leaves for that screen and `pending` is not used.
    std::string next_screen;
    // `phase` is 0 while the message comes in, 1 while the state decides and 2 while the message
    // goes out. `count` is the run of frames in kCheckOtherHost with no rival for the host's
    // place.
    int now = 0, state_frame = 0, phase = 0, out_frame = 0, count = 0;
    int wait_until = 0, deadline = 0;
    int participants = 0, present_nodes = 0, held_frames = 0;
    // The value -1 equals no friend state sent so far, so the first friend_states() call sends all
    // four to the movie.
    int friend_shown[4] = {-1, -1, -1, -1};
    // Both are latches that go() leaves alone. `link_lost` stays set once the other cabinets have
    // vanished. `entered` is set by gas in the entry states, and afterwards chooses the failure
    // messages and where a failure leads.
    bool link_lost = false, entered = false;
    bool timer_paused = false;  // last told to the header (menu_countdown_runs)
    int shown_message = -1;  // the message the entry set, for its log line
    int logged_joined = -1;  // the cabinets in the recruitment, as last logged
    std::string answer;
    double state_since = 0;  // flow_seconds() when the state began
    // Another cabinet's reading or deciding that this state has waited on as long as it takes with its
    // countdowns: no longer waited on.
    bool waited_out() const { return flow_seconds() - state_since > kSyncWaitSeconds; }
};

// Loads the movies and publishes state 2, but leaves `state` at kNone: the choice between host,
// client and waiting needs the other cabinets' view, which the first tick() fetches.
void TrialMatchingScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    start_play(ctx);  // the trial's play starts here, not at the card screen
    now = flow.frame;
    message_layer.load("DRIVE/cmn/CMN_MSG_TRIAL00", 51);
    matching_layer.load("DRIVE/entry/B092_04_01_MATCHING00", 50);
    if (title_layer.load("DRIVE/attract/B041_03_TITLE00", 50)) {
        title_layer.set("copylight_anime_mode", 0.0);
        title_layer.set("set_drive_num", 3.0);
        title_layer.set("set_date", as::Value::string(ctx.date_text(flow.frame)));
        title_layer.in();
    }
    header_layer.load("DRIVE/CMN_HEADER03", 7);
    footer.load(20);
    if (credit_layer.load("DRIVE/cmn/CMN_CREDIT00", 60)) {
        credit_layer.set_text("credit_txt00", "ＦＲＥＥ　ＰＬＡＹ");
        credit_layer.in();
    }
    ctx.vs_presence = -1;
    set_matching_state(ctx, 2);
    ctx.trial_host = false;
    std::fprintf(stderr, "flow: frame %d: trial: TrialMatchingRootSequence (card chip %s, matching_state 2)\n",
                 flow.frame, id_tail(ctx.chip_id).c_str());
}

// The number is noted before the check for the movie, so the log line in go() names the message
// even when the movie could not be loaded.
void TrialMatchingScreen::message(int msg) {
    shown_message = msg;
    if (!message_layer.loaded()) return;
    message_layer.set("msg_select00", double(msg));
    message_layer.in();
}

// Sends a slot's value to the movie just when it differs from the last one sent, which makes the
// call cheap enough to repeat while recruiting runs. An absent node shows as 0.
void TrialMatchingScreen::friend_states() {
    if (!matching_layer.loaded()) return;
    for (int i = 0; i < 4; ++i) {
        const net::TrialNode& n = nodes.nodes[i];
        const int g = n.present ? net::trial_friend_state(n.count) : 0;
        if (g == friend_shown[i]) continue;
        matching_layer.set("friend_state0" + std::to_string(i), double(g));
        friend_shown[i] = g;
        std::fprintf(stderr, "flow: frame %d: trial: B092_4_1 friend_state0%d = %d (node %d, matching_state %d)\n", now,
                     i, g, i, n.count);
    }
}

// `deadline` has to be set before this call, because the first seconds shown come from
// seconds_left(). The call does nothing while the header is already in, so states that follow one
// another can both ask for it.
void TrialMatchingScreen::header_in() {
    if (!header_layer.loaded() || header_shown) return;
    shown_seconds = seconds_left();
    header_layer.set("time_countdown00", double(shown_seconds));
    header_layer.in();
    header_shown = true;
}

void TrialMatchingScreen::footer_in(bool two_keys) {
    if (!footer.loaded()) return;
    footer.set("footer_layout_sel00", 1.0);
    if (two_keys) footer.in(1, {22, 23});
    else footer.in(0, {23});
    footer_shown = true;
}

// Runs once. The frame is noted because kHostStart and kClientStart wait for the title's out
// animation, but for no more than 120 frames from here.
void TrialMatchingScreen::title_out() {
    if (!title_layer.loaded() || title_out_done) return;
    title_layer.out();
    title_out_done = true;
    title_out_frame = now;
}

// Enters a state: first the fields that belong to one state are reset, then the state publishes
// its number and brings in its message. `phase` returns to 0, so a message state waits its
// kMessageIn frames again. `deadline` is kept unless the new state sets it, which lets the host's
// recruiting time run on from the overview through the explanation and the entry to the
// recruitment.
void TrialMatchingScreen::go(Flow& flow, int s) {
    FlowContext& ctx = flow.context;
    state = s;
    state_frame = now;
    state_since = flow_seconds();
    phase = 0;
    pending = kNone;
    count = 0;
    shown_message = -1;
    switch (s) {
        case kCheckUserData:
            set_matching_state(ctx, 3);
            // The read started here is followed by kCheckUserData in state_step(), which polls
            // net_wait() before it looks at the card.
            card_touch(ctx);
            break;
        case kWaitForHost: message(9); break;
        case kHostStart:
            set_matching_state(ctx, 4);
            ctx.trial_host = true;
            title_out();
            break;
        case kShowOverview: {
            uint32_t id = 0;
            const std::shared_ptr<const std::string> bytes = net_contents(7, &id);
            // Message 0 is the plain overview. Message 1 is chosen once the announcement picture
            // has been put into the movie, so missing, empty or unreadable contents fall back to
            // 0.
            int msg = 0;
            if (bytes && !bytes->empty() && message_layer.loaded()) {
                NutFile file;
                if (!nut_parse(std::vector<uint8_t>(bytes->begin(), bytes->end()), file) || file.textures.empty()) {
                    std::fprintf(stderr, "flow: trial: announcement contents %u is not a NUT\n", id);
                } else {
                    if (gfx::is_valid()) {
                        // The picture has to outlive the arena of the moment, since the movie goes
                        // on drawing it; the former one is destroyed first so that it isn't
                        // leaked.
                        GpuKeep keep;
                        destroy_texture(announcement);
                        announcement = make_texture(file.textures[0]);
                    }
                    if (message_layer.replace_atlas("b092_02_01_img04.tga", announcement)) {
                        std::fprintf(stderr, "flow: trial: announcement contents %u\n", id);
                        msg = 1;
                    } else {
                        std::fprintf(stderr, "flow: trial: CMN_MSG_TRIAL00 lacks b092_02_01_img04.tga\n");
                    }
                }
            }
            message(msg);
            // Set before header_in(), which shows the seconds left until this deadline: 3600
            // frames start the display at 60.
            deadline = now + kRecruitFrames;
            header_in();
            break;
        }
        case kExplanation:
            footer_in(false);
            message(2);
            break;
        case kWaitEntryHost:
            footer_in(true);
            message(3);
            break;
        case kWaitMatchingHost:
            set_matching_state(ctx, 5);
            matching_layer.set("entry_txt00", 0.0);
            // The slots are filled before the picture comes in, so it opens with the cabinets that
            // are there now.
            friend_states();
            matching_layer.in();
            header_in();
            break;
        case kClientStart:
            set_matching_state(ctx, 11);
            // A client gets here without having its card read by kCheckUserData, so the card
            // counts as not in. Its way leads to "new_card" once the host has matched.
            ctx.card_in = false;
            title_out();
            break;
        case kWaitEntryClient:
            // A client doesn't share the host's deadline: it gets 1800 frames of its own, shown as
            // 30 seconds, to answer the invitation.
            deadline = now + kTopUpFrames;
            footer_in(true);
            header_in();
            message(5);
            break;
        case kWaitMatchingClient:
            set_matching_state(ctx, 12);
            message(11);
            break;
        // No message and no deadline are set: these two end by their age in state_step().
        case kReadFailed:
        case kNetworkError: set_matching_state(ctx, 0); break;
        case kCarNotRegistered:
        case kDuplicateHost:
        case kNeedToTransfer:
            set_matching_state(ctx, 0);
            deadline = now + kFailureFrames;
            message(s == kCarNotRegistered ? 7 : s == kDuplicateHost ? 8 : 10);
            break;
        case kNotSuccessful:
            set_matching_state(ctx, 0);
            deadline = now + kFailureFrames;
            // The wording depends on whether the player had already agreed to take part; the same
            // flag later decides between the card screen and attract.
            message(entered ? 13 : 12);
            break;
        case kCommunicationFailed:
            set_matching_state(ctx, 0);
            deadline = now + kFailureFrames;
            message(entered ? 15 : 14);
            break;
        default: break;
    }
    const std::string shown = shown_message >= 0 ? ", B092_MSG " + std::to_string(shown_message) + ")" : ")";
    std::fprintf(stderr, "flow: frame %d: trial: %s::do_entry (matching_state %d%s\n", now, trial_state_name(s),
                 ctx.matching_state, shown.c_str());
}

// The message goes out with the layers that go with it in this state.
void TrialMatchingScreen::take_out() {
    if (state == kWaitMatchingHost) {
        matching_layer.out();
    } else {
        message_layer.out();
    }
    if (state == kExplanation || state == kWaitEntryHost || state == kWaitEntryClient) {
        if (footer_shown) {
            footer.out();
            footer_shown = false;
        }
    }
    // In kWaitEntryHost the header is already out, taken away with the explanation, and it comes
    // back with the recruitment. kShowOverview leaves it in, because the explanation goes on
    // showing it.
    if (state == kExplanation || state == kWaitEntryClient) {
        if (header_shown) {
            header_layer.out();
            header_shown = false;
        }
    }
    // From here state_step() ignores input and waits kMessageOut frames before it moves on, so a
    // decision can't be taken twice.
    phase = 2;
    out_frame = now;
}

// The order counts. The link view and the decision `w` are taken once and used for the whole tick,
// then the deadline is adjusted, then the state acts on it, and the movies advance last so that
// they show this tick's changes.
std::string TrialMatchingScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    now = flow.frame;
    answer.clear();
    nodes = trial_view(flow);
    const int n = present_count(nodes);
    // Set when the last tick saw at least two cabinets and this one sees at most one. A drop from
    // 3 to 2 is no loss of the link, and a cabinet that was alone from the start doesn't set it.
    if (present_nodes >= 2 && n <= 1) link_lost = true;
    present_nodes = n;
    const int w = net::trial_decide(nodes);
    if (state == kNone) {
        // The first state by decision 0 to 5. Decision 1 reads the card, the way to becoming host;
        // 2 joins a host as client; 5 waits until a host is chosen.
        static const int kByDecision[6] = {kReadFailed, kCheckUserData, kClientStart, kDuplicateHost, kDuplicateHost,
                                           kWaitForHost};
        go(flow, kByDecision[std::clamp(w, 0, 5)]);
    }
    // Only the recruiting and entry states count down here. The 600 frames of a failure message
    // use `deadline` too, but they run on with the menu timers off.
    const bool counting = (state >= kShowOverview && state <= kWaitMatchingHost) || state == kWaitEntryClient;
    // The recruiting time is a menu countdown: with the menu timers off its deadline moves with the frames,
    // so the screen waits for the other cabinets rather than running out.
    if (counting && !(header_layer.loaded() ? menu_countdown_runs(header_layer, timer_paused) : menu_timers_run()))
        ++deadline;
    if (state >= kShowOverview && state <= kWaitMatchingHost) {
        const int p = net::trial_participants(nodes);
        // With 600 frames left, a newcomer raises the rest to 1800, shown as 30 seconds; with 2400
        // left nothing changes. `participants` also follows a falling number, so a cabinet that
        // leaves and returns tops the time up again.
        if (p > participants && deadline - now <= kTopUpFrames) deadline = now + kTopUpFrames;
        participants = p;
    }
    if (header_layer.loaded() && counting) {
        const int left = seconds_left();
        if (left != shown_seconds) {
            header_layer.set("time_countdown00", double(left));
            shown_seconds = left;
        }
    }
    state_step(flow, in, w);
    for (MenuLayer* l : std::initializer_list<MenuLayer*>{&message_layer, &matching_layer, &title_layer, &header_layer,
                                                          &credit_layer, &footer})
        if (l->loaded()) l->tick();
    // Leaving the trial withdraws this cabinet from it. The answers "car_select" and "new_card"
    // are exempt: the entry and sync screens still need the matching state and the host flag.
    if (answer == "attract" || answer == "card") {
        set_matching_state(ctx, 0);
        ctx.trial_host = false;
        ctx.vs_presence = 100;
        std::fprintf(stderr, "flow: frame %d: trial: over -> %s\n", now, answer.c_str());
    }
    return answer;
}

// The first switch serves the states without a message, which act straight away. The rest go
// through the phases: message in, decision, message out, and then the next state or screen.
void TrialMatchingScreen::state_step(Flow& flow, const FlowInput& in, int w) {
    FlowContext& ctx = flow.context;
    const int age = now - state_frame;
    const bool gas = key_pressed(in, FlowKey::gas), brake = key_pressed(in, FlowKey::brake);
    const bool held_gas = in.held[int(FlowKey::gas)] != 0;

    switch (state) {
        case kCheckUserData:
            if (!net_wait(ctx, false)) return;
            // Errors are tested before the car list, so a read that failed isn't reported as a
            // card without a car.
            if (ctx.net_error >= 0 || ctx.touch_failed || ctx.card_error != 0) go(flow, kNetworkError);
            else if (ctx.card.cars.empty()) go(flow, kCarNotRegistered);
            else if (net_transfer_state() == 2 || net_transfer_state() == 3) go(flow, kNeedToTransfer);
            else {
                ctx.card_in = true;
                ctx.no_entry = false;
                // The list is known not to be empty here, so index 0 is a valid car.
                if (!valid_index(ctx)) ctx.car_index = 0;
                go(flow, kCheckOtherHost);
            }
            return;
        case kCheckOtherHost:
            // Decision 1 has to hold for ten frames in a row before this cabinet becomes host:
            // `count` is 0 on the first and 9 on the tenth. Decision 5, another cabinet still
            // deciding, starts the run again, unless there is a duplicate or the wait has passed
            // 90 seconds. This gives cabinets that read cards at the same moment time to see each
            // other.
            if (w == 1) {
                if (count++ >= 9) go(flow, kHostStart);
            } else if (w == 5 && !net::trial_duplicate(nodes) && !waited_out()) {
                count = 0;
            } else {
                go(flow, kHostStart);
            }
            return;
        case kHostStart:
        case kClientStart:
            // The next message waits until the title has gone. The limit of 120 frames keeps a
            // movie that doesn't raise its flag from holding the trial.
            if (title_layer.loaded() && !layer_flag(title_layer, "get_scene_flag_out") && now - title_out_frame < 120)
                return;
            go(flow, state == kHostStart ? kShowOverview : kWaitEntryClient);
            return;
        case kReadFailed:
        case kNetworkError:
            if (age >= kReadFailFrames) go(flow, kReturnToAttract);
            return;
        case kReturnToAttract: answer = "attract"; return;
        case kCancelToEntry: answer = "card"; return;
        default: break;
    }
    if (!message_state(state)) return;

    if (phase == 0) {
        if (state == kWaitMatchingHost) friend_states();
        if (age < kMessageIn) return;
        phase = 1;
        // For the overview this is the frame on which it moves on by itself; for the explanation
        // it is the earliest frame on which a waiting client is let in. Both are 300 frames after
        // the message became active, and the decision below already runs on this tick.
        if (state == kShowOverview || state == kExplanation) wait_until = now + 300;
    }
    if (phase == 2) {
        if (now - out_frame < kMessageOut) return;
        // The return states answer as their own step, on the next tick.
        if (!next_screen.empty()) answer = next_screen;
        else go(flow, pending);
        return;
    }

    // Phase 1: the state's decision.
    bool decided = false;
    const auto decide = [&](int s) {
        pending = s;
        decided = true;
    };
    switch (state) {
        case kWaitForHost:
            if (w == 5 && waited_out()) {
                std::fprintf(stderr, "flow: frame %d: trial: no host chosen within %.0f s\n", now, kSyncWaitSeconds);
                decide(kCommunicationFailed);
                break;
            }
            if (w == 5) break;
            // Once the wait is over, decision 1 means that nobody took the host's place, so this
            // cabinet reads its own card and tries for it.
            decide(w == 0 ? kReadFailed : w == 1 ? kCheckUserData : w == 2 ? kClientStart : kDuplicateHost);
            break;
        case kShowOverview:
            if (gas || now >= wait_until) {
                menu_tone(kToneDecide);
                decide(kExplanation);
            } else if (brake) {
                menu_tone(kToneBack);
                decide(kReturnToAttract);
                // take_out() leaves the header in for this state, because the explanation normally
                // follows. Going back to attract has to take it out here.
                if (header_shown) {
                    header_layer.out();
                    header_shown = false;
                }
            }
            break;
        case kExplanation:
            if (brake) {
                menu_tone(kToneBack);
                decide(kReturnToAttract);
            } else if (now >= deadline) {
                decide(kReturnToAttract);
            } else if (now >= wait_until && net::trial_client_waiting(nodes)) {
                decide(kWaitEntryHost);
            }
            break;
        case kWaitEntryHost:
        case kWaitEntryClient: {
            const int matching = state == kWaitEntryHost ? kWaitMatchingHost : kWaitMatchingClient;
            // Gas is tested ahead of the time limit and the link, so a press on the last frame
            // still enters the player.
            if (gas) {
                entered = true;
                menu_tone(kToneDecide);
                decide(matching);
            } else if (entered) {
                menu_tone(kToneDecide);
                decide(matching);
            } else if (brake) {
                menu_tone(kToneBack);
                decide(kReturnToAttract);
            } else if (state == kWaitEntryClient) {
                // Here a lost link counts as a communication failure, while a host that withdrew
                // or a deadline that passed counts as an unsuccessful match. The host's branch
                // below tests the time first.
                if (link_lost) decide(kCommunicationFailed);
                else if (w != 2 || now >= deadline) decide(kNotSuccessful);
            } else {
                if (now >= deadline) decide(kNotSuccessful);
                else if (net::trial_duplicate(nodes)) decide(kDuplicateHost);
                else if (link_lost || w != 2) decide(kCommunicationFailed);
            }
            break;
        }
        case kWaitMatchingHost: {
            friend_states();
            const int joined = net::trial_joined(nodes);
            if (joined != logged_joined) {
                std::fprintf(stderr, "flow: frame %d: trial: B092_4_1 recruitment: %d joined\n", now, joined);
                logged_joined = joined;
            }
            if (matching_layer.loaded()) matching_layer.set("closed_state00", held_gas ? 1.0 : 0.0);
            // Counts frames in a row: letting go of gas starts again from 0. The 60th frame held
            // closes the recruitment.
            held_frames = held_gas ? held_frames + 1 : 0;
            const char* reason = held_frames > 59                                   ? "start held 1 s"
                                 : matching_layer.loaded() &&
                                           layer_flag(matching_layer, "get_scene_flag_closed") ? "get_scene_flag_closed"
                                 : now >= deadline                                  ? "time up"
                                                                                    : nullptr;
            if (reason) {
                std::fprintf(stderr, "flow: frame %d: trial: B092_4_1 recruitment closed (%s), %d joined\n", now,
                             reason, joined);
                menu_tone(kToneDecide);
                // The host itself is one of those joined, so fewer than 2 means that no client
                // came.
                if (joined < 2) {
                    decide(kNotSuccessful);
                } else {
                    // Published before the closing animation, so the clients can already move on
                    // while this cabinet's picture goes out.
                    set_matching_state(ctx, 6);
                    std::fprintf(stderr, "flow: frame %d: trial: matched, %d joined (matching_state 6): entry\n", now,
                                 joined);
                    next_screen = "car_select";
                    decided = true;
                }
            } else if (net::trial_duplicate(nodes)) {
                decide(kDuplicateHost);
            } else if (link_lost || w != 2) {
                decide(kCommunicationFailed);
            }
            break;
        }
        case kWaitMatchingClient:
            // The match is tested before the link, so a client that the host has accepted goes on
            // to its entry even if the link dropped in the same frame.
            if (w == 3) {
                set_matching_state(ctx, 13);
                std::fprintf(stderr, "flow: frame %d: trial: the host matched (matching_state 13): entry\n", now);
                next_screen = "new_card";
                decided = true;
            } else if (link_lost) {
                decide(kCommunicationFailed);
            } else if (w != 2) {
                decide(kNotSuccessful);
            }
            break;
        default:  // the failure messages
            if (gas || now >= deadline) {
                if (gas) menu_tone(kToneDecide);
                // A player who had agreed to take part keeps the play and goes to the card screen;
                // otherwise the cabinet returns to attract.
                decide(entered ? kCancelToEntry : kReturnToAttract);
            }
            break;
    }
    if (decided) take_out();
}

// --- The sync screen ---

class TrialSyncScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&wait_layer}); }

private:
    MenuLayer wait_layer;
    bool host = false;
    int enter_frame = 0;
    // 0 until this cabinet has synced, then 1. It keeps the host from publishing 8 twice and the
    // client from raising its tune twice.
    int step = 0;
    double since = -1;  // flow_seconds() of the first tick
};

void TrialSyncScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    host = ctx.trial_host;
    // selected_car() is dereferenced just below and again in tick(), so an index outside the card
    // is put back to the first car beforehand.
    if (!valid_index(ctx)) ctx.car_index = 0;
    ctx.trial_intruded = true;
    const std::string& model = ctx.selected_car()->player_car;
    if (host)
        std::fprintf(stderr, "flow: frame %d: trial: ChoiceCarForTrialIntrusion: %s (car %d of the card)\n", flow.frame,
                     model.c_str(), ctx.car_index);
    else
        std::fprintf(stderr, "flow: frame %d: trial: TimeupCarSelect: %s (the guest's car)\n", flow.frame, model.c_str());
    if (wait_layer.load("DRIVE/battle_mode/B091_03_PLEASE_WAIT", 10)) wait_layer.in();
    set_matching_state(ctx, host ? 7 : 14);
    std::fprintf(stderr, "flow: frame %d: trial: SyncTrialIntrusionAs%s::do_entry (matching_state %d)\n", flow.frame,
                 host ? "Host" : "Client", ctx.matching_state);
    enter_frame = flow.frame;
}

std::string TrialSyncScreen::tick(Flow& flow, const FlowInput&) {
    FlowContext& ctx = flow.context;
    if (wait_layer.loaded()) wait_layer.tick();
    const net::TrialNodes nodes = trial_view(flow);
    if (flow.frame - enter_frame < 30) return {};
    // The 90 seconds start after the first 30 frames, and they use the clock, not frames, so a
    // slow frame rate doesn't lengthen them.
    if (since < 0) since = flow_seconds();
    if (flow_seconds() - since > kSyncWaitSeconds) {
        // The trial is over for this cabinet, as a failure after its entry is.
        set_matching_state(ctx, 0);
        ctx.trial_host = false;
        ctx.vs_presence = 100;
        std::fprintf(stderr, "flow: frame %d: trial: the others did not sync within %.0f s: over -> card\n",
                     flow.frame, kSyncWaitSeconds);
        return "card";
    }
    // The host works in two steps. When trial_sync_ready() holds it publishes 8, which releases
    // the clients; when they have synced in turn, it starts the versus. Both tests may pass in one
    // tick.
    if (host) {
        if (step == 0 && net::trial_sync_ready(nodes)) {
            ctx.vs_presence = 1;
            set_matching_state(ctx, 8);
            step = 1;
            std::fprintf(stderr, "flow: frame %d: trial: host: the clients are at 14: sync_id 1, matching_state 8\n",
                         flow.frame);
        }
        if (step != 1 || !net::trial_synced(nodes)) return {};
        // Starting also needs another present cabinet with sync id 3 or 5 to 7, that is, one ready
        // for the versus. This cabinet's own sync id is left out.
        bool versus = false;
        for (int i = 0; i < 4; ++i) {
            const int s = nodes.nodes[i].sync_id;
            versus = versus || (i != nodes.own_node && nodes.nodes[i].present && (s == 3 || (s >= 5 && s <= 7)));
        }
        if (!versus) return {};
        ctx.accept_challenges = true;
        ctx.versus_players = trial_player_count(nodes);
        ctx.mode = 4;
        std::fprintf(stderr, "flow: frame %d: trial: host: the clients are at 15: versus (sync_id 5, %d players)\n",
                     flow.frame, ctx.versus_players);
        return "versus_wait";
    }
    // The client waits until the host has synced, then does the rest once. Later ticks return here
    // and leave the screen standing, with the time limit above still running.
    if (step != 0 || !net::trial_host_synced(nodes)) return {};
    const FlowCar& car = *ctx.selected_car();
    int power = car.tune_power, handling = car.tune_handling;
    const net::TrialNode* host_node = nullptr;
    // Takes the first node in a host state, 4 to 9, that has sent a car. A host state without a
    // car is passed over, as there would be no tune to read.
    for (const net::TrialNode& n : nodes.nodes)
        if (!host_node && n.present && n.count >= 4 && n.count <= 9 && !n.car.empty()) host_node = &n;
    if (host_node) {
        const net::VsCar host_car = net::VsCar::read(host_node->car);
        // A peer's numbers are only trusted within the tune's range.
        const int hp = std::clamp(int(std::min<uint32_t>(host_car.tune_power, 24)), 0, 24);
        // The minimum is taken while the number is still unsigned: 4294967295 becomes 24, where a
        // cast to int first would have made it negative. Two halves of 24 would add up to 48, so
        // the level is limited to 34 next.
        const int hh = std::clamp(int(std::min<uint32_t>(host_car.tune_handling, 24)), 0, 24);
        const int level = std::min(hp + hh, kMaxTune);
        std::fprintf(stderr, "flow: frame %d: trial: SyncAtTuningLevelByHost before: level=%d, host_level=%d\n",
                     flow.frame, power + handling, level);
        trial_sync_tune(level, hh, power, handling);
        // The raised tune goes into the overrides, and the car's own tune on the card stays
        // untouched.
        ctx.tune_power_override = power;
        ctx.tune_handling_override = handling;
        ctx.trial_host_level = level;
        std::fprintf(stderr, "flow: frame %d: trial: SyncAtTuningLevelByHost after: level=%d (%d + %d), host_level=%d\n",
                     flow.frame, power + handling, power, handling, level);
    } else {
        std::fprintf(stderr, "flow: frame %d: trial: client: no car of the host on the link: tune %d + %d as it is\n",
                     flow.frame, power, handling);
    }
    ctx.accept_challenges = true;
    // Presence 3 and state 15 tell the host that this client is ready, so they follow the tune and
    // not the other way round.
    ctx.vs_presence = 3;
    ctx.versus_players = trial_player_count(nodes);
    set_matching_state(ctx, 15);
    step = 1;
    std::fprintf(stderr, "flow: frame %d: trial: client: the host is at 8: sync_id 3, matching_state 15 (%d players)\n",
                 flow.frame, ctx.versus_players);
    return {};
}

// The registrars run at program start and make the two screens known by name. Each visit builds a
// new object, so no state is carried over from an earlier trial.
const FlowScreenRegistrar g_trial_matching("trial_matching", [] { return std::make_unique<TrialMatchingScreen>(); });
const FlowScreenRegistrar g_trial_sync("trial_sync", [] { return std::make_unique<TrialSyncScreen>(); });

}  // namespace

}  // namespace vl
