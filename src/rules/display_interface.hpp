#pragma once

// What the engine asks of the map display, which it does not link. The game's
// display implements it and is passed where the rules and the replay take a
// display; a null display (the server, headless runs) draws nothing. Every
// operation does nothing by default, so an implementation overrides only what
// it shows. Later work adds the operations it needs here.

#include "map/location.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

class config;
class unit;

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

	// The map

	/** Redraws what was invalidated; @a update puts the frame on the screen, @a force redraws all. */
	virtual void draw(bool /*update*/ = true, bool /*force*/ = false) {}
	/** Marks @a loc, and the hexes the units on and around it overlap, for redraw. */
	virtual void invalidate(const map_location& /*loc*/) {}
	/** Marks every hex and panel for redraw. */
	virtual void invalidate_all() {}
	/** Puts the drawn frame on the screen. */
	virtual void update_display() {}
	/** Drops the cached minimap image and marks the minimap for redraw. */
	virtual void rebuild_minimap() {}
	/** The 0-based index of the side whose view is shown. */
	virtual int viewing_side() const { return 0; }
	/** Shows or hides each map label by the current shroud and fog. */
	virtual void recalculate_labels_shroud() {}
	/** Selects @a loc, as a click on it would (the null location: none). */
	virtual void select_hex(const map_location& /*loc*/) {}
	/**
	 * Scrolls so that @a loc is in view; @a only_if_off_screen leaves a hex in
	 * view alone, @a check_fogged does not scroll to a hex the viewing side
	 * cannot see.
	 */
	virtual void scroll_to_tile(const map_location& /*loc*/, bool /*only_if_off_screen*/, bool /*check_fogged*/) {}

	// Dialogs

	/** Shows @a message in the error box (a data error the player should see). */
	virtual void show_error(const std::string& /*message*/) {}

	/**
	 * The plain event dialog of scenario items: @a message under the picture
	 * @a image labelled @a caption, or under the title @a caption when the
	 * image is empty or cannot be loaded. For @a click_guard_ms a click or key
	 * does not close it. Throws utils::invalid_utf8_exception for text that is
	 * not UTF-8; the caller drops the dialog then.
	 */
	virtual void show_event_dialog(const std::string& /*caption*/, const std::string& /*message*/,
		const std::string& /*image*/, unsigned /*click_guard_ms*/)
	{
	}

	/**
	 * The "Advance Unit" question: the index of the row of @a rows (menu rows,
	 * "&" image "=" text) the player picks; @a samples holds the unit as each
	 * row would make it, for the preview. Asked only with two rows or more. By
	 * default the answer is random, as a computer player's choice; a result
	 * outside the rows (no dialog could be shown) is taken as that too.
	 */
	virtual int choose_advancement(const std::vector<std::string>& rows, const std::vector<unit>& /*samples*/)
	{
		return rows.empty() ? -1 : static_cast<int>(static_cast<unsigned>(std::rand()) % rows.size());
	}

	// Texts over the map

	/** Shows @a text in the middle of the map area for a while, in @a rgb (0xRRGGBB). */
	virtual void announce(const std::string& /*text*/, std::uint32_t /*rgb*/) {}
	/** Shows @a text floating over @a loc, when floating labels are on. */
	virtual void float_label(const map_location& /*loc*/, const std::string& /*text*/, int /*red*/, int /*green*/,
		int /*blue*/)
	{
	}

	// Reports

	/** Makes the next draw refresh the sidebar's unit reports. */
	virtual void refresh_unit_reports() {}
	/** Makes the next draw refresh the side status reports. */
	virtual void refresh_status_reports() {}

	// Keys

	/** The printable name of the key bound to "continue" (resume an interrupted move); empty when none is. */
	virtual std::string continue_key_name() const { return std::string(); }

	/** Whether screen updates are locked (a replay runs unseen): nothing is shown meanwhile. */
	virtual bool update_locked() const { return false; }
	/** Takes (@a lock true) or releases one update lock; the screen is updated again once every lock is released. */
	virtual void lock_updates(bool /*lock*/) {}

	// Map labels

	/** Puts @a text on @a loc for the sides of @a team_name (empty: everyone); an empty text removes the label. */
	virtual void set_label(const map_location& /*loc*/, const std::string& /*text*/, const std::string& /*team_name*/,
		const std::string& /*colour*/)
	{
	}
	/** Removes the labels of @a team_name (empty: the labels for everyone). */
	virtual void clear_labels(const std::string& /*team_name*/) {}
	/** Builds every terrain tile again from the current map. */
	virtual void rebuild_all() {}
	/** Appends one [item] child per item overlay of the map, with "x", "y" (1-based), "image" and "halo". */
	virtual void write_overlays(config& /*cfg*/) const {}
};
