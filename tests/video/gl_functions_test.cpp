// The OpenGL table: first against a made-up driver whose entry points and version string the
// tests choose, then against a real context on the X display (Mesa under Xvfb in CI).

#include "video/gl_functions.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Every entry point in table order, spelled as OpenGL spells it.
const std::vector<std::string> kNames = {
    "glGetString", "glGetError", "glGetIntegerv", "glEnable", "glDisable", "glViewport", "glClear",
    "glClearColor", "glColorMask", "glDrawArrays", "glPixelStorei", "glGenTextures",
    "glDeleteTextures", "glBindTexture", "glTexImage2D", "glTexSubImage2D", "glTexParameteri",
    "glTexParameterfv", "glActiveTexture", "glGenerateMipmap", "glGenFramebuffers",
    "glDeleteFramebuffers", "glBindFramebuffer", "glFramebufferTexture2D",
    "glCheckFramebufferStatus", "glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData",
    "glCreateShader", "glDeleteShader", "glShaderSource", "glCompileShader", "glGetShaderiv",
    "glGetShaderInfoLog", "glCreateProgram", "glDeleteProgram", "glAttachShader", "glLinkProgram",
    "glGetProgramiv", "glGetProgramInfoLog", "glUseProgram", "glGetUniformLocation",
    "glGetAttribLocation", "glGetActiveAttrib", "glBindAttribLocation", "glUniform1i",
    "glUniform1f", "glUniform2f", "glUniformMatrix4fv", "glVertexAttribPointer",
    "glEnableVertexAttribArray", "glDisableVertexAttribArray", "glVertexAttrib4f", "glDepthFunc",
    "glReadPixels"};

// Copies the table into an array so that its members can be checked by index against kNames. This
// depends on gl holding nothing but kGlFunctionCount function pointers in the order of kNames:
// another kind of member would shift the names or overrun the array. The result is a snapshot that
// a later load doesn't change.
std::array<GlProc, kGlFunctionCount> table_members() {
  std::array<GlProc, kGlFunctionCount> members{};
  std::memcpy(members.data(), &gl, sizeof gl);
  return members;
}

// --- A made-up driver ---

struct FakeDriver {
  // The loader's view of a driver: which names it lacks and what version it claims, together with
  // a record of what the loader asked for. The defaults describe a driver that loads.
  std::set<std::string> missing;
  const char* version = "3.0 Mesa 24.0.5";
  std::vector<std::string> looked_up;
  int version_reads = 0;
};
// Global because the look-up function receives only a name and the fake glGetString only an enum,
// so neither has another way to reach the test's choices.
FakeDriver driver;

// Has to use the calling convention of the real entry point, because the loader calls it through
// the table. Each version read is counted, and a null version is passed on as it is.
const GLubyte* ZB_GL_CALL fake_get_string(GLenum name) {
  if (name != GL_VERSION) return nullptr;
  ++driver.version_reads;
  return reinterpret_cast<const GLubyte*>(driver.version);
}
// Stands in for every other entry point; never called.
void fake_entry() {}

GlProc fake_look_up(const char* name) {
  // Recorded before the missing check, so a name that isn't found still shows up in the list.
  driver.looked_up.push_back(name);
  if (driver.missing.count(name) != 0) return nullptr;
  // The one entry that needs to work, since the loader calls it to learn the version. The others
  // only need an address that isn't null.
  if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<GlProc>(&fake_get_string);
  return &fake_entry;
}

class GlLoad : public ::testing::Test {
 protected:
  // The driver is shared by all tests, so each starts from a fresh one with no names recorded.
  void SetUp() override { driver = FakeDriver{}; }
};

