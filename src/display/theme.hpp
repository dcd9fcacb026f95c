#pragma once

// The screen layout of the play screen and of the editor: a [theme] block
// turned into the map, minimap, portrait, report, panel, label and menu
// rectangles for the current screen. Element rectangles are written for a
// reference screen of 1024x768 and mapped onto the real screen by per-axis
// anchors. Main thread only.
//
// Also the source expansion the theme runs once when it is built:
// [partialresolution] blocks made whole, relative "rect" values and "ref"
// made absolute.

#include "base/config.hpp"
#include "widgets/generic_event.hpp"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

/** The corners x1, y1, x2, y2 of a rectangle text. */
struct rect_corners
{
	int x1 = 0;
	int y1 = 0;
	int x2 = 0;
	int y2 = 0;

	bool operator==(const rect_corners& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

/** The corners of @a node's "rect": missing x1, y1 are 0, missing x2, y2 repeat x1, y1. */
rect_corners parse_rect_corners(const config& node);

/**
 * One coordinate of a relative rectangle text: "=N" is @a anchor + N, "+N" and
 * "-N" are @a relative + N, anything else is N. Sums saturate at the int range.
 */
int resolve_coordinate(const std::string& text, int anchor, int relative);

/**
 * The first descendant of @a node whose "id" is @a id (children grouped by tag
 * in byte order, document order within a tag, depth first). With @a remove the
 * match is taken out and the shared empty node returned. Not found: the shared
 * empty node (empty "id").
 */
config& find_node_by_id(const std::string& id, config& node, bool remove);

/**
 * Appends to @a target every [resolution] of @a source, then one whole
 * [resolution] per [partialresolution]. Throws config::error for an "inherits"
 * that names nothing or that runs in a cycle.
 */
void expand_partial_resolutions(config& target, const config& source);

/**
 * Copies @a source into the empty @a target, making every "rect" absolute and
 * following "ref" within the @a enclosing resolution (null outside one).
 */
void resolve_theme_rects(const config& source, config& target, config* enclosing);

/** The absolute form of one rectangle text; it becomes the reference of the next one. */
std::string resolve_rect_text(const std::string& text);

/**
 * The reference corners the next relative rectangle text is read against.
 * Every theme starts them at zero, so a layout never depends on the theme
 * that was read before it.
 */
rect_corners& theme_reference_corners();

class theme
{
public:
	/** A positioned element; its rectangle is kept for the 1024x768 reference screen. */
	class object
	{
	public:
		enum ANCHORING
		{
			FIXED,
			TOP_ANCHORED,
			PROPORTIONAL,
			BOTTOM_ANCHORED
		};

		object();
		explicit object(const config& cfg);
		virtual ~object() = default;
		object(const object&) = default;
		object& operator=(const object&) = default;

		/**
		 * The rectangle on a screen of @a screen's size, relative to its origin.
		 * Cached while the screen is unchanged and the object was never placed
		 * relative to another.
		 */
		const SDL_Rect& location(const SDL_Rect& screen) const
		{
			// The usual call, every frame: one comparison of two rectangles, inline.
			if(!location_modified_ && same_screen(screen)) {
				return relative_loc_;
			}
			return recompute_location(screen);
		}
		/** The declared rectangle, in reference coordinates. */
		const SDL_Rect& get_location() const { return loc_; }
		const std::string& get_id() const { return id_; }

		/** Sets the declared rectangle from a rectangle text relative to @a ref. */
		void place_relative(const std::string& text, const SDL_Rect& ref);

		static ANCHORING anchor_from_text(const std::string& text);

	private:
		bool same_screen(const SDL_Rect& screen) const
		{
			static_assert(sizeof(SDL_Rect) == sizeof(std::uint64_t));
			std::uint64_t a, b;
			std::memcpy(&a, &last_screen_, sizeof a);
			std::memcpy(&b, &screen, sizeof b);
			return a == b;
		}
		const SDL_Rect& recompute_location(const SDL_Rect& screen) const;

		bool location_modified_ = false;
		std::string id_;
		SDL_Rect loc_;
		mutable SDL_Rect relative_loc_;
		mutable SDL_Rect last_screen_;
		ANCHORING xanchor_ = FIXED;
		ANCHORING yanchor_ = FIXED;
	};

	/** A decorative picture drawn in its rectangle. */
	class panel : public object
	{
	public:
		panel() = default;
		explicit panel(const config& cfg);
		const std::string& image() const { return image_; }

	private:
		std::string image_;
	};

	/** A text or an icon on the screen. */
	class label : public object
	{
	public:
		label() = default;
		explicit label(const config& cfg);

		const std::string& text() const { return text_; }
		const std::string& icon() const { return icon_; }
		bool empty() const { return text_.empty() && icon_.empty(); }
		int font_size() const { return font_; }
		std::uint32_t font_rgb() const { return font_rgb_; }
		bool font_rgb_set() const { return font_rgb_set_; }

	private:
		std::string text_;
		std::string icon_;
		int font_ = 14;
		bool font_rgb_set_ = false;
		std::uint32_t font_rgb_ = 0xC8C8C8;
	};

	/** Where one sidebar report is drawn; keyed by the report's name. */
	class status_item : public object
	{
	public:
		explicit status_item(const config& cfg);

		const std::string& prefix() const { return prefix_; }
		const std::string& postfix() const { return postfix_; }
		/** The item's [label]; a default label when it has none. */
		const label* get_label() const { return &label_; }
		int font_size() const { return font_; }
		std::uint32_t font_rgb() const { return font_rgb_; }
		bool font_rgb_set() const { return font_rgb_set_; }

	private:
		std::string prefix_;
		std::string postfix_;
		label label_;
		int font_ = 14;
		bool font_rgb_set_ = false;
		std::uint32_t font_rgb_ = 0xC8C8C8;
	};

	/** A menu button of the play screen, or the context menu. */
	class menu : public object
	{
	public:
		menu() = default;
		explicit menu(const config& cfg);

		bool is_context() const { return context_; }
		const std::string& title() const { return title_; }
		const std::string& tooltip() const { return tooltip_; }
		const std::string& type() const { return type_; }
		const std::string& image() const { return image_; }
		const std::vector<std::string>& items() const { return items_; }
		void set_title(const std::string& new_title) { title_ = new_title; }

	private:
		bool context_ = false;
		std::string title_;
		std::string tooltip_;
		std::string image_;
		std::string type_;
		std::vector<std::string> items_;
	};

	/** The off-board border of the map, from [main_map_border]. */
	struct tborder
	{
		tborder() = default;
		/** Throws tkvl_exception when "border_size" lies outside 0.0 .. 0.5. */
		explicit tborder(const config& cfg);

		double size = 0.0;

		std::string background_image;
		std::string tile_image;

		std::string corner_image_top_left;
		std::string corner_image_bottom_left;

		std::string corner_image_top_right_odd;
		std::string corner_image_top_right_even;

		std::string corner_image_bottom_right_odd;
		std::string corner_image_bottom_right_even;

		std::string border_image_left;
		std::string border_image_right;

		std::string border_image_top_odd;
		std::string border_image_top_even;

		std::string border_image_bottom_odd;
		std::string border_image_bottom_even;
	};

	/**
	 * Builds the layout of @a cfg (a [theme] block) for @a screen. Throws
	 * config::error for a bad [partialresolution] and tkvl_exception for a bad
	 * border; no theme is made then.
	 */
	theme(const config& cfg, const SDL_Rect& screen);
	theme(const theme&) = delete;
	theme& operator=(const theme&) = delete;

	/**
	 * Chooses the first resolution the screen holds (else the smallest under a
	 * million pixels) and rebuilds the elements from it; titles set at run
	 * time are kept. True when the chosen resolution fits.
	 */
	bool set_resolution(const SDL_Rect& screen);
	/** Adds the elements of one [resolution] or [add] block. */
	void add_object(const config& cfg);
	/** Applies a block of [change], [add] and [remove] to the elements built. */
	void modify(const config& cfg);
	/** Places @a element relative to the element @a ref names (itself when empty). */
	void place_object(object& element, const std::string& text, const std::string& ref);

	const std::vector<panel>& panels() const { return panels_; }
	const std::vector<label>& labels() const { return labels_; }
	const std::vector<menu>& menus() const { return menus_; }
	/** The context menu, or null until one was read. */
	const menu* context_menu() const { return context_.is_context() ? &context_ : nullptr; }

	/** The item showing the report @a item, or null. */
	const status_item* get_status_item(const std::string& item) const;

	const object& main_map() const { return main_map_; }
	const object& mini_map() const { return mini_map_; }
	const object& unit_image() const { return unit_image_; }
	const SDL_Rect& main_map_location(const SDL_Rect& screen) const { return main_map_.location(screen); }
	const SDL_Rect& mini_map_location(const SDL_Rect& screen) const { return mini_map_.location(screen); }
	const SDL_Rect& unit_image_location(const SDL_Rect& screen) const { return unit_image_.location(screen); }
	const tborder& border() const { return border_; }

	/**
	 * The element with @a id (panels, labels, menus; the last one wins), or the
	 * fixed "main-map", "mini-map" and "unit-image"; else the shared default
	 * object, whose id is empty.
	 */
	object& object_by_id(const std::string& id);
	/** Erases the first panel with @a id, else the first label, else the first menu. */
	void erase_object_by_id(const std::string& id);

	/** Gives every menu @a id the title @a new_title; the last such menu, or null. */
	const menu* refresh_title(const std::string& id, const std::string& new_title);
	/** Retitles menu @a id from the value under @a new_key of its source node ("title2", "title"). */
	const menu* retitle_menu(const std::string& id, const std::string& new_key);

	/** Raised as "theme_reset" after every choice of resolution. */
	events::generic_event& theme_reset_event() { return theme_reset_event_; }

	/** The resolutions after expansion, every rectangle absolute. */
	const config& resolved_source() const { return cfg_; }

	/** Registers the [theme] blocks of @a cfg by name ("null" and "editor" never); null only empties. */
	static void set_known_themes(const config* cfg);
	/** The registered names in byte order. */
	static std::vector<std::string> get_known_themes();

private:
	/** The titles of the menus that have one, by id. */
	std::map<std::string, std::string> remembered_titles() const;
	void restore_titles(const std::map<std::string, std::string>& titles);

	events::generic_event theme_reset_event_{"theme_reset"};
	config cfg_;
	std::vector<panel> panels_;
	std::vector<label> labels_;
	std::vector<menu> menus_;
	menu context_;
	std::map<std::string, status_item> status_;
	object main_map_;
	object mini_map_;
	object unit_image_;
	tborder border_;

	static std::map<std::string, config> known_themes;
};
