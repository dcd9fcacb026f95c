#pragma once

/**
 * The map editor program: the banner, the command line in two passes, the
 * program-lifetime services, the video mode, the game data with the editor's
 * defines, the "editor" layout, then editor instances one after another until
 * the user quits. Returns the exit code: 0 success (also a closed window),
 * 1 a failure, 2 an unusable command line.
 */
int editor_entry(int argc, char** argv);

/** The window title: the editor's translated name and the version. */
void set_editor_caption();
