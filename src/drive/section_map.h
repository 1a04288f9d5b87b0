// Which course section a point of the world lies in, and which sections are drawn with it, read from the
// game's section outline file of one course group and the common related-section table, without loading
// any course model. The replay keeps one map for the course group it settles on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vl {

// The course groups of the replay reader; the index is the course group number.
inline constexpr int kGroupCount = 11;
extern const char* const kGroups[kGroupCount];

// The index of a group name in kGroups (exact comparison), -1 when it is not there.
int group_index(const std::string& group);

class SectionMap {
public:
    // One flat triangle of a section outline: the x of corners 0, 1, 2, then their z. Heights are not kept.
    struct Tri {
        float x[3] = {};
        float z[3] = {};
    };

    std::map<int32_t, std::vector<Tri>> triangles;                 // by section, in file order
    std::map<int32_t, std::vector<int32_t>> related_by_section;   // the section first, then its company

    // Reads <root>/data/course/section/SECT_<group>.lua and the related-section table. True when at least
    // one triangle was stored (the related lists are read either way).
    bool load(const std::string& group);

    // The section whose outline holds (x, z), edges and corners included; sections are tried in ascending
    // order and the first triangle that holds the point decides. 0 when none does.
    int32_t section_at(float x, float z) const;

    // The stored related list of the section; else the section alone; empty for section 0.
    std::vector<int32_t> related(int32_t section) const;
};

}  // namespace vl
