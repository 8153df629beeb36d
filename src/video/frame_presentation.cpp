/*
 * Turns the settings and an output size into a picture rectangle, and puts one console frame into
 * the window through either an SDL renderer or a GL context. present_frame picks the path by
 * whether GameWindow holds a GL context, and presents only when the path's draw function returns
 * true. Both paths measure the output again at each frame, so a resize or a switch to fullscreen
 * needs no notice. The plain path keeps its textures in GameWindow between frames and remakes them
 * when a size they depend on changes.
 */
#include "video/frame_presentation.h"

#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cmath>

#include "machine/machine.h"
#include "shell/program_state.h"
#include "shell/settings.h"
#include "video/game_window.h"
#include "video/renderer_3d.h"
#include "video/shader_chain.h"

namespace {

constexpr int32_t kFrameRows = 240;

// Rounds up to a multiple of step, which must be above 0: 1317 with step 256 gives 1572 / 256 = 6,
// so 1536.
int32_t ceil_multiple(int32_t value, int32_t step) { return step * ((value + step - 1) / step); }

// Remade when the frame width changes, e.g. the 3D frame's 288 columns given up for the 2D
// ones; a texture narrower than the buffer's rows would read them with the wrong stride.
bool frame_texture_fits(GameWindow& game, int32_t frame_width) {
  if (game.frame_texture != nullptr && game.frame_texture_width == frame_width) return true;
  if (game.frame_texture != nullptr) SDL_DestroyTexture(game.frame_texture);
  game.frame_texture = SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         frame_width, kFrameRows);
  // A failed creation leaves the texture null and the width 0, so the next frame tries again.
  game.frame_texture_width = game.frame_texture != nullptr ? frame_width : 0;
  if (game.frame_texture == nullptr) return false;
  SDL_SetTextureScaleMode(game.frame_texture, SDL_SCALEMODE_NEAREST);
  return true;
}

// The source for the final draw: the intermediate target with the frame drawn onto it in exact
// blocks, or the frame texture itself when the target can't be made or drawn on this frame.
SDL_Texture* through_intermediate(GameWindow& game, PixelSize target) {
  // The target follows the picture's size, so resizing the window can outdate it; a matching one
  // is reused from frame to frame.
  if (game.scaling_texture != nullptr &&
      (game.scaling_texture_width != target.width || game.scaling_texture_height != target.height)) {
    SDL_DestroyTexture(game.scaling_texture);
    game.scaling_texture = nullptr;
  }
  if (game.scaling_texture == nullptr) {
    game.scaling_texture_width = target.width;
    game.scaling_texture_height = target.height;
    game.scaling_texture = SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             target.width, target.height);
    if (game.scaling_texture == nullptr) return game.frame_texture;
    SDL_SetTextureScaleMode(game.scaling_texture, SDL_SCALEMODE_LINEAR);
  }
  // If the switch fails, the frame texture is drawn straight to the window: less even columns, but
  // still a picture.
  if (!SDL_SetRenderTarget(game.renderer, game.scaling_texture)) return game.frame_texture;
  SDL_RenderTexture(game.renderer, game.frame_texture, nullptr, nullptr);
  // Drawing must go back to the window here, or the caller's clear and final draw would land in
  // the intermediate texture.
  SDL_SetRenderTarget(game.renderer, nullptr);
  return game.scaling_texture;
}

}  // namespace

PictureShape picture_shape(const Settings& settings) {
  return PictureShape{.widescreen = settings.widescreen, .aspect_8_7 = settings.aspect_8_7};
}

int32_t picture_width(PictureShape shape, int32_t scale) {
  // 256 columns stretched by 8/7 are 2048/7 wide, widescreen's 374 are 2992/7; the +3 rounds
  // to the nearest column.
  if (!shape.aspect_8_7) return (shape.widescreen ? 428 : 256) * scale;
  // Widths don't grow evenly with the scale: 256 columns give 293 at scale 1 but 4099 / 7 = 585 at
  // scale 2, so a width must be computed for its own scale, not multiplied up.
  return ((shape.widescreen ? 2992 : 2048) * scale + 3) / 7;
}

PixelSize window_size(PictureShape shape, int32_t scale) {
  const int32_t s = std::max(scale, 1);
  return PixelSize{.width = picture_width(shape, s), .height = kFrameRows * s};
}

PixelSize minimum_window_size(PictureShape shape) { return window_size(shape, 1); }

// For 256 columns at 8:7 in 1920x1080, scale 4 is 1170x960 and fits, while scale 5 needs 1200
// rows, so the result is 4; a limit of 3 would make it 3.
int32_t integer_scale(PictureShape shape, PixelSize output, int32_t fullscreen_limit) {
  int32_t scale = 1;
  while (picture_width(shape, scale + 1) <= output.width && kFrameRows * (scale + 1) <= output.height) ++scale;
  if (fullscreen_limit > 0) scale = std::min(scale, fullscreen_limit);
  return scale;
}

// The square ratios are 428 / 240 and 256 / 240 reduced. The 8:7 ones stand for 427.4375 and
// 292.5625 columns over 240 rows, within a hundredth of a column of 2992 / 7 and 2048 / 7.
double fill_aspect(PictureShape shape) {
  if (shape.widescreen) return shape.aspect_8_7 ? 6839.0 / 3840.0 : 107.0 / 60.0;
  return shape.aspect_8_7 ? 4681.0 / 3840.0 : 16.0 / 15.0;
}

