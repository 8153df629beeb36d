// The 3D renderer: its layout, matrices and vertex lists as pure tables, then whole frames drawn
// by Mesa into a framebuffer of our own and compared with the 2D picture.

#include "video/renderer_3d.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- Layout ---

TEST(Layout3D, SplitsTheWindowAtThePlayfield) {
  // The window width and pixel aspect stay fixed at 1280 and 1.0, so each row varies just what
  // decides the horizontal cut.
  struct Case {
    const char* name;
    uint8_t grid_valid;
    int32_t height;
    int32_t window_height;
    int32_t playfield;
    int32_t top;
    int32_t bottom;
  };
  // The expected top is window_height * playfield / 240 and the bottom is what remains of the
  // window. For a split at 200 in a 720-row window that is 720 * 200 / 240 = 600, leaving 120, so
  // the two heights sum to the window height in each row.
  const Case cases[] = {
      {"without a grid the view takes the whole window", 0, 200, 720, 240, 720, 0},
      {"a full-height playfield leaves no strip", 1, 240, 720, 240, 720, 0},
      {"a split at 200 gives 600 rows above 120", 1, 200, 720, 200, 600, 120},
      {"a split at 0 counts as 1", 1, 0, 240, 1, 1, 239},
      {"a negative split counts as 1", 1, -50, 240, 1, 1, 239},
      {"a split below the frame counts as 240", 1, 999, 480, 240, 480, 0},
      {"the top rounds to the nearest row", 1, 201, 720, 201, 603, 117},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Frame3D carries whole picture layers, so it goes on the heap, not the stack. make_unique
    // value-initialises it, and each case sets just the fields it is about.
    auto frame = std::make_unique<Frame3D>();
    frame->grid_valid = row.grid_valid;
    frame->height = row.height;
    const View3DLayout layout = layout_3d_view(*frame, 1280, row.window_height, 1.0f);
    EXPECT_EQ(layout.playfield_height, row.playfield);
    EXPECT_EQ(layout.top_height, row.top);
    EXPECT_EQ(layout.bottom_height, row.bottom);
    // half_height is measured in frame rows, not window rows: a playfield of 200 gives 100.0
    // whatever the window size. The matrix and vertex tests use it as the scene y of the
    // playfield's top edge.
    EXPECT_FLOAT_EQ(layout.half_height, static_cast<float>(row.playfield) / 2.0f);
  }
}

TEST(Layout3D, PlacesTheViewColumns) {
  struct Case {
    const char* name;
    uint8_t widescreen;
    uint8_t grid_valid;
    int32_t width;
    int32_t view_width;
    int32_t left;
    int32_t margin;
    float centre;
  };
  // The centre column depends on the kind of frame. With a grid it follows the scroll, 11 + 128 =
  // 139; flat, it follows the margin, 16 + 128 = 144, although the left column still reports the
  // scroll. In widescreen it is half the held width, 428 / 2 = 214.
  const Case cases[] = {
      {"the playfield centres on the scrolled picture", 0, 1, 288, 256, 11, 16, 139.0f},
      {"a flat frame centres on the margin", 0, 0, 288, 256, 11, 16, 144.0f},
      {"widescreen shows the whole frame from column 0", 1, 1, 428, 428, 0, 0, 214.0f},
      {"a width past the record is held to it", 1, 1, 5000, 512, 0, 0, 256.0f},
      {"a width of 0 is held to one column", 1, 0, 0, 1, 0, 0, 0.5f},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    auto frame = std::make_unique<Frame3D>();
    frame->widescreen = row.widescreen;
    frame->grid_valid = row.grid_valid;
    frame->width = row.width;
    // Scroll and margin are non-zero in every row, so the widescreen cases also show that both are
    // dropped there: left and margin come out as 0.
    frame->scroll = 11;
    frame->margin = 16;
    const View3DLayout layout = layout_3d_view(*frame, 1280, 720, 1.0f);
    EXPECT_EQ(layout.view_width, row.view_width);
    EXPECT_EQ(layout.picture_left, row.left);
    EXPECT_EQ(layout.margin, row.margin);
    EXPECT_FLOAT_EQ(layout.centre_column, row.centre);
    EXPECT_LE(layout.frame_width, kMaxFrameWidth);
  }
}

