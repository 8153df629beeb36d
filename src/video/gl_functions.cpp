/*
 * Fills the shared table gl with OpenGL entry points looked up by name, then checks that the
 * context is version 3 or newer. load_gl_functions hands its lookup to a TableFiller, and
 * fill_table runs that over each member while the filler gathers the names it could not find. The
 * version check calls through the freshly filled table, so it comes after the check for missing
 * names. A failed load leaves gl as far as it was filled, so the result has to be tested before gl
 * is used.
 */
#include "video/gl_functions.h"

#include <SDL3/SDL.h>

#include <cstdlib>

GlFunctions gl;

// A member added to the struct without raising kGlFunctionCount stops the build here. A forgotten
// ZB_FILL line does not: that pointer stays null and is not reported.
static_assert(sizeof(GlFunctions) == kGlFunctionCount * sizeof(GlProc),
              "one pointer per entry point, nothing else");

namespace {

GlProc sdl_look_up(const char* name) { return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name)); }

// Looks up every entry point, also after a miss, so the message names all that are missing.
struct TableFiller {
  GlProcLookup look_up = nullptr;
  std::string missing;

  template <typename Function>
  void fill(Function& member, const char* name) {
    const GlProc proc = look_up(name);
    // Stored even when null, so a second load leaves no pointer behind from an earlier context.
    member = reinterpret_cast<Function>(proc);
    if (proc != nullptr) return;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
};

// The member and the name it is looked up by come from the same word.
#define ZB_FILL(member) filler.fill(table.member, #member)

void fill_table(GlFunctions& table, TableFiller& filler) {
  ZB_FILL(glGetString);
  ZB_FILL(glGetError);
  ZB_FILL(glGetIntegerv);
  ZB_FILL(glEnable);
  ZB_FILL(glDisable);
  ZB_FILL(glViewport);
  ZB_FILL(glClear);
  ZB_FILL(glClearColor);
  ZB_FILL(glColorMask);
  ZB_FILL(glDrawArrays);
  ZB_FILL(glPixelStorei);
  ZB_FILL(glGenTextures);
  ZB_FILL(glDeleteTextures);
  ZB_FILL(glBindTexture);
  ZB_FILL(glTexImage2D);
  ZB_FILL(glTexSubImage2D);
  ZB_FILL(glTexParameteri);
  ZB_FILL(glTexParameterfv);
  ZB_FILL(glActiveTexture);
  ZB_FILL(glGenerateMipmap);
  ZB_FILL(glGenFramebuffers);
  ZB_FILL(glDeleteFramebuffers);
  ZB_FILL(glBindFramebuffer);
  ZB_FILL(glFramebufferTexture2D);
  ZB_FILL(glCheckFramebufferStatus);
  ZB_FILL(glGenBuffers);
  ZB_FILL(glDeleteBuffers);
  ZB_FILL(glBindBuffer);
  ZB_FILL(glBufferData);
  ZB_FILL(glCreateShader);
  ZB_FILL(glDeleteShader);
  ZB_FILL(glShaderSource);
  ZB_FILL(glCompileShader);
  ZB_FILL(glGetShaderiv);
  ZB_FILL(glGetShaderInfoLog);
  ZB_FILL(glCreateProgram);
  ZB_FILL(glDeleteProgram);
  ZB_FILL(glAttachShader);
  ZB_FILL(glLinkProgram);
  ZB_FILL(glGetProgramiv);
  ZB_FILL(glGetProgramInfoLog);
  ZB_FILL(glUseProgram);
  ZB_FILL(glGetUniformLocation);
  ZB_FILL(glGetAttribLocation);
  ZB_FILL(glGetActiveAttrib);
  ZB_FILL(glBindAttribLocation);
  ZB_FILL(glUniform1i);
  ZB_FILL(glUniform1f);
  ZB_FILL(glUniform2f);
  ZB_FILL(glUniformMatrix4fv);
  ZB_FILL(glVertexAttribPointer);
  ZB_FILL(glEnableVertexAttribArray);
  ZB_FILL(glDisableVertexAttribArray);
  ZB_FILL(glVertexAttrib4f);
  ZB_FILL(glDepthFunc);
  ZB_FILL(glReadPixels);
}

#undef ZB_FILL

}  // namespace

bool load_gl_functions(std::string& error) { return load_gl_functions(error, sdl_look_up); }

bool load_gl_functions(std::string& error, GlProcLookup look_up) {
  TableFiller filler{look_up, std::string()};
  fill_table(gl, filler);
  // Past this point glGetString is known to be non-null and can be called.
  if (!filler.missing.empty()) {
    error = "OpenGL functions missing: " + filler.missing;
    return false;
  }
  // Only the major number counts, read as atoi reads it: "3.0 Mesa" passes, "2.1 ..." and a
  // version that starts with a word fail.
  const GLubyte* version = gl.glGetString(GL_VERSION);
  // glGetString may return null, which neither atoi nor the std::string below may be given.
  const char* text = version != nullptr ? reinterpret_cast<const char*>(version) : nullptr;
  if (text != nullptr && std::atoi(text) > 2) return true;
  error = std::string("shaders need OpenGL 3.0 or newer; this context is ") +
          (text != nullptr ? text : "unknown");
  return false;
}
