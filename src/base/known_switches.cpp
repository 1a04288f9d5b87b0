// Every environment switch the program reads, with what it does, grouped by the subsystem that reads it.
// A value in quotes is the one the switch takes; "set" means any value, the empty one too. A base test
// compares this list with the names the sources read, so a new switch is added here with its first use.
#include "base/switches.h"

namespace vl {

namespace {

// Each entry pairs a switch's name with its help text, and the array takes its length from the
// entries, so a new line needs no count changed elsewhere. Neighbouring string literals join into
// one text, as in VL_FILE_FAIL, so a text split over lines needs its space before the closing
// quote and no comma between the pieces. The order is by subsystem and not by name (VL_LOG_LIMIT
// stands before VL_LIST), so a search must not assume sorted names. Defaults quoted here are only
// words: changing the 25 in VL_PROFILE_SPIKE's text alters the description, not a threshold, so
// text and reading code must be changed together.
constexpr KnownSwitch kSwitches[] = {
    // The program's start, window, pacing and test hooks (app)
    {"VL_ALLOW_USER_NETWORK", "set: a headless run on the user's own configuration stays online"},
    {"VL_AS_SWEEP", "a menu movie: the UI script sweep runs over it headless and the program exits with its result"},
    {"VL_CRASH_REPORTS", "set: a quiet window still takes part in crash reports"},
    {"VL_DATA_CHECK", "\"0\": no game data check at the start of a play run"},
    {"VL_FILE_FAIL", "\"CALL:NAME\" items joined by \",\" (CALL: create, write, sync_file, rename or sync_folder): "
                     "replacing a file of that name fails at that call, as on a full or read-only disk"},
    {"VL_FLOW_DRAW_EVERY", "a number N (1 or more): a flow batch run draws and shows a picture at every Nth flow step (in a race, every Nth "
                           "race frame), counted as the window's pictures"},
    {"VL_FLOW_GATES", "folder of the gate files that --flow-input holds written SCREEN+N^GATE:KEY wait for"},
    {"VL_FLOW_RACE_RANK", "a number: the race rank the menus take in place of the race's own"},
    {"VL_FX_FILE", "an effect file the course picture tool draws over its picture"},
    {"VL_GL_SHARE", "\"0\": no GL contexts for the loading threads: every texture and buffer is uploaded on the render thread"},
    {"VL_HOLD_UP", "SCREEN+N:SECONDS, comma separated: the main thread stops that long once, N steps into the screen; "
                   "SCREEN+N^GATE stops it there until the gate file GATE exists (VL_FLOW_GATES); SCREEN#V+N counts "
                   "from the screen's Vth entry"},
    {"VL_KEY_SCRIPT", "key and pad presses at given pictures or screens, so that program tests drive the menus"},
    {"VL_LANG", "the menus' language when --lang does not name one (before [game] lang)"},
    {"VL_LOG_LIMIT", "bytes: the bound of the log and its older half vorlyn.log.1 within a run, in place of 16 MiB "
                     "(at least 4096)"},
    {"VL_LIST", "a text: the course picture tool logs every course model item whose description holds it, then "
                "every traffic draw item"},
    {"VL_GIMMICK_TIME", "a frame: the course picture loads the stage gimmicks and shows them stepped to that frame"},
    {"VL_TRAIL_HISTORY", "a history file: the course picture draws the tail-lamp trails it records"},
    {"VL_MENU_CAR_AURA", "\"N[:steps]\": the --menu-car tool's aura value and how often it is stepped"},
    {"VL_MENU_HINTS", "the menus' input hints: \"off\", or the device their glyphs show (xbox, playstation, ...)"},
    {"VL_PACE_HZ", "a fixed display rate in Hz for tests and recordings, in place of the desktop's"},
    {"VL_PACE_LOG", "a file: one line of pacing times per picture"},
    {"VL_PACK", "the language pack when --pack does not name one (before [game] pack)"},
    {"VL_PAD_VIRTUAL", "set: the key script's pad goes through a virtual SDL controller, read like a real one"},
    {"VL_PICK", "\"x,y;...\": the scene drawn with item ids, the items under those points logged"},
    {"VL_PICK_OUT", "a file: the scene's item id picture"},
    {"VL_PREMAKE_BUDGET", "\"A,B\": the GPU pre-make budgets of a flow step: as a rule, and while a handover waits"},
    {"VL_QUIET_WINDOW", "set: a quiet test window (offline by default, own clipboard, no browser, no update check)"},
    {"VL_QUIT_AFTER_PICTURES", "a number above 0: the run ends after that many pictures, as after --quit-after"},
    {"VL_QUIT_GATE", "a file: the run ends at the first picture after it exists, as after --quit-after"},
    {"VL_RENDER_SWITCH", "\"N:RES:MSAA\" items joined by \",\": picture N switches the render size and multisampling"},
    {"VL_REPLAY_NIGHT_LIGHT", "\"off\": a night race without its night lighting"},
    {"VL_REPLAY_NIGHT_POST", "\"off\": a night race without its night post-processing"},
    {"VL_ROAD_PROBE", "\"STAGE;s1,s2,...;x,y,z;...\": prints the road heights under the points, then quits"},
    {"VL_SCENE_OUT", "a file prefix: the scene's colour targets of the second picture (with --shot)"},
    {"VL_SHOT_STEPS", "a number: a replayed scene's --shot writes that many numbered pictures"},
    {"VL_SHOW_WINDOW", "set: the window of a headless or quiet run is shown after all"},
    {"VL_TEST_BOOKKEEPING", "the bookkeeping file of the test mode, in place of the one in the user folder"},
    {"VL_TEST_RESIZE", "\"N:WxH\": picture N resizes the window's content to W x H pixels"},
    {"VL_VERSUS_MULTICAST", "\"off\": the run keeps off the shared link multicast group unless its command line asks"},
    {"VL_VIEW_FORCE", "a fraction: still pictures are drawn at that point between two logic frames"},
    {"VL_VS_INTRUDE_AT", "a race frame: a challenger intrudes into a race that is not versus at that frame"},
    {"VL_VS_PRESENCE", "a number: the cabinet's versus presence state (3 accepts challenges)"},
    {"VL_VS_RESULT_WAIT", "whole seconds: the longest a cabinet waits on a rival's result and continue (60)"},
    {"VL_VS_REALTIME", "set: a flow batch run waits for real time between steps"},
    {"VL_WINDOW_LOG", "set: logs the window's size and mode changes"},
    {"VL_WINDOW_SHOT", "\"KEY:PATH\" entries joined by \",\": saves the window at a screen or picture number"},

    // The launcher
    {"VL_LAUNCHER_CHECK_WAIT",
     "set: a server check started by a launcher picture, and the release check, are waited for before it is drawn"},
    {"VL_LAUNCHER_CLICK", "\"N:X:Y,...\": moves to stage point X, Y and presses the left button at picture N"},
    {"VL_LAUNCHER_SHIFT", "\"1\": Shift counts as held at start (tests); any other value: not held"},
    {"VL_LAUNCHER_SHOT", "\"N:PATH,...\": saves launcher picture N as a PNG file"},
    {"VL_LAUNCHER_TEXT", "\"N:TEXT|...\": types TEXT into the launcher at picture N"},

    // The menus' flow and its session with the server (flow)
    {"VL_ALLNET_ICON", "'0', '1' or '2': forces the network icon's value"},
    {"VL_AS_TRACE", "a layer name part: the script trace of the menu and HUD layers whose name holds it"},
    {"VL_BINGO_PLAYED", "a number: the bingo plays the session starts with, in place of the server's"},
    {"VL_BINGO_SEED", "a number: seeds the bingo draw, in place of the time"},
    {"VL_CARD_ERROR", "a positive number: the card touch fails with that error"},
    {"VL_CROWN_DEFAULT_PATH", "\"last\", \"random\" or a path number: the path of the built-in crown holders"},
    {"VL_FLOW_LOG", "\"1\": the menu log to standard error; else a file it is written to"},
    {"VL_FLOW_ONLY", "a layer name part: the menus draw only the layers whose name holds it"},
    {"VL_FLOW_RACE_RESULT", "a race result (\"rank,time,timeup ...\") that takes the race's place when one starts"},
    {"VL_FLOW_STUB_RACE", "\"kind:value,...\" (kinds ta, story): the races a stand-in screen starts on gas"},
    {"VL_MENU_CAR", "starting with '0': the menus and the launcher show no car"},
    {"VL_MENU_CAR_LOG", "set: logs the cars and live GPU objects of a menu car view when it opens and when its cars change"},
    {"VL_MOVIE_LOG", "set: logs the menu movie planes"},
    {"VL_POINTER_LOG", "set: logs the pointer targets of each screen; above 1 also surveys layers without any"},
    {"VL_PROBE_NO_TEXT", "set: the layer probe screen leaves its caption empty"},
    {"VL_SYS_TEXT", "starting with \"1\": the system texts of the menu layers; \"log\": those and their log"},
    {"VL_TEST_SCREENS", "not empty: the probe screens for program tests are registered"},

    // The menu screens (screens)
    {"VL_ATTRACT_LOG", "not empty and not \"0\": logs every attract page start"},
    {"VL_EXPEDITION_COUNTRY", "the expedition's opponent country when the session has none"},
    {"VL_EXPEDITION_ID", "a number: the expedition id when the session has none"},
    {"VL_FLOW_COUPON_END", "a time in seconds: the copied car's coupon period end, in place of the card's"},
    {"VL_GHOST_STAMP", "a stamp design: a ghost race without raced cars receives that stamp"},
    {"VL_GHOST_STAMP_WIN", "set: with VL_GHOST_STAMP, a win stamp is received as well"},
    {"VL_GHOST_VS_SCENE", "a scene type, or \"area:ramp\": forces the ghost battle's scene and ramp"},
    {"VL_RECEIVE_STAMP", "a stamp number: a challenger's stamp is received when the server sends none"},
    {"VL_STAMP_REWARD", "stamp designs joined by \",\": added to the stamp rewards"},
    {"VL_SUGOROKU_FROM", "a number: the expedition board walk starts at that many points"},
    {"VL_SUGOROKU_MOVES", "a number: the expedition board moves when the session has none"},
    {"VL_SUGOROKU_STOP", "0 to 5: the square the expedition roulette stops on"},
    {"VL_TRIAL_STATE", "a number: the trial matching state at the card entry"},
    {"VL_VS_SETUP", "starting with '0': only the loading and the intro screens wait for the other cabinets"},

    // The race on screen (race)
    {"VL_AFTER_FIRE", "\"off\": no exhaust after-fire"},
    {"VL_CARRYOVER", "a file copied as the logic's carry-over file of a story race that is run again"},
    {"VL_CAR_AMBIENT", "\"off\": the cars' ambient light does not follow the course's shade zones"},
    {"VL_CAR_LIGHT_LOG", "set: logs the cars' lamp inputs per frame"},
    {"VL_CHERRY_PETALS", "\"off\": no falling cherry petals"},
    {"VL_DRIVE_SIM", "\"native\" (the default) or \"helper\": which program runs the race logic"},
    {"VL_EES_CAR_LAMPS", "\"on\": the cars in event scenes keep their two extra lights"},
    {"VL_ENGINE_BLOW", "\"off\": no engine blow effect"},
    {"VL_FALLEN_LEAVES", "\"off\": no falling leaves"},
    {"VL_FALLING_LOG", "set: logs the falling petals and leaves"},
    {"VL_FOG", "\"fixed\": the fog does not follow the course's fog surfaces"},
    {"VL_FOG_LOG", "set: logs the fog the course gives each frame"},
    {"VL_GEAR_LOG", "set: logs the gear inputs and shifts of every live step"},
    {"VL_GOAL_SHOWN", "\"on\": the race shows the goal once it is reached"},
    {"VL_HALO_SCAN", "set: the head lamp halos are stepped on every frame and their mirror sprites logged"},
    {"VL_HEADLIGHTS", "\"off\": no head lamps at night; \"car\": course pictures make them from the car's pose"},
    {"VL_HEADLIGHT_GROUP", "a number: forces the head lamp group (its low two bits)"},
    {"VL_HEADLIGHT_LOG", "set: logs the head lamp group of each frame"},
    {"VL_IMAGELAG_SCAN", "set: the tail lamp image lags are stepped on every frame and logged"},
    {"VL_IMAGE_LAGS", "\"off\": no tail lamp image lags"},
    {"VL_INPUT_LOG", "set: logs the inputs of every live step (and the gear log)"},
    {"VL_JUNCTION", "\"on\" or \"off\": forces the course junction clips (default: only in versus on their stage)"},
    {"VL_KEEPOUT", "\"off\": the course keep-out clips are not loaded"},
    {"VL_LENS_FLARE", "\"off\": no lens flare"},
    {"VL_LENS_FLARE_LOG", "set: logs the lens flare"},
    {"VL_LENS_FLARE_SCAN", "set: logs every frame of the player's car so far that lies on a lens flare zone"},
    {"VL_MARK_CAM_LAG", "a number: how many frames the rival marks' camera lags the rival's frame (1 by default)"},
    {"VL_MIRROR_CHECK", "set: compares the computed and recorded rear-mirror cameras and logs the result"},
    {"VL_NAVI_LOG", "set: logs the mini map each frame"},
    {"VL_RACE_LINE", "\"off\": no race line"},
    {"VL_RACE_LINE_LOG", "set: logs the race line"},
    {"VL_REPLAY_ENV", "\"static\": no environment map drawn from the course"},
    {"VL_RESIM", "\"0\": a replay missing records is not run again through the logic"},
    {"VL_SCREEN_TONE", "\"off\": no screen tone; \"on\": the screen tone in event scenes too"},
    {"VL_SHADOW_FRAME", "\"car\": the car shadows ignore the race record's ground frame"},
    {"VL_SPARKS", "\"off\": no sparks"},
    {"VL_STAGE_SOUND", "\"off\": no stage sounds"},
    {"VL_STAGE_SOUND_LOG", "set: logs the stage sounds"},
    {"VL_STEER_LOG", "set: logs the keys and the gas, brake and steering made of them at every live step"},
    {"VL_STORY_RESIM", "\"0\": a story replay missing records is not run again through the logic"},
    {"VL_TIRE_LEAVES", "\"off\": no leaves thrown by the tyres"},
    {"VL_TIRE_MARKS", "\"off\": no tyre marks"},
    {"VL_TIRE_SMOKE", "\"off\": no tyre smoke"},
    {"VL_TRAFFIC_EASE", "\"off\": traffic cars keep the scene's light in the shade"},
    {"VL_TRAFFIC_EASE_SCAN", "set: the traffic cars' light is stepped from the race's start and logged"},
    {"VL_TRAILS", "\"off\": no tail lamp trails"},
    {"VL_TRAIL_SCAN", "set: the tail lamp trails are stepped on every frame"},
    {"VL_TUNNEL_LOG", "set: logs whether the player's car is in a TUNNEL zone"},
    {"VL_VIEW_LOG", "set: logs the race view's anchors and blending"},
    {"VL_VIEW_PROBE", "\"x,y,z;...\": logs where those world points fall in the picture (render-resolution pixels)"},
    {"VL_VS_LOG", "set: logs the versus link state every sixty steps"},
    {"VL_ZOZIV_FLASH", "\"off\": no ZOZIV flash"},
    {"VL_ZOZIV_LOG", "set: logs the ZOZIV unlocks and flashes"},

    // Race records, saves and the logic host (drive)
    {"VL_DRIVE_RECORD", "a path: every record of a live race goes to a trace log there (.2 for the second race ...)"},
    {"VL_EES_ACTOR_SHIFT", "\"off\": event scene actor ids from 144 up are not raised by 5"},
    {"VL_EES_CAM_OFFSET", "\"off\": event scene orbit shots lose their aim offsets"},
    {"VL_RACE_SAVE", "\"on\" or \"off\": forces race saves on or off"},
    {"VL_RACE_SAVE_DIR", "the folder of the race saves, in place of races/ in the user folder"},
    {"VL_ROAD_AT", "\"x,y,z;...\": the replay check reports the road height below those points"},
    {"VL_SIM_STOP_AT", "a step: a native race goes over to the logic host program at that step"},
    {"VL_TRAFFIC_SHOWN", "\"16b\": traffic byte 363 decides whether a traffic car is drawn"},
    {"VL_VS_STDIN_LOG", "a path: in link play, the configuration log and the bytes sent to the logic host"},

    // The native race logic (sim)
    {"VL_COLLIDE_LOG", "set: logs the collision steps"},

    // Car and course models (models)
    {"VL_BONNET_MAP", "\"off\": bonnets use their number and the older group table, not the bonnet map"},
    {"VL_CAR_MODEL_LOG", "starting with '1': logs each car's model file"},
    {"VL_CLIP_LIST", "set: logs the course items' clip state"},
    {"VL_JUNCTION_LOG", "set: logs the junction clips"},
    {"VL_KEEPOUT_LOG", "set: logs the keep-out clips; \"2\": also as the race view moves"},
    {"VL_LOAD_LOG", "set: logs the course models built and freed as the course streams"},
    {"VL_LOAD_RELEASE", "a number: the course's release speed, in place of the second LOAD_SPEED value"},
    {"VL_LOAD_SPEED", "a number: the course's build speed, in place of the first LOAD_SPEED value"},
    {"VL_MENU_AURA", "starting with '0': no aura around the menu cars"},
    {"VL_MENU_CUBE", "starting with '0': the menu cars reflect no cube map"},
    {"VL_NEON_KEY", "a number: the neon's key value (1 by default)"},
    {"VL_RIM_SCALE", "\"old\": the older rim scale"},
    {"VL_RIM_SHARE", "\"off\", \"id\" or \"all\": how story cars show another car's rims (else meshes are shared)"},
    {"VL_SHADOW_LOG", "set: logs the car shadows"},
    {"VL_SKY", "\"first\": the sky is drawn before the course"},
    {"VL_SKY_CULL", "starting with '0': the sky is not culled"},
    {"VL_TRAFFIC_LOG", "set: logs the traffic cars"},
    {"VL_WHEEL_COLOR", "\"two\": the wheels have two colour groups only"},
    {"VL_WHEEL_FIT", "starting with '1': a car without a wheel fit takes the one made from its track"},
    {"VL_WHEEL_RUN", "\"off\": the wheels do not turn"},
    {"VL_WHEEL_RW", "\"off\": no RW wheel parts"},

    // Effects (fx)
    {"VL_AURA_U", "\"zero\": the menu car aura's texture keeps u at 0"},
    {"VL_ENGINE_BLOW_LOG", "set: logs the engine blow effect"},
    {"VL_GIMMICK", "\"off\": no stage gimmicks"},
    {"VL_GIMMICK_LOG", "set: logs the stage gimmicks each frame; above 1 also each actor made or shown"},
    {"VL_HALO_LOG", "set: logs the head and tail lamp halos"},
    {"VL_IMAGELAG_LOG", "set: logs the tail lamp image lags"},
    {"VL_LAMP_HALO_RGB", "\"fixed\": the street lamp halos keep a fixed colour"},
    {"VL_LENS_FLARE_FRONT", "set: the lens flare only when the sun is in front"},
    {"VL_SPOTLIGHT", "\"off\": no head lamp spotlights"},
    {"VL_SPOT_LOG", "set: logs the head lamp spotlights"},
    {"VL_STROBO_LOG", "set: logs the strobe halos"},
    {"VL_TONE_LOG", "set: logs the screen tone each frame; above 1 also each of its animations as it starts"},
    {"VL_TRAIL_LOG", "set: logs the tail lamp trails"},
    {"VL_ZONE_HEIGHT", "a number: the height of the course's shade zones (80 by default)"},
    {"VL_ZOZIV", "\"on\": every ZOZIV effect shown; \"off\": none unlockable by a course"},

    // Drawing (gpu)
    {"VL_DRAW_LOG", "not empty and not starting with '0': logs the draw lists"},
    {"VL_DRAW_ORDER", "\"old\": the older draw order"},
    {"VL_FULL_REDRAW", "\"1\": every pass draws every picture, also what is drawn already (for comparing)"},
    {"VL_MIRROR_FOG", "\"off\": the rear mirror keeps the fog colours but no fog amount"},

    // The race's HUD (hud)
    {"VL_CUTIN_LOG", "set: a line per logic frame of the story cut-ins"},
    {"VL_HUD_LOG", "empty, \"all\" or a layer name part: logs the frames of those HUD layers"},
    {"VL_METER_LOG", "set: logs the meters"},
    {"VL_TA_HOLD", "a number of frames: how long the time attack display holds (173 by default)"},

    // The UI movies and their fonts (ui)
    {"VL_CJK_FONT", "\"ttf\": all UI text in the CJK TrueType font; any other value: only where needed"},
    {"VL_QUORIN_EXE_ORDER", "starting with '1': movie handlers and timelines run through the action queue"},
    {"VL_TEXT_FIT_LOG", "set: logs how UI texts are fitted to their fields"},
    {"VL_TEXT_STYLE_LOG", "set: logs the styles of the UI texts"},

    // The overlay, the profiler and text fields (overlay)
    {"VL_CJK_FONT_FILE", "the CJK fallback font file, tried first"},
    {"VL_PROFILE", "turns the frame profiler on (\"0\" or empty: off; \"gpu\": each GPU stage on its own)"},
    {"VL_PROFILE_EVERY", "a number: the profiler reports every that many pictures"},
    {"VL_PROFILE_SKIP", "a number: the profiler leaves out that many first pictures"},
    {"VL_PROFILE_SPIKE", "milliseconds: the slow picture threshold of the profiler (25 by default)"},
    {"VL_TEST_CLIPBOARD", "the text the in-memory clipboard starts with"},

    // Controllers and input prompts (input)
    {"VL_FFB_LOG", "\"1\": the force feedback log to standard error; else a file it is written to"},
    {"VL_GLYPH_OUTLINE", "starting with \"1\": the outlined variants of the input glyphs first"},
    {"VL_PAD_FAKE", "a list of fake controllers (\"g29, hgp, ...\") read in place of the real ones"},
    {"VL_PROMPT_DIR", "the folder of the input prompt icons"},

    // Sound (audio)
    {"VL_DEVICE_DUMP", "a file: everything sent to the sound device, raw"},
    {"VL_FX_CLAMP", "\"off\": the race sounds' effect send is not clamped to 1"},
    {"VL_MIX_DUMP", "a file: the mixer's output of a sound capture, raw"},
    {"VL_MIX_DUMP_SYS", "a file: the mixer's output of a system sound capture, when VL_MIX_DUMP is not set"},
    {"VL_MIX_LOG", "a file: the mixer's trace of a sound capture"},
    {"VL_MIX_LOG_SYS", "a file: the mixer's trace of a system sound capture, when VL_MIX_LOG is not set"},
    {"VL_SOUND_LOG", "set: logs the race and system sounds; a number sets how much"},

    // Game data, folders and languages (data)
    {"VL_FFMPEG", "the movie decoder program (\"off\" or \"none\": no movies); [game] ffmpeg fills it when unset"},
    {"VL_FILE_CACHE", "\"0\": no file cache"},
    {"VL_LANG_DIR", "the folder of the translation files"},
    {"VL_LOCALE", "the game data's edition: \"export\", \"en\" or \"1\" the export one, else the Japanese"},
    {"VL_PACKS_DIR", "a folder searched first for game packs"},
    {"VL_SYSTEM_COUNTRY", "a two-letter country code, in place of the system locale's"},
    {"VL_THREADS", "the number of worker threads (0 to 15; default: hardware threads less one)"},

    // The network link between cabinets (net)
    {"VL_VS_DUMP", "a folder: the first status and the first race datagram sent, written once each"},
    {"VL_VS_REC", "a file: every link datagram sent or received, with a header"},

    // Crash reports, presence and updates (service)
    {"VL_CRASH_SERVER", "the crash report server of an offline run, in place of the built-in one"},
    {"VL_CRASH_TEST_AT", "\"SCREEN[+N]:KIND\": a test crash of that kind on that screen (N pictures after)"},
    {"VL_HEARTBEAT", "\"off\"/\"0\" or \"on\"/\"1\": forces the heartbeat off or on"},
    {"VL_HEARTBEAT_SECONDS", "a number of seconds (1 or more): the heartbeat's period"},
    {"VL_UPDATE_KEY", "the update signature's public key, taken only with VL_UPDATE_URL"},
    {"VL_UPDATE_NO_RESTART", "set: a rolled-back update does not restart the program"},
    {"VL_UPDATE_ROOT", "the folder an update replaces, in place of the running program's"},
    {"VL_UPDATE_URL", "the release feed, in place of the built-in one (plain http allowed)"},
    {"VL_UPDATE_VERSION", "the program's version for the update check, in place of the built-in one"},

    // Desktop services (platform)
    {"VL_TEST_DIALOG", "\"0,1,...\": the answers to the desktop's questions, in order (the last one repeats)"},
    {"VL_TEST_OPEN_FILE", "the scripted answers of the file chooser"},
    {"VL_TEST_OPEN_URL", "set: addresses are not opened in the browser"},
    {"VL_TEST_PICK", "the folder the folder chooser answers (\"cancel\": none)"},
};

}  // namespace

// The only way to the table from outside this file, since the array sits in an unnamed namespace.
// The span takes its length from the array's type, so added or removed entries reach callers with
// no change here. Nothing is copied: the span points into the constant array, which lasts for the
// whole run, so a caller may keep it, and several threads may read it without a lock. The array is
// constexpr and so set before any code runs, which lets even another file's static initialiser
// call this. The subsystem headings are comments and not data, so a caller sees one flat list in
// the order written above.
std::span<const KnownSwitch> known_switches() { return kSwitches; }

}  // namespace vl
