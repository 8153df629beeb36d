#include "video/game_window.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cmath>

#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "shell/settings.h"
#include "video/frame_presentation.h"
#include "video/gl_functions.h"
#include "video/renderer_3d.h"
#include "video/shader_folder.h"

namespace {

constexpr int32_t kFrameRows = 240;

SDL_DisplayID chosen_display(const std::string& wanted) {
  int count = 0;
  SDL_DisplayID* displays = SDL_GetDisplays(&count);
  std::vector<const char*> names;
  for (int i = 0; i < count; ++i) names.push_back(SDL_GetDisplayName(displays[i]));
  const int32_t found = find_display_by_name(names, wanted);
  const SDL_DisplayID display = found >= 0 ? displays[found] : SDL_GetPrimaryDisplay();
  SDL_free(displays);
  return display;
}

void enter_fullscreen_mode(SDL_Window* window, SDL_DisplayID display, const Settings& settings) {
  if (settings.mode == 2) {
    const SDL_DisplayMode* desktop_mode = SDL_GetDesktopDisplayMode(display);
    DisplayModeRequest desktop;
    if (desktop_mode != nullptr) desktop = {desktop_mode->w, desktop_mode->h, desktop_mode->refresh_rate};
    const DisplayModeRequest request = exclusive_mode_request(settings, desktop_mode != nullptr ? &desktop : nullptr);
    SDL_DisplayMode mode{};
    if (SDL_GetClosestFullscreenDisplayMode(display, request.width, request.height, request.refresh_rate, true,
                                            &mode)) {
      SDL_SetWindowFullscreenMode(window, &mode);
    } else {
      // No mode set: fullscreen then uses the desktop's mode.
      log_line("no %dx%d video mode, using the desktop's: %s\n", request.width, request.height, SDL_GetError());
    }
  } else {
    // Borderless desktop fullscreen whenever fullscreen is entered, also from a window.
    SDL_SetWindowFullscreenMode(window, nullptr);
  }
  if (settings.mode == 1 || settings.mode == 2) {
    SDL_SetWindowFullscreen(window, true);
    SDL_HideCursor();
  }
}

// The way a machine without OpenGL 3.0 goes: one box, then the 2D frame of the settings.
void give_up_3d(GameWindow& game, const Settings& settings, Machine& machine, const std::string& error) {
  log_line("3D mode: %s\n", error.c_str());
  show_message_box(MessageBoxKind::kWarning, "Zorblax: 3D mode",
                   "3D mode couldn't start (it needs OpenGL 3.0), so the game runs in 2D.\n\n" + error);
  game.mode3d_active = false;
  // The Frame3D record stays with the play pass, which frees it at the end.
  machine.frame3d = nullptr;
  machine.widescreen_margin = widescreen_margin_2d(settings);
  // The renderer sets the width at every frame; the frame texture is made before the first.
  machine.frame_width = 256 + 2 * machine.widescreen_margin;
}

// A current GL context for the window, without vertical sync: the frame callback paces the game.
bool make_gl_context(GameWindow& game, std::string& error) {
  game.gl_context = SDL_GL_CreateContext(game.window);
  if (game.gl_context == nullptr) {
    error = std::string("no OpenGL context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(game.window, game.gl_context);
  SDL_GL_SetSwapInterval(0);
  return true;
}

void drop_gl_context(GameWindow& game) {
  SDL_GL_DestroyContext(game.gl_context);
  game.gl_context = nullptr;
}

// The largest picture the window can come to show, for the chain's memory check: its display's
// whole size in pixels, a fullscreen mode's, or the window as it is, the largest on each axis.
PassSize largest_picture_of(SDL_Window* window) {
  PassSize largest;
  const auto take = [&](int32_t width, int32_t height) {
    largest = PassSize{std::max(largest.width, width), std::max(largest.height, height)};
  };
  const auto take_mode = [&](const SDL_DisplayMode* mode) {
    if (mode == nullptr) return;
    take(static_cast<int32_t>(std::lround(mode->w * mode->pixel_density)),
         static_cast<int32_t>(std::lround(mode->h * mode->pixel_density)));
  };
  take_mode(SDL_GetDesktopDisplayMode(SDL_GetDisplayForWindow(window)));
  take_mode(SDL_GetWindowFullscreenMode(window));
  int width = 0;
  int height = 0;
  if (SDL_GetWindowSizeInPixels(window, &width, &height)) take(width, height);
  return largest.width > 0 && largest.height > 0 ? largest : kDefaultLargestPicture;
}

// The shader path's start: false with error set, and no context left, when any step fails.
bool start_shader_path(GameWindow& game, const std::string& shader_path, std::string& error) {
  if (!make_gl_context(game, error)) return false;
  if (load_gl_functions(error) &&
      load_shader_preset(game.shader_chain, shader_path, error, largest_picture_of(game.window))) {
    game.shader_path = shader_path;
    return true;
  }
  drop_gl_context(game);
  return false;
}

void give_up_shader(const std::string& shader_path, const std::string& error) {
  log_line("shader %s: %s\n", shader_path.c_str(), error.c_str());
  show_message_box(MessageBoxKind::kWarning, "Zorblax: shader",
                   "The shader couldn't be used, so the game runs without it.\n\n" + shader_path + "\n\n" + error);
}

bool start_plain_path(GameWindow& game, const Machine& machine) {
  // No vsync: the frame callback paces the game by its own timer.
  game.renderer = SDL_CreateRenderer(game.window, nullptr);
  if (game.renderer == nullptr) return false;
  const int32_t frame_width = std::clamp(machine.frame_width, 1, kMaxFrameWidth);
  game.frame_texture = SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         frame_width, kFrameRows);
  if (game.frame_texture == nullptr) return false;
  game.frame_texture_width = frame_width;
  SDL_SetTextureScaleMode(game.frame_texture, SDL_SCALEMODE_NEAREST);
  return true;
}

}  // namespace

std::string game_window_title(int32_t version, const std::string& remix_seed_text) {
  std::string title = rom_info(version).title;
  if (!remix_seed_text.empty()) title += " - Remix " + remix_seed_text;
  return title;
}

int32_t find_display_by_name(const std::vector<const char*>& names, const std::string& wanted) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != nullptr && names[i] == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

DisplayModeRequest exclusive_mode_request(const Settings& settings, const DisplayModeRequest* desktop) {
  DisplayModeRequest request{settings.exclusive_width, settings.exclusive_height, 0.0f};
  if (request.width != 0) {
    if (request.height == 0 && desktop != nullptr) request.height = desktop->height;
    request.refresh_rate = settings.exclusive_hz;
  } else if (desktop != nullptr) {
    request.width = desktop->width;
    if (request.height == 0) request.height = desktop->height;
    request.refresh_rate = desktop->refresh_rate;
  }
  return request;
}

int32_t widescreen_margin_2d(const Settings& settings) {
  if (!settings.widescreen) return 0;
  return settings.aspect_8_7 ? 59 : 86;
}

bool start_gl_3d(GameWindow& game, std::string& error) {
  if (!make_gl_context(game, error)) return false;
  if (load_gl_functions(error) && init_3d_renderer(renderer_3d, error)) return true;
  drop_gl_context(game);
  return false;
}

bool give_up_shader_path(GameWindow& game, const Machine& machine, const std::string& error) {
  release_shader_chain(game.shader_chain);
  drop_gl_context(game);
  give_up_shader(game.shader_path, error);
  game.shader_path.clear();
  if (start_plain_path(game, machine)) return true;
  log_line("window: %s\n", SDL_GetError());
  return false;
}

bool create_game_window(GameWindow& game, const Settings& settings, Machine& machine,
                        const std::string& remix_seed_text) {
  const SDL_DisplayID display = chosen_display(settings.display);
  const PictureShape shape = picture_shape(settings);
  const PixelSize size = window_size(shape, settings.window_scale);
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  // The 3D view takes no shader.
  const std::string shader_path = game.mode3d_active ? std::string() : resolve_shader_path(settings.shader);
  if (game.mode3d_active || !shader_path.empty()) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (game.mode3d_active) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    flags |= SDL_WINDOW_OPENGL;
  }

