// The OpenGL entry points the GPU layer uses, loaded at run time from the current context (no link-time
// dependency on a GL library). Names drop the "gl" prefix: gl::DrawArrays is glDrawArrays.
//
// gl_load() must run with a current context; it fills every pointer and answers whether the required ones
// were found. Optional entry points (newer than 3.3) stay null when the context lacks them.
#pragma once

#include <GL/glcorearb.h>

#include <string>

// X(type, name, required)
#define VL_GL_FUNCS(X)                                                                 \
    X(PFNGLGETERRORPROC, GetError, 1)                                                  \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, 1)                                            \
    X(PFNGLGETINTEGER64VPROC, GetInteger64v, 1)                                        \
    X(PFNGLGETSTRINGPROC, GetString, 1)                                                \
    X(PFNGLGETSTRINGIPROC, GetStringi, 1)                                              \
    X(PFNGLENABLEPROC, Enable, 1)                                                      \
    X(PFNGLDISABLEPROC, Disable, 1)                                                    \
    X(PFNGLENABLEIPROC, Enablei, 1)                                                    \
    X(PFNGLDISABLEIPROC, Disablei, 1)                                                  \
    X(PFNGLVIEWPORTPROC, Viewport, 1)                                                  \
    X(PFNGLSCISSORPROC, Scissor, 1)                                                    \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, 1)                                            \
    X(PFNGLFINISHPROC, Finish, 1)                                                      \
    X(PFNGLFLUSHPROC, Flush, 1)                                                        \
    X(PFNGLGENBUFFERSPROC, GenBuffers, 1)                                              \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, 1)                                        \
    X(PFNGLBINDBUFFERPROC, BindBuffer, 1)                                              \
    X(PFNGLBUFFERDATAPROC, BufferData, 1)                                              \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, 1)                                        \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange, 1)                                    \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, 1)                                    \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, 1)                              \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, 1)                                    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, 1)                            \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer, 1)                          \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, 1)                    \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, 1)                  \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor, 1)                            \
    X(PFNGLGENTEXTURESPROC, GenTextures, 1)                                            \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, 1)                                      \
    X(PFNGLBINDTEXTUREPROC, BindTexture, 1)                                            \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, 1)                                        \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, 1)                                              \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, 1)                                        \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D, 1)                          \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D, 1)                    \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, 1)                                        \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, 1)                                  \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, 1)                            \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, 1)                                  \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, 1)      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, 1)                                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, 1)                              \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, 1)                                    \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, 1)                          \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, 1)                    \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, 1)                      \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers, 1)                                            \
    X(PFNGLREADBUFFERPROC, ReadBuffer, 1)                                              \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, 1)                                    \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv, 1)                                        \
    X(PFNGLCLEARCOLORPROC, ClearColor, 1)                                              \
    X(PFNGLCLEARDEPTHPROC, ClearDepth, 1)                                              \
    X(PFNGLCLEARSTENCILPROC, ClearStencil, 1)                                          \
    X(PFNGLCLEARPROC, Clear, 1)                                                        \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi, 1)                                        \
    X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv, 1)                                        \
    X(PFNGLREADPIXELSPROC, ReadPixels, 1)                                              \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, 1)                                            \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers, 1)                                      \
    X(PFNGLBINDSAMPLERPROC, BindSampler, 1)                                            \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, 1)                                \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf, 1)                                \
    X(PFNGLCREATESHADERPROC, CreateShader, 1)                                          \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, 1)                                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader, 1)                                        \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, 1)                                            \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, 1)                                  \
    X(PFNGLDELETESHADERPROC, DeleteShader, 1)                                          \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, 1)                                        \
    X(PFNGLATTACHSHADERPROC, AttachShader, 1)                                          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, 1)                                            \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, 1)                                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, 1)                                \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, 1)                                        \
    X(PFNGLUSEPROGRAMPROC, UseProgram, 1)                                              \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex, 1)                          \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, 1)                            \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv, 1)                    \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, 1)                              \
    X(PFNGLUNIFORM1IPROC, Uniform1i, 1)                                                \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, 1)                              \
    X(PFNGLCOLORMASKIPROC, ColorMaski, 1)                                              \
    X(PFNGLDEPTHMASKPROC, DepthMask, 1)                                                \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, 1)                                                \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate, 1)                            \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate, 1)                                \
    X(PFNGLSTENCILMASKPROC, StencilMask, 1)                                            \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, 1)                                \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, 1)                        \
    X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei, 0)                              \
    X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei, 0)                      \
    X(PFNGLBLENDCOLORPROC, BlendColor, 1)                                              \
    X(PFNGLCULLFACEPROC, CullFace, 1)                                                  \
    X(PFNGLFRONTFACEPROC, FrontFace, 1)                                                \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset, 1)                                        \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, 1)                                              \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, 1)                                          \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced, 1)                            \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced, 1)                        \
    X(PFNGLGENQUERIESPROC, GenQueries, 1)                                              \
    X(PFNGLDELETEQUERIESPROC, DeleteQueries, 1)                                        \
    X(PFNGLBEGINQUERYPROC, BeginQuery, 1)                                              \
    X(PFNGLENDQUERYPROC, EndQuery, 1)                                                  \
    X(PFNGLGETQUERYOBJECTIVPROC, GetQueryObjectiv, 1)                                  \
    X(PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v, 1)                            \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, 1)                                      \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, 1)                                            \
    X(PFNGLFENCESYNCPROC, FenceSync, 1)                                                \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync, 1)                                      \
    X(PFNGLDELETESYNCPROC, DeleteSync, 1)                                              \
    X(PFNGLBUFFERSTORAGEPROC, BufferStorage, 0)                                        \
    X(PFNGLCLIPCONTROLPROC, ClipControl, 0)                                            \
    X(PFNGLGETINTERNALFORMATIVPROC, GetInternalformativ, 0)                            \
    X(PFNGLINVALIDATEFRAMEBUFFERPROC, InvalidateFramebuffer, 0)

namespace vl::gl {

// Turns one table row into a declaration: the DrawArrays row becomes `extern PFNGLDRAWARRAYSPROC
// DrawArrays;`. The third argument is unused here but must be accepted, since the table hands
// three to whatever macro it is given. The semicolon belongs to the macro because the table puts
// nothing between its rows. A new entry point needs just one new row: the definition and the
// loading expand the same table. The row's type must be the one for that very function, as the
// loader casts the looked-up address to it and the compiler can't notice a mismatch.
#define VL_GL_DECLARE(type, name, required) extern type name;
// These are plain global pointers, one set for the whole program, not one per context; another
// gl_load() replaces them all. They are null until the first load, so a GL call made earlier goes
// through a null pointer. Rows marked 0 don't affect the result of gl_load(), so even after a
// successful load their callers must test the pointer first, for example `if (gl::ClipControl)`.
// Rows marked 1 need no such test once gl_load() has answered true. After it answers false, the
// entries that were found stay set and the others are null. Changing a row from 1 to 0 therefore
// means adding a null test at each place that calls it.
VL_GL_FUNCS(VL_GL_DECLARE)
#undef VL_GL_DECLARE

// Loads every entry point from the current context through `lookup` (a GetProcAddress of the windowing
// layer). False, with the missing names in `missing`, when a required one is absent.
bool gl_load(void* (*lookup)(const char* name), std::string* missing);
// True when the current context lists the extension.
bool has_extension(const char* name);

}  // namespace vl::gl
