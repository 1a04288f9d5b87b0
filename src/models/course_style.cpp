// Course material styles: the game's course shader id of a material (the low 12 bits of its flags) turned
// into how the program's own course shaders draw the item, and the one-line description of an item.
#include <cstdio>
#include <string>

#include "models/blend.h"
#include "models/course.h"

namespace vl {

namespace {

// Indexed by the pass number that style_for works out from the raw8 bits.
const char* const kPassNames[4] = {"OPAQUE", "FAR", "SORT", "NEAR"};

}  // namespace

// Works in three steps: the shader id picks the features, the features and the texture count fix
// the slots, and the blend and raw8 fields give the draw state. An id that is not in the switch
// keeps the default features.
MaterialStyle Course::style_for(const NudMaterial& material, const std::string& name) {
    const uint32_t id = material.flags & 0xFFF;
    const bool hi = (material.flags & 0xF0000000u) == 0x20000000u;  // a type-2 material
    const int n = static_cast<int>(material.textures.size());
    MaterialStyle s;
    bool r = false, l = false, g2 = false;
    // Real water needs five textures, or six on a type-2 material; with fewer the item is drawn as
    // a plain reflection, without scrolling.
    auto water_or_reflect = [&](bool cube_water) {
        if (n >= (hi ? 6 : 5)) {
            s.water = true;
            if (cube_water) s.mode[0] = 1;
            s.anim = 2;
        } else {
            r = true;
        }
    };
    switch (id) {
        case 514: case 538: case 544: case 626: r = true; break;
        case 522: r = true; s.mode[2] = 2; break;
        case 529: s.depth_only = true; break;
        case 530: s.fade = 1; break;
        case 532: s.anim = 1; s.kanban = 0; break;
        case 533: s.anim = 1; s.kanban = 2; break;
        case 534: s.anim = 1; s.kanban = 3; break;
        case 537: water_or_reflect(true); break;
        case 539: water_or_reflect(false); break;
        case 545: l = true; break;
        case 546: r = l = true; break;
        case 548: s.anim = 1; s.kanban = 1; break;
        case 554: case 706: r = true; s.mode[0] = 1; s.mode[1] = 1; break;
        case 560: s.fade = 2; break;
        case 561: s.anim = 2; break;
        case 562: r = true; s.anim = 2; break;
        case 570: r = g2 = true; s.mode[0] = 1; s.mode[1] = 3; break;
        case 576: s.fade = 2; s.anim = 2; break;
        case 577: l = true; s.anim = 2; break;
        case 578: r = l = true; s.anim = 2; break;
        case 642: r = l = true; s.mode[1] = 1; break;
        case 657: s.fog_mode = 2; break;
        case 658: r = true; s.mode[1] = 1; break;
        case 672: s.anim = 1; s.kanban = 4; break;
        case 673: s.fog_mode = 2; s.anim = 2; break;
        case 674: r = true; s.mode[0] = 1; s.mode[1] = 2; break;
        case 688: s.fog_mode = 3; break;
        case 689: s.fog_mode = 1; break;
        case 690: r = l = true; s.mode[0] = 1; s.mode[1] = 1; break;
        case 705: s.fog_mode = 1; s.anim = 2; break;
        case 722: r = true; s.mode[2] = 1; break;
        default: break;
    }
    // A reflection needs a mask and a cube beside the base texture.
    if (r && n <= 2) r = false;
    s.reflect = r;
    s.layer = l;

    // On a type-2 material slot 1 belongs to the glow, which moves the mask, cube and layer up by
    // one. Id 546 has mask 1, cube 2, layer 3, and as type 2 glow 1, mask 2, cube 3, layer 4. Id
    // 690 keeps the shift although its glow stays off.
    const int t = hi && id != 529 && id != 530 ? 1 : 0;
    s.glow = hi && id != 529 && id != 530 && id != 690;
    if (s.glow) s.glow_slot = 1;
    if (r) {
        s.mask_slot = 1 + t;
        s.cube_slot = 2 + t;
        if (l) s.layer_slot = 3 + t;
    } else if (l) {
        s.layer_slot = 1 + t;
    }
    // Id 570 has a second base and a second mask, carried in the layer and glow slots. This has to
    // follow the glow assignment above, because it replaces that slot.
    if (g2) {
        s.layer_slot = 3 + t;
        s.glow_slot = 4 + t;
    }
    // A slot beyond the material's texture list becomes -1, so no index past the end leaves this
    // function.
    for (int32_t* slot : {&s.base_slot, &s.mask_slot, &s.cube_slot, &s.layer_slot, &s.glow_slot})
        if (*slot >= n) *slot = -1;
    if (n == 0) s.base_slot = -1;
    // The earlier count test does not know about the shift: a type-2 material with 3 textures
    // passes it, but its cube slot is 3 and has just become -1.
    if (r && s.cube_slot < 0) s.reflect = false;

    s.blend = material.blend & 0xFF;
    s.zwrite = (material.raw8 & 4) == 0;
    const uint16_t w8 = material.raw8;
    // Bit 1 clear means opaque, and bit 2 clear then means sorted; with both set, bit 8 tells near
    // from far. So raw8 values 0, 1, 3 and 11 give passes 0, 2, 1 and 3.
    s.pass = !(w8 & 1) ? 0 : !(w8 & 2) ? 2 : (w8 & 8) ? 3 : 1;
    s.sky = name.find("_BGSP") != std::string::npos;
    s.night_kind = night_kind_for(material.flags);
    return s;
}

// An index past the end gives "none". Each piece is printed into a fixed buffer with snprintf, so
// a very long name is cut short rather than overrunning.
std::string Course::describe(size_t i) const {
    if (i >= items.size()) return "none";
    const Item& d = items[i];
    const MaterialStyle& s = d.style;
    const NudMaterial& m = d.material;
    char head[512];
    std::snprintf(head, sizeof head,
                  "%s flags %08x src/dst %u/%u cull %u atest %u ref %u ref=%d mode %g,%g,%g blend %s %s%s idx %d",
                  d.name.c_str(), m.flags, unsigned{m.raw8}, unsigned{m.blend}, unsigned{m.cull}, unsigned{m.raw14},
                  unsigned{m.raw16}, s.reflect ? 1 : 0, double{s.mode[0]}, double{s.mode[1]}, double{s.mode[2]},
                  nu_blend_name(m.blend), kPassNames[s.pass & 3], s.zwrite ? "" : " nozwrite", d.index_count);
    std::string out = head;
    if (s.layer) out += " mt";
    if (s.glow) out += " glow";
    if (s.anim == 1) out += " kanban" + std::to_string(s.kanban);
    if (s.anim == 2) out += " scroll";
    if (s.fade == 1) out += " lamp";
    else if (s.fade != 0) out += " depth";
    if (s.water) out += s.mode[0] > 0 ? " water(cube)" : " water";
    if (s.night_kind != 0) out += " night" + std::to_string(s.night_kind);
    char at[128];
    std::snprintf(at, sizeof at, " at %.0f,%.0f,%.0f r %.0f", double{d.sphere[0]}, double{d.sphere[1]},
                  double{d.sphere[2]}, double{d.sphere[3]});
    out += at;
    out += " tex";
    for (const NudTexRef& ref : m.textures) {
        char t[32];
        const GpuTexture* tex = lib.get(ref.id);
        std::snprintf(t, sizeof t, " %08x%s", ref.id, !tex ? "(missing)" : tex->cube ? "(cube)" : "");
        out += t;
    }
    for (const auto& [pname, values] : m.params) {
        // A fog power of exactly 1 is left out of the line; any other value, or a list of several,
        // is printed.
        if (pname == "NU_FOGPOWER" && values.size() == 1 && values[0] == 1.0f) continue;
        out += " " + pname + "=";
        for (size_t k = 0; k < values.size(); ++k) {
            char v[32];
            std::snprintf(v, sizeof v, "%s%g", k ? "," : "", double{values[k]});
            out += v;
        }
    }
    return out;
}

}  // namespace vl
