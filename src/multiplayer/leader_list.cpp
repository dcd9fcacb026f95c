/*
 * Turns a faction entry into two pairs of lists, leader ids with box items and gender ids with box
 * items, where position i of an id list names the choice shown at position i of its box. The
 * leader ids are built first and drawn as items; the genders follow from the type of the chosen
 * leader. Getters map a box's selected position back to an id, and setters map an id to a
 * position. After a change of faction or leader the caller runs update_gender_list(get_leader()),
 * because the leader side does not refill the gender box.
 */
#include "multiplayer/leader_list.hpp"

#include "base/gettext.hpp"
#include "serialization/string_utils.hpp"
#include "units/game_data.hpp"
#include "widgets/combo.hpp"

#include <algorithm>

const std::string random_choice_image = "random-dice.png~RC(magenta>1)";

namespace {

// The result points into the registry's own entry, so it must not be kept beyond it. Without a
// registry each id counts as unknown, and callers then show "?" or a random entry.
const unit_type* find_type(const game_data* registry, const std::string& id)
{
	if(registry == nullptr) {
		return nullptr;
	}
	const auto it = registry->unit_types.find(id);
	return it == registry->unit_types.end() ? nullptr : &it->second;
}

// Pictures are always recoloured to side colour 1: the boxes show no side's own colour.
std::string picture_item(const unit_type& type, const std::string& text)
{
	// Image "a.png", flag colour "magenta" and text "Elf" give "&a.png~RC(magenta>1)=Elf": picture
	// first, then "=" and the label.
	return "&" + type.image() + "~RC(" + type.flag_rgb() + ">1)=" + text;
}

std::string random_item(const std::string& text)
{
	return "&" + random_choice_image + "=" + text;
}

} // namespace

// Fills nothing: attached boxes keep their content until an update or a set_..._combo call.
leader_list_manager::leader_list_manager(const config::child_list& side_list, const game_data* data,
	gui::combo* leader_combo, gui::combo* gender_combo)
	: faction_list_(side_list), unit_registry_(data), leader_combo_(leader_combo), gender_combo_(gender_combo)
{
}

void leader_list_manager::set_leader_combo(gui::combo* combo)
{
	// Without a box before there is no choice to keep: the refill takes the first entry.
	const int previous = leader_combo_ != nullptr ? leader_combo_->selected() : 0;
	leader_combo_ = combo;
	if(leader_combo_ == nullptr) {
		return;
	}
	if(leader_ids_.empty()) {
		update_leader_list(0);
	} else {
		fill_leader_combo(previous);
	}
}

void leader_list_manager::set_gender_combo(gui::combo* combo)
{
	gender_combo_ = combo;
	if(gender_combo_ != nullptr && !leader_ids_.empty()) {
		// The list depends on the leader chosen at this moment, so the leader box has to be set up
		// first.
		update_gender_list(get_leader());
	}
}

void leader_list_manager::update_leader_list(int side_index)
{
	leader_ids_.clear();
	if(side_index < 0 || static_cast<std::size_t>(side_index) >= faction_list_.size()) {
		// An era without factions (or a stale index) offers nothing to choose.
		gender_ids_.clear();
		gender_items_.clear();
		for(gui::combo* box : {leader_combo_, gender_combo_}) {
			if(box != nullptr) {
				box->enable(false);
				box->set_items(std::vector<std::string>(1, "-"));
				box->set_selected(0);
			}
		}
		return;
	}
	const config& side = *faction_list_[static_cast<std::size_t>(side_index)];

	// Only the plain word counts: "true", "on" or a translated "yes" leave a real faction.
	if(side["random_faction"] == "yes") {
		// The leader ids stay empty here, which get_leader() reports as "random"; passing that on
		// to update_gender_list() then yields the "-" entry.
		if(leader_combo_ != nullptr) {
			leader_combo_->enable(false);
			leader_combo_->set_items(std::vector<std::string>(1, "-"));
			leader_combo_->set_selected(0);
		}
		return;
	}

	if(leader_combo_ != nullptr) {
		leader_combo_->enable(true);
	}
	if(gender_combo_ != nullptr) {
		gender_combo_->enable(true);
	}

	const std::string& leaders = side["leader"].str();
	if(!leaders.empty()) {
		leader_ids_ = utils::split(leaders, ',', utils::REMOVE_EMPTY | utils::STRIP_SPACES);
	}
	const std::string& default_leader = side["type"].str();
	auto it = std::find(leader_ids_.begin(), leader_ids_.end(), default_leader);
	// Taken before push_back, which may invalidate the iterator. With leaders "a,b,c" a default
	// "b" gives 1; a default "d" is not found and gives 3, the very slot it is appended to below.
	const int default_index = static_cast<int>(it - leader_ids_.begin());
	if(it == leader_ids_.end()) {
		leader_ids_.push_back(default_leader);
	}
	// Added last, so that default_index still points at the default leader.
	leader_ids_.push_back("random");
	fill_leader_combo(default_index);
}

