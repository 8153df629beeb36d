#pragma once
// The headless run: the game plays without a window, driven by the script of the command line,
// for the frames asked for; then the requested dumps and files are written.

#include <string>

struct Camera;
struct HeadlessScript;
struct Machine;
struct ProgramState;

// Sets up the game from main's state (the ROM lookup done), runs it and writes the outputs.
// Returns the exit code: 0, or 1 after printing why on the error stream. The Machine must be
// freshly constructed: a run leaves it stopped.
int run_headless(Machine& machine, ProgramState& state);

// One frame of the script, after the frame hook has counted the frame: collects its samples,
// sets the controller, requests resets and applies pokes. False once the last frame is done.
bool run_script_frame(HeadlessScript& script, Machine& machine);

// The frame callback of headless runs: run_script_frame with the script of the run in progress.
bool headless_frame_callback(Machine& machine);

// Renders the Machine's last 3D frame at 1280 x 720 from the camera in a hidden window's GL
// context and writes it as a BMP file. False with error set when SDL, the window, the 3D start
// or the file fails (opening, writing or closing it: "cannot write " and the path).
bool write_3d_screenshot(const Machine& machine, const char* path, const Camera& camera, std::string& error);