// --- Matrices ---

std::array<float, 4> transform(const Mat4& m, const std::array<float, 4>& v) {
  // The sums below accumulate into this array, so it has to start at zero.
  std::array<float, 4> out{};
  for (size_t row = 0; row < 4; ++row) {
    // The index k * 4 + row reads the matrix column by column, the order OpenGL takes. Reading it
    // as row * 4 + k would apply the transpose and put the translation into w.
    for (size_t k = 0; k < 4; ++k) out[row] += m[k * 4 + row] * v[k];
  }
  return out;
}

// Window pixel (x from the left, y from the top of the 3D view) of a scene point.
std::array<float, 2> window_pixel(const View3DLayout& layout, const Mat4& mvp, const std::array<float, 3>& scene) {
  // w = 1 makes the scene position a point, so the view's translation applies to it.
  const auto clip = transform(mvp, {scene[0], scene[1], scene[2], 1.0f});
  const float x = clip[0] / clip[3];
  const float y = clip[1] / clip[3];
  // The division by w leaves both axes in -1..1. x maps to 0..output_width; y is turned over
  // because clip space points up while window rows count down. The height used is top_height,
  // since the 3D view ends where the status strip begins.
  return {(x + 1.0f) * 0.5f * static_cast<float>(layout.output_width),
          (1.0f - y) * 0.5f * static_cast<float>(layout.top_height)};
}

// This ties the 3D camera to the flat picture: with the default camera, whatever lies at depth 0
// must land on the window pixel the 2D drawing would give it, whatever the aspect, window size or
// split.
TEST(Camera3DMatrices, DefaultCameraShowsDepthZeroAtTheTwoDimensionalScale) {
  struct Case {
    const char* name;
    int32_t w;
    int32_t h;
    float aspect;
    int32_t split;
  };
  const Case cases[] = {
      {"the console's own size", 256, 240, 1.0f, 240},
      {"a 720p window", 1280, 720, 1.0f, 240},
      {"8:7 pixels", 1280, 720, 8.0f / 7.0f, 240},
      {"a split playfield", 1280, 720, 1.0f, 200},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    auto frame = std::make_unique<Frame3D>();
    // Without a valid grid the split would be ignored and the playfield would count as 240 rows,
    // so the last case would test nothing new.
    frame->grid_valid = 1;
    frame->height = row.split;
    const View3DLayout layout = layout_3d_view(*frame, row.w, row.h, row.aspect);
    // The projection is the left factor, so a scene point goes through the camera view first and
    // the projection second. Swapping the arguments gives a different matrix.
    const Mat4 mvp = multiply(perspective_matrix(layout), camera_view_matrix(Camera3D{}, layout));
    // row_scale is the number of window pixels per frame row: 720 / 240 = 3 for the full
    // playfield, and still 600 / 200 = 3 with the split at 200.
    const float sy = layout.row_scale;
    // Frame point (fx, fy) at depth 0: sy window pixels a row, sy × a a column, centred.
    for (const std::array<float, 2> point : {std::array<float, 2>{0, 0}, {256, static_cast<float>(row.split)}, {40, 17}}) {
      // Frame columns become scene x by centring and then stretching by the pixel aspect. In the
      // 720p case column 0 is (0 - 128) * 1 = -128, which must appear at 640 - 128 * 3 = 256.
      const float scene_x = (point[0] - layout.centre_column) * row.aspect;
      // Scene y points up from the middle of the playfield, so frame row 17 of 240 is 120 - 17 =
      // 103 and must land on window row 17 * 3 = 51.
      const auto pixel = window_pixel(layout, mvp, {scene_x, layout.half_height - point[1], 0.0f});
      EXPECT_NEAR(pixel[0], static_cast<float>(row.w) / 2.0f + scene_x * sy, 0.01f) << point[0];
      EXPECT_NEAR(pixel[1], point[1] * sy, 0.01f) << point[1];
    }
    // The playfield plane behind looks smaller, the sprite plane in front larger.
    const float edge = layout.half_height;
    // The test point is the playfield's top edge. Pushed back 16 units it moves toward the middle,
    // so its row lies between 0 and half the view; one unit in front it leaves the view at the top
    // and its row turns negative.
    EXPECT_LT(window_pixel(layout, mvp, {0, edge, -16})[1], static_cast<float>(layout.top_height) / 2.0f);
    EXPECT_GT(window_pixel(layout, mvp, {0, edge, -16})[1], 0.0f);
    EXPECT_LT(window_pixel(layout, mvp, {0, edge, 1})[1], 0.0f);
  }
}

