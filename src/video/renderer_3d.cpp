/*
 * Turns one frame record into a perspective picture: sizes come first, then the camera matrix,
 * then lists of textured quads, and the drawing calls last. init_3d_renderer has to succeed before
 * draw_3d_frame, because the program, buffer, textures and input locations it stores are what the
 * drawing uses. A frame with a grid is drawn as background with boxes, then sprites, under one
 * matrix, and then the flat status rows under a second one. A frame without a grid takes a shorter
 * path with a single quad. The batches share one vertex list, which drawing empties for the next.
 */
#include "video/renderer_3d.h"

#include <algorithm>
#include <cmath>

Renderer3D renderer_3d;

namespace {

// Negated, this is also the depth of the background plane, so the boxes' sides end exactly on it
// and need no back face.
constexpr float kBlockDepth = 16.0f;        // a raised block stands 16 units out of the plane
constexpr float kSpriteDepth = 1.0f;        // the sprites float one unit in front of the blocks
// Dividing half the playfield's height by this gives the eye distance at which the plane at depth
// 0 fills the view from top to bottom: 120 / 0.36397 is about 329.7 units.
constexpr float kTanHalfView = 0.36397025f;  // tan 20°: the view is 40° high
// Has to stay the reciprocal of kTanHalfView; the camera uses one and the projection the other,
// and the fit at zoom 1 rests on both agreeing.
constexpr float kFocal = 2.7474773f;         // 1 / tan 20°
// GL cuts a longer log to this size and still ends it with a zero, which info_log_error relies on.
constexpr size_t kLogSize = 2048;

// The input names here and the uniform names in the fragment stage are looked up as strings in
// init_3d_renderer, so a rename has to be made in both places.
const char* const kVertexStage = R"(#version 130
uniform mat4 mvp;
in vec3 pos;
in vec2 local;
in vec2 org;
in float shade;
out vec2 v_local;
out vec2 v_org;
out float v_shade;
void main() {
  v_local = local;
  v_org = org;
  v_shade = shade;
  gl_Position = mvp * vec4(pos, 1.0);
}
)";

// Texels are fetched exactly: the faces stretch metatile strips, and filtering would blur the
// console's pixels into their neighbours.
const char* const kFragmentStage = R"(#version 130
uniform sampler2D tex;
uniform vec2 size;
uniform float tile;
uniform float alpha_test;
in vec2 v_local;
in vec2 v_org;
in float v_shade;
out vec4 color;
void main() {
  vec2 l = v_local;
  if (tile > 0.5) l = mod(v_local, 8.0);
  vec2 p = clamp(floor(v_org + l), vec2(0.0), size - vec2(1.0));
  vec4 c = texelFetch(tex, ivec2(p), 0);
  if (alpha_test > 0.5 && c.a < 0.5) discard;
  color = vec4(c.rgb * v_shade, 1.0);
}
)";

using Vec3 = std::array<float, 3>;

Vec3 subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Needs a vector of non-zero length; a zero vector would divide 0 by 0 and spread NaN through the
// matrix built from it.
Vec3 normalise(const Vec3& a) {
  const float length = std::sqrt(dot(a, a));
  return {a[0] / length, a[1] / length, a[2] / length};
}

// Frame columns become scene units with the view's centre at 0. With centre 128 and aspect 8/7,
// column 0 lands at about -146.3 and column 256 at about +146.3.
float scene_x(const View3DLayout& layout, float frame_x) {
  return (frame_x - layout.centre_column) * layout.pixel_aspect;
}

// Does no bounds check: callers test for the grid's edge before they ask about a neighbour.
bool raised(const Frame3D& frame, int32_t row, int32_t column) {
  const uint8_t kind = frame.grid[static_cast<size_t>(row)][static_cast<size_t>(column)];
  return kind == 2 || kind == 4;
}

// The record's grid holds at most kGridColumns columns, whatever column_count claims.
int32_t grid_columns(const Frame3D& frame) { return std::clamp(frame.column_count, 0, kGridColumns); }

