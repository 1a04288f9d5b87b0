// Writes a starting corpus for the fuzz targets into <folder>/<target>: small valid files made by the test
// writers (every texture format and vertex layout, zip archives of each entry form, layout movies, sound
// banks, message databases, trace streams), and a few hand-written JSON and Lua texts where no writer is.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/course_writer.h"
#include "fixtures/lmb_writer.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/nub_writer.h"
#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/trace_stream.h"
#include "fixtures/xmd_writer.h"
#include "fixtures/zip_writer.h"
#include "net/local_link.h"
#include "net/pb.h"

namespace {

using namespace vl::test;

// Creates missing parent folders too, and opening the stream truncates an existing file, so a
// second run replaces the seeds instead of adding to them.
void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes a four-vertex polygon in the requested formats. Every vertex is given two UV pairs
// whatever uv_count says, and its own index as bone, so the same data serves each layout.
NudPolySpec poly(uint8_t vf, uint8_t bf, uint8_t cf, uint8_t uvs, bool list) {
    NudPolySpec p;
    p.vertex_format = vf;
    p.bone_format = bf;
    p.colour_format = cf;
    p.uv_count = uvs;
    p.list = list;
    for (int i = 0; i < 4; ++i) {
        NudVertexSpec v;
        v.position = {float(i), float(-i), 0.5f};
        v.uvs = {{0.5f, 0.25f}, {1, 1}};
        v.bone = static_cast<uint32_t>(i);
        p.vertices.push_back(v);
    }
    // As a list, the indices are two whole triangles, 0 1 2 and 1 2 3. Otherwise they are two
    // strips, 0 1 2 3 and 3 2 1, parted by the restart index 0xFFFF.
    p.indices = list ? std::vector<uint16_t>{0, 1, 2, 1, 2, 3} : std::vector<uint16_t>{0, 1, 2, 3, 0xFFFF, 3, 2, 1};
    NudMaterialSpec m;
    m.textures = {{0x10, 1, 1, 2, 2, 3, 4, 1.0f}};
    m.params = {{"NU_a", {1, 2, 3, 4}}, {"NU_b", {0.5f}}};
    p.materials = {m};
    return p;
}

// Also carries binary content, such as the zip archives: copying by iterators keeps zero bytes
// that a C string would stop at.
void save_text(const std::string& folder, const std::string& name, const std::string& text) {
    save(folder, name, Bytes(text.begin(), text.end()));
}

// Three archives cover different entry forms: one with a stored manifest, a folder entry and an
// archive comment; one with its content below pack/, a data descriptor and zip64 records; and one
// where just the offset uses the zip64 form.
void zip_seeds(const std::string& folder) {
    const std::string manifest = "{\"id\": \"pack\", \"files\": [\"data/a.bin\"]}";
    ZipWriter plain;
    plain.add("pack.json", manifest, {.method = 0});
    plain.add("data/a.bin", std::string(300, 'a'));
    plain.add_dir("data/empty/");
    plain.finish({.comment = "seed"});
    save_text(folder, "plain", plain.bytes());
    ZipWriter nested;
    nested.add("pack/pack.json", manifest, {.data_descriptor = true});
    nested.add("pack/data/b.bin", "bbbb", {.zip64 = true});
    nested.finish({.zip64_end = true});
    save_text(folder, "zip64", nested.bytes());
    ZipWriter offset;
    offset.add("pack.json", manifest, {.zip64_offset_only = true});
    offset.finish();
    save_text(folder, "offset64", offset.bytes());
}

void json_seeds(const std::string& folder) {
    // The comma before the closing brace is not valid JSON, so this seed leads the strict and the
    // lenient reader apart.
    save_text(folder, "manifest", "{\"id\": \"pack\", \"name\": \"A pack\", \"version\": 2, \"files\": [\"a\", \"b\"],}");
    save_text(folder, "release",
              "{\"tag_name\":\"v1.2.3\",\"assets\":[{\"name\":\"x.zip\",\"size\":12,\"browser_download_url\":"
              "\"https://h/x\"}],\"draft\":false,\"prerelease\":null}");
    save_text(folder, "escapes", "[\"\\u00e9\\ud83d\\ude00\\n\\t\\\"\\\\\\/\", -1.5e3, true, {\"\": [[]]}]");
    save_text(folder, "machine",
              "{\"keychip\":\"VLP-AAAA\",\"program\":{\"package\":true,\"data_ok\":false},\"system\":{\"os\":"
              "{\"name\":\"Linux\"},\"cpu\":{\"threads\":8,\"cores\":-1},\"memory\":{\"total_mb\":16384}}}");
}

void card_parse_seeds(const std::string& folder) {
    // The value of st_lose_bits is 2^64 - 1, the largest unsigned 64-bit number. A reader that
    // passes it through a double would lose its low bits.
    save_text(folder, "card",
              "{\n  \"version\": 1,\n  \"driver\": \"\\u30a2\",\n  \"tickets\": 3,\n  \"cars\": [\n    {\"player_car\": "
              "\"PLC_SE3P\", \"story\": {\"st_lose_bits\": 18446744073709551615}, \"items\": [[14, 1]],"
              " \"time_attack\": {\"C1In\": {\"time\": 61234, \"sections\": [1, 2, 3, 4, 5, 6, 7], "
              "\"morning\": false}}}\n  ],\n  \"ta_ranking\": {}\n}\n");
    // Deliberately malformed: a plus sign, a lone minus, a word that merely begins with true, a
    // raw tab within a string, and a high surrogate left without its partner after a complete
    // pair.
    save_text(folder, "lenient", "[+5, -, 1e3, truex, \"raw\ttab\", \"\\ud83d\\ude00\\ud83d\"]");
}

// The names obj, LOAD_SPEED, DISP_MAX and CAR_STREET_LAMP_RATE are the ones the Lua target asks
// for. Rename one here and that reader no longer finds its entry in the seed.
void lua_seeds(const std::string& folder) {
    save_text(folder, "pivot", pivot_lua({{{1, 2, 3}, {4, 5, 6}}}, {{"obj", {7.5f, -8, 9e2f}}}));
    save_text(folder, "related", related_lua({{{{1, 2}, {3}}, {{4}}}}) + "LOAD_SPEED = { 1.5, { 2, 3 }, -.5 }\n");
    save_text(folder, "sections", sect_lua({{3, outline_square(0, 0, 10, 10)}}));
    // Mixes number forms (1e2, -3, .1) and writes the PATTERN and FREQUENCY pair once with a comma
    // between them and once without, so that mutations start from both spellings.
    save_text(folder, "values",
              "-- comment\nDISP_MAX = 120.5\nCAR_STREET_LAMP_RATE = { 0.5, 1e2, -3 }\n"
              "param = { day = { environment = { 1, 2, 3, 4 } }, night = { environment = { .1, .2, .3, .4 } } }\n"
              "PATTERN = 3, FREQUENCY = 30\nPATTERN = 4 FREQUENCY = 60\n");
    save_text(folder, "colour",
              "list = { { name = \"type1\", ListVec4 = { {1,0,0,1}, {0,1,0,1}, {0,0,1,1} }, ListFloat = { 1, .5, 10, .1 } } }\n");
}

void msgdb_seeds(const std::string& folder) {
    // The key A_1 comes twice, and one message contains a quote, a backslash and a line break, so
    // the writer's escaping and the handling of repeated keys are both in the seed.
    save_text(folder, "small",
              msgdb_lua({{"A_1", "text"}, {"B_2", "quote \" and \\ and\nline"}, {"A_1", "again"}},
                        {{"text", "English"}, {"quote", "more"}}));
    const SyntheticMsgdb synthetic = synthetic_msgdb(40, 7);
    save_text(folder, "synthetic", msgdb_lua(synthetic.messages, synthetic.translations));
}

void lmd_seeds(const std::string& folder) {
    LmbMovie m;
    m.strings = {"root", "", "clip", "label"};
    m.colors = {{255, 128, -1, 256}};
    m.transforms = {{1, 0.5f, -0.5f, 2, 10, 20}};
    m.positions = {{3.5f, -4}};
    m.bounds = {{0, 1, 100, 50}};
    m.atlases = {{7, 2, 256, 128}};
    m.actions = {{0x07, 0x00}, {0x96, 0x02, 0x00, 0x05, 0x01, 0x00}};
    m.props = {1, 30, 640, 480};
    // The index counts are multiples of three and each index is below the vertex count: one
    // triangle on three vertices here, two triangles on four below. The layout movie target treats
    // anything else in a parsed movie as broken.
    const LmbGraphic solid{0, 0, {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}}, {0, 1, 2}};
    const LmbGraphic tex{0, 64, {{0, 0, 0, 0}, {5, 0, 1, 0}, {5, 5, 1, 1}, {0, 5, 0, 1}}, {0, 1, 2, 0, 2, 3}};
    m.characters.push_back(lmb_shape(5, {solid, tex}, 0x1234, 1));
    LmbPlace place;
    // The placement names character 5, the id given to the shape above. Its depth, 16384, is
    // repeated in the sprite's second frame, where the removal must name the same depth to match
    // it.
    place.character = 5;
    place.placement_id = 1;
    place.name = 2;
    place.depth = 16384;
    place.transform = 0;
    place.clip_actions = {{1, 0}};
    LmbSprite sprite;
    sprite.id = 1;
    sprite.frames = {{lmb_place(place), {lmb_do_action(0, 1)}}, {{lmb_remove(16384)}}};
    sprite.keyframes = {{{lmb_do_action(1, 0)}}};
    sprite.labels = {{3, 1}};
    m.characters.push_back(lmb_sprite(sprite));
    m.characters.push_back({lmb_text_field(9, 3, 0, 2, 18.5f)});
    m.characters.push_back(lmb_static_text(10, 0xAA, 1));
    m.characters.push_back(lmb_button(11, 1, 1));
    const Bytes lmb = make_lmb(m);
    // The same movie is saved bare and inside its container, because the target reads an input
    // without container entries directly as a stream and otherwise follows the first entry.
    save(folder, "stream", lmb);
    save(folder, "movie", lmd_file(lmb, {Bytes(16, 0xEE)}));
}

