// A menu movie shown as a plane among a screen's layers: the movie decoded by the external decoder, its
// music on the sound service, one sample shown for two logic steps, drawn over the whole stage. Without a
// decoder the plane draws nothing and keeps playing until the screen stops it. Main thread only.
#pragma once

#include <string>

#include "data/video_decoder.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "ui/ui_renderer.h"

namespace vl {

class MoviePlane {
public:
    int order = 0;          // draw order among the screen's layers
    VideoDecoder decoder;
    int movie = -1;         // the opened movie, -1 none
    int ticks = 0;          // logic steps since play
    int shown = -1;         // the sample in `texture`, -1 none
    bool playing = false;
    GpuTexture texture;
    UiRenderer renderer;    // never loaded: draws the texture over the stage

    MoviePlane() = default;
    ~MoviePlane();
    MoviePlane(const MoviePlane&) = delete;
    MoviePlane& operator=(const MoviePlane&) = delete;

    // False for a number outside 0..3 or a missing file (the plane unchanged); true otherwise, also when
    // no decoder is available.
    bool open(int number);
    void play();
    // One logic step: true while the movie runs.
    bool tick();
    void stop();
    // The sample due now, -1 none.
    int sample() const;
    void draw(const RenderTarget& target);
    // The music of a movie number (kMovies), -1 outside the table.
    static int music(int number);
};

}  // namespace vl
