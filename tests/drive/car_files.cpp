/*
 * Turns a TestCar or a list of TestEpisode into the text files that a FakeGame folder holds, by
 * building each text in a string and handing it to game.write. The texts carry commented-out keys,
 * decoy names, tabs and uneven spacing on purpose, so a reader that merely searches for a key
 * picks up a wrong number.
 */
#include "car_files.h"

#include <cstdio>

namespace vl::test {

namespace {
// Nine significant digits are enough to bring any float back unchanged, and short values stay
// short: 3.25f becomes "3.25".
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}
}  // namespace

TestCar plain_car(const std::string& folder, int model_id) {
    TestCar c;
    c.folder = folder;
    c.model_id = model_id;
    // Quarters are exact in binary, so tests can compare derived tyre numbers without a tolerance.
    for (int k = 0; k < 12; ++k) c.tire_pos.push_back(static_cast<float>(k) + 0.25f);
    c.width_entries = " 1.0,\n\t1.0, ";
    return c;
}

void write_car(const FakeGame& game, const TestCar& car) {
    const std::string base = car.tree + "/car/";
    // The decoy "VisualModelID" stands before the real key, and a commented-out key before both.
    std::string spec = "-- ModelID = 1\nCarName = \"" + car.folder + "\"\nVisualModelID = 120\n";
    // A negative id leaves the key out, so only the commented-out ModelID and the decoy
    // VisualModelID remain.
    if (car.model_id >= 0) spec += "ModelID\t = " + std::to_string(car.model_id) + " -- the logic's number\n";
    game.write(base + "specification/" + car.folder + "_Specification.lua", spec);

    std::string pos = "--[[ tyre contact points,\n  TirePos = { 99, 99 } ]]\nTirePos = {\n";
    // Numbers go four to a row: i % 4 opens the brace at 0 and closes it at 3, so twelve numbers
    // give three closed rows.
    for (size_t i = 0; i < car.tire_pos.size(); ++i)
        pos += (i % 4 == 0 ? "\t{ " : "") + num(car.tire_pos[i]) + (i % 4 == 3 ? " },\n" : ", ");
    pos += "}\nMufflerPos_N_N = { 1.0, 2.0, 3.0 }\nTireRadius = { 3.1, 3.2 }\n";
    game.write(base + "position/pos/getTirePos_" + car.folder + ".lua", pos);

    const std::string model = "tire_width = {" + car.width_entries + "}\n-- tire_outside_front = 99\n" +
                              "tire_outside_front = " + num(car.outside_front) + "\ntire_outside_rear  =  " +
                              num(car.outside_rear) + "\n";
    game.write(base + "tire/model_type/TireModelType_" + car.folder + ".lua", model);
    if (car.player_folder) game.make_dir(base + "car_data/playerCar/" + car.folder);
}

void write_tire_define(const FakeGame& game) {
    game.write("data/car/tire/script/TireDefine.lua",
               "-- width scales\nTIRE_WIDTH_SCALE_WIDE = 1.5\nTIRE_WIDTH_SCALE_NARROW\t= 0.75\n");
}

void write_rival_car_folder(const FakeGame& game, const std::string& folder) {
    game.make_dir("data/car/car_data/charCar/" + folder);
}

void write_story_file(const FakeGame& game, const std::vector<TestEpisode>& episodes) {
    std::string text = "// story series\r\n";
    for (const TestEpisode& e : episodes) {
        // Line order matters here: title, kind, race field, label, rival count, rival lines, then
        // a blank line.
        text += "Series_" + e.name + "\r\n";
        text += "RACEFIELD_STORY // kind\r\n";
        text += e.race_field + "\r\n";
        text += "LABEL_" + e.name + "\r\n";
        text += std::to_string(e.rivals) + "\r\n";
        for (const std::string& w : e.who) text += w + "\r\n";
        text += "\r\n";
    }
    game.write("data/Kova/ytConfigStorySeries.txt", text);
}

}  // namespace vl::test
