#pragma once

// What the engine asks of the map display, which it does not link. The game's
// display implements it and is passed where the rules and the replay take a
// display; a null display (the server, headless runs) draws nothing. Every
// operation does nothing by default, so an implementation overrides only what
// it shows.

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

	/** Shows the unit at @a loc in the sidebar. */
	virtual void display_unit_hex(const map_location& /*loc*/) {}
	/** A permanent label in the map area with @a msg; an empty text removes it. */
	virtual void set_diagnostic(const std::string& /*msg*/) {}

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

	// Scenario messages, notices, view and decorations

	/** What a [message] dialog shows and asks. */
	struct message_dialog
	{
		/**
		 * The title, or the caption under the picture when @a image loads;
		 * a picture that cannot be loaded counts as none.
		 */
		std::string caption;
		std::string message;
		std::string image;
		/** The menu entries; with any, or with a text box, the dialog has an OK button. */
		std::vector<std::string> options;
		bool has_text_input = false;
		std::string text_label;
		std::string initial_text;
		/** Characters the text box takes, 1 to 1024. */
		int max_length = 256;
		/** For this long a click or key does not close it, but Escape closes a plain message at once. */
		unsigned click_guard_ms = 0;
	};
	/** A dialog result: closed without a choice (also a display locked for updates). */
	static constexpr int dialog_closed = -1;
	/** A dialog result: a plain message left with the Escape key. */
	static constexpr int dialog_escaped = -3;

	/**
	 * Shows @a dialog, modal, and returns dialog_closed, dialog_escaped or the
	 * index of the chosen menu entry; a text box's text goes to @a text. Throws
	 * utils::invalid_utf8_exception for text that is not UTF-8. By default
	 * nothing is shown and the dialog counts as closed.
	 */
	virtual int show_message_dialog(const message_dialog& /*dialog*/, std::string& /*text*/) { return dialog_closed; }

	/** A screen rectangle. */
	struct rect
	{
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};
	/** Where the theme puts the map on the whole screen. */
	virtual rect map_area() const { return rect(); }
	/** Highlights @a loc (the null location: none). */
	virtual void highlight_hex(const map_location& /*loc*/) {}

	/** A text floating over the screen, not moving. */
	struct floating_text
	{
		std::string text;
		int font_size = 12;
		/** 0xAARRGGBB. */
		std::uint32_t colour = 0;
		/** Screen position of its centre. */
		int x = 0;
		int y = 0;
		/** Frames shown before it goes. */
		int lifetime = 50;
		rect clip;
	};
	/** Shows @a label and returns its handle; 0 when none is shown. */
	virtual int add_floating_label(const floating_text& /*label*/) { return 0; }
	/** Removes a label add_floating_label made; an unknown handle does nothing. */
	virtual void remove_floating_label(int /*handle*/) {}

	/** Images are tinted with the time of day's colours plus these offsets from the next redraw. */
	virtual void adjust_colours(int /*red*/, int /*green*/, int /*blue*/) {}
	/** Waits @a ms milliseconds, unless the no-delay switch is on. */
	virtual void delay(unsigned /*ms*/) {}
	/** Moves the view by that many pixels, kept within the map's bounds. */
	virtual void scroll(int /*x*/, int /*y*/) {}
	/** Adds a picture, with a halo effect at the hex centre when @a halo is not empty, to the items of @a loc. */
	virtual void add_overlay(const map_location& /*loc*/, const std::string& /*image*/, const std::string& /*halo*/) {}
	/** Removes every item of @a loc with its halo. */
	virtual void remove_overlay(const map_location& /*loc*/) {}
	/** Hands the pending input events to the current event context. */
	virtual void pump_events() {}
};
