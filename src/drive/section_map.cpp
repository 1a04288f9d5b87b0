/*
 * Scans two Lua tables as plain text, without running them, and answers section queries from the
 * result. load empties both maps, fills the outlines and, for a known group, the related lists.
 * section_at then finds the section under a point, and related turns that number into the sections
 * to draw. Section 0 stands for no section when a point is looked up.
 */
#include "drive/section_map.h"

#include <string_view>

#include "data/folders.h"
#include "data/lua_params.h"
#include "drive/drive_lookup.h"

namespace vl {

// The order is part of the data: read_related picks the block of the related table by this index,
// so moving a name would give its group another group's lists.
const char* const kGroups[kGroupCount] = {
    "A_TOKYO",  "A_HAKONE",    "A_NAGOYA",   "A_OSAKA", "A_FUKUOKA",   "A_SHIBUYA",
    "A_IKEBUKURO", "A_TURNPIKE", "A_KOBE", "A_HIROSHIMA", "A_STORY",
};

int group_index(const std::string& group) {
    int found = -1;
    for (int i = 0; i < kGroupCount; ++i)
        if (group == kGroups[i]) found = i;
    return found;
}

namespace {

// The first number of the (at most) 16 bytes after `at`, truncated toward zero; 0 without one.
int32_t number_after(const std::string& text, size_t at) {
    // substr throws when it starts past the end; starting exactly at the end gives an empty text
    // and so 0.
    if (at > text.size()) return 0;
    const std::vector<float> v = numbers_in(std::string_view(text).substr(at, 16));
    if (v.empty() || !(v[0] > -2147483648.0f && v[0] < 2147483648.0f)) return 0;
    return static_cast<int32_t>(v[0]);
}

void read_outlines(const std::string& text, std::map<int32_t, std::vector<SectionMap::Tri>>& out) {
    int32_t section = 0;
    // Each "{" overwrites this and each "}" clears it, so only innermost blocks are read; an
    // enclosing block's "}" finds nothing open.
    size_t open = std::string::npos;  // the last unmatched "{"
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'S' && text.compare(i, 7, "SECT_ID") == 0) {
            // The number holds for all triangles that follow, until the next SECT_ID.
            section = number_after(text, i + 7);
        } else if (c == '{') {
            open = i;
        } else if (c == '}' && open != std::string::npos) {
            const std::vector<float> v = numbers_in(std::string_view(text).substr(open + 1, i - open - 1));
            open = std::string::npos;
            // A triangle is 18 numbers, six per corner: x comes from places 0, 6, 12 and z from 2,
            // 8, 14. Other blocks, and triangles before a section number, are ignored.
            if (section == 0 || v.size() != 18) continue;
            SectionMap::Tri t;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = v[6 * k];
                t.z[k] = v[6 * k + 2];
            }
            out[section].push_back(t);
        }
    }
}

// The related table: groups at depth 2 in kGroups order, entries at depth 4, and each entry's first
// list (depth 5) holding a section and the sections drawn with it.
void read_related(const std::string& text, int group, std::map<int32_t, std::vector<int32_t>>& out) {
    const size_t start = text.find("RELATED_SECTION");
    if (start == std::string::npos) return;
    int depth = 0;
    int block = -1;           // the current depth-2 block
    // Starts true so that no list is taken before an entry opens at depth 4.
    bool given = true;        // the current entry has given its list
    size_t list_open = 0;     // the "{" that opened the current depth-5 block
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
            if (depth == 2) ++block;
            if (depth == 4) given = false;
            if (depth == 5) list_open = i;
        } else if (c == '}') {
            if (depth == 5 && block == group && !given) {
                std::vector<int32_t> list;
                for (float v : numbers_in(std::string_view(text).substr(list_open + 1, i - list_open - 1)))
                    if (v > 0) list.push_back(v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MAX);
                // A later entry with the same first section replaces the earlier one. Even an
                // empty list uses up its entry's turn.
                if (!list.empty()) out[list.front()] = list;
                given = true;
            }
            --depth;
            // The table's outer brace has closed; whatever follows in the text belongs to
            // something else.
            if (depth == 0) return;
        }
    }
}

}  // namespace

bool SectionMap::load(const std::string& group) {
    triangles.clear();
    related_by_section.clear();
    const std::string root = game_root();
    read_outlines(lua_code(text_of(root + "/data/course/section/SECT_" + group + ".lua")), triangles);
    const int index = group_index(group);
    if (index >= 0)
        read_related(lua_code(text_of(root + "/data/course/parameter/relation/RelatedSection.lua")), index,
                     related_by_section);
    return !triangles.empty();
}

int32_t SectionMap::section_at(float x, float z) const {
    for (const auto& [section, tris] : triangles) {
        for (const Tri& t : tris) {
            // Each value tells on which side of an edge the point lies; equal signs mean inside,
            // whichever way the corners run. For (0,0), (10,0), (0,10) and the point (2,3) they
            // are 30, 50 and 20.
            const float e0 = (t.x[1] - t.x[0]) * (z - t.z[0]) - (t.z[1] - t.z[0]) * (x - t.x[0]);
            const float e1 = (t.x[2] - t.x[1]) * (z - t.z[1]) - (t.z[2] - t.z[1]) * (x - t.x[1]);
            const float e2 = (t.x[0] - t.x[2]) * (z - t.z[2]) - (t.z[0] - t.z[2]) * (x - t.x[2]);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) return section;
        }
    }
    return 0;
}

std::vector<int32_t> SectionMap::related(int32_t section) const {
    const auto it = related_by_section.find(section);
    if (it != related_by_section.end()) return it->second;
    if (section == 0) return {};
    return {section};
}

}  // namespace vl
