#pragma once
// The experimental 3D mode: the playfield as a shallow relief seen by a movable camera. The
// background picture becomes a plane 16 units back, every raised 8x8 cell of the 3D frame record
// a box standing out of it (front = the cell's pixels, sides = its metatile stretched over the
// depth), the sprites float one unit in front, and the status bar stays flat below. One GLSL 130
// program draws it all as textured triangles with a depth buffer, through the table `gl`.
//
// The layout, the matrices and the vertex lists are pure functions so they can be checked
// without a GL context; draw_3d_frame only uploads and draws what they give.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/frame3d.h"
#include "video/gl_functions.h"

// --- State ---

// Where the frame callback points the camera; it keeps the ranges (yaw ±75, pitch ±60,
// zoom 0.3 to 3.0), the renderer takes any value.
struct Camera3D {
  float yaw = 0.0f;    // degrees, positive turns the eye toward +x
  float pitch = 0.0f;  // degrees, positive lifts the eye
  float zoom = 1.0f;   // factor on the eye's distance
};

// One corner as the program reads it: 32 bytes, tightly packed floats.
struct Vertex3D {
  std::array<float, 3> pos{};    // scene position
  std::array<float, 2> local{};  // texel offset within the face
  std::array<float, 2> org{};    // texel origin of the face
  float shade = 1.0f;            // brightness factor
};
static_assert(sizeof(Vertex3D) == 32, "the attribute offsets assume 32 packed bytes");

struct Renderer3D {
  uint32_t program = 0;  // 0 after a failed link
  uint32_t vertex_buffer = 0;
  uint32_t image_texture = 0;   // Frame3D.image, the background layer
  uint32_t sprite_texture = 0;  // Frame3D.sprite_image, the sprite layer
  uint32_t screen_texture = 0;  // the Machine's frame buffer: flat view and status strip
  int32_t mvp_location = -1;
  int32_t tex_location = -1;
  int32_t size_location = -1;
  int32_t tile_location = -1;
  int32_t alpha_test_location = -1;
  // −1: the program has no such input and the attribute is not set up.
  int32_t pos_location = -1;
  int32_t local_location = -1;
  int32_t org_location = -1;
  int32_t shade_location = -1;
};

extern Renderer3D renderer_3d;

// Column-major, as glUniformMatrix4fv takes it without transposing.
using Mat4 = std::array<float, 16>;

// Where one frame's parts land: every size draw_3d_frame derives from the record and the window.
struct View3DLayout {
  int32_t frame_width = kPictureWidth;  // W, clamped to 1 .. the record's width
  int32_t view_width = kPictureWidth;   // vw: 256 columns, or W in widescreen
  int32_t picture_left = 0;             // L: frame column where the playfield picture starts
  int32_t margin = 0;                   // M: frame column of the status strip and flat view
  int32_t playfield_height = kFrameHeight;  // P, 1 .. 240; 240 without a grid
  int32_t output_width = 0;             // window columns, shared by the view and the strip
  int32_t top_height = 0;               // window rows of the 3D view
  int32_t bottom_height = 0;            // window rows of the status strip below it
  float row_scale = 1.0f;               // sy: window rows per frame row
  float half_height = 120.0f;           // hh = P / 2
  float centre_column = 128.0f;         // cx: frame column at scene x 0
  float pixel_aspect = 1.0f;            // a: width of a frame column in scene units
};

// A quad's four corners and what they show; push_quad splits it at the 0-2 diagonal.
struct Quad3D {
  std::array<std::array<float, 3>, 4> corners{};
  std::array<std::array<float, 2>, 4> locals{};
  std::array<float, 2> org{};
  float shade = 1.0f;
};

// --- Layout and camera, pure ---

// w x h is the output size, pixel_aspect 1.0 or 8/7.
View3DLayout layout_3d_view(const Frame3D& frame, int32_t w, int32_t h, float pixel_aspect);

// The eye at the camera's distance and angles, looking at the origin with +y up.
Mat4 camera_view_matrix(const Camera3D& camera, const View3DLayout& layout);
// The 40° perspective for the 3D view's aspect, near and far planes from the unzoomed distance.
Mat4 perspective_matrix(const View3DLayout& layout);
// Frame coordinates of the status rows onto the strip below the 3D view.
Mat4 status_strip_matrix(const View3DLayout& layout);
Mat4 multiply(const Mat4& left, const Mat4& right);

// --- Vertex lists, pure ---

// Two triangles: corners 0, 1, 2, then 0, 2, 3.
void push_quad(std::vector<Vertex3D>& vertices, const Quad3D& quad);
// The playfield picture's plane at depth z (−16 for the background, +1 for the sprites).
void push_playfield_plane(std::vector<Vertex3D>& vertices, const View3DLayout& layout, float z);
// Every raised cell wholly inside the view: front, then top, bottom, left and right where no
// raised neighbour hides that side.
void push_raised_cells(std::vector<Vertex3D>& vertices, const Frame3D& frame, const View3DLayout& layout);

// --- GL work (a current GL 3.0 context with `gl` loaded) ---

// Shader id, or 0 with error = "3D shader: " + GL's log.
uint32_t compile_3d_stage(GLenum stage, const char* source, std::string& error);
// A new bound 2D texture, nearest-sampled and clamped at its edges.
uint32_t make_nearest_texture();
// Builds the program, the buffer and the three textures. False with error = "3D shader: " + log.
bool init_3d_renderer(Renderer3D& renderer, std::string& error);

// What draw_3d_frame takes besides the renderer and the record.
struct Draw3DTarget {
  const uint32_t* screen_pixels = nullptr;  // the Machine's frame buffer, row stride W, 240 rows
  int32_t width = 0;                        // output size in window pixels
  int32_t height = 0;
  float pixel_aspect = 1.0f;
  Camera3D camera;
};

// Draws one frame into the current framebuffer. Reports nothing; GL errors are not read.
void draw_3d_frame(Renderer3D& renderer, const Frame3D& frame, const Draw3DTarget& target);
