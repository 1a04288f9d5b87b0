// The story's last screens after a race (finish scenes, the ending movie and its event scene, the BGM and
// meter rewards, the ticket and tune-tutorial messages; registered in screens_story_finish.cpp), and the
// length of a movie that cannot be decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// The play length in logic frames (60 a second) of an ASF movie from its file properties, read from the
// first 64 KiB; 0 when the file is unreadable or has no such header.
int movie_frames(const std::string& path);
int movie_frames_of(const std::vector<uint8_t>& head);

// The meter message picture of a meter id: file stem and number ("b061_12_get_mes_txt", 6 for meter 30);
// false for an id without one.
bool meter_message_picture(int meter, std::string& stem, int& number);
// The meter design the get-meter movie shows for a meter id.
int meter_select_value(int meter);
// The CD picture the get-BGM movie shows for a BGM id (0 for none).
int bgm_cd_value(int bgm);

}  // namespace vl