void leader_list_manager::fill_leader_combo(int selected_index)
{
	// NUM_GENDERS stands for "no particular gender": the leaders are then drawn as their base
	// type.
	unit_race::GENDER shown_gender = unit_race::NUM_GENDERS;
	if(gender_combo_ != nullptr && !gender_items_.empty()) {
		// A selection of -1 becomes a huge unsigned value, so the range check below rejects it
		// too.
		const auto gender = static_cast<std::size_t>(gender_combo_->selected());
		if(gender < gender_ids_.size()) {
			if(gender_ids_[gender] == "male") {
				shown_gender = unit_race::MALE;
			} else if(gender_ids_[gender] == "female") {
				shown_gender = unit_race::FEMALE;
			}
		}
	}

	std::vector<std::string> items;
	items.reserve(leader_ids_.size());
	// Pushes exactly one item per id, unknown ones included; skipping one would shift the later
	// positions away from their ids.
	for(const std::string& id : leader_ids_) {
		if(const unit_type* type = find_type(unit_registry_, id)) {
			const unit_type& shown =
				shown_gender == unit_race::NUM_GENDERS ? *type : type->gender_variant(shown_gender);
			items.push_back(picture_item(shown, shown.type_name().str()));
		} else if(id == "random") {
			items.push_back(random_item(_("Random")));
		} else {
			items.push_back("?");
		}
	}
	if(leader_combo_ != nullptr) {
		leader_combo_->set_items(items);
		leader_combo_->set_selected(selected_index);
	}
}

void leader_list_manager::update_gender_list(const std::string& leader)
{
	// Read before set_items() replaces the entries this position refers to.
	const int previous = gender_combo_ != nullptr ? gender_combo_->selected() : 0;
	gender_items_.clear();
	gender_ids_.clear();

	const unit_type* type = nullptr;
	if(leader == "random" || leader == "-" || leader == "?") {
		gender_ids_.push_back("null");
		gender_items_.push_back("-");
	} else if((type = find_type(unit_registry_, leader)) == nullptr) {
		gender_ids_.push_back("random");
		gender_items_.push_back(random_item(_("Random")));
	} else {
		const std::vector<unit_race::GENDER> genders = type->genders();
		// With a box attached, a type with fewer than two genders gets no random entry, as there
		// is nothing to draw from, and the box is disabled.
		if(genders.size() < 2 && gender_combo_ != nullptr) {
			gender_combo_->enable(false);
		} else {
			gender_ids_.push_back("random");
			gender_items_.push_back(random_item(_("gender^Random")));
			if(gender_combo_ != nullptr) {
				gender_combo_->enable(true);
			}
		}
		for(const unit_race::GENDER gender : genders) {
			const unit_type& variant = type->gender_variant(gender);
			if(gender == unit_race::FEMALE) {
				gender_ids_.push_back("female");
				gender_items_.push_back(picture_item(variant, _("Female ♀")));
			} else {
				gender_ids_.push_back("male");
				gender_items_.push_back(picture_item(variant, _("Male ♂")));
			}
		}
		if(gender_combo_ != nullptr) {
			gender_combo_->set_items(gender_items_);
			// A box without a choice (-1) starts again at the first entry.
			const int count = static_cast<int>(gender_items_.size());
			// The position is kept, not the gender: position 2 stays 2 among three entries, but
			// with a single entry 2 % 1 gives 0.
			gender_combo_->set_selected(previous < 0 ? 0 : previous % count);
		}
		// Leaves before the shared ending below, which disables the box and selects the first
		// entry.
		return;
	}
	if(gender_combo_ != nullptr) {
		gender_combo_->enable(false);
		gender_combo_->set_items(gender_items_);
		gender_combo_->set_selected(0);
	}
}

std::string leader_list_manager::get_leader() const
{
	if(leader_combo_ == nullptr) {
		return _("?");
	}
	if(leader_ids_.empty()) {
		return "random";
	}
	// As in fill_leader_combo(), the cast folds a negative selection into the out-of-range case.
	const auto index = static_cast<std::size_t>(leader_combo_->selected());
	return index < leader_ids_.size() ? leader_ids_[index] : std::string(_("?"));
}

std::string leader_list_manager::get_gender() const
{
	if(gender_combo_ == nullptr || gender_items_.empty()) {
		return "null";
	}
	const auto index = static_cast<std::size_t>(gender_combo_->selected());
	return index < gender_ids_.size() ? gender_ids_[index] : "null";
}

void leader_list_manager::set_leader(const std::string& leader)
{
	if(leader_combo_ == nullptr) {
		return;
	}
	// An id that is not in the list leaves the selection as it was.
	const auto it = std::find(leader_ids_.begin(), leader_ids_.end(), leader);
	if(it != leader_ids_.end()) {
		leader_combo_->set_selected(static_cast<int>(it - leader_ids_.begin()));
	}
}

void leader_list_manager::set_gender(const std::string& gender)
{
	if(gender_combo_ == nullptr) {
		return;
	}
	const auto it = std::find(gender_ids_.begin(), gender_ids_.end(), gender);
	if(it != gender_ids_.end()) {
		gender_combo_->set_selected(static_cast<int>(it - gender_ids_.begin()));
	}
}