// Expects a raised cell that lies wholly in view. It adds the front face and up to four sides, so
// between 6 and 30 vertices.
void push_cell_faces(std::vector<Vertex3D>& vertices, const Frame3D& frame, const View3DLayout& layout,
                     int32_t row, int32_t column, int64_t cell_x) {
  const float x0 = scene_x(layout, static_cast<float>(cell_x));
  const float x1 = scene_x(layout, static_cast<float>(cell_x + 8));
  // Scene y grows upward while rows grow downward. With a half height of 96, row 3 spans y 72 down
  // to 64.
  const float top = layout.half_height - 8.0f * static_cast<float>(row);
  const float bottom = top - 8.0f;
  const float back = -kBlockDepth;
  // The metatile holding the cell is 16x16; its odd level columns and odd rows are the right
  // and lower halves.
  const int64_t half_x = 8 * ((static_cast<int64_t>(frame.first_column) + column) & 1);
  // The parity comes from the level column, not the place on screen, so the halves stay right
  // while scrolling: first_column 5 and column 2 give 7, an odd one, and a cell at x 56 has its
  // metatile at 48. At the frame's left edge this can be -8, and the shader's clamp then repeats
  // column 0.
  const float mx = static_cast<float>(cell_x - half_x);
  // Clearing the lowest bit finds the metatile's upper row: row 5 gives 32 here and 8 for py.
  const float my = static_cast<float>(8 * (row & ~1));
  const float px = static_cast<float>(half_x);
  const float py = static_cast<float>(8 * (row & 1));
  const std::array<float, 2> metatile = {mx, my};
  const int32_t columns = grid_columns(frame);

  // The front shows the cell's own 8x8 texels at full brightness, one texel per frame pixel.
  push_quad(vertices, {{{{x0, top, 0}, {x0, bottom, 0}, {x1, bottom, 0}, {x1, top, 0}}},
                       {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}},
                       {static_cast<float>(cell_x), 8.0f * static_cast<float>(row)},
                       1.0f});
  // The sides spread 16 texels over 16 units of depth. The corner order makes the picture fold
  // over the front edge: the top face starts with metatile row 0 at the front, the bottom face
  // with its last row, and the left and right faces do the same with columns.
  const std::array<std::array<float, 2>, 4> along_depth = {{{px, 16}, {px, 0}, {px + 8, 0}, {px + 8, 16}}};
  const std::array<std::array<float, 2>, 4> across_depth = {{{16, py}, {16, py + 8}, {0, py + 8}, {0, py}}};
  // The edge test has to stand first, since raised would otherwise index row -1. The different
  // shade factors keep neighbouring faces apart where their texels are alike.
  if (row == 0 || !raised(frame, row - 1, column)) {
    push_quad(vertices, {{{{x0, top, back}, {x0, top, 0}, {x1, top, 0}, {x1, top, back}}}, along_depth, metatile, 0.85f});
  }
  if (row == kGridRows - 1 || !raised(frame, row + 1, column)) {
    push_quad(vertices,
              {{{{x0, bottom, 0}, {x0, bottom, back}, {x1, bottom, back}, {x1, bottom, 0}}}, along_depth, metatile, 0.55f});
  }
  if (column == 0 || !raised(frame, row, column - 1)) {
    push_quad(vertices, {{{{x0, top, back}, {x0, bottom, back}, {x0, bottom, 0}, {x0, top, 0}}}, across_depth, metatile, 0.7f});
  }
  // Compares with the clamped column count, so grid entries past it are not consulted and the last
  // column gets its right side.
  if (column == columns - 1 || !raised(frame, row, column + 1)) {
    push_quad(vertices, {{{{x1, top, 0}, {x1, bottom, 0}, {x1, bottom, back}, {x1, top, back}}}, across_depth, metatile, 0.7f});
  }
}

// Each frame re-specifies the storage; rows are W words apart in memory.
void upload_texture(uint32_t texture, const uint32_t* pixels, int32_t width, int32_t height) {
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // Set for this upload and put back to 0, GL's default, because the setting is global and would
  // skew later uploads of another width.
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  // GL_BGRA with bytes matches 0xAARRGGBB words on a little-endian machine.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// What changes from one batch to the next. An alpha_test above 0.5 makes the shader drop texels
// whose alpha is under one half.
struct DrawCommand {
  uint32_t texture = 0;
  int32_t width = 0;   // the texture's size, for the shader's clamp
  int32_t height = 0;
  float alpha_test = 0.0f;
};

void set_attribute(int32_t location, GLint floats, size_t offset) {
  // The cast below would turn -1 into a huge index, which GL rejects with an error.
  if (location == -1) return;
  const GLuint index = static_cast<GLuint>(location);
  gl.glEnableVertexAttribArray(index);
  // With a buffer bound, GL reads the last argument as a byte offset into it and not as an
  // address, so the vertex buffer must be bound before this is called.
  gl.glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, sizeof(Vertex3D),
                           reinterpret_cast<const void*>(offset));
}

