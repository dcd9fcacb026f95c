#pragma once

// The lists behind a side's leader and gender boxes: the leaders a faction
// offers and the genders of the chosen leader's type, as box items with
// pictures recoloured to the first side colour, and the ids the boxes' choices
// stand for. Ids it does not know are shown as "?"; nothing here fails. Main
// thread only.

#include "base/config.hpp"

#include <string>
#include <vector>

struct game_data;

namespace gui {
class combo;
}

/** The picture of a random leader or gender: the dice, recoloured to side colour 1. */
extern const std::string random_choice_image;

class leader_list_manager
{
public:
	/**
	 * @a side_list: the era's faction entries; the nodes are the caller's and
	 * must outlive the manager. @a data, @a leader_combo and @a gender_combo are
	 * not owned; the boxes may be null.
	 */
	leader_list_manager(const config::child_list& side_list, const game_data* data, gui::combo* leader_combo = nullptr,
		gui::combo* gender_combo = nullptr);

	/** Attaches a leader box (null forgets the old one) and refills it, keeping the old box's choice. */
	void set_leader_combo(gui::combo* combo);
	/** Attaches a gender box (null forgets the old one) and refills it for the chosen leader. */
	void set_gender_combo(gui::combo* combo);
	/**
	 * Rebuilds the leaders of faction @a side_index and refills the leader box;
	 * an index outside the faction list empties every list and leaves both
	 * boxes disabled with "-". The gender box is not refilled: follow with
	 * update_gender_list(get_leader()).
	 */
	void update_leader_list(int side_index);
	/** Rebuilds the genders of leader @a leader and refills the gender box, keeping its position where it can. */
	void update_gender_list(const std::string& leader);
	/** The chosen leader id: "random" for a random faction or before any fill, "?" (translated) without a box. */
	std::string get_leader() const;
	/** The chosen gender id ("random", "male", "female"), or "null" where none applies. */
	std::string get_gender() const;
	/** Selects @a leader when the list holds it; the gender list is not refilled. */
	void set_leader(const std::string& leader);
	/** Selects @a gender when the list holds it. */
	void set_gender(const std::string& gender);

	const std::vector<std::string>& leader_ids() const { return leader_ids_; }
	const std::vector<std::string>& gender_ids() const { return gender_ids_; }
	const std::vector<std::string>& gender_items() const { return gender_items_; }

private:
	void fill_leader_combo(int selected_index);

	std::vector<std::string> leader_ids_;
	std::vector<std::string> gender_items_;
	std::vector<std::string> gender_ids_;
	config::child_list faction_list_;
	const game_data* unit_registry_;
	gui::combo* leader_combo_;
	gui::combo* gender_combo_;
};