void nub_seeds(const std::string& folder) {
    NubToneSpec mono;
    mono.name = "engine";
    mono.samples = sine_pcm(64, 1, 440, 48000);
    mono.loop = true;
    // The loop from 8 to 60 lies inside the 64 samples asked for above. The other two tones add a
    // stereo one with a label and one with 8-bit data.
    mono.loop_start = 8;
    mono.loop_end = 60;
    NubToneSpec stereo;
    stereo.name = "Pop_A";
    stereo.label = "label";
    stereo.channels = 2;
    stereo.samples = noise_pcm(32, 2, 5);
    NubToneSpec bytes8;
    bytes8.bits = 8;
    bytes8.bytes8 = Bytes(40, 0x80);
    const std::vector<NubToneSpec> tones = {mono, stereo, bytes8};
    // The fuzz target's framing: the names file's length, the names file, then the bank.
    const Bytes names = nub_names_bytes("BANK", tones);
    const Bytes bank = nub_bytes(NubSpec{tones});
    // The first four bytes are reserved for the length, which is copied in the byte order of the
    // machine that runs this. The names must follow directly, since that length is what tells
    // where the bank starts.
    Bytes input(4);
    const uint32_t n = static_cast<uint32_t>(names.size());
    std::memcpy(input.data(), &n, 4);
    input.insert(input.end(), names.begin(), names.end());
    input.insert(input.end(), bank.begin(), bank.end());
    save(folder, "bank", input);
}

