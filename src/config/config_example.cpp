/*
 * Builds the text of a complete sample settings file as one string. config_example joins
 * hand-written blocks with lines generated from a default-constructed AppOptions, so the key, pad
 * and wheel bindings and the numbers printed beside them follow the program's defaults. The order
 * of the appends matters, because a line belongs to the section header before it.
 * drive_feel_example supplies the last section and can also be called by itself. Nothing is read
 * from the user's settings or written to disk here.
 */
#include "config/config_example.h"

#include <cstdarg>
#include <cstdio>

#include "config/options.h"

namespace vl {

namespace {

// One formatted group of lines (at most 160 bytes, like every generated group).
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf writes at most 159 characters and a terminator, and cuts longer text without any sign.
// This is why the settings are printed in several small groups; count the bytes before adding a
// key to one.
std::string fmt(const char* format, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // The array is local, but the return type copies it into a std::string before it goes away.
    return buf;
}

// These words are among those AppConfig::flag accepts, so a generated line reads back as the same
// value.
const char* on_off(bool b) { return b ? "on" : "off"; }

// These values are typed by hand and do not come from AppOptions, so a changed default must be
// changed here as well. Lines such as "#msaa = 4" are commented out on purpose: config_parse skips
// them, the key counts as absent, and the default for a missing line applies. The block ends
// inside [keys] with a line break, so the generated key lines must follow it directly. The text
// must not contain a closing parenthesis followed by a double quote, which would end the literal.
constexpr const char* kFixed = R"(# vorlyn.ini: the settings of vorlyn.
# Put it next to the vorlyn program or in ~/.vorlyn/. Lines starting with "#" are comments, and every
# setting below shows its default. Relative paths are relative to this file; "~/" is your home folder.
# The pause menu (Escape) writes what you change there back into this file line by line; the rest stays.

[game]
# The game data: the K4X20JPA07 folder (with data/, data_jp/ and Jz6Kova_Release_IDL0.dll). Empty: a
# K4X20JPA07 folder next to the program or one folder up; else vorlyn asks for it and writes the answer here.
data =
# The offline card's file. Empty: ~/.vorlyn/cards/<[network] access_code>.json (the launcher's card, the
# same number online); "none" = the built-in card, nothing is read or written.
card =
# Where the simulation writes (drive configurations, the logic host's files, ghosts of the built-in card).
# Empty: ../dumps/port/drive_work next to the game data when there is a dumps folder, else ~/.vorlyn/work.
work =
# Language of the texts: en (English; needs the English language pack on the Japanese data), ja (the game's
# Japanese), zh-CN (Simplified Chinese; its pack adds the Chinese pictures).
language = en
# Language packs (folders or .zip files in ~/.vorlyn/packs or packs/ next to the program): empty = the
# language's own pack when it is installed, none = no pack, or pack ids separated by commas.
pack =
# The menus' countdowns: arcade = as on the cabinet; off = they stand still (races, the attract screens and
# the test mode keep their time).
menu_timers = off
# The cabinet's registered region, shown on the name and number plates of cars made here and of the
# offline card: auto = this computer's country (Japan: JP-13; a country the game does not list: OCR),
# JP-01..JP-47 = a prefecture, or a country code (ARG, AUS, CHN, HKG, KOR, TWN, USA, GBR ...; OCR = other).
region = auto
# The first screen of the menu flow (attract = the title).
start = attract
# The ffmpeg program for the menu movies. Empty: looked for on PATH and in the usual install folders
# (/usr/bin, /usr/local/bin ...); off = no movies.
ffmpeg =

[window]
# The display mode: off = windowed; on = full screen, native or borderless by fullscreen_mode.
fullscreen = off
# native: the desktop's own full-screen mode; borderless: the window without a title bar over the whole
# screen, without a mode switch. Both draw at the display's native pixels.
fullscreen_mode = native
# The window size in display pixels: auto (a usual 16:9 size that fits the screen) or WxH (1280x720,
# 1600x900, 1920x1080, 2560x1440, 3200x1800, 3840x2160 ...). Resizing the window writes the size it was
# left at. An older key size (in points) is still read when there is no resolution line; high_dpi is ignored.
resolution = auto
# Only for a picture of another shape than the window (the development modes' 1360x768): linear, nearest
# or integer (whole multiples). The play mode draws at the window's own size.
filter = linear
# auto = one picture per 60 Hz frame (a 120 Hz display shows every second refresh), 1..4 refreshes per
# picture, or off (no waiting; pictures are then capped by frame_rate and fps_cap).
vsync = auto
# With vsync off: at most this many pictures a second (0 = no cap).
fps_cap = 1000
# 60 = one picture per game frame; 120 = 120 pictures a second on a 120 Hz display; display = every
# refresh. The game always runs 60 steps a second; above 60, pictures are interpolated (up to one step,
# 16.7 ms, behind). Needs a display of 90 Hz or more (60 otherwise).
frame_rate = 60
# The game's text above 1360x768: pixels = sharp square dots as on the cabinet, smooth = outlines drawn
# sharp at the window's size.
text = smooth
# Percent of the window's pixels the scene and the 2D layers are drawn at, then scaled (100 = 1:1; 50, 67,
# 75, 85 are cheaper; 125, 150, 200 supersample). Without the line: 100 in the play mode, 1360x768 in the
# development modes.
#render_scale = 100
# Multisampling of the 3D scene: 1 = off, 2, 4, 8 (most graphics chips go up to 4 or 8). Without the line:
# 4 in the play mode, 1 elsewhere.
#msaa = 4
# The performance overlay (F3 cycles it): off, fps, detailed.
perf_overlay = off
# The window's brightness, 50..150 percent (screenshots are not affected).
brightness = 100

[sound]
# Output level, 0..100 percent.
volume = 100
# The music and the menus' and HUD's sound effects, percent.
bgm = 100
se = 100
# Silence while the window is in the background.
mute_unfocused = off

[ui]
# Show keyboard keys or controller buttons in place of the cabinet footer's wheel and pedal icons.
hints = on
# Which buttons: auto (the kind of the controller in use), xbox, playstation, switch, keyboard.
glyphs = auto

[network]
# The launcher writes the server and the card here (server, access_code, chip_id; without them: offline,
# with the built-in shared card).
# crash_reports: after a crash, the report (~/.vorlyn/crash-*.txt: the error, registers, stacks, code and
# modules, version, system and GPU, the settings, the last events, the keychip, the card number, the
# folders, the end of the log) is sent at the next start. ask = sent to the server in use when online,
# asking first when offline (it would then go to the built-in default server); on = always send; off =
# send nothing and keep the reports here.
crash_reports = ask
# heartbeat: while the game runs with a server, tell the server every 60 s that this machine is on (the
# version, the screen kind: launcher, menu, race or idle, and the card number while a card is in).
# off = send none.
heartbeat = on
# insecure = on: accept the server's certificate without checking it (only for a server of your own with a
# self-made certificate); off checks it.
insecure = off

[versus]
# LAN versus: two to four computers on one network. Set on the settings screen's SYSTEM tab; takes effect
# at the next start. node = this machine's number 0..3, different on each (the lowest is the host); no node
# = the link is off. group = the same on every machine. peer = the other machines' addresses HOST[:PORT]
# separated by commas (needed where multicast does not get through). port = UDP, the same everywhere; allow
# it through the firewall. multicast = off: send only to the peers. interface = this machine's LAN address
# for the multicast group.
# node = 0
# group = 1
# peer = 192.168.1.20
# port = 50765
# multicast = on
# interface = 192.168.1.10

[keys]
# Keys of each action, separated by commas. Key names: A..Z, 0..9, F1..F25, Up, Down, Left, Right, Enter,
# Space, Tab, Escape, Backspace, Left_Shift, Kp_0 ...; modifiers Shift+, Ctrl+, Alt+, Cmd+; none = no key.
# menu = the pause menu (play mode); quit = leave at once (development modes). gear1..gear6, gear_r, gear_n
# put the gear lever straight into a gear like an H-shifter (manual gearbox; the game has no reverse, so
# gear_r is neutral).
)";

// Every line needs its leading "#". The prose holds "=" signs, and without the mark config_parse
// would store such a line as a setting, or warn about it if it had none.
constexpr const char* kPadComment = R"(# Gamepads of any make, named by the Xbox-style layout: buttons a b x y lb rb back start l3 r3, d-pad up
# down left right, axes left_x left_y right_x right_y lt rt (a leading "-" reverses an axis, as in -left_x).
# Lists are separated by commas; none = nothing. steer, gas and brake take the largest of their sources, and
# a button there counts as fully pressed. device: auto (the controller used last, a wheel first), off, or
# one device by its vendor:product (as in 1234:5678) or a part of its name. wheel_lock: the game's full lock
# for a wheel in degrees each way (135 = the cabinet's 270 lock to lock).
)";