// One upload and one draw call for the whole list, which it then empties (capacity kept).
void draw_vertices(const Renderer3D& renderer, std::vector<Vertex3D>& vertices, const DrawCommand& command) {
  if (vertices.empty()) return;
  gl.glBindTexture(GL_TEXTURE_2D, command.texture);
  gl.glUniform2f(renderer.size_location, static_cast<float>(command.width), static_cast<float>(command.height));
  // Above 0.5 the shader would wrap the offsets at 8 texels; the quads here carry offsets of 16
  // and more that must arrive unwrapped.
  gl.glUniform1f(renderer.tile_location, 0.0f);
  gl.glUniform1f(renderer.alpha_test_location, command.alpha_test);
  gl.glBindBuffer(GL_ARRAY_BUFFER, renderer.vertex_buffer);
  // Giving the buffer new storage lets the driver keep the old contents for a draw that is still
  // running, instead of waiting for it.
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex3D)), vertices.data(),
                  GL_STREAM_DRAW);
  // The last argument is the byte offset in Vertex3D: 3 floats end at 12, 2 more at 20, 2 more at
  // 28. A change to the struct's fields has to be followed here.
  set_attribute(renderer.pos_location, 3, 0);
  set_attribute(renderer.local_location, 2, 12);
  set_attribute(renderer.org_location, 2, 20);
  set_attribute(renderer.shade_location, 1, 28);
  gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
  vertices.clear();
}

void upload_matrix(const Renderer3D& renderer, const Mat4& matrix) {
  gl.glUniformMatrix4fv(renderer.mvp_location, 1, GL_FALSE, matrix.data());
}

std::string info_log_error(const std::array<GLchar, kLogSize>& log) {
  return std::string("3D shader: ") + log.data();
}

// Without a grid (title and story screens) the whole picture stands flat at depth 0.
void draw_flat_view(const Renderer3D& renderer, const View3DLayout& layout, const uint32_t* screen,
                    std::vector<Vertex3D>& vertices) {
  // Without a grid the layout centres on the margin too, so this quad is symmetric about x 0. The
  // offsets are whole-frame texel positions, hence the zero origin.
  const float left = static_cast<float>(layout.margin);
  const float right = static_cast<float>(layout.margin + layout.view_width);
  upload_texture(renderer.screen_texture, screen, layout.frame_width, kFrameHeight);
  push_quad(vertices, {{{{scene_x(layout, left), 120, 0}, {scene_x(layout, left), -120, 0},
                         {scene_x(layout, right), -120, 0}, {scene_x(layout, right), 120, 0}}},
                       {{{left, 0}, {left, 240}, {right, 240}, {right, 0}}},
                       {0, 0},
                       1.0f});
  draw_vertices(renderer, vertices, {renderer.screen_texture, layout.frame_width, kFrameHeight, 0.0f});
}

void draw_status_strip(const Renderer3D& renderer, const View3DLayout& layout, const Draw3DTarget& target,
                       std::vector<Vertex3D>& vertices) {
  // GL counts window rows from the bottom, so the strip starts at y 0 and the 3D view sits above
  // it.
  gl.glViewport(0, 0, target.width, layout.bottom_height);
  upload_matrix(renderer, status_strip_matrix(layout));
  // Only the flat view and this strip need the console's full picture, and a frame takes one of
  // the two paths, so it is uploaded at most once.
  upload_texture(renderer.screen_texture, target.screen_pixels, layout.frame_width, kFrameHeight);
  const float left = static_cast<float>(layout.margin);
  const float right = static_cast<float>(layout.margin + layout.view_width);
  const float top = static_cast<float>(layout.playfield_height);
  const float bottom = static_cast<float>(kFrameHeight);
  push_quad(vertices, {{{{left, top, 0}, {left, bottom, 0}, {right, bottom, 0}, {right, top, 0}}},
                       {{{left, top}, {left, bottom}, {right, bottom}, {right, top}}},
                       {0, 0},
                       1.0f});
  draw_vertices(renderer, vertices, {renderer.screen_texture, layout.frame_width, kFrameHeight, 0.0f});
}

}  // namespace

// --- Layout and camera ---