// The camera turns about the scene origin rather than about itself, so whatever the angles, the
// origin must sit straight ahead at the zoomed distance.
TEST(Camera3DMatrices, EyeLooksAtTheOriginFromItsDistance) {
  struct Case {
    const char* name;
    Camera3D camera;
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, 1}},
      {"turned right", {75, 0, 1}},
      {"turned left and raised", {-40, 60, 1}},
      {"looking up from below, zoomed in", {10, -60, 0.3f}},
      {"zoomed out", {0, 0, 3}},
  };
  auto frame = std::make_unique<Frame3D>();
  const View3DLayout layout = layout_3d_view(*frame, 256, 240, 1.0f);
  // The divisor is the ratio of half the playfield height to the eye distance. For 240 rows the
  // eye stands 120 / 0.36397025, about 329.7 units, from the origin, and a shorter playfield
  // brings it closer in proportion.
  const float d = 120.0f / 0.36397025f;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Mat4 view = camera_view_matrix(row.camera, layout);
    // Zoom multiplies the distance, so smaller values come nearer: 0.3 gives about 98.9 units and
    // 3 gives about 989.
    const float distance = row.camera.zoom * d;
    const auto origin = transform(view, {0, 0, 0, 1});
    EXPECT_NEAR(origin[0], 0.0f, 1e-3f);
    EXPECT_NEAR(origin[1], 0.0f, 1e-3f);
    // The eye looks down its own negative z axis, so a point ahead has z = -distance. The
    // tolerance is wider than for x and y because distances near 1000 leave a float fewer
    // decimals.
    EXPECT_NEAR(origin[2], -distance, 1e-2f);
    // Turning right puts the eye on the +x side: scene +x then comes nearer.
    const auto right = transform(view, {1, 0, 0, 1});
    // Eye-space z is negative ahead of the eye, so nearer means greater. A yaw of 0 leaves the
    // scene's +x axis at equal depth, and that case has nothing to compare here.
    if (row.camera.yaw > 0) {
      EXPECT_GT(right[2], origin[2]);
    } else if (row.camera.yaw < 0) {
      EXPECT_LT(right[2], origin[2]);
    }
    // Up stays up on screen.
    EXPECT_GT(transform(view, {0, 1, 0, 1})[1], origin[1]);
  }
}

TEST(Camera3DMatrices, StatusStripMapsItsRowsOntoTheStrip) {
  auto frame = std::make_unique<Frame3D>();
  frame->grid_valid = 1;
  frame->height = 200;
  frame->margin = 16;
  frame->width = 288;
  const View3DLayout layout = layout_3d_view(*frame, 1280, 720, 8.0f / 7.0f);
  const Mat4 strip = status_strip_matrix(layout);
  // k is half the window's width in frame columns: 1280 window pixels at 3 * 8/7 pixels a column,
  // halved, is about 186.7. That exceeds 128, so the strip's matrix reaches past both sides of the
  // 256-column picture.
  const float k = 1280.0f / (2.0f * 3.0f * 8.0f / 7.0f);
  // The strip centres on the unscrolled picture: 16 margin columns plus half of 256 gives 144.
  const float cs = 16.0f + 128.0f;
  // The strip matrix takes frame columns and rows directly, with rows counting down. The split row
  // 200 must reach clip y = 1 and the frame's end, row 240, must reach -1.
  const auto top_left = transform(strip, {cs - k, 200, 0, 1});
  const auto bottom_right = transform(strip, {cs + k, 240, 0, 1});
  EXPECT_NEAR(top_left[0], -1.0f, 1e-5f);
  EXPECT_NEAR(top_left[1], 1.0f, 1e-5f);
  EXPECT_NEAR(bottom_right[0], 1.0f, 1e-5f);
  EXPECT_NEAR(bottom_right[1], -1.0f, 1e-5f);
  EXPECT_NEAR(top_left[2], 0.0f, 1e-6f);
  EXPECT_NEAR(transform(strip, {cs, 220, 1, 1})[2], -1.0f, 1e-6f) << "depth scale -1";
}

