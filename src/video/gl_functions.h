#pragma once
// The OpenGL entry points the shader path and the 3D mode call. The program links no OpenGL
// library: each function is looked up by name through SDL once a context is current, and every
// caller goes through the one table `gl`.

#include <cstddef>
#include <cstdint>
#include <string>

// --- Types and values, as OpenGL names them ---

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLubyte = unsigned char;
using GLchar = char;
using GLsizeiptr = std::ptrdiff_t;

// 32-bit Windows drivers export their functions as __stdcall; elsewhere the default applies.
#if defined(_WIN32) && !defined(_WIN64)
#define ZB_GL_CALL __stdcall
#else
#define ZB_GL_CALL
#endif

inline constexpr GLboolean GL_FALSE = 0;
inline constexpr GLboolean GL_TRUE = 1;
inline constexpr GLenum GL_NO_ERROR = 0;

inline constexpr GLenum GL_VERSION = 0x1F02;

inline constexpr GLenum GL_TRIANGLES = 0x0004;
inline constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;

inline constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
inline constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

inline constexpr GLenum GL_CULL_FACE = 0x0B44;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
inline constexpr GLenum GL_BLEND = 0x0BE2;
inline constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
inline constexpr GLenum GL_FRAMEBUFFER_SRGB = 0x8DB9;
inline constexpr GLenum GL_LEQUAL = 0x0203;

inline constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
inline constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;

inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum GL_FLOAT = 0x1406;
inline constexpr GLenum GL_UNSIGNED_INT = 0x1405;
inline constexpr GLenum GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367;
inline constexpr GLenum GL_RGBA = 0x1908;
inline constexpr GLenum GL_BGRA = 0x80E1;
inline constexpr GLenum GL_RGBA8 = 0x8058;
inline constexpr GLenum GL_RGBA32F = 0x8814;
inline constexpr GLenum GL_SRGB8_ALPHA8 = 0x8C43;

inline constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
inline constexpr GLint GL_DEPTH_COMPONENT24 = 0x81A6;
inline constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;

inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_TEXTURE0 = 0x84C0;
inline constexpr GLenum GL_TEXTURE1 = 0x84C1;
inline constexpr GLenum GL_TEXTURE_BORDER_COLOR = 0x1004;
inline constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
inline constexpr GLint GL_NEAREST = 0x2600;
inline constexpr GLint GL_LINEAR = 0x2601;
inline constexpr GLint GL_NEAREST_MIPMAP_NEAREST = 0x2700;
inline constexpr GLint GL_LINEAR_MIPMAP_LINEAR = 0x2703;
inline constexpr GLint GL_REPEAT = 0x2901;
inline constexpr GLint GL_CLAMP_TO_BORDER = 0x812D;
inline constexpr GLint GL_CLAMP_TO_EDGE = 0x812F;
inline constexpr GLint GL_MIRRORED_REPEAT = 0x8370;

inline constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
inline constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
inline constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;

inline constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
inline constexpr GLenum GL_STREAM_DRAW = 0x88E0;
inline constexpr GLenum GL_STATIC_DRAW = 0x88E4;

inline constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
inline constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
inline constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
inline constexpr GLenum GL_LINK_STATUS = 0x8B82;
inline constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
inline constexpr GLenum GL_ACTIVE_ATTRIBUTES = 0x8B89;

// --- The table ---