View3DLayout layout_3d_view(const Frame3D& frame, int32_t w, int32_t h, float pixel_aspect) {
  View3DLayout layout;
  // The width is used as a divisor's source and a texture size, so a record claiming 0 or less is
  // treated as 1 column.
  layout.frame_width = std::clamp(frame.width, 1, kMaxFrameWidth);
  layout.output_width = w;
  layout.pixel_aspect = pixel_aspect;
  // In widescreen both offsets stay 0 and the whole frame is in view. Otherwise 256 columns are
  // shown, starting at the scroll for the playfield and at the margin for the status rows.
  if (frame.widescreen == 0) {
    layout.view_width = kPictureWidth;
    layout.picture_left = frame.scroll;
    layout.margin = frame.margin;
  } else {
    layout.view_width = layout.frame_width;
  }
  layout.row_scale = static_cast<float>(h) / static_cast<float>(kFrameHeight);
  if (frame.grid_valid != 0) {
    layout.playfield_height = std::clamp(frame.height, 1, kFrameHeight);
    // Only the upper part is rounded and the lower one takes the rest, so the two add up to h. For
    // h 1000 and a playfield of 200 rows, 833.3 becomes 833 and 167 are left.
    layout.top_height = static_cast<int32_t>(std::lroundf(static_cast<float>(layout.playfield_height) * layout.row_scale));
    layout.bottom_height = h - layout.top_height;
  } else {
    layout.playfield_height = kFrameHeight;
    layout.top_height = h;
  }
  layout.half_height = static_cast<float>(layout.playfield_height) / 2.0f;
  // Has to pick the same start column as the quads drawn later: the playfield planes begin at
  // picture_left, the flat view at margin.
  const int32_t centre_base = frame.grid_valid != 0 ? layout.picture_left : layout.margin;
  layout.centre_column = static_cast<float>(centre_base) + static_cast<float>(layout.view_width) / 2.0f;
  return layout;
}

