#pragma once

// The labels of the map shown by one display: short texts on hexes, global or
// seen only by the sides of one team name, each shown as a permanent floating
// text, hidden under the viewing side's shroud and moved when the view
// scrolls; read and written as [label] nodes (saves, the replay's label
// command, the scenario action). Main thread only.

#include "map/location.hpp"
#include "replay/replay.hpp"

#include <SDL.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class config;
class display;
class gamemap;
class map_labels;
class team;
class variable_set;

/** One label; deleting it removes its floating text. */
class terrain_label : public label_writer
{
public:
	/** 107,140,255: the colour of a label that names none. */
	static const SDL_Color default_colour;

	/** Read from a [label] node; shows nothing until drawn. */
	terrain_label(const map_labels& parent, const config& cfg, const variable_set* variables = nullptr);
	/** Drawn at once. */
	terrain_label(const std::string& text, const std::string& team_name, const map_location& loc,
		const map_labels& parent, const SDL_Color& colour = default_colour);
	~terrain_label() override;
	terrain_label(const terrain_label&) = delete;
	terrain_label& operator=(const terrain_label&) = delete;

	/** "x", "y" (1-based), "text", "team_name" and "colour" as four numbers. */
	void write(config& cfg) const override;
	/**
	 * The hex, text, team name and colour of a [label] node, "$" variables
	 * expanded when @a variables is given. A colour text that does not parse
	 * keeps the default colour, with a warning.
	 */
	void read(const config& cfg, const variable_set* variables = nullptr);
	/** Shows the text again where the viewer may see it: by team, then by shroud. */
	void draw();
	/** Shows or hides the shown text by the viewpoint's shroud on the hex and the hex south of it. */
	void recalculate_shroud();
	void move(double dx, double dy);
	/** Changes the label in place (text cut to the limit) and draws it again. */
	void update_info(const std::string& text, const std::string& team_name, const SDL_Color& colour);

	const std::string& text() const { return text_; }
	const std::string& team_name() const { return team_name_; }
	const map_location& location() const { return loc_; }
	const SDL_Color& colour() const { return colour_; }
	/** The floating text showing the label; 0 when none. */
	int handle() const { return handle_; }

	/**
	 * The first colour of the colour list @a text into @a colour (fourth
	 * component 0); a list without a colour leaves it. False, @a colour
	 * unchanged, when the text does not parse.
	 */
	static bool colour_from_text(const std::string& text, SDL_Color& colour);
	/** @a colour as "r,g,b,a". */
	static std::string colour_to_text(const SDL_Color& colour);

private:
	void clear_text();
	bool hidden() const;

	int handle_ = 0;
	std::string text_;
	std::string team_name_;
	SDL_Color colour_ = default_colour;
	const map_labels& parent_;
	map_location loc_;
};

class map_labels
{
public:
	using label_map = std::map<map_location, std::unique_ptr<terrain_label>>;
	using team_label_map = std::map<std::string, label_map>;

	map_labels(const display& disp, const gamemap& map, const team* viewing_team);
	map_labels(const display& disp, const config& cfg, const gamemap& map, const team* viewing_team,
		const variable_set* variables);
	~map_labels();
	map_labels(const map_labels&) = delete;
	map_labels& operator=(const map_labels&) = delete;

	/** The longest label text, in characters. */
	static std::size_t get_max_chars() { return 32; }

	/** Appends one [label] per label: team names in byte order, hexes by x then y. */
	void write(config& cfg) const;
	/**
	 * Replaces every label by the [label] children of @a cfg; of two for one
	 * team name and hex the first stays. Labels off the map and its border are
	 * refused with a warning.
	 */
	void read(const config& cfg, const variable_set* variables = nullptr);

	/** The label of exactly @a team_name at @a loc, or null. */
	const terrain_label* get_label(const map_location& loc, const std::string& team_name) const;
	/** The label the viewer finds at @a loc: its team's, else (for a viewer with a team name) the global one. */
	const terrain_label* get_label(const map_location& loc) const;

	/**
	 * Places, changes or removes (empty @a text) the label of @a team_name at
	 * @a loc. Returns the label now there; for a removal, a record of it with
	 * an empty text, kept until the next call; null when nothing changed.
	 * Hexes off the map and its border are refused with a warning.
	 */
	const terrain_label* set_label(const map_location& loc, const std::string& text,
		const std::string& team_name = std::string(), const SDL_Color& colour = terrain_label::default_colour);

	/** Removes every label of @a team_name and every global label. */
	void clear(const std::string& team_name);

	/** Moves every shown label text by (dx, dy): the view's old position minus the new one. */
	void scroll(double dx, double dy);
	/** Draws every label again (after a zoom, a full redraw, reading or a new viewing side). */
	void recalculate_labels();
	/** Shows or hides every shown label by the viewing side's shroud. */
	void recalculate_shroud();

	/** The viewing side; none for an observer. The caller redraws the labels. */
	void set_team(const team* viewing_team) { team_ = viewing_team; }
	/** The viewing side's team name; empty without a side. */
	const std::string& team_name() const;
	/** Whether the viewer's team has a label of its own at @a loc, which hides the global one there. */
	bool team_label_hides_global(const map_location& loc) const;

	const display& disp() const { return disp_; }
	const team_label_map& labels() const { return labels_; }

private:
	bool in_bounds(const map_location& loc) const;
	/** The set owns its labels, so its lookups may hand them out for change. */
	terrain_label* find_label(const map_location& loc, const std::string& team_name) const;
	void clear_all();

	const display& disp_;
	const team* team_;
	const gamemap& map_;
	team_label_map labels_;
	std::unique_ptr<terrain_label> removal_;
};
