// OpenGL entry points above 1.1, looked up through SDL once a context is
// current. Every file that calls OpenGL includes this header instead of
// <GL/gl.h>: the names below then resolve to the looked-up pointers, so the
// same calls work whatever the system's libGL exports directly.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The list of entry points: X(type of the pointer, name without the "gl").
#define GL_ENTRY_POINTS(X)                                                          \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                        \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                          \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                        \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                        \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                              \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                                \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                            \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                              \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                        \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                              \
    X(PFNGLBUFFERDATAPROC, BufferData)                                              \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                        \
    X(PFNGLISBUFFERPROC, IsBuffer)                                                  \
    X(PFNGLCREATESHADERPROC, CreateShader)                                          \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                          \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                        \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                            \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                  \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                        \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                        \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                          \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                            \
    X(PFNGLVALIDATEPROGRAMPROC, ValidateProgram)                                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                              \
    X(PFNGLISPROGRAMPROC, IsProgram)                                                \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                                  \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                                    \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                              \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                                \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                              \
    X(PFNGLGETUNIFORMFVPROC, GetUniformfv)                                          \
    X(PFNGLGETUNIFORMIVPROC, GetUniformiv)                                          \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                              \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                              \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                              \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                              \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                              \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                              \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv)                                              \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                              \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)                                  \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                                  \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                  \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                    \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                  \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                      \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                            \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                              \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                    \
    X(PFNGLISFRAMEBUFFERPROC, IsFramebuffer)                                        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                      \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                  \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                            \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                  \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                            \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                    \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

// Turns each row of the list into a declaration: X(PFNGLBINDBUFFERPROC, BindBuffer) becomes
// "extern PFNGLBINDBUFFERPROC glEntry_BindBuffer;", with the pointer type coming from glext.h. The
// rows of GL_Entry.cpp's definitions and lookups come from the same list, so the three cannot
// drift apart. The glEntry_ prefix keeps the variables clear of functions that the system headers
// may already declare under the plain gl names.
#define GL_ENTRY_DECLARE(type, name) extern type glEntry_##name;
// A new entry point needs a row in the list and a #define below. With the row alone, a plain gl
// call would bind to a prototype from the system headers, if there is one, and bypass the
// looked-up pointer; with the #define alone, the call would name a variable nobody declares. The
// defines have to stay after the includes of gl.h and glext.h, or they would rename the
// declarations inside those headers. Each row also becomes a requirement, since GL_LoadEntryPoints
// fails when the context lacks a single one.
GL_ENTRY_POINTS(GL_ENTRY_DECLARE)
#undef GL_ENTRY_DECLARE

// Calls of these names go through the looked-up pointers.
#define glActiveTexture glEntry_ActiveTexture
#define glCompressedTexImage2D glEntry_CompressedTexImage2D
#define glBlendFuncSeparate glEntry_BlendFuncSeparate
#define glBlendEquation glEntry_BlendEquation
#define glBlendEquationSeparate glEntry_BlendEquationSeparate
#define glBlendColor glEntry_BlendColor
#define glStencilOpSeparate glEntry_StencilOpSeparate
#define glStencilFuncSeparate glEntry_StencilFuncSeparate
#define glGenBuffers glEntry_GenBuffers
#define glDeleteBuffers glEntry_DeleteBuffers
#define glBindBuffer glEntry_BindBuffer
#define glBufferData glEntry_BufferData
#define glBufferSubData glEntry_BufferSubData
#define glIsBuffer glEntry_IsBuffer
#define glCreateShader glEntry_CreateShader
#define glDeleteShader glEntry_DeleteShader
#define glShaderSource glEntry_ShaderSource
#define glCompileShader glEntry_CompileShader
#define glGetShaderiv glEntry_GetShaderiv
#define glGetShaderInfoLog glEntry_GetShaderInfoLog
#define glCreateProgram glEntry_CreateProgram
#define glDeleteProgram glEntry_DeleteProgram
#define glAttachShader glEntry_AttachShader
#define glDetachShader glEntry_DetachShader
#define glLinkProgram glEntry_LinkProgram
#define glValidateProgram glEntry_ValidateProgram
#define glGetProgramiv glEntry_GetProgramiv
#define glGetProgramInfoLog glEntry_GetProgramInfoLog
#define glUseProgram glEntry_UseProgram
#define glIsProgram glEntry_IsProgram
#define glGetActiveUniform glEntry_GetActiveUniform
#define glGetActiveAttrib glEntry_GetActiveAttrib
#define glGetUniformLocation glEntry_GetUniformLocation
#define glGetAttribLocation glEntry_GetAttribLocation
#define glBindAttribLocation glEntry_BindAttribLocation
#define glGetUniformfv glEntry_GetUniformfv
#define glGetUniformiv glEntry_GetUniformiv
#define glUniform1i glEntry_Uniform1i
#define glUniform1f glEntry_Uniform1f
#define glUniform2f glEntry_Uniform2f
#define glUniform3f glEntry_Uniform3f
#define glUniform4f glEntry_Uniform4f
#define glUniform1fv glEntry_Uniform1fv
#define glUniform2fv glEntry_Uniform2fv
#define glUniform3fv glEntry_Uniform3fv
#define glUniform4fv glEntry_Uniform4fv
#define glUniform1iv glEntry_Uniform1iv
#define glUniform2iv glEntry_Uniform2iv
#define glUniform3iv glEntry_Uniform3iv
#define glUniform4iv glEntry_Uniform4iv
#define glUniformMatrix2fv glEntry_UniformMatrix2fv
#define glUniformMatrix3fv glEntry_UniformMatrix3fv
#define glUniformMatrix4fv glEntry_UniformMatrix4fv
#define glVertexAttribPointer glEntry_VertexAttribPointer
#define glEnableVertexAttribArray glEntry_EnableVertexAttribArray
#define glDisableVertexAttribArray glEntry_DisableVertexAttribArray
#define glVertexAttrib4f glEntry_VertexAttrib4f
#define glDrawBuffers glEntry_DrawBuffers
#define glGenerateMipmap glEntry_GenerateMipmap
#define glGenFramebuffers glEntry_GenFramebuffers
#define glDeleteFramebuffers glEntry_DeleteFramebuffers
#define glBindFramebuffer glEntry_BindFramebuffer
#define glIsFramebuffer glEntry_IsFramebuffer
#define glFramebufferTexture2D glEntry_FramebufferTexture2D
#define glCheckFramebufferStatus glEntry_CheckFramebufferStatus
#define glGenRenderbuffers glEntry_GenRenderbuffers
#define glDeleteRenderbuffers glEntry_DeleteRenderbuffers
#define glBindRenderbuffer glEntry_BindRenderbuffer
#define glRenderbufferStorage glEntry_RenderbufferStorage
#define glFramebufferRenderbuffer glEntry_FramebufferRenderbuffer
#define glBlitFramebuffer glEntry_BlitFramebuffer

// Looks every entry point up in the current context. False, naming the
// first one missing on the console, when the context lacks any: drawing
// must then stay off. A name the core lacks is also tried with the "EXT"
// suffix (framebuffer objects on older drivers).
bool GL_LoadEntryPoints();
// True once GL_LoadEntryPoints succeeded for a context.
bool GL_EntryPointsLoaded();
