#pragma once

// The editor's own widgets beside the map: the terrain palette, which shows
// one terrain group at a time as a grid of pictures with its group buttons
// and two arrows (a left click chooses the foreground terrain, a right click
// the background one), and the brush bar of three brush sizes.

#include "base/tstring.hpp"
#include "editor/editor_layout.hpp"
#include "map/terrain_translation.hpp"
#include "widgets/button.hpp"
#include "widgets/widget.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class config;
class display;
class gamemap;

/** One group of the palette, from an [editor_group] node: its id, its name (the tooltip) and its check button. */
struct terrain_group
{
	terrain_group(const config& cfg, display& gui);

	std::string id;
	translatable_string name;
	std::unique_ptr<gui::button> button;
};

namespace map_editor {

/** The game data has no [editor_group] of id "all": the palette cannot be built. */
struct palette_error
{
	std::string message;
};

class terrain_palette : public gui::widget
{
public:
	/** Throws palette_error without a group "all". */
	terrain_palette(display& gui, const editor_size_spec& sizes, const config& game_config, const gamemap& map);
	~terrain_palette() override;

	const t_translation::terrain_code& selected_fg_terrain() const { return selected_fg_terrain_; }
	const t_translation::terrain_code& selected_bg_terrain() const { return selected_bg_terrain_; }
	void select_fg_terrain(const t_translation::terrain_code& terrain);
	void select_bg_terrain(const t_translation::terrain_code& terrain);
	std::size_t num_terrains() const { return terrains_.size(); }
	/** The terrains shown, in order. */
	const t_translation::terrain_list& terrains() const { return terrains_; }
	/** Also marks the arrow and group buttons when @a dirty. */
	void set_dirty(bool dirty = true);
	void adjust_size();
	void scroll_up();
	void scroll_down();
	void scroll_top();
	void scroll_bottom();
	/** The shown cell strictly containing the screen point, or -1. */
	int tile_selected(int x, int y) const;
	void left_mouse_click(int x, int y);
	void right_mouse_click(int x, int y);
	/** Shows group @a id (an unknown one shows nothing) and recounts the cells. */
	void set_group(const std::string& id);
	void update_report();
	void load_tooltips();
	/** After a change of language: the report's labels and names anew. */
	void refresh();

	void handle_event(const SDL_Event& event) override;
	void draw() override { draw(false); }
	void draw(bool force);

	// What the tests look at.
	unsigned tstart() const { return tstart_; }
	unsigned shown_cells() const { return nterrains_; }
	const std::vector<terrain_group>& groups() const { return terrain_groups_; }
	std::size_t checked_group() const { return checked_group_btn_; }
	int top() const { return top_; }
	const gui::button& top_button() const { return top_button_; }
	const gui::button& bottom_button() const { return bot_button_; }

private:
	/** The cells there is room for, at most the terrains shown. */
	void count_cells();
	void choose(int x, int y, t_translation::terrain_code& which);

	const editor_size_spec& size_specs_;
	display& gui_;
	unsigned tstart_ = 0;
	std::map<std::string, t_translation::terrain_list> terrain_map_;
	t_translation::terrain_list terrains_;
	std::vector<terrain_group> terrain_groups_;
	std::size_t checked_group_btn_ = 0;
	t_translation::terrain_code selected_fg_terrain_;
	t_translation::terrain_code selected_bg_terrain_;
	const gamemap& map_;
	gui::button top_button_;
	gui::button bot_button_;
	int button_x_ = 0;
	int button_y_ = 0;
	int bot_button_y_ = 0;
	unsigned nterrains_ = 0;
	int top_ = 0;
};

/** Three square buttons choosing the brush size 1 to 3. */
class brush_bar : public gui::widget
{
public:
	brush_bar(display& gui, const editor_size_spec& sizes);

	/** @a size from 1 to 3. */
	void set_brush_size(int size);
	int selected_brush_size() const { return selected_ + 1; }
	void adjust_size();
	/** The button under the point (both edges included), or -1. */
	int selected_index(int x, int y) const;
	void left_mouse_click(int x, int y);

	void handle_event(const SDL_Event& event) override;
	void draw() override { draw(false); }
	void draw(bool force);

private:
	const editor_size_spec& size_specs_;
	display& gui_;
	int selected_ = 0;
	const int total_brush_ = 3;
	const int size_ = 30;
};

} // namespace map_editor
