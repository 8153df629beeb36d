/*
 * Decides at start-up which ROM files the run will use and words the failure for the player. The
 * US ROM alone decides success: look_up_roms stops when it is missing or refused, while a
 * prototype failure is merely recorded in RomLookupResult. Searching and checking are separate
 * steps, so a file that turns up in a folder still has to pass check_rom_file before it counts.
 */
#include "shell/rom_lookup.h"

#include <SDL3/SDL_filesystem.h>

#include <cstdio>

#include "machine/rom_file.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/platform.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives the US ROM's path, or false with the reason it can't be used.
bool find_us_rom(const char* rom_path_argument, const std::string& program_folder,
                 std::string& path, std::string& error) {
  const std::string name = rom_info(0).file_name;
  std::vector<std::string> folders_tried;
  path = rom_path_argument ? rom_path_argument : find_rom_file(name, program_folder, &folders_tried);
  if (path.empty()) {
    error = quoted(name) + " wasn't found. Looked in:";
    for (const std::string& folder : folders_tried) error += "\n  " + folder;
    return false;
  }
  if (check_rom_file(path, 0, error)) return true;
  // The text goes on into the message for the player, so a failed check never leaves the reason
  // blank.
  if (error.empty()) error = "unknown error";
  return false;
}

void find_prototype_rom(const std::string& program_folder, RomLookupResult& roms) {
  const std::string name = rom_info(1).file_name;
  roms.prototype_rom_path = find_rom_file(name, program_folder, nullptr);
  if (roms.prototype_rom_path.empty()) {
    roms.prototype_rom_found = false;
    roms.prototype_error = quoted(name) + " wasn't found in the roms folder.";
    return;
  }
  // The path stays filled in even when the check fails; prototype_rom_found is what tells whether
  // the file can be used.
  roms.prototype_rom_found = check_rom_file(roms.prototype_rom_path, 1, roms.prototype_error);
}

}  // namespace

std::string program_folder() {
  // SDL keeps the text; it is not ours to free.
  const char* folder = SDL_GetBasePath();
  // Building a std::string from a null pointer is undefined, so null becomes the empty text, which
  // find_rom_file takes as having no second folder.
  return folder ? folder : "";
}

std::string find_rom_file(const std::string& name, const std::string& program_folder,
                          std::vector<std::string>* folders_tried) {
  std::vector<std::string> folders = {"roms/"};
  // Plain concatenation, so the separator at the end of program_folder matters: "/games/z/" gives
  // "/games/z/roms/".
  if (!program_folder.empty()) folders.push_back(program_folder + "roms/");
  for (const std::string& folder : folders) {
    const std::string path = folder + name;
    FileFailure failure = FileFailure::kNone;
    if (FILE* file = open_file_utf8(path, "rb", &failure)) {
      std::fclose(file);
      return path;
    }
    if (refusal_words(failure) != nullptr) return path;
    if (folders_tried) folders_tried->push_back(folder);
  }
  return "";
}

std::string find_rom_file(const std::string& name, std::vector<std::string>* folders_tried) {
  return find_rom_file(name, program_folder(), folders_tried);
}

bool look_up_roms(const char* rom_path_argument, const std::string& program_folder,
                  RomLookupResult& roms, std::string& message) {
  std::string error;
  if (!find_us_rom(rom_path_argument, program_folder, roms.us_rom_path, error)) {
    message = std::string("This game needs the Zorblax (USA) ROM, named ") +
              quoted(rom_info(0).file_name) +
              ", in a folder called roms next to the game.\n\n" + error;
    return false;
  }
  find_prototype_rom(program_folder, roms);
  return true;
}

void report_missing_rom(const std::string& message, bool headless) {
  log_line("%s\n", message.c_str());
  if (!headless) show_message_box(MessageBoxKind::kError, "Zorblax: ROM needed", message);
}
