#pragma once

// The panes beside a dialog's menu that show the picture and the numbers of
// the selected unit or unit type: the recruit and recall lists, the unit
// list, the advancement choice and the two fighters of the attack dialog.
// A pane points at its caller's list, which must outlive the dialog and not
// change while it runs. Main thread only.

#include "map/location.hpp"
#include "media/sdl_utils.hpp"
#include "units/attack_type.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <vector>

class display;
class gamemap;
class unit;
class unit_type;

namespace dialogs {

class unit_preview_pane : public gui::preview_pane
{
public:
	/** What one row shows. */
	struct details
	{
		surface image;
		std::string name;
		std::string type_name;
		int level = 0;
		std::string alignment;
		std::string traits;
		std::vector<std::string> abilities;
		int hitpoints = 0;
		int max_hitpoints = 0;
		int experience = 0;
		int max_experience = 0;
		std::string hp_color;
		std::string xp_color;
		int movement_left = 0;
		int total_movement = 0;
		std::vector<attack_type> attacks;
	};

	/** The full form (movement and attacks) is 200 by 370 pixels, the basic form 190 by 140. */
	enum pane_form
	{
		SHOW_ALL = 0,
		SHOW_BASIC = 1
	};

	bool show_above() const override { return !weapons_; }
	bool left_side() const override { return left_; }
	/** Row @a index, limited to the last row; a negative index leaves the pane as it was. */
	void set_selection(int index) override;
	std::vector<events::handler*> handler_members() override;

	int index() const { return index_; }
	virtual std::size_t size() const = 0;
	virtual details get_details() const = 0;
	/** The statistics lines of @a d, in text markup, as the pane draws them (the full form adds moves and attacks). */
	std::vector<std::string> text_lines(const details& d) const;
	const gui::button& profile_button() const { return details_button_; }

protected:
	unit_preview_pane(display& disp, const gamemap* map, int form, bool left_side);
	void draw_contents() override;
	/** Whether "Profile" was pressed with a map and a row in range (then cleared). */
	bool profile_pressed();

	display& disp_;
	const gamemap* map_;
	int index_ = 0;
	gui::button details_button_;
	bool left_;
	bool weapons_;
};

/** Unit types as side @a side would recruit them. */
class unit_types_preview_pane : public unit_preview_pane
{
public:
	unit_types_preview_pane(display& disp, const gamemap* map, std::vector<const unit_type*>& types, int side = 1,
		int form = SHOW_ALL, bool left_side = true);

	std::size_t size() const override { return types_->size(); }
	details get_details() const override;
	void process_event() override;

private:
	std::vector<const unit_type*>* types_;
	int side_;
};

/** Existing units: a list the caller owns, or one unit the pane copies. */
class units_list_preview_pane : public unit_preview_pane
{
public:
	units_list_preview_pane(display& disp, const gamemap* map, const std::vector<unit>& units, int form = SHOW_ALL,
		bool left_side = true);
	units_list_preview_pane(display& disp, const gamemap* map, const unit& u, int form = SHOW_BASIC,
		bool left_side = true);

	std::size_t size() const override { return units_->size(); }
	details get_details() const override;
	void process_event() override;

private:
	std::vector<unit> owned_;
	const std::vector<unit>* units_;
};

/** The help page of @a u's type; a type the registry lacks opens the page of its id. */
void show_unit_help_page(display& disp, const unit& u);
void show_type_help_page(display& disp, const unit_type& t);

} // namespace dialogs