// Explains the three rumble lines and is appended just before them. They are written under [pad],
// although their values are members of AppOptions itself and not of its pad bindings.
constexpr const char* kRumbleComment = R"(# The gamepad in use vibrates in a race (hits, scrapes, rumble strips, gear changes, the rev limiter);
# rumble_strength 0..100; rumble_triggers: the trigger motors where the pad has them (wheel spin, locked wheels).
)";

// Some keys have the same name here and in [pad] but are read apart. deadzone, for example, is
// accepted below 0.5 in [wheel] and below 1 in [pad], so text about one does not carry over to the
// other.
constexpr const char* kWheelComment = R"(# The wheel rig (racing wheels, H-shifters, pedal sets, handbrakes) is read at the same time and combined
# (steering from the wheel, gears from a separate shifter ...). Other joysticks (keyboards and mice with a
# joystick interface, macro pads, unknown devices) are not read until a binding names them.
# A device's own controls are written axis0 .., -axis0 (reversed), axis2(+1..-1) (a pedal released at +1
# and fully down at -1), button0 .., hat0_up / _right / _down / _left, and the gamepad names above (a wheel's
# cross, circle, square, triangle, share, options are a b x y back start).
# An at sign after a control followed by a device names that device (USB vendor:product such as 1234:5678,
# with "#2" for the second of two alike, or an SDL GUID, or a part of the name); without it a control reads
# every racing wheel. auto = each device's built-in layout (for a typical wheel: axis0 wheel, axis2 gas,
# axis3 brake, axis1 clutch, button4 / button5 paddles, button12..17 gears 1..6, button18 reverse; a shifter
# on its own: button0..5 gears 1..6, button6 reverse). An axis counts once it has moved after the device
# connected. gear1..gear6, gear_r: an H-shifter (no gear held = neutral; the game has no reverse).
# rotation: the wheel's own turn lock to lock as its driver sets it; deadzone: the wheel's centre;
# shifter_clutch = on: a new gear only with the clutch past half way; devices: more racing wheels by
# vendor:product, separated by commas (SDL's list and vorlyn's own are built in).
# The settings' Wheel Bindings page takes a binding when you press or move the control on any device.
)";

