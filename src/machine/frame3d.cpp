#include "machine/frame3d.h"

#include <algorithm>

#include "machine/sprite_tags.h"

namespace {

constexpr int32_t kMaxMargin = (kMaxFrameWidth - kPictureWidth) / 2;
// Pixels from grid column 0's left edge beyond which every grid column is filled.
constexpr int32_t kFullGridPixels = 520;

// The level column a grid column shows: beyond the level's ends its two outermost columns
// alternate, as in the side columns. -1 where there is no column to show.
int32_t shown_column(int32_t column, int32_t level_columns) {
  int32_t shown = column;
  if (column < 0) {
    shown = column & 1;
  } else if (column >= level_columns) {
    shown = level_columns - 2 + (column & 1);
  }
  return shown >= 0 && shown < level_columns ? shown : -1;
}

// The property byte of the metatile at metatile row `metatile_row` of level column `column`.
// The property table must lie in the fixed bank; anywhere else every cell is empty.
uint8_t cell_property(const Machine& machine, const MapView& view, uint32_t column, uint32_t metatile_row) {
  const uint32_t entry = view.table_62 + 16 * ((column / 32 + view.row_base) % 256) + 2 * ((column / 4) % 8);
  const uint8_t block = level_byte(machine, view, static_cast<uint16_t>(entry));
  const uint32_t half = (column & 2) ? 12 : 0;  // the block's right 16-pixel column
  const uint8_t metatile = level_byte(machine, view, static_cast<uint16_t>(view.table_60 + 24u * block + metatile_row + half));
  const uint32_t property = (view.table_68 + metatile) & 0xFFFF;
  if (view.table_68 < 0xC000 || property < 0xC000) return 0;
  return level_byte(machine, view, static_cast<uint16_t>(property));
}

void fill_grid(const Machine& machine, Frame3D& record) {
  const MapView& view = machine.map_view;
  const int32_t level_columns = view.row_limit / 8;
  for (int32_t k = 0; k < record.column_count; ++k) {
    const int32_t column = view.valid ? shown_column(record.first_column + k, level_columns) : -1;
    for (int32_t row = 0; row < kGridRows; ++row) {
      record.grid[row][k] =
          column < 0 ? 0 : cell_property(machine, view, static_cast<uint32_t>(column), static_cast<uint32_t>(row / 2));
    }
  }
}

}  // namespace

void fill_3d_grid(Machine& machine, const Frame3DPlacement& placement) {
  if (!machine.frame3d) return;
  Frame3D& record = *machine.frame3d;
  record.scroll = placement.screen_x;
  record.width = std::clamp(machine.frame_width, 0, kMaxFrameWidth);
  record.grid_valid = placement.side_map ? 1 : 0;
  record.margin = std::clamp(machine.widescreen_margin, 0, kMaxMargin);
  record.height = std::clamp(placement.split_line, 0, kFrameHeight);
  record.backdrop = machine.colours[machine.palette_ram[0] & 0x3F];
  if (!placement.side_map) {
    record.column_count = 0;
    return;
  }
  // Floor division: a view left of the level starts in a negative tile column.
  const int32_t first = placement.view_x >> 3;
  record.first_column = first;
  record.grid_x_origin = 8 * first - placement.view_x;
  const int32_t covered = record.width + placement.view_x - 8 * first;
  record.column_count = covered <= kFullGridPixels ? std::min((covered + 7) / 8, kGridColumns) : kGridColumns;
  fill_grid(machine, record);
}
