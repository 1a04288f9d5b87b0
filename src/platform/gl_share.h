// GL contexts for the loading threads. A few contexts share their objects with the window's, so that the
// textures and buffers prepared ahead are uploaded on the thread that decoded them instead of on the render
// thread. A loading thread borrows one context for the length of one upload and hands the object out only
// once its fence has signalled: the render thread never sees a half-made object.
//
// An object made here stays owned by its handle until the render thread takes its GL name over (once, for
// one image or buffer); a handle released before that deletes the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::gfx::share {

// Render thread, with the window's context current: makes up to `count` contexts sharing its objects.
// False, with the reason, when the driver refuses them (then none is kept and uploads stay on the render
// thread). Opening again first closes.
bool open(int count, std::string* why);
// Render thread, while the window's context is still current: waits for borrowed contexts to come back
// and deletes them. Logs what the loading threads made.
void close();
// The handle the native makers take: non-null while contexts are open. Any thread.
void* device();

// Any thread. A texture of format 0 BC1, 1 BC2, 2 BC3, 3 BGRA8, 4 RGBA8; the data holds the levels one
// after another, each with its faces (six for a cube) of level_bytes[i] bytes and row_bytes[i] bytes per
// row. Null when no context is open or the upload failed.
void* new_texture(int format_index, bool cube, int width, int height, int mip_levels, const uint8_t* data,
                  const int row_bytes[], const int level_bytes[]);
// Any thread. A buffer holding the bytes; null when no context is open or the upload failed.
void* new_buffer(const void* bytes, size_t length);
// Any thread. Deletes the object's GL name unless the render thread took it over; null is ignored.
void release(const void* object);

// Render thread: the GL name of a texture made here when it matches this description and was not taken
// before (it is the caller's from now on); 0 otherwise.
uint32_t take_texture(const void* object, int format_index, bool cube, int width, int height, int mip_levels);
// The same for a buffer of `size` bytes.
uint32_t take_buffer(const void* object, size_t size);

// Render thread: an image or buffer whose content was uploaded by the render thread itself.
void note_render_upload(bool texture);

}  // namespace vl::gfx::share