TEST_F(GlLoad, TheMajorVersionDecides) {
  const std::string old = "shaders need OpenGL 3.0 or newer; this context is ";
  struct Case {
    const char* name;
    const char* version;
    bool loads;
    std::string error;
  };
  // Only the leading whole number counts: "10.0" is 10 and not 1, "2.9" is still 2, and text that
  // doesn't start with a number gives 0. The message repeats the driver's string unchanged, or
  // says "unknown" when there is none.
  const Case cases[] = {
      {"3.0 with a driver name passes", "3.0 Mesa 24.0.5", true, ""},
      {"a later major passes", "4.6 (Compatibility Profile) Mesa 24.0.5", true, ""},
      {"two digits are one number", "10.0", true, ""},
      {"leading blanks and a plus sign are read past", "  +3.3", true, ""},
      {"2.1 fails, driver name kept", "2.1 Mesa 24.0.5", false, old + "2.1 Mesa 24.0.5"},
      {"the minor version never helps", "2.9", false, old + "2.9"},
      {"a word first is major 0", "OpenGL ES 3.2 Mesa", false, old + "OpenGL ES 3.2 Mesa"},
      {"a negative number fails", "-3.0", false, old + "-3.0"},
      {"an empty string fails", "", false, old},
      {"no version string at all", nullptr, false, old + "unknown"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    driver.version = row.version;
    // A new string for each row, so a message from the row before can't be taken for this one's.
    std::string error;
    EXPECT_EQ(load_gl_functions(error, fake_look_up), row.loads);
    EXPECT_EQ(error, row.error);
  }
}

TEST_F(GlLoad, NamesEveryMissingFunctionInTableOrder) {
  struct Case {
    const char* name;
    std::set<std::string> missing;
    const char* list;
  };
  // The second row tells table order from sorted order: a std::set puts glGenFramebuffers first,
  // as 'F' sorts before 'e', but the table has glGenerateMipmap first.
  const Case cases[] = {
      {"one", {"glDepthFunc"}, "glDepthFunc"},
      {"two neighbours", {"glGenFramebuffers", "glGenerateMipmap"}, "glGenerateMipmap, glGenFramebuffers"},
      {"the first and the last", {"glReadPixels", "glGetString"}, "glGetString, glReadPixels"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Reset for each row, as looked_up must hold the names of a single load to equal kNames.
    driver = FakeDriver{};
    driver.missing = row.missing;
    std::string error;
    EXPECT_FALSE(load_gl_functions(error, fake_look_up));
    EXPECT_EQ(error, std::string("OpenGL functions missing: ") + row.list);
    EXPECT_EQ(driver.looked_up, kNames) << "every name is still looked up after a miss";
    EXPECT_EQ(driver.version_reads, 0) << "no version test once something is missing";
  }
}

TEST_F(GlLoad, AllMissingListsTheWholeTable) {
  driver.missing = std::set<std::string>(kNames.begin(), kNames.end());
  std::string expected = "OpenGL functions missing: ";
  // The separator goes before each name but the first, so the list has no comma at its end.
  for (size_t i = 0; i < kNames.size(); ++i) expected += (i == 0 ? "" : ", ") + kNames[i];
  std::string error;
  EXPECT_FALSE(load_gl_functions(error, fake_look_up));
  EXPECT_EQ(error, expected);
}

TEST_F(GlLoad, EachLoadReplacesEveryMember) {
  std::string error;
  ASSERT_TRUE(load_gl_functions(error, fake_look_up)) << error;
  const auto loaded = table_members();
  EXPECT_EQ(loaded[0], reinterpret_cast<GlProc>(&fake_get_string));
  // Starts at 1 because entry 0 is glGetString, which has a fake of its own.
  for (size_t i = 1; i < kGlFunctionCount; ++i) EXPECT_EQ(loaded[i], &fake_entry) << kNames[i];

  // The table is still full from the first load. A failed load has to overwrite those pointers
  // with null, or old ones could be called for a driver that lacks them.
  driver.missing = std::set<std::string>(kNames.begin(), kNames.end());
  EXPECT_FALSE(load_gl_functions(error, fake_look_up));
  for (size_t i = 0; i < kGlFunctionCount; ++i) EXPECT_EQ(table_members()[i], nullptr) << kNames[i];
}

// --- A real context ---

class GlContext : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (DISPLAY is not set)";
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video: " << SDL_GetError();
  }
  // Also runs after a skip or a half-finished open(), hence the null checks. The context goes
  // before its window, and the attributes are reset because SDL keeps them for the whole process.
  void TearDown() override {
    if (context != nullptr) SDL_GL_DestroyContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_GL_ResetAttributes();
  }

  // A hidden window with a current context; "" or why there is none.
  std::string open(int major, int minor) {
    SDL_GL_ResetAttributes();
    // A major version of 0 asks for nothing, which leaves the choice of version to the driver. The
    // attributes come before the window, since SDL uses them when it creates one for OpenGL.
    if (major != 0) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    }
    window = SDL_CreateWindow("gl", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return std::string("no OpenGL window: ") + SDL_GetError();
    // Window and context are stored in the members as soon as they exist, so TearDown can free
    // them even when a later step fails.
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) return std::string("no OpenGL context: ") + SDL_GetError();
    if (!SDL_GL_MakeCurrent(window, context)) return std::string("context not current: ") + SDL_GetError();
    return std::string();
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

TEST_F(GlContext, LoadsEveryEntryPointAndDrawsThroughThem) {
  // A machine that can't provide a 3.0 context skips the test; from here on a failure is the
  // loader's.
  const std::string unavailable = open(3, 0);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  std::string error;
  ASSERT_TRUE(load_gl_functions(error)) << error;
  EXPECT_EQ(error, "");
  const auto members = table_members();
  for (size_t i = 0; i < kGlFunctionCount; ++i) EXPECT_NE(members[i], nullptr) << kNames[i];

  // Into a 4x4 texture of our own: an unshown window's pixels need not be kept.
  GLuint texture = 0;
  GLuint framebuffer = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // The null data pointer reserves 4 x 4 pixels without filling them, so the colours read later
  // can only come from the clear.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.glGenFramebuffers(1, &framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Drawing to an incomplete framebuffer only raises an error, so this stops the test before the
  // pixel checks become misleading.
  ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);

  gl.glViewport(0, 0, 4, 4);
  gl.glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  std::array<uint8_t, 4 * 4 * 4> pixels{};
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // 4 x 4 pixels of 4 bytes fill the 64-byte array exactly; the pack alignment of 1 set above
  // rules out padding between rows.
  gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    SCOPED_TRACE(i / 4);
    EXPECT_EQ(pixels[i], 255);
    // 0.5 * 255 is 127.5, which a driver may store as 127 or 128, so the green value has a
    // tolerance of 1.
    EXPECT_NEAR(pixels[i + 1], 128, 1);
    EXPECT_EQ(pixels[i + 2], 0);
    EXPECT_EQ(pixels[i + 3], 255);
  }

  // Binds the default framebuffer again before the test's own objects are deleted.
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glDeleteFramebuffers(1, &framebuffer);
  gl.glDeleteTextures(1, &texture);
}

