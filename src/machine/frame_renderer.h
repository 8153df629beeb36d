#pragma once
// Draws the frame into Machine.frame_buffer once per frame, at the frame hook.

struct Machine;

void render_frame(Machine& machine);