Mat4 camera_view_matrix(const Camera3D& camera, const View3DLayout& layout) {
  constexpr float kRadians = 3.14159265358979f / 180.0f;
  // A larger zoom moves the eye away and makes the scene smaller. At zoom 1 with both angles 0,
  // the plane at depth 0 fits the view's height exactly.
  const float distance = camera.zoom * layout.half_height / kTanHalfView;
  const float yaw = camera.yaw * kRadians;
  const float pitch = camera.pitch * kRadians;
  const Vec3 eye = {distance * std::sin(yaw) * std::cos(pitch), distance * std::sin(pitch),
                    distance * std::cos(yaw) * std::cos(pitch)};
  const Vec3 f = normalise(subtract({0, 0, 0}, eye));
  // The side vector comes from crossing the view direction with +y, so the eye must not stand
  // straight above or below the origin: at a pitch of 90 degrees the cross product vanishes.
  const Vec3 s = normalise(cross(f, {0, 1, 0}));
  const Vec3 u = cross(s, f);
  // The first three columns turn the scene into the eye's axes and the last one moves the eye to
  // the origin. The minus on f is there because GL looks down negative z.
  return {s[0], u[0], -f[0], 0,  //
          s[1], u[1], -f[1], 0,  //
          s[2], u[2], -f[2], 0,  //
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
}

Mat4 perspective_matrix(const View3DLayout& layout) {
  const float distance = layout.half_height / kTanHalfView;
  // Taken from the distance without zoom, so zooming leaves depth precision alone. For a half
  // height of 120 the planes are at about 6.6 and 13188 units, which holds the scene for an eye
  // between 99 and 989 units away, zoom 0.3 to 3.0.
  const float near = 0.02f * distance;
  const float far = 40.0f * distance;
  // A very low window can round the view to 0 rows; the floor of 1 avoids dividing by zero.
  const float aspect = static_cast<float>(layout.output_width) / static_cast<float>(std::max(layout.top_height, 1));
  Mat4 m{};
  m[0] = kFocal / aspect;
  m[5] = kFocal;
  m[10] = (far + near) / (near - far);
  // Puts the distance in front of the eye into w, and the division by w is what makes far things
  // smaller.
  m[11] = -1.0f;
  m[14] = 2.0f * far * near / (near - far);
  return m;
}

Mat4 status_strip_matrix(const View3DLayout& layout) {
  // The strip's columns keep the 3D view's scale at zoom 1: sy window pixels a row, sy × a a
  // column, centred on the status bar.
  const float centre = static_cast<float>(layout.margin) + static_cast<float>(layout.view_width) / 2.0f;
  // For a window 1024 wide at 4 pixels a row this is 128 columns at aspect 1, and 112 at aspect
  // 8/7.
  const float half_width = static_cast<float>(layout.output_width) / (2.0f * layout.row_scale * layout.pixel_aspect);
  const float left = centre - half_width;
  const float right = centre + half_width;
  const float top = static_cast<float>(layout.playfield_height);
  const float bottom = static_cast<float>(kFrameHeight);
  Mat4 m{};
  m[0] = 2.0f / (right - left);
  // Negative, since rows grow downward: with rows 192 to 240, row 192 maps to +1 and row 240 to
  // -1.
  m[5] = 2.0f / (top - bottom);
  m[10] = -1.0f;
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[15] = 1.0f;
  return m;
}

// The product applies right first and then left, so the projection goes on the left and the camera
// on the right.
Mat4 multiply(const Mat4& left, const Mat4& right) {
  Mat4 m{};
  for (size_t column = 0; column < 4; ++column) {
    for (size_t row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (size_t k = 0; k < 4; ++k) sum += left[k * 4 + row] * right[column * 4 + k];
      m[column * 4 + row] = sum;
    }
  }
  return m;
}

// --- Vertex lists ---

void push_quad(std::vector<Vertex3D>& vertices, const Quad3D& quad) {
  // All six vertices get the same origin and shade, so interpolation leaves both constant over the
  // quad and only the position and offset vary.
  constexpr std::array<size_t, 6> kOrder = {0, 1, 2, 0, 2, 3};
  for (size_t corner : kOrder) {
    vertices.push_back({quad.corners[corner], quad.locals[corner], quad.org, quad.shade});
  }
}

// Background and sprites use the same corners and texel positions and differ in depth alone, so
// they line up column for column when seen from the front.
void push_playfield_plane(std::vector<Vertex3D>& vertices, const View3DLayout& layout, float z) {
  const float left = static_cast<float>(layout.picture_left);
  const float right = static_cast<float>(layout.picture_left + layout.view_width);
  const float height = static_cast<float>(layout.playfield_height);
  const float top = layout.half_height;
  const float bottom = layout.half_height - height;
  push_quad(vertices, {{{{scene_x(layout, left), top, z}, {scene_x(layout, left), bottom, z},
                         {scene_x(layout, right), bottom, z}, {scene_x(layout, right), top, z}}},
                       {{{left, 0}, {left, height}, {right, height}, {right, 0}}},
                       {0, 0},
                       1.0f});
}

void push_raised_cells(std::vector<Vertex3D>& vertices, const Frame3D& frame, const View3DLayout& layout) {
  const int32_t columns = grid_columns(frame);
  if (columns == 0) return;
  // Rounds up so that a partly shown last row counts: a playfield of 196 rows gives 25 grid rows.
  const int32_t rows = std::min(kGridRows, (layout.playfield_height + 7) / 8);
  const int64_t view_left = layout.picture_left;
  const int64_t view_right = view_left + layout.view_width;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      if (!raised(frame, row, column)) continue;
      // 64-bit: the origin and the scroll come from the record unchecked.
      const int64_t cell_x = static_cast<int64_t>(frame.grid_x_origin) + 8 * column;
      if (cell_x < view_left || cell_x + 8 > view_right) continue;  // a cell half in view stays flat
      push_cell_faces(vertices, frame, layout, row, column, cell_x);
    }
  }
}

// --- GL work ---

uint32_t compile_3d_stage(GLenum stage, const char* source, std::string& error) {
  const GLuint shader = gl.glCreateShader(stage);
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint compiled = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  // On success the caller owns the shader. On failure it is deleted below and 0 is returned, an id
  // GL does not give to a shader.
  if (compiled != 0) return shader;
  std::array<GLchar, kLogSize> log{};
  gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  error = info_log_error(log);
  gl.glDeleteShader(shader);
  return 0;
}

