#pragma once

// What the engine asks of the map display, which it does not link. The game's
// display implements it and is passed where the rules and the replay take a
// display; a null display (the server, headless runs) draws nothing. Every
// operation does nothing by default, so an implementation overrides only what
// it shows. Later work adds the operations it needs here.

#include <ctime>
#include <string>

class config;
struct map_location;

class display_interface
{
public:
	/** How a chat line is shown: the speaker between "<" ">" or between "*" marks. */
	enum chat_message_type
	{
		MESSAGE_PUBLIC,
		MESSAGE_PRIVATE
	};

	display_interface() = default;
	display_interface(const display_interface&) = delete;
	display_interface& operator=(const display_interface&) = delete;
	virtual ~display_interface() = default;

	/**
	 * Adds a line to the chat area. A @a side above 0 colours the speaker in
	 * that side's colour; @a bell sounds unless the player turned it off.
	 */
	virtual void add_chat_message(std::time_t /*time*/, const std::string& /*speaker*/, int /*side*/,
		const std::string& /*message*/, chat_message_type /*type*/, bool /*bell*/)
	{
	}

	/** Whether screen updates are locked (a replay runs unseen): nothing is shown meanwhile. */
	virtual bool update_locked() const { return false; }

	/** Drops the cached minimap picture and marks the minimap for redrawing. */
	virtual void recalculate_minimap() {}
	/** Marks every hex and panel for redrawing. */
	virtual void invalidate_all() {}
	/** Builds every terrain tile again from the current map. */
	virtual void rebuild_all() {}

	/** Appends one [item] child per item overlay of the map, with "x", "y" (1-based), "image" and "halo". */
	virtual void write_overlays(config& /*cfg*/) const {}

	/** Marks one hex, and the hexes its unit's picture overlaps, for redrawing. */
	virtual void invalidate(const map_location& /*loc*/) {}
	/** Redraws what has been invalidated; @a update puts the frame on screen. */
	virtual void draw(bool /*update*/, bool /*force*/) {}
	/** Puts the drawn frame on the screen. */
	virtual void update_display() {}
	/** Makes the next draw refresh the side status reports. */
	virtual void refresh_status_reports() {}
	/** Shows @a text floating over @a loc in the given colour, when floating labels are on. */
	virtual void float_label(const map_location& /*loc*/, const std::string& /*text*/, int /*red*/, int /*green*/,
		int /*blue*/)
	{
	}
};