  game.title = game_window_title(machine.version, remix_seed_text);
  game.fast_forward = false;
  game.window = SDL_CreateWindow(game.title.c_str(), size.width, size.height, flags);
  if (game.window == nullptr) return false;

  const PixelSize minimum = minimum_window_size(shape);
  SDL_SetWindowMinimumSize(game.window, minimum.width, minimum.height);
  SDL_SetWindowPosition(game.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  enter_fullscreen_mode(game.window, display, settings);
  SDL_ShowWindow(game.window);

  std::string error;
  if (game.mode3d_active) {
    if (start_gl_3d(game, error)) {
      game.mouse_grabbed = true;
      SDL_SetWindowRelativeMouseMode(game.window, true);
      return true;
    }
    // The box goes up while the 3D window still stands; the 2D start begins from scratch,
    // with the shader of the settings.
    give_up_3d(game, settings, machine, error);
    SDL_DestroyWindow(game.window);
    game.window = nullptr;
    return create_game_window(game, settings, machine, remix_seed_text);
  }
  // A failed shader start leaves the plain path to take over in the same window.
  if (!shader_path.empty()) {
    if (start_shader_path(game, shader_path, error)) return true;
    give_up_shader(shader_path, error);
  }
  return start_plain_path(game, machine);
}

void destroy_game_window(GameWindow& game) {
  // The chain's GL names need its context current, so they go before it. renderer_3d's objects
  // go with the context.
  if (game.shader_chain) release_shader_chain(game.shader_chain);
  if (game.gl_context != nullptr) SDL_GL_DestroyContext(game.gl_context);
  if (game.scaling_texture != nullptr) SDL_DestroyTexture(game.scaling_texture);
  if (game.frame_texture != nullptr) SDL_DestroyTexture(game.frame_texture);
  if (game.renderer != nullptr) SDL_DestroyRenderer(game.renderer);
  if (game.window != nullptr) SDL_DestroyWindow(game.window);
  game = GameWindow{};
}