PictureRect picture_rect(const Settings& settings, PixelSize output, bool fullscreen) {
  if (output.empty()) return {};
  const PictureShape shape = picture_shape(settings);
  PictureRect picture;
  if (settings.fill) {
    const double aspect = fill_aspect(shape);
    picture.width = static_cast<int32_t>(std::lround(output.height * aspect));
    picture.height = output.height;
    // Widescreen 8:7 in 1920x1080 would be 1923 wide, so the width becomes 1920 and the height
    // follows as 1078.
    if (picture.width > output.width) {
      picture.width = output.width;
      picture.height = static_cast<int32_t>(std::lround(output.width / aspect));
    }
  } else {
    const int32_t scale = integer_scale(shape, output, fullscreen ? settings.fullscreen_scale : 0);
    picture.width = picture_width(shape, scale);
    picture.height = kFrameRows * scale;
  }
  // An odd leftover puts the extra pixel on the right or bottom: a 1317 wide picture in 1920 has
  // 301 columns before it and 302 after.
  picture.x = (output.width - picture.width) / 2;
  picture.y = (output.height - picture.height) / 2;
  return picture;
}

PixelSize intermediate_target_size(PictureRect picture, int32_t frame_width, bool fill) {
  // The width test must come before the remainder below, which would otherwise divide by zero.
  if (!fill || picture.empty() || frame_width <= 0) return {};
  if (picture.height % kFrameRows == 0 && picture.width % frame_width == 0) return {};
  // A 1317x1080 picture of a 256 column frame gets a 1536x1200 target: 6 times across and 5 times
  // down.
  return PixelSize{.width = ceil_multiple(picture.width, frame_width),
                   .height = ceil_multiple(picture.height, kFrameRows)};
}

bool draw_plain_frame(GameWindow& game, const Settings& settings, const Machine& machine) {
  if (game.renderer == nullptr) return false;
  PixelSize output;
  if (!SDL_GetCurrentRenderOutputSize(game.renderer, &output.width, &output.height)) return false;
  const bool fullscreen = (SDL_GetWindowFlags(game.window) & SDL_WINDOW_FULLSCREEN) != 0;
  const PictureRect picture = picture_rect(settings, output, fullscreen);
  // A minimised window has no output; drawing into it would make textures of no size.
  if (picture.empty()) return false;

  const int32_t frame_width = std::clamp(machine.frame_width, 1, kMaxFrameWidth);
  if (!frame_texture_fits(game, frame_width)) return false;
  // The last argument is the row length in bytes, at 4 bytes a pixel: 1024 for 256 columns.
  SDL_UpdateTexture(game.frame_texture, nullptr, machine.frame_buffer.data(), frame_width * 4);

  SDL_Texture* source = game.frame_texture;
  const PixelSize target = intermediate_target_size(picture, frame_width, settings.fill);
  // This has to follow the upload, because it copies the frame texture's present content.
  if (!target.empty()) source = through_intermediate(game, target);

  const SDL_FRect destination{static_cast<float>(picture.x), static_cast<float>(picture.y),
                              static_cast<float>(picture.width), static_cast<float>(picture.height)};
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 255);
  // The whole output is cleared at every frame, since the picture may leave bars that nothing else
  // paints.
  SDL_RenderClear(game.renderer);
  SDL_RenderTexture(game.renderer, source, nullptr, &destination);
  return true;
}

bool draw_gl_frame(GameWindow& game, const Settings& settings, const Machine& machine) {
  if (game.gl_context == nullptr) return false;
  PixelSize output;
  // The size is taken in pixels, not window units, because the window is created with high pixel
  // density and the two can differ.
  if (!SDL_GetWindowSizeInPixels(game.window, &output.width, &output.height) || output.empty()) return false;
  if (game.mode3d_active) {
    if (machine.frame3d == nullptr) return false;
    Draw3DTarget target{.screen_pixels = machine.frame_buffer.data(), .width = output.width, .height = output.height,
                        .pixel_aspect = settings.aspect_8_7 ? 8.0f / 7.0f : 1.0f, .camera = {}};
    // Without a camera the target keeps its zero-initialised one.
    if (game.camera != nullptr) target.camera = {game.camera->yaw, game.camera->pitch, game.camera->zoom};
    draw_3d_frame(renderer_3d, *machine.frame3d, target);
    return true;
  }
  if (!game.shader_chain) return false;
  const bool fullscreen = (SDL_GetWindowFlags(game.window) & SDL_WINDOW_FULLSCREEN) != 0;
  const PictureRect picture = picture_rect(settings, output, fullscreen);
  if (picture.empty()) return false;
  const ShaderDrawTarget target{.x = picture.x, .y = picture.y, .out_width = picture.width,
                                .out_height = picture.height, .window_width = output.width,
                                .window_height = output.height};
  const int32_t frame_width = std::clamp(machine.frame_width, 1, kMaxFrameWidth);
  std::string error;
  if (draw_through_shader_chain(game.shader_chain, machine.frame_buffer.data(), frame_width, kFrameRows, target,
                                error)) {
    return true;
  }
  // The plain path draws from the next frame on.
  give_up_shader_path(game, machine, error);
  // give_up_shader_path has destroyed the GL context by now, so false also keeps present_frame
  // from swapping buffers for it.
  return false;
}

void present_frame(GameWindow& game, const Settings& settings, const Machine& machine) {
  if (game.gl_context != nullptr) {
    if (draw_gl_frame(game, settings, machine)) SDL_GL_SwapWindow(game.window);
    // Returns even when nothing was drawn: a context lost during the call changes the path only
    // from the next call on.
    return;
  }
  if (draw_plain_frame(game, settings, machine)) SDL_RenderPresent(game.renderer);
}
