#pragma once
// X11 errors are logged and the program carries on.

// Xlib's own error handler ends the program on any X error. SDL's X11 code can hit one that no
// program can prevent: a window manager destroys the frame around a window that is being hidden
// while SDL still reads the frame's position, and the game would die closing a window. Call once
// SDL's video is up; nothing happens under any other video driver. The handler logs each error.
void log_x11_errors_instead_of_ending();
