// One face of a TrueType or OpenType font file (also the chosen face of a font collection), with every
// offset, count and glyph index that the file gives checked against the file before the rasteriser reads
// it: the table directory, the metric tables, the character map (looked up here, not by the rasteriser),
// the outlines of TrueType glyphs (checked per glyph, composites included) and the index structures of
// CFF outlines. A file or glyph that fails a check is refused, never read past its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl {

class TtfFace {
public:
    TtfFace();
    ~TtfFace();
    TtfFace(TtfFace&&) noexcept;
    TtfFace& operator=(TtfFace&&) noexcept;

    // Takes the file's bytes. In a collection the first face whose family name has the word "SC" is
    // chosen, else the first face. False, with the reason, when the file is not a usable font.
    bool load(std::vector<uint8_t> bytes, std::string* error = nullptr);
    bool loaded() const;
    int face_index() const;   // the face used within a collection (0 for a single font)
    int glyph_count() const;
    int units_per_em() const;

    // The glyph of a code point; 0 when the font has none (or its map points past the glyphs).
    int glyph_index(uint32_t code) const;
    // Pixels per font unit for an em of `pixels`.
    float scale_for_em(float pixels) const;
    // The glyph's advance width in font units.
    int advance(int glyph) const;
    // Whether the glyph's outline data lies within the file and is well formed (cached per glyph).
    bool outline_ok(int glyph) const;
    // The pixel box of the glyph at the scale (y down, relative to the pen on the baseline); false when the
    // glyph cannot be read.
    bool box(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const;
    // Renders the glyph's coverage at the scale into w x h bytes at `out` with the row pitch.
    void render(int glyph, float scale, uint8_t* out, int w, int h, int pitch) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vl