// Mesa can be told to claim an older version; the loader must then refuse the context.
TEST_F(GlContext, RefusesAContextOlderThan3) {
  // The process's real environment is changed, because Mesa reads the variable from there. It is
  // set only around open() and removed before any skip can leave the test.
  SDL_setenv_unsafe("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  // No version is requested, since asking for 3.0 while Mesa claims 2.1 could fail before the
  // loader gets its turn.
  const std::string unavailable = open(0, 0);
  SDL_unsetenv_unsafe("MESA_GL_VERSION_OVERRIDE");
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  std::string error;
  const bool loaded = load_gl_functions(error);
  // The version is read through the table itself, so this needs a refused load to have left
  // glGetString in place.
  const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
  // Other drivers ignore the override, so the context would be a newer one and the refusal
  // couldn't be tested.
  if (version == nullptr || std::strstr(version, "Mesa") == nullptr) {
    GTEST_SKIP() << "not a Mesa driver: " << (version != nullptr ? version : "no version");
  }
  // Mesa reads the override once per process, so it holds only where no context came first
  // (ctest runs each test in a process of its own).
  if (std::string(version).rfind("2.1", 0) != 0) {
    GTEST_SKIP() << "Mesa took no version override here (an earlier context in this process?): " << version;
  }
  // Checked only now, when the context is known to report 2.1. The message has to end with the
  // driver's full string, not just the number.
  EXPECT_FALSE(loaded);
  EXPECT_EQ(error, std::string("shaders need OpenGL 3.0 or newer; this context is ") + version);
}

}  // namespace
