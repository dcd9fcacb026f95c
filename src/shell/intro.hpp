#pragma once

// The story screens a scenario shows before play (parts with a background,
// pictures that appear one after another and text typed out character by
// character, branching on scenario variables) and the closing "The End".
// Main thread only; every wait goes through the screen's delay.

#include <string>

class config;
class map_screen;

/**
 * Shows the story @a data ([part] and [if] children, in order) over @a disp;
 * the level's "name" is the title of parts with "show_title". A part that is
 * skipped ends the sequence of its own level only.
 */
void show_intro(map_screen& disp, const config& data, const config& level);

/** Shows one [part]; false to stop the sequence (Skip, Escape, Next among the pictures, invalid text). */
bool show_intro_part(map_screen& disp, const config& part, const std::string& scenario);

/** "The End" fading in at the screen's centre, then held for four seconds. */
void the_end(map_screen& disp);
