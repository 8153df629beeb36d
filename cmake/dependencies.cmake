# Third-party dependencies. Include after project().
#
# SDL 3 and the Dear ImGui sources are not in Debian 12; scripts/setup builds
# and stages them into a per-version prefix (scripts/deps-prefix prints it),
# which the build gets as -DZB_DEPS_PREFIX=$(scripts/deps-prefix).
#
# The Windows build (scripts/build-windows) gets the prefix that scripts/setup-windows
# fills with the Windows builds of SDL 3 and GoogleTest, the imgui sources and stb_image.
#
# Provides: SDL3::SDL3, imgui (static), stb (headers), GTest::gtest,
# GTest::gtest_main, GTest::gmock, benchmark::benchmark and
# benchmark::benchmark_main (not on Windows), and ZB_CA65 / ZB_LD65 (assembler and
# linker).

set(ZB_DEPS_PREFIX "" CACHE PATH
    "Prefix with SDL 3 and the imgui sources, made by scripts/setup (see scripts/deps-prefix)")

if(NOT ZB_DEPS_PREFIX)
  message(FATAL_ERROR
    "ZB_DEPS_PREFIX is not set. Run scripts/setup, then configure with "
    "-DZB_DEPS_PREFIX=$(scripts/deps-prefix)")
endif()
# The marker is written last by scripts/setup, so its absence means an
# unfinished or never-run setup rather than a half-usable prefix.
if(NOT EXISTS "${ZB_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR
    "ZB_DEPS_PREFIX='${ZB_DEPS_PREFIX}' holds no finished dependency set. "
    "Run scripts/setup (it builds SDL 3 and stages imgui there).")
endif()

list(PREPEND CMAKE_PREFIX_PATH "${ZB_DEPS_PREFIX}")
# A cross build looks for libraries, headers and packages only below its root paths: the
# toolchain's own folder, and the prefix of the Windows builds of the dependencies.
if(CMAKE_CROSSCOMPILING)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZB_DEPS_PREFIX}")
endif()

# --- SDL 3 -------------------------------------------------------------------
find_package(SDL3 3.2 REQUIRED CONFIG)

# libSDL3.so lives outside the loader's search path: the build tree's programs and tests find it
# in the prefix through their run path. The program folder that `cmake --install` lays out holds
# its own copy beside the program (src/CMakeLists.txt) and looks for it there only, so that the
# folder runs wherever it is copied, without the cache.
list(APPEND CMAKE_BUILD_RPATH "${ZB_DEPS_PREFIX}/lib")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# --- Dear ImGui --------------------------------------------------------------
set(ZB_IMGUI_DIR "${ZB_DEPS_PREFIX}/imgui")
add_library(imgui STATIC
  "${ZB_IMGUI_DIR}/imgui.cpp"
  "${ZB_IMGUI_DIR}/imgui_demo.cpp"
  "${ZB_IMGUI_DIR}/imgui_draw.cpp"
  "${ZB_IMGUI_DIR}/imgui_tables.cpp"
  "${ZB_IMGUI_DIR}/imgui_widgets.cpp"
  "${ZB_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp"
  "${ZB_IMGUI_DIR}/backends/imgui_impl_sdlrenderer3.cpp"
  "${ZB_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp"
)
# SYSTEM so the project's strict warnings don't fire inside imgui headers.
target_include_directories(imgui SYSTEM PUBLIC "${ZB_IMGUI_DIR}" "${ZB_IMGUI_DIR}/backends")
target_link_libraries(imgui PUBLIC SDL3::SDL3 PRIVATE ${CMAKE_DL_LIBS})
if(WIN32)
  # imgui's default input-method handler on Windows.
  target_link_libraries(imgui PRIVATE imm32)
endif()
# Third-party code: no warnings, no -Werror, no lint run over it.
target_compile_options(imgui PRIVATE -w)
set_target_properties(imgui PROPERTIES
  CXX_CLANG_TIDY ""
  CXX_CPPCHECK ""
  COMPILE_WARNING_AS_ERROR OFF
  POSITION_INDEPENDENT_CODE ON)

# --- stb_image (Debian's libstb-dev) -----------------------------------------
find_path(ZB_STB_INCLUDE_DIR stb/stb_image.h REQUIRED
  DOC "Folder holding stb/stb_image.h (Debian package libstb-dev)")
add_library(stb INTERFACE)
# Code includes <stb/stb_image.h>; one source file defines
# STB_IMAGE_IMPLEMENTATION before including it.
target_include_directories(stb SYSTEM INTERFACE "${ZB_STB_INCLUDE_DIR}")

# --- Tests and benchmarks ----------------------------------------------------
find_package(GTest REQUIRED)
if(NOT WIN32)
  find_package(benchmark REQUIRED)
endif()

# --- 6502 toolchain (Debian's cc65) ------------------------------------------
find_program(ZB_CA65 ca65 REQUIRED DOC "cc65 assembler")
find_program(ZB_LD65 ld65 REQUIRED DOC "cc65 linker")