// One member per entry point, named and typed as OpenGL gives the function. The member order is
// the lookup order and the order of names in the "missing" message.
struct GlFunctions {
  const GLubyte*(ZB_GL_CALL* glGetString)(GLenum name) = nullptr;
  GLenum(ZB_GL_CALL* glGetError)() = nullptr;
  void(ZB_GL_CALL* glGetIntegerv)(GLenum name, GLint* data) = nullptr;
  void(ZB_GL_CALL* glEnable)(GLenum cap) = nullptr;
  void(ZB_GL_CALL* glDisable)(GLenum cap) = nullptr;
  void(ZB_GL_CALL* glViewport)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
  void(ZB_GL_CALL* glClear)(GLbitfield mask) = nullptr;
  void(ZB_GL_CALL* glClearColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) = nullptr;
  void(ZB_GL_CALL* glColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) = nullptr;
  void(ZB_GL_CALL* glDrawArrays)(GLenum mode, GLint first, GLsizei count) = nullptr;
  void(ZB_GL_CALL* glPixelStorei)(GLenum name, GLint param) = nullptr;
  void(ZB_GL_CALL* glGenTextures)(GLsizei n, GLuint* textures) = nullptr;
  void(ZB_GL_CALL* glDeleteTextures)(GLsizei n, const GLuint* textures) = nullptr;
  void(ZB_GL_CALL* glBindTexture)(GLenum target, GLuint texture) = nullptr;
  void(ZB_GL_CALL* glTexImage2D)(GLenum target, GLint level, GLint internal_format, GLsizei width,
                                 GLsizei height, GLint border, GLenum format, GLenum type,
                                 const void* pixels) = nullptr;
  void(ZB_GL_CALL* glTexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type,
                                    const void* pixels) = nullptr;
  void(ZB_GL_CALL* glTexParameteri)(GLenum target, GLenum name, GLint param) = nullptr;
  void(ZB_GL_CALL* glTexParameterfv)(GLenum target, GLenum name, const GLfloat* params) = nullptr;
  void(ZB_GL_CALL* glActiveTexture)(GLenum texture) = nullptr;
  void(ZB_GL_CALL* glGenerateMipmap)(GLenum target) = nullptr;
  void(ZB_GL_CALL* glGenFramebuffers)(GLsizei n, GLuint* framebuffers) = nullptr;
  void(ZB_GL_CALL* glDeleteFramebuffers)(GLsizei n, const GLuint* framebuffers) = nullptr;
  void(ZB_GL_CALL* glBindFramebuffer)(GLenum target, GLuint framebuffer) = nullptr;
  void(ZB_GL_CALL* glFramebufferTexture2D)(GLenum target, GLenum attachment, GLenum texture_target,
                                           GLuint texture, GLint level) = nullptr;
  GLenum(ZB_GL_CALL* glCheckFramebufferStatus)(GLenum target) = nullptr;
  void(ZB_GL_CALL* glGenBuffers)(GLsizei n, GLuint* buffers) = nullptr;
  void(ZB_GL_CALL* glDeleteBuffers)(GLsizei n, const GLuint* buffers) = nullptr;
  void(ZB_GL_CALL* glBindBuffer)(GLenum target, GLuint buffer) = nullptr;
  void(ZB_GL_CALL* glBufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage) = nullptr;
  GLuint(ZB_GL_CALL* glCreateShader)(GLenum type) = nullptr;
  void(ZB_GL_CALL* glDeleteShader)(GLuint shader) = nullptr;
  void(ZB_GL_CALL* glShaderSource)(GLuint shader, GLsizei count, const GLchar* const* strings,
                                   const GLint* lengths) = nullptr;
  void(ZB_GL_CALL* glCompileShader)(GLuint shader) = nullptr;
  void(ZB_GL_CALL* glGetShaderiv)(GLuint shader, GLenum name, GLint* params) = nullptr;
  void(ZB_GL_CALL* glGetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) = nullptr;
  GLuint(ZB_GL_CALL* glCreateProgram)() = nullptr;
  void(ZB_GL_CALL* glDeleteProgram)(GLuint program) = nullptr;
  void(ZB_GL_CALL* glAttachShader)(GLuint program, GLuint shader) = nullptr;
  void(ZB_GL_CALL* glLinkProgram)(GLuint program) = nullptr;
  void(ZB_GL_CALL* glGetProgramiv)(GLuint program, GLenum name, GLint* params) = nullptr;
  void(ZB_GL_CALL* glGetProgramInfoLog)(GLuint program, GLsizei size, GLsizei* length, GLchar* log) = nullptr;
  void(ZB_GL_CALL* glUseProgram)(GLuint program) = nullptr;
  GLint(ZB_GL_CALL* glGetUniformLocation)(GLuint program, const GLchar* name) = nullptr;
  GLint(ZB_GL_CALL* glGetAttribLocation)(GLuint program, const GLchar* name) = nullptr;
  void(ZB_GL_CALL* glGetActiveAttrib)(GLuint program, GLuint index, GLsizei size, GLsizei* length,
                                      GLint* count, GLenum* type, GLchar* name) = nullptr;
  void(ZB_GL_CALL* glBindAttribLocation)(GLuint program, GLuint index, const GLchar* name) = nullptr;
  void(ZB_GL_CALL* glUniform1i)(GLint location, GLint v0) = nullptr;
  void(ZB_GL_CALL* glUniform1f)(GLint location, GLfloat v0) = nullptr;
  void(ZB_GL_CALL* glUniform2f)(GLint location, GLfloat v0, GLfloat v1) = nullptr;
  void(ZB_GL_CALL* glUniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose,
                                       const GLfloat* value) = nullptr;
  void(ZB_GL_CALL* glVertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                          GLsizei stride, const void* pointer) = nullptr;
  void(ZB_GL_CALL* glEnableVertexAttribArray)(GLuint index) = nullptr;
  void(ZB_GL_CALL* glDisableVertexAttribArray)(GLuint index) = nullptr;
  void(ZB_GL_CALL* glVertexAttrib4f)(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) = nullptr;
  void(ZB_GL_CALL* glDepthFunc)(GLenum func) = nullptr;
  void(ZB_GL_CALL* glReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                 GLenum type, void* pixels) = nullptr;
};

inline constexpr size_t kGlFunctionCount = 56;

// Shared by every unit that draws with OpenGL; valid only after a successful load for the
// context that is current.
extern GlFunctions gl;

// --- Loading ---

// Any entry point; the table casts it to the member's own type.
using GlProc = void (*)();
// Where entry points come from: the name as OpenGL spells it, null when there is none.
using GlProcLookup = GlProc (*)(const char* name);

// With a context current: fills every member through SDL_GL_GetProcAddress and checks the context
// is OpenGL 3 or newer. False with `error` = "OpenGL functions missing: " + the missing names
// (in table order, joined by ", "), or "shaders need OpenGL 3.0 or newer; this context is " +
// the version string (or "unknown").
bool load_gl_functions(std::string& error);

// The same with the entry points taken from look_up instead of SDL.
bool load_gl_functions(std::string& error, GlProcLookup look_up);

// Driver limits the shader chain checks before it builds anything too big to draw.
inline constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
inline constexpr GLenum GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D;
inline constexpr GLenum GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