void trace_seeds(const std::string& folder) {
    // One configuration block of 1128 equal bytes is shared by all three traces. The two 24-byte
    // inputs differ in value, so the two race records are distinguishable.
    const std::vector<uint8_t> config(1128, 0x11);
    const std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(24, 0), std::vector<uint8_t>(24, 1)};
    save(folder, "race", trace_bytes(race_records(config, inputs)));
    save(folder, "cut", trace_bytes(race_records(config, inputs, false, false)));
    FrameSpec frame;
    frame.frame = 0;
    frame.first = config;
    // Sets bits 1 and 2 and leaves bit 0 clear.
    frame.rivals_true = 0b110;
    frame.answered = {11, 19, 37};
    frame.link = true;
    save(folder, "frame", trace_bytes(frame_records(frame)));
}

}  // namespace

// Datagrams as the link target reads them: each after its two-byte little-endian length.
void link_seeds(const std::string& folder) {
    using vl::pb::Writer;
    // Messages are built from the inside out: the bytes of an inner writer become a string field
    // of the outer one. Car and sync are reused, so the status and the trial message agree on
    // them.
    const std::string car = Writer().s(1, Writer().u(1, 5).s(4, "DRV").u(5, 1).u(6, 2).u(7, 3).bytes).u(2, 1).bytes;
    const std::string course = Writer().u(1, 0).u(2, 3).u(3, 12).s(10, "0123").bytes;
    const std::string sync = Writer().u(1, 4).u(2, 7).bytes;
    const std::string status = Writer().s(2, car).s(3, course).s(5, Writer().u(1, 9).u(2, 1).bytes).s(9, sync).bytes;
    const std::string trial = Writer().s(2, car).s(9, sync).s(12, Writer().u(1, 2).s(2, "trial").bytes).bytes;
    std::string run;
    // The length goes low byte first: 300 bytes are written as 0x2C, 0x01. Two bytes can express
    // at most 65535, so a longer datagram would be cut apart wrongly when read.
    auto add = [&](const std::string& datagram) {
        run += char(datagram.size() & 0xFF);
        run += char(datagram.size() >> 8);
        run += datagram;
    };
    // Order matters, as the target gives datagram i to node i mod 4: the framed status goes to
    // node 0, the bare status to node 1, the trial to node 2 and the race frame to node 3. The
    // bare ones are there because the target also takes each datagram as a status without
    // unframing it.
    add(vl::net::link_frame(1, 1, false, status.data(), status.size()));
    add(status);
    add(trial);
    // The temporary string lives until the whole call expression ends, so the pointer from data()
    // stays valid while the frame is built.
    add(vl::net::link_frame(1, 2, true, std::string(vl::net::kRacePayloadBytes, '\x01').data(),
                            vl::net::kRacePayloadBytes));
    save(folder, "match", Bytes(run.begin(), run.end()));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    // Counts on across both loops so that no file overwrites another: version 1 gives nut0 and
    // nut1, version 2 gives nut2 and nut3, the second of each pair with lx set.
    int n = 0;
    for (uint16_t version : {1, 2}) {
        for (bool lx : {false, true}) {
            NutSpec spec{lx, version, {}, {}};
            for (uint8_t code : {kNutBc1, kNutBc2, kNutBc3, kNutRgba, kNutCode14})
                spec.textures.push_back(nut_texture(code, code, 8, 4, 2));
            spec.textures.push_back(nut_texture(std::nullopt, kNutBc1, 4, 4, 1, true));
            save(root + "/nut", "nut" + std::to_string(n++), make_nut(spec));
        }
    }
    // The models are kept after saving because the pair and the container below reuse them by
    // position, not by format: models[4] is the one with vertex format 6. Changing the format list
    // shifts these positions.
    std::vector<Bytes> models;
    for (uint8_t vf : {0, 1, 2, 3, 6, 7}) {
        NudSpec spec;
        spec.lx = vf == 3;
        // Sixteen objects per model, one for each bone and colour format pair. The remainder cf %
        // 3 yields 0, 2, 0 and 1 UV sets, and the parity of bf + cf chooses list or strip: object
        // o43 has no UV set and uses strips.
        for (uint8_t bf : {0, 1, 2, 4})
            for (uint8_t cf : {0, 2, 3, 4})
                spec.objects.push_back({"o" + std::to_string(bf) + std::to_string(cf), -1, {}, 0,
                                        {poly(vf, bf, cf, static_cast<uint8_t>(cf % 3), (bf + cf) % 2 == 0)}});
        models.push_back(make_nud(spec));
        save(root + "/nud", "nud" + std::to_string(vf), models.back());
    }
    save(root + "/nud", "pair", nud_back_to_back({models[0], models[1]}));
    const Bytes container = make_xmd({{models[1], xmd_id(1, 3), true}, {models[4], 2, false}});
    // The same container seeds two targets, once for the models inside it and once for the
    // container format itself.
    save(root + "/nud", "xmd", container);
    save(root + "/xmd", "nud", container);
    save(root + "/xmd", "plain", make_xmd(XmdSpec{{{to_bytes("abc"), 1}, {to_bytes("defgh"), 2}}, false, 0}));
    zip_seeds(root + "/zip");
    json_seeds(root + "/json");
    lua_seeds(root + "/lua");
    card_parse_seeds(root + "/card_parse");
    msgdb_seeds(root + "/msgdb");
    lmd_seeds(root + "/lmd");
    nub_seeds(root + "/nub");
    trace_seeds(root + "/trace");
    link_seeds(root + "/link");
    // The second entry carries an unknown member whose nested string is a closing brace. A scanner
    // that counted braces without heeding strings would end the entry too early.
    save_text(root + "/translation", "two",
              "{\"msg_a\": {\"src\": \"0a1b2c3d\", \"text\": \"x\", \"src_ja\": \"deadbeef\", \"text_ja\": \"y\"},\n"
              " \"port:Hello\": {\"src\": \"00000001\", \"text\": \"z\", \"extra\": [1, {\"a\": \"}\"}]}}");
    // A digit stands before the JSON, 0 for the journal here and 1 for the manifest below, so
    // neither file is a JSON document as a whole.
    save_text(root + "/update", "journal",
              "0{\"from\": \"v1.0.0\", \"to\": \"v1.1.0\", \"root\": \"/opt/vorlyn\", \"starts\": 1, \"ok\": false, "
              "\"files\": [[\"/opt/vorlyn\", \"/opt/vorlyn.old\"], [\"\", \"/x\"]]}");
    // A SHA-512 digest is 64 bytes, hence 128 hex digits; the repeated letter has the right length
    // without belonging to a real file.
    save_text(root + "/update", "manifest",
              "1{\"version\": \"v1.0.0\", \"files\": [{\"name\": \"vorlyn-linux-x86_64.zip\", \"size\": 1024, "
              "\"sha512\": \"" + std::string(128, 'a') + "\"}]}");
    save_text(root + "/saved_cards", "list",
              "{\"cards\": [{\"code\": \"12345678901234567890\", \"chip\": \"VL0011223344556677\", \"label\": "
              "\"mine\", \"added\": 1700000000, \"last_used\": 0, \"last_mode\": \"offline\", \"offline\": "
              "{\"driver\": \"RYO\", \"cars\": 2}, \"online\": {\"server\": \"https://s\", \"driver\": \"R\", "
              "\"cars\": -1}}]}");
    std::string camera = "# a still\nview =";
    // i % 5 is zero at 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix. The view thus becomes the
    // identity, and the projection gets 2 on its diagonal.
    for (int i = 0; i < 16; ++i) camera += i % 5 ? " 0" : " 1";
    camera += "\nproj =";
    for (int i = 0; i < 16; ++i) camera += i % 5 ? " 0" : " 2";
    camera += "\neye = 1 2 3\nlight_dir = 0 1 0 0\nfog_near = 1 2 3 4\nframe = 30\ncar =";
    for (int i = 0; i < 16; ++i) camera += " 0.5";
    // This last line ends in a carriage return and line feed while the others end in a line feed
    // alone, so both line endings occur in one file.
    camera += "\nenv_png = pictures/env.png\r\n";
    save_text(root + "/camera", "still", camera);
    return 0;
}
