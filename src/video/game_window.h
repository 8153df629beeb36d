#pragma once
// The game window of one play pass and the objects that live with it. The plain path draws
// through the SDL renderer with one streaming texture and sharp pixels; the shader and 3D paths
// (OpenGL) plug in here too, each falling back to the next simpler one.

#include <cstdint>
#include <string>
#include <vector>

#include "video/shader_chain.h"

struct Camera;
struct Machine;
struct Settings;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_GLContextState;

struct GameWindow {
  SDL_Window* window = nullptr;
  SDL_GLContextState* gl_context = nullptr;  // shader and 3D paths; null on the plain path
  ShaderChainHolder shader_chain;            // non-empty while the shader path is in use
  std::string shader_path;                   // the chain's preset, named if it has to be given up
  SDL_Renderer* renderer = nullptr;       // plain path
  SDL_Texture* frame_texture = nullptr;   // plain path: the frame buffer's size, nearest filtering
  int frame_texture_width = 0;            // the frame width it was made for
  SDL_Texture* scaling_texture = nullptr; // plain path, fill scaling: the linear intermediate target
  int scaling_texture_width = 0;
  int scaling_texture_height = 0;
  std::string title;          // the frame callback appends " - Fast forward (4x)" while it is on
  bool fast_forward = false;  // cleared when the window is made
  bool mode3d_active = false; // set by the play pass before the window is made
  bool mouse_grabbed = false;
  const Camera* camera = nullptr;  // the pass's 3D camera; none draws from the resting one
};

// Opens the window on the chosen display at the chosen size and mode and sets up its path.
// Machine.frame_width and Machine.widescreen_margin are set before. When 3D can't start, the
// Machine is given the 2D frame's margin and no Frame3D, and a 2D window opens instead. False
// when the window or the plain path's renderer can't be made; SDL_GetError then says why.
bool create_game_window(GameWindow& game, const Settings& settings, Machine& machine,
                        const std::string& remix_seed_text);

// The 3D path's start in game.window: its GL context, the GL functions and renderer_3d. On
// false the context is gone again and error says which step failed.
bool start_gl_3d(GameWindow& game, std::string& error);

// A shader chain that can't draw (its targets got no memory) is given up while the game runs as
// at the start: the log line and the "Zorblax: shader" box, the chain and its context released,
// and the plain path in the same window. False when the plain path can't start either.
bool give_up_shader_path(GameWindow& game, const Machine& machine, const std::string& error);

// Puts Machine.frame_buffer on the screen through the path in use, scaled and centred.
void present_frame(GameWindow& game, const Settings& settings, const Machine& machine);

// Releases the window's objects in the play pass's order and leaves the record empty.
void destroy_game_window(GameWindow& game);

// --- The choices made on the way, as plain functions ---

// The ROM title, and with Remix " - Remix " and the seed ("%04X-%04X").
std::string game_window_title(int32_t version, const std::string& remix_seed_text);

// Index of the first display whose name equals wanted byte for byte; a display without a name
// (null) never matches, so an empty setting finds only a display named "". -1 when none does.
int32_t find_display_by_name(const std::vector<const char*>& names, const std::string& wanted);

struct DisplayModeRequest {
  int32_t width = 0;
  int32_t height = 0;
  float refresh_rate = 0.0f;
};

// The mode exclusive fullscreen asks for: the settings' size, completed from the desktop's
// mode (null when the display reports none). The settings' refresh rate counts only together
// with a width of their own; otherwise the desktop's is taken.
DisplayModeRequest exclusive_mode_request(const Settings& settings, const DisplayModeRequest* desktop);

// Columns added at each side of the 2D frame: 0, or with widescreen 59 (8:7) or 86 (square).
int32_t widescreen_margin_2d(const Settings& settings);