// The text holds bare percent signs, so it has to be appended as it is; given to fmt as a format,
// they would be taken for conversions.
constexpr const char* kFfbComment = R"(# The wheel's force feedback in a race as on the cabinet (the centring spring, the pull of a slide, the
# knocks of walls, cars and rumble strips). ffb_strength 0..100 (% of the cabinet's high level);
# ffb_spring / ffb_damper 0..200 (% of the cabinet's spring / viscosity); ffb_reverse = on: the forces the
# other way (for a wheel that pushes away from the centre).
)";

// Writes one "name = value" line per slot, in the order of pad_slot_list(). For [pad] the
// wheel-only slots are left out, because read_slots refuses them there with a warning and the
// sample would then complain about itself.
std::string slot_lines(const PadBindings& b, bool wheel) {
    std::string out;
    const std::vector<PadSlot>& slots = pad_slot_list();
    // The position in the list doubles as the slot number given to pad_slot_text, the same pairing
    // that read_slots relies on when it reads the lines back.
    for (size_t i = 0; i < slots.size(); ++i)
        if (wheel || !slots[i].wheel_only)
            out += std::string(slots[i].name) + " = " + pad_slot_text(b, static_cast<int>(i)) + "\n";
    return out;
}

}  // namespace

// The text starts with its own [input] header and ends with a line break, so it can be added after
// any complete line. Its numbers are written by hand, so they need changing together with the
// defaults they describe.
std::string drive_feel_example() {
    return R"([input]
# How the keys and a stick become the car's steering and pedals. The game takes the cabinet's wheel and
# pedals straight through, so the keys are ramped like a hand on a wheel. Times are in seconds; 0 = at once.
# Keys: centre to full lock with a key held, and full lock back to centre after the release (and over the
# centre).
steer_rise = 0.25
steer_return = 0.1667
# Keys: full lock up to speed_from km/h, falling to speed_lock (of full) at speed_to km/h; speed_lock = 1:
# off.
speed_from = 80
speed_to = 220
speed_lock = 0.5
# Keys: the pedals from where they start to act (the game's dead zones) to fully down, and back to released.
gas_rise = 0.1
gas_return = 0
brake_rise = 0.1
brake_return = 0
# A stick (its dead zone is [pad] deadzone): the deflection that is full lock, the response curve (1 =
# linear, more = finer near the centre), and whether the keys' speed limit applies to the stick too.
pad_outer = 0.95
pad_curve = 1.5
pad_speed = off
)";
}