uint32_t make_nearest_texture() {
  GLuint texture = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // GL's default minifying filter wants mipmaps; without this the texture, which has a single
  // level, would count as incomplete.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

bool init_3d_renderer(Renderer3D& renderer, std::string& error) {
  const uint32_t vertex_stage = compile_3d_stage(GL_VERTEX_SHADER, kVertexStage, error);
  if (vertex_stage == 0) return false;
  const uint32_t fragment_stage = compile_3d_stage(GL_FRAGMENT_SHADER, kFragmentStage, error);
  if (fragment_stage == 0) {
    // The first stage compiled, so it has to be released on this way out.
    gl.glDeleteShader(vertex_stage);
    return false;
  }
  renderer.program = gl.glCreateProgram();
  gl.glAttachShader(renderer.program, vertex_stage);
  gl.glAttachShader(renderer.program, fragment_stage);
  gl.glLinkProgram(renderer.program);
  // The attached stages live on until the program goes, so dropping them right after linking
  // leaves nothing else to clean up.
  gl.glDeleteShader(vertex_stage);
  gl.glDeleteShader(fragment_stage);
  GLint linked = 0;
  gl.glGetProgramiv(renderer.program, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    std::array<GLchar, kLogSize> log{};
    gl.glGetProgramInfoLog(renderer.program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = info_log_error(log);
    gl.glDeleteProgram(renderer.program);
    renderer.program = 0;
    return false;
  }
  // An input the linker removed gives -1. GL ignores a uniform set at -1, and set_attribute skips
  // such an attribute.
  renderer.mvp_location = gl.glGetUniformLocation(renderer.program, "mvp");
  renderer.tex_location = gl.glGetUniformLocation(renderer.program, "tex");
  renderer.size_location = gl.glGetUniformLocation(renderer.program, "size");
  renderer.tile_location = gl.glGetUniformLocation(renderer.program, "tile");
  renderer.alpha_test_location = gl.glGetUniformLocation(renderer.program, "alpha_test");
  renderer.pos_location = gl.glGetAttribLocation(renderer.program, "pos");
  renderer.local_location = gl.glGetAttribLocation(renderer.program, "local");
  renderer.org_location = gl.glGetAttribLocation(renderer.program, "org");
  renderer.shade_location = gl.glGetAttribLocation(renderer.program, "shade");
  // Made after the link has succeeded, so a failed start leaves no buffer or textures behind.
  gl.glGenBuffers(1, &renderer.vertex_buffer);
  renderer.image_texture = make_nearest_texture();
  renderer.sprite_texture = make_nearest_texture();
  renderer.screen_texture = make_nearest_texture();
  return true;
}

void draw_3d_frame(Renderer3D& renderer, const Frame3D& frame, const Draw3DTarget& target) {
  const View3DLayout layout = layout_3d_view(frame, target.width, target.height, target.pixel_aspect);
  std::vector<Vertex3D> vertices;

  // A scissor rectangle left on would limit the clear below, which is meant for the whole window.
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glViewport(0, 0, target.width, target.height);
  // The backdrop is read as 0xRRGGBB: 0x3060C0 gives 48, 96 and 192, each divided by 255.
  gl.glClearColor(static_cast<float>((frame.backdrop >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((frame.backdrop >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(frame.backdrop & 0xFF) / 255.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Uniforms go to the program in use, so this has to come before the first one is set.
  gl.glUseProgram(renderer.program);
  gl.glUniform1i(renderer.tex_location, 0);
  gl.glActiveTexture(GL_TEXTURE0);

  gl.glViewport(0, layout.bottom_height, target.width, layout.top_height);
  gl.glEnable(GL_DEPTH_TEST);
  // On equal depth the quad drawn later wins.
  gl.glDepthFunc(GL_LEQUAL);
  upload_matrix(renderer, multiply(perspective_matrix(layout),
                                   camera_view_matrix(target.camera, layout)));

  if (frame.grid_valid == 0) {
    draw_flat_view(renderer, layout, target.screen_pixels, vertices);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glViewport(0, 0, target.width, target.height);
    return;
  }

  upload_texture(renderer.image_texture, frame.image.data(), layout.frame_width, kFrameHeight);
  // The plane and the boxes read the same texture, so they go out in one draw call.
  push_playfield_plane(vertices, layout, -kBlockDepth);
  push_raised_cells(vertices, frame, layout);
  draw_vertices(renderer, vertices, {renderer.image_texture, layout.frame_width, kFrameHeight, 0.0f});

  // Only the playfield's rows are uploaded, so the size given to the draw below is that height and
  // not 240.
  upload_texture(renderer.sprite_texture, frame.sprite_image.data(), layout.frame_width, layout.playfield_height);
  push_playfield_plane(vertices, layout, kSpriteDepth);
  // Discarded texels write neither colour nor depth, so the background shows through around the
  // sprites.
  draw_vertices(renderer, vertices, {renderer.sprite_texture, layout.frame_width, layout.playfield_height, 1.0f});

  // The strip is laid over its own rows in drawing order and needs no depth.
  gl.glDisable(GL_DEPTH_TEST);
  if (layout.playfield_height != kFrameHeight) draw_status_strip(renderer, layout, target, vertices);
  // The viewport covers the whole window again and the depth test is off; the program, vertex
  // buffer and texture stay bound as the last draw left them.
  gl.glViewport(0, 0, target.width, target.height);
}