// --- Vertex lists ---

TEST(VertexList3D, QuadIsTwoTrianglesOnTheZeroTwoDiagonal) {
  Quad3D quad;
  for (size_t i = 0; i < 4; ++i) {
    // Each corner and each local coordinate gets its own value, so a wrong corner index in the
    // vertex order shows up in the comparisons below.
    quad.corners[i] = {static_cast<float>(i), 10.0f + static_cast<float>(i), -1.0f};
    quad.locals[i] = {100.0f + static_cast<float>(i), 0.0f};
  }
  quad.org = {5, 6};
  quad.shade = 0.7f;
  // The one vertex already present checks that push_quad appends rather than overwrites; the
  // quad's six vertices therefore start at index 1 and the size becomes 7.
  std::vector<Vertex3D> vertices(1);  // what is there stays
  push_quad(vertices, quad);
  ASSERT_EQ(vertices.size(), 7u);
  // Both triangles share corners 0 and 2, and those are stored twice because the list has no index
  // buffer.
  const size_t order[] = {0, 1, 2, 0, 2, 3};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vertices[i + 1].pos, quad.corners[order[i]]);
    EXPECT_EQ(vertices[i + 1].local, quad.locals[order[i]]);
    EXPECT_EQ(vertices[i + 1].org, quad.org);
    EXPECT_FLOAT_EQ(vertices[i + 1].shade, 0.7f);
  }
}

// A 256-column frame with a 192-row playfield and no raised cell.
class RaisedCells : public ::testing::Test {
 protected:
  // The playfield height is 192 = 24 rows of 8 pixels. The 256-column view holds 32 whole cells,
  // and the 33rd column is there for pictures scrolled by part of a cell.
  void SetUp() override {
    frame->grid_valid = 1;
    frame->height = 192;
    frame->column_count = 33;
  }
  std::vector<Vertex3D> faces() {
    std::vector<Vertex3D> vertices;
    push_raised_cells(vertices, *frame, layout_3d_view(*frame, 256, 240, 1.0f));
    return vertices;
  }
  // The shade of each quad in order: which faces were pushed.
  std::vector<float> shades() {
    // A face is one quad of six vertices that share a shade, so the first vertex of each group of
    // six stands for the face.
    std::vector<float> result;
    const std::vector<Vertex3D> vertices = faces();
    EXPECT_EQ(vertices.size() % 6, 0u);
    for (size_t i = 0; i < vertices.size(); i += 6) result.push_back(vertices[i].shade);
    return result;
  }
  // There is no bounds check: the row and column must lie inside the grid array. Raised cells stay
  // until the test clears the grid.
  void raise(int32_t row, int32_t column, uint8_t kind = 2) {
    frame->grid[static_cast<size_t>(row)][static_cast<size_t>(column)] = kind;
  }
  std::unique_ptr<Frame3D> frame = std::make_unique<Frame3D>();
};

// The faces come in the order front, top, bottom, left, right. Left and right share the shade 0.7,
// so a list with a single 0.7 doesn't tell which of the two was left out.
const std::vector<float> kAllFaces = {1.0f, 0.85f, 0.55f, 0.7f, 0.7f};

