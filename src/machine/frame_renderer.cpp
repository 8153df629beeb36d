#include "machine/frame_renderer.h"

#include "machine/machine.h"

// The picture itself is not drawn yet; the frame keeps the width its margin gives it.
void render_frame(Machine& machine) { machine.frame_width = kPictureWidth + 2 * machine.widescreen_margin; }
