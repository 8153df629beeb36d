#pragma once
// Draws the frame into Machine.frame_buffer once per frame, at the frame hook: the background
// with its side columns (repeated edges or the level map), the door marks, the sprites, and the
// dimming of the side columns. The work buffers are shared by every Machine, so one frame is
// rendered at a time.

struct Machine;

void render_frame(Machine& machine);