TEST_F(RaisedCells, OnlyKindsTwoAndFourStandOut) {
  struct Case {
    const char* name;
    uint8_t kind;
    size_t faces;
  };
  // Kind 3 lies between the two raised kinds and 255 is the largest a cell can hold, so neither a
  // range test nor a "not zero" test would pass this table.
  const Case cases[] = {{"empty", 0, 0}, {"kind 1", 1, 0}, {"kind 2", 2, 5}, {"kind 3", 3, 0},
                        {"kind 4", 4, 5}, {"kind 6", 6, 0}, {"kind 255", 255, 0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    raise(5, 5, row.kind);
    EXPECT_EQ(shades().size(), row.faces);
  }
}

TEST_F(RaisedCells, LoneCellShowsItsPixelsInFrontAndItsMetatileOnTheSides) {
  // Grid column 5 is level column 4 + 5 = 9. Together with row 3 this puts the cell in its 16x16
  // metatile's lower right quarter, so the metatile begins one cell to the left and one up, at
  // frame (29, 16).
  frame->first_column = 4;
  frame->grid_x_origin = -3;
  raise(3, 5);  // an odd level column and an odd row: the metatile's lower right quarter
  const std::vector<Vertex3D> v = faces();
  ASSERT_EQ(v.size(), 30u);
  const float x = 37.0f;  // -3 + 8 * 5
  // The view centres on column 128 and the playfield's middle is row 96, so the cell at frame (37,
  // 24) has its top left corner at scene (-91, 72).
  const float x0 = x - 128.0f;
  const float top = 96.0f - 24.0f;
  // Front: the cell's own 8x8 pixels at depth 0.
  EXPECT_EQ(v[0].pos, (std::array<float, 3>{x0, top, 0}));
  EXPECT_EQ(v[2].pos, (std::array<float, 3>{x0 + 8, top - 8, 0}));
  // org is the frame position where the tile's pixels begin, and local counts pixels from there.
  // The front face therefore starts at the cell itself, while the other faces start at the
  // metatile.
  EXPECT_EQ(v[0].org, (std::array<float, 2>{x, 24}));
  EXPECT_EQ(v[2].local, (std::array<float, 2>{8, 8}));
  // Top: this cell's strip of the metatile across, all 16 of its rows along the depth.
  EXPECT_EQ(v[6].org, (std::array<float, 2>{x - 8, 16}));
  // The top face starts at its far left corner, at depth -16, where the metatile's local row is
  // 16. The opposite corner lies at the front and reads row 0, so the rows run from front to back.
  EXPECT_EQ(v[6].pos, (std::array<float, 3>{x0, top, -16}));
  EXPECT_EQ(v[6].local, (std::array<float, 2>{8, 16}));
  EXPECT_EQ(v[8].local, (std::array<float, 2>{16, 0}));
  // Left: this cell's rows of the metatile, its 16 columns along the depth.
  EXPECT_EQ(v[18].local, (std::array<float, 2>{16, 8}));
  // Both of these corners lie on the left face's back edge, where the metatile's column is 16.
  // Only the row changes, from 8 to 16, because this cell covers the lower half of its metatile.
  EXPECT_EQ(v[19].local, (std::array<float, 2>{16, 16}));
  EXPECT_EQ(v[18].pos, (std::array<float, 3>{x0, top, -16}));
  // Right: starts at the front.
  EXPECT_EQ(v[24].pos, (std::array<float, 3>{x0 + 8, top, 0}));
  std::vector<float> order;
  for (size_t i = 0; i < v.size(); i += 6) order.push_back(v[i].shade);
  EXPECT_EQ(order, kAllFaces);
}

TEST_F(RaisedCells, NeighboursHideTheSidesTheyShare) {
  struct Case {
    const char* name;
    int32_t origin;
    int32_t columns;
    std::vector<std::array<int32_t, 2>> cells;  // row, column
    std::vector<float> shades;
  };
  // Four shades with one 0.7 missing: the left face is still there and the right one is hidden.
  const std::vector<float> no_right = {1.0f, 0.85f, 0.55f, 0.7f};
  // With origin 0 and 32 counted columns, cell 32 is raised but not counted, so it hides nothing.
  // With origin -1 and 33 counted, it spans columns 255 to 263 and isn't drawn, yet it still takes
  // away the right face of cell 31.
  const Case cases[] = {
      {"side by side: no shared side face", 0, 33, {{4, 7}, {4, 8}}, {1.0f, 0.85f, 0.55f, 0.7f, 1.0f, 0.85f, 0.55f, 0.7f}},
      {"one above the other: no shared top or bottom", 0, 33, {{4, 7}, {5, 7}},
       {1.0f, 0.85f, 0.7f, 0.7f, 1.0f, 0.55f, 0.7f, 0.7f}},
      {"the first row always has its top", 0, 33, {{0, 3}}, kAllFaces},
      {"the first column always has its left", 0, 33, {{2, 0}}, kAllFaces},
      {"the last counted column always has its right", 0, 32, {{2, 31}, {2, 32}}, kAllFaces},
      {"a raised neighbour outside the view still hides the side", -1, 33, {{2, 31}, {2, 32}}, no_right},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The grid is cleared for each case; cells left over from the row before would add faces and
    // hide others.
    frame->grid = {};
    frame->grid_x_origin = row.origin;
    frame->column_count = row.columns;
    for (const auto& cell : row.cells) raise(cell[0], cell[1]);
    EXPECT_EQ(shades(), row.shades);
  }
}

TEST_F(RaisedCells, CellsOutsideTheViewOrPlayfieldStayFlat) {
  struct Case {
    const char* name;
    int32_t scroll;
    int32_t origin;
    int32_t height;
    std::array<int32_t, 2> cell;
    size_t faces;
  };
  // Sideways a cell must fit wholly in the view, downwards a partly shown row is enough. With
  // origin -3, column 32 spans 253 to 261 and is dropped at 256. With a split at 9, row 1 starts
  // at pixel 8 and is kept; at 0, which counts as 1, it is dropped.
  const Case cases[] = {
      {"wholly inside", 0, 0, 192, {0, 31}, 5},
      {"half left of the view", 0, -3, 192, {0, 0}, 0},
      {"half right of the view", 0, -3, 192, {0, 32}, 0},
      {"left of a scrolled picture", 16, 0, 192, {0, 1}, 0},
      {"at a scrolled picture's left edge", 16, 0, 192, {0, 2}, 5},
      {"a split at 0 keeps row 0", 0, 0, 0, {0, 4}, 5},
      {"a split at 0 drops row 1", 0, 0, 0, {1, 4}, 0},
      {"a split at 9 keeps the partly shown row", 0, 0, 9, {1, 4}, 5},
      {"row 23 is drawn on a full playfield", 0, 0, 240, {23, 4}, 5},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    frame->grid = {};
    frame->scroll = row.scroll;
    frame->grid_x_origin = row.origin;
    frame->height = row.height;
    raise(row.cell[0], row.cell[1]);
    EXPECT_EQ(shades().size(), row.faces);
  }
}

TEST_F(RaisedCells, LastDrawnRowReadsTheRowBelowThePlayfield) {
  // Eight pixel rows draw cell row 0 alone. Row 1 gets no faces of its own, but being raised it
  // still hides row 0's bottom, which is why 0.55 is missing below.
  frame->height = 8;
  raise(0, 4);
  raise(1, 4);
  EXPECT_EQ(shades(), (std::vector<float>{1.0f, 0.85f, 0.7f, 0.7f}));
  frame->height = 240;
  frame->grid = {};
  raise(23, 4);
  EXPECT_EQ(shades(), kAllFaces) << "row 23 always has its bottom";
}

TEST_F(RaisedCells, ColumnCountIsHeldToTheGrid) {
  frame->widescreen = 1;
  // The wide view reaches frame column 512, so the grid's last column can lie wholly inside it:
  // -16 + 65 * 8 = 504, and the cell ends at 512.
  frame->width = 512;
  raise(0, kGridColumns - 1);
  frame->grid_x_origin = -16;  // column 65 ends at frame x 512
  // A count past the grid must be held to its 66 columns. Without that, column 65 would look for a
  // right neighbour outside its row, and the loop would run on beyond the array.
  frame->column_count = 100000;
  EXPECT_EQ(shades(), kAllFaces) << "column 65 is the last and has its right face";
  frame->column_count = -4;
  EXPECT_TRUE(faces().empty());
  frame->column_count = 0;
  EXPECT_TRUE(faces().empty());
}

TEST(VertexList3D, PlayfieldPlaneCoversThePictureRows) {
  auto frame = std::make_unique<Frame3D>();
  frame->grid_valid = 1;
  frame->height = 200;
  frame->scroll = 8;
  frame->margin = 16;
  frame->width = 288;
  const View3DLayout layout = layout_3d_view(*frame, 1280, 720, 1.0f);
  std::vector<Vertex3D> v;
  // With a scroll of 8 the picture covers frame columns 8 to 264, centred on 136. The positions
  // are therefore symmetric at -128 and 128, while the local coordinates keep the frame's own
  // columns and rows.
  push_playfield_plane(v, layout, -16.0f);
  ASSERT_EQ(v.size(), 6u);
  // Top-left, bottom-left, bottom-right; then top-left, bottom-right, top-right.
  EXPECT_EQ(v[0].pos, (std::array<float, 3>{-128, 100, -16}));
  EXPECT_EQ(v[2].pos, (std::array<float, 3>{128, -100, -16}));
  EXPECT_EQ(v[5].pos, (std::array<float, 3>{128, 100, -16}));
  EXPECT_EQ(v[0].local, (std::array<float, 2>{8, 0}));
  EXPECT_EQ(v[1].local, (std::array<float, 2>{8, 200}));
  EXPECT_EQ(v[5].local, (std::array<float, 2>{264, 0}));
}

// --- Drawing with Mesa ---

constexpr int32_t kOut = 256;  // the console's own size: one window pixel a frame pixel
constexpr int32_t kOutHeight = 240;

uint32_t test_colour(int32_t x, int32_t y) {
  // Column and row go into separate bits, so every pixel has its own colour and a shift by one
  // pixel can't go unnoticed: (3, 5) gives 0xFF003005. The top byte keeps it opaque.
  return 0xFF000000u | (static_cast<uint32_t>(x) << 12) | static_cast<uint32_t>(y);
}

class Renderer3DDrawing : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT leave this function at once, but TearDown still runs. That is
  // why the handles start as null or zero and are tested before being released.
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (DISPLAY is not set)";
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    // SDL's OpenGL attributes belong to the process and are read when the window and context are
    // created. They are reset first and set before SDL_CreateWindow, so nothing set by another
    // test reaches this one.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window = SDL_CreateWindow("3d", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) GTEST_SKIP() << "no OpenGL window: " << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) GTEST_SKIP() << "no OpenGL 3.0 context: " << SDL_GetError();
    if (!SDL_GL_MakeCurrent(window, context)) GTEST_SKIP() << "context not current: " << SDL_GetError();
    std::string error;
    // The entry points are loaded after the context is current. Every call through gl below
    // depends on this step.
    if (!load_gl_functions(error)) GTEST_SKIP() << error;

    // An unshown window's pixels need not be kept: draw into a texture of our own.
    gl.glGenTextures(1, &target);
    gl.glBindTexture(GL_TEXTURE_2D, target);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kOut, kOutHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    // The framebuffer stays bound for the rest of the test, so the renderer draws into the texture
    // and glReadPixels reads from it.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    ASSERT_TRUE(init_3d_renderer(renderer, error)) << error;

    for (int32_t y = 0; y < kFrameHeight; ++y) {
      for (int32_t x = 0; x < kPictureWidth; ++x) {
        // The finished picture and the background layer get opposite row patterns. y and 255 - y
        // are equal for no whole number, so each output pixel shows which of the two it was taken
        // from.
        const size_t at = static_cast<size_t>(y * kPictureWidth + x);
        screen[at] = test_colour(x, y);
        frame->image[at] = test_colour(x, 255 - y);
      }
    }
    frame->backdrop = 0xFF123456u;
  }
  void TearDown() override {
    // The GL objects go first, while their context still exists. A non-zero name also proves that
    // the GL functions were loaded; what the renderer made goes with the context.
    if (framebuffer != 0) gl.glDeleteFramebuffers(1, &framebuffer);
    if (target != 0) gl.glDeleteTextures(1, &target);
    if (context != nullptr) SDL_GL_DestroyContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_GL_ResetAttributes();
  }

  // The output as 0xAARRGGBB words, top row first.
  std::vector<uint32_t> draw() {
    draw_3d_frame(renderer, *frame, {screen.data(), kOut, kOutHeight, 1.0f, Camera3D{}});
    std::vector<uint32_t> rows(static_cast<size_t>(kOut * kOutHeight));
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL returns the bottom row first. On a little-endian machine, BGRA bytes read as a 32-bit
    // word give 0xAARRGGBB, the same form as test_colour.
    gl.glReadPixels(0, 0, kOut, kOutHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // glGetError also reports errors left by the drawing above, so this checks the draw as well as
    // the read-back.
    EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
    std::vector<uint32_t> flipped(rows.size());
    for (int32_t y = 0; y < kOutHeight; ++y) {
      // Output row 0 is taken from read-back row 239, output row 239 from read-back row 0.
      std::copy_n(rows.begin() + (kOutHeight - 1 - y) * kOut, kOut, flipped.begin() + y * kOut);
    }
    return flipped;
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint target = 0;
  GLuint framebuffer = 0;
  Renderer3D renderer;
  std::unique_ptr<Frame3D> frame = std::make_unique<Frame3D>();
  std::array<uint32_t, kMaxFrameWidth * kFrameHeight> screen{};
};

TEST_F(Renderer3DDrawing, FindsEveryInputOfItsProgram) {
  EXPECT_NE(renderer.program, 0u);
  // OpenGL answers -1 for an input that is misspelt, and also for one the linked program doesn't
  // use, so each of these names must exist and take part in the result.
  for (int32_t location : {renderer.mvp_location, renderer.tex_location, renderer.size_location,
                           renderer.tile_location, renderer.alpha_test_location, renderer.pos_location,
                           renderer.local_location, renderer.org_location, renderer.shade_location}) {
    EXPECT_NE(location, -1);
  }
  EXPECT_NE(renderer.image_texture, renderer.sprite_texture);
  EXPECT_NE(renderer.sprite_texture, renderer.screen_texture);
}

TEST_F(Renderer3DDrawing, BadStageSourceGivesGlLog) {
  std::string error;
  EXPECT_EQ(compile_3d_stage(GL_FRAGMENT_SHADER, "#version 130\nvoid main() { nonsense; }\n", error), 0u);
  // rfind with position 0 can match at the start alone, so this checks the prefix without
  // searching the rest of the log.
  EXPECT_EQ(error.rfind("3D shader: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("3D shader: ").size()) << "the log follows";
}

TEST_F(Renderer3DDrawing, FlatFrameMatchesThePictureExactly) {
  // The frame keeps grid_valid at 0, so the whole window must show the finished picture. A pixel
  // of the background layer would carry 255 - y and fail.
  const std::vector<uint32_t> out = draw();
  int32_t wrong = 0;
  for (int32_t y = 0; y < kOutHeight; ++y) {
    for (int32_t x = 0; x < kOut; ++x) {
      // The counter rises only for a wrong pixel, because && skips it otherwise. Five pixels are
      // reported in full and the rest are just counted.
      if (out[static_cast<size_t>(y * kOut + x)] != test_colour(x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << out[static_cast<size_t>(y * kOut + x)];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Renderer3DDrawing, SplitFrameShowsTheStripFlatAndTheLayersIn3D) {
  frame->grid_valid = 1;
  frame->height = 200;
  frame->column_count = 33;
  // Frame position (128, 100) is the middle of the view for a 200-row playfield. A point on the
  // view axis stays put at any depth, so the sprite pixel appears at the same window position
  // although its plane lies in front.
  frame->sprite_image[100 * kPictureWidth + 128] = 0xFFABCDEFu;  // at the view's centre
  const std::vector<uint32_t> out = draw();
  auto at = [&](int32_t x, int32_t y) { return out[static_cast<size_t>(y * kOut + x)]; };

  // Rows 200-239 of the finished frame, at the 2D scale.
  int32_t wrong = 0;
  for (int32_t y = 200; y < kOutHeight; ++y) {
    for (int32_t x = 0; x < kOut; ++x) {
      if (at(x, y) != test_colour(x, y) && ++wrong <= 5) ADD_FAILURE() << "strip pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The view's centre shows the sprite; beside it, the background layer.
  EXPECT_EQ(at(128, 100), 0xFFABCDEFu);
  // Both pixels sit well inside their texels at the plane's 1.058 times smaller scale.
  EXPECT_EQ(at(124, 98), frame->image[98 * kPictureWidth + 124]);
  EXPECT_EQ(at(132, 102), frame->image[102 * kPictureWidth + 132]);
  // The playfield plane 16 units back looks smaller: the backdrop shows round its edges.
  EXPECT_EQ(at(0, 0), 0xFF123456u);
  // The shrunken plane reaches about 121 pixels to each side of the middle and 94.5 up and down,
  // so it ends some seven columns and five rows short of the view's corners.
  EXPECT_EQ(at(kOut - 1, 199), 0xFF123456u);
}

}  // namespace