// Each call builds the text afresh and gives the same result whatever settings file has been
// loaded.
std::string config_example() {
    // Left just as constructed: its members are the defaults that the sample promises to show.
    const AppOptions o;
    std::string out = kFixed;
    // Every action gets a line, the gears included. In a file made from this sample
    // drop_taken_gear_keys therefore finds each gear named and leaves its keys alone, even if the
    // user gives the same key to another action.
    for (int a = 0; a < kKeyActionCount; ++a) {
        const auto action = static_cast<KeyAction>(a);
        // The std::string around the name is needed because two plain C strings cannot be joined
        // with "+".
        out += std::string(key_action_name(action)) + " = " + key_list_text(o.keys.of(action)) + "\n";
    }
    // The leading line break leaves a blank line before the header, which config_parse skips. From
    // here on lines belong to [pad] and no longer to [keys].
    out += "\n[pad]\n";
    out += kPadComment;
    out += slot_lines(o.pad, false);
    // Fixed decimals keep float noise out of the file: 0.08f prints as 0.08 and a lock of 135 as
    // 135. A default dead zone with more than two decimals would be rounded, and the sample would
    // no longer state it exactly.
    out += fmt("deadzone = %.2f\nwheel_lock = %.0f\ndevice = %s\n", o.pad.deadzone, o.pad.wheel_lock,
               o.pad.device.c_str());
    out += kRumbleComment;
    // The printf attribute on fmt lets the compiler check these arguments, so a member that
    // changes type needs its conversion changed too.
    out += fmt("rumble = %s\nrumble_strength = %d\nrumble_triggers = %s\n", on_off(o.rumble), o.rumble_strength,
               on_off(o.rumble_triggers));
    out += "\n[wheel]\n";
    out += kWheelComment;
    // true adds the slots marked wheel_only, which are accepted in this section alone.
    out += slot_lines(o.wheel, true);
    // The fixed text of this group takes 77 bytes, which leaves 82 of fmt's 159 for the five
    // numbers. %g prints up to six significant digits without trailing zeros, so 0.05f appears as
    // 0.05.
    out += fmt("rotation = %.0f\ndeadzone = %g\ngas_deadzone = %g\nbrake_deadzone = %g\nclutch_deadzone = %g\n",
               o.wheel.rotation, o.wheel.deadzone, o.wheel.gas_deadzone, o.wheel.brake_deadzone,
               o.wheel.clutch_deadzone);
    // "none" is written out and not taken from the options. read_wheel_settings clears the list
    // and skips that word, so the line reads back as an empty list.
    out += fmt("shifter_clutch = %s\ndevices = none\n", on_off(o.wheel.shifter_clutch));
    out += kFfbComment;
    // Still part of [wheel], since no header comes between. The switches go through on_off so that
    // they print as words and not as 0 or 1.
    out += fmt("ffb = %s\nffb_strength = %d\nffb_spring = %d\nffb_damper = %d\nffb_reverse = %s\n", on_off(o.ffb),
               o.ffb_strength, o.ffb_spring, o.ffb_damper, on_off(o.ffb_reverse));
    // Comes last because it opens a new section: a wheel line appended after it would be read as
    // part of [input]. The extra line break separates it from the force feedback lines.
    out += "\n" + drive_feel_example();
    return out;
}

}  // namespace vl
