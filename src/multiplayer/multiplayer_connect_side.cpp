// One side row of the host set-up screen: built from a [side], driven by its
// widgets and the network, written back as the [side] of the level.

#include "multiplayer/multiplayer_connect.hpp"

// Keeps each row's choices in plain fields and treats the widgets as a view of them:
// process_event() carries the host's choices from the boxes into the fields, and update_ui()
// carries the fields back after a change made by the program. Leader and gender are the exception:
// they live in the leader list manager llm_ until the scenario or a random draw fixes them in
// leader_ and gender_. A saved game clears enabled_, and then only the controller and the player
// can change. Rows reach the user list, the factions and each other through parent_, so the
// parent's lists must be filled before a row is built. resolve_random_choices() has to run before
// the make_config() whose result starts the game, or "random" would still stand in the [side].
#define GETTEXT_DOMAIN "korvane"

#include "base/color_range.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "preferences/general.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "units/game_data.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>

namespace mp {

namespace {

const SDL_Color row_grey = {187, 187, 187, 0};
const SDL_Color description_grey = {221, 221, 221, 0};

// Gives null for an unknown id, which callers must check. The pointer leads into data's own map,
// so it must not outlive that map.
const unit_type* find_type(const game_data& data, const std::string& id)
{
	const auto it = data.unit_types.find(id);
	return it == data.unit_types.end() ? nullptr : &it->second;
}

/** The width of a row's choosers: the 115-pixel column between two of them, less a gap. */
constexpr unsigned chooser_width = 110;

/** The gender box's text for a fixed or saved gender; @a fallback for anything else. */
std::string gender_text(const std::string& gender, const char* fallback)
{
	if(gender == "female") {
		return _("Female ♀");
	}
	if(gender == "male") {
		return _("Male ♂");
	}
	if(gender == "random") {
		return _("gender^Random");
	}
	return fallback;
}

/** The team colour (0 to 8) that the range named @a name is, or -1; throws config::error for no range. */
int team_colour_of(const std::string& name)
{
	// Ranges are compared by content, not by name, so a colour with another name but the same
	// range is found too. The range stored under "3" gives 2, the matching item of the colour box;
	// make_config() adds the 1 again.
	const color_range& range = game_config::color_info(name);
	for(int n = 1; n <= 9; ++n) {
		const auto it = game_config::color_ranges.find(std::to_string(n));
		if(it != game_config::color_ranges.end() && it->second == range) {
			return n - 1;
		}
	}
	return -1;
}

void copy_state(gui::widget& to, const gui::widget& from)
{
	// Copies only what the constructors don't take over: whether the widget is enabled and whether
	// it was hidden.
	to.enable(from.enabled());
	// Only a widget hidden on purpose: one never placed or drawn yet is not.
	if(from.draw_state() == gui::widget::HIDDEN) {
		to.hide(true);
	}
}

void copy_combo(gui::combo& to, const gui::combo& from)
{
	to.set_size(from.width(), from.height());
	// The items go in before the selection, because the selected number is an index into them.
	to.set_items(from.items());
	to.set_selected(from.selected());
	copy_state(to, from);
}

void copy_label(gui::label& to, const gui::label& from)
{
	to.set_text(from.caption());
	copy_state(to, from);
}

void copy_slider(gui::slider& to, const gui::slider& from)
{
	// The limits come before the value, so that the value is set against the range it belongs to.
	to.set_min(from.min_value());
	to.set_max(from.max_value());
	to.set_increment(from.increment());
	to.set_value(from.value());
	to.set_size(from.width(), from.height());
	copy_state(to, from);
}

} // namespace

// Defaults for missing attributes are faction 0, gold 100, income 0 and the colour with the row's
// own index. The initializer of llm_ reads enabled_ and takes the addresses of two boxes, so llm_
// must stay declared after them in the class. With a saved game it gets null instead of the boxes.
connect::side::side(connect& parent, const config& cfg, int index)
	: parent_(&parent)
	, cfg_(cfg)
	, index_(index)
	, save_id_(cfg["save_id"].str())
	, controller_(CNTR_NETWORK)
	, faction_(lexical_cast_default<int>(cfg["faction"].str(), 0))
	, team_(0)
	, colour_(index)
	, gold_(lexical_cast_default<int>(cfg["gold"].str(), 100))
	, income_(lexical_cast_default<int>(cfg["income"].str(), 0))
	, player_number_(parent.video(), std::to_string(index + 1), 18, row_grey)
	, combo_controller_(parent.disp(), parent.player_types_)
	, orig_controller_(parent.video(), cfg["description"].str(), 12, description_grey)
	, combo_ai_algorithm_(parent.disp(), std::vector<std::string>())
	, combo_faction_(parent.disp(), parent.player_factions_)
	, combo_leader_(parent.disp(), std::vector<std::string>())
	, combo_gender_(parent.disp(), std::vector<std::string>())
	, combo_team_(parent.disp(), parent.player_teams_)
	, combo_colour_(parent.disp(), parent.player_colours_)
	, slider_gold_(parent.video())
	, slider_income_(parent.video())
	, label_gold_(parent.video(), "100", 12, row_grey)
	, label_income_(parent.video(), _("Normal"), 12, row_grey)
	, allow_player_(utils::parse_bool(cfg["allow_player"].str(), true))
	, enabled_(!parent.params_.load_saved_game)
	, changed_(false)
	, llm_(parent.era_sides_, &parent.game_data_, enabled_ ? &combo_leader_ : nullptr,
		  enabled_ ? &combo_gender_ : nullptr)
{
	// Each chooser fills its column, so names that differ ("Ysk Gravewright", "Ysk Glimmer") stay apart.
	for(gui::combo* c : {&combo_controller_, &combo_ai_algorithm_, &combo_faction_, &combo_leader_, &combo_gender_,
			&combo_team_, &combo_colour_}) {
		c->set_size(chooser_width, c->height());
	}
	// A leader's whole name ("Ysk Gravewright") takes two columns; the gender moves to the third.
	combo_leader_.set_size(2 * chooser_width + 5, combo_leader_.height());
	// The other operations index the era's factions with faction_: keep it among them.
	const int factions = static_cast<int>(parent.era_sides_.size());
	// With three factions the numbers 0 to 2 pass and 3 becomes 0. Zero is accepted even when the
	// era has no factions, so code that indexes era_sides_ must first check that it isn't empty.
	if(faction_ < 0 || (faction_ > 0 && faction_ >= factions)) {
		WRN_LOG(lg::log_domain_config) << "side " << index + 1 << ": faction " << faction_
									   << " is not in the era, taking the first\n";
		faction_ = 0;
	}

	// A side closed to players is run by the computer, whatever controller its [side] names or the
	// screen has as default.
	if(!allow_player_) {
		cfg_["controller"] = "ai";
		controller_ = CNTR_COMPUTER;
	} else if(!enabled_) {
		// A saved side gets the kind whose text equals its "controller"; a text that matches none
		// leaves CNTR_NETWORK from the initializer.
		for(int kind = 0; kind < CNTR_LAST; ++kind) {
			if(cfg_["controller"] == controller_names[kind]) {
				controller_ = static_cast<controller_kind>(kind);
				break;
			}
		}
	} else {
		controller_ = parent.default_controller_;
	}

	slider_gold_.set_min(20);
	slider_gold_.set_max(800);
	slider_gold_.set_increment(25);
	// gold_ itself isn't limited to the slider's range: a scenario's 1000 stays 1000 in the field
	// and in the written [side] until the host moves the slider.
	slider_gold_.set_value(gold_);
	slider_gold_.set_size(80, 16);
	slider_income_.set_min(-2);
	slider_income_.set_max(18);
	slider_income_.set_increment(1);
	slider_income_.set_value(income_);
	slider_income_.set_size(50, 16);

	for(gui::widget* w : std::initializer_list<gui::widget*>{&combo_faction_, &combo_leader_, &combo_gender_,
			&combo_team_, &combo_colour_}) {
		w->enable(enabled_);
	}
	for(gui::widget* w :
		std::initializer_list<gui::widget*>{&slider_gold_, &slider_income_, &label_gold_, &label_income_}) {
		// For a saved game the gold and income widgets vanish, while the choosers above stay
		// visible but can't be used.
		w->hide(!enabled_);
	}

	// team_ is an index into this list and falls back to 0, so there must be at least one entry.
	if(parent.team_names_.empty()) {
		throw config::error("!parent_->team_names_.empty()");
	}
	const auto team = std::find(parent.team_names_.begin(), parent.team_names_.end(), cfg_["team_name"].str());
	// A team name that isn't in the list puts the side on the first team.
	team_ = team == parent.team_names_.end() ? 0 : static_cast<int>(team - parent.team_names_.begin());

	if(!cfg_["colour"].empty()) {
		// Without a "colour" the row keeps the colour of its own index. A name that is no colour
		// range throws config::error out of the constructor.
		colour_ = team_colour_of(cfg_["colour"].str());
	}

	ai_algorithm_ = "default";
	if(const config* ai = cfg_.child("ai")) {
		// Only the first word counts when several algorithms are listed, separated by spaces; an
		// empty text leaves "default".
		const std::vector<std::string> words = utils::split((*ai)["ai_algorithm"].str(), ' ');
		if(!words.empty()) {
			ai_algorithm_ = words.front();
		}
	}
	// Needs ai_algorithm_ to be set already, since it looks up the entry to select by that name.
	init_ai_algorithm_combo();

	if(!enabled_) {
		// A saved game only shows what the save holds.
		faction_ = 0;
		// The box holds just the side's name, so faction_ has to be 0 to match its single item.
		combo_faction_.set_items(std::vector<std::string>(1, cfg_["name"].str()));
		combo_faction_.set_selected(0);
		std::string leader_type;
		// The first [unit] that can recruit counts as the leader; later ones are ignored. Without
		// one, leader and gender are both shown as "-".
		for(const config* u : cfg_.get_children("unit")) {
			if(utils::parse_bool((*u)["canrecruit"].str(), false)) {
				leader_type = (*u)["type"].str();
				gender_ = (*u)["gender"].str();
				break;
			}
		}
		const unit_type* type = leader_type.empty() ? nullptr : find_type(parent.game_data_, leader_type);
		std::string leader_name = "-";
		if(type != nullptr) {
			// The name is taken from the variant of the saved gender, as a type may be called
			// differently for each. Any other gender text shows the base type's name.
			if(gender_ == "female") {
				leader_name = type->gender_variant(unit_race::FEMALE).type_name().str();
			} else if(gender_ == "male") {
				leader_name = type->gender_variant(unit_race::MALE).type_name().str();
			} else {
				leader_name = type->type_name().str();
			}
		}
		combo_leader_.set_items(std::vector<std::string>(1, leader_name));
		combo_leader_.set_selected(0);
		const std::string gender_name = gender_.empty() || type == nullptr ? "-" : gender_text(gender_, "?");
		combo_gender_.set_items(std::vector<std::string>(1, gender_name));
		combo_gender_.set_selected(0);
	} else if(parent.params_.use_map_settings) {
		// The locks are obeyed only when the map's settings are used; otherwise the host may
		// change these values freely.
		if(utils::parse_bool(cfg_["gold_lock"].str(), false)) {
			slider_gold_.enable(false);
			label_gold_.enable(false);
		}
		if(utils::parse_bool(cfg_["income_lock"].str(), false)) {
			slider_income_.enable(false);
			label_income_.enable(false);
		}
		if(utils::parse_bool(cfg_["team_lock"].str(), false)) {
			combo_team_.enable(false);
		}
		if(utils::parse_bool(cfg_["colour_lock"].str(), false)) {
			combo_colour_.enable(false);
		}

		leader_ = cfg_["type"].str();
		gender_ = cfg_["gender"].str();
		// A leader fixed by the scenario detaches both choosers, so that later list updates can't
		// overwrite the single texts put in here. From now on a non-empty leader_ takes precedence
		// over the manager, and attach_choosers() keeps the boxes of copies detached too.
		if(!leader_.empty()) {
			combo_leader_.enable(false);
			combo_gender_.enable(false);
			llm_.set_leader_combo(nullptr);
			llm_.set_gender_combo(nullptr);
			const unit_type* type = find_type(parent.game_data_, leader_);
			combo_leader_.set_items(std::vector<std::string>(1, type != nullptr ? type->type_name().str() : "?"));
			combo_leader_.set_selected(0);
			const std::string gender_name = gender_.empty() || type == nullptr ? "?" : gender_text(gender_, "?");
			combo_gender_.set_items(std::vector<std::string>(1, gender_name));
			combo_gender_.set_selected(0);
		}

		// "faction" can be a number or an id. "2" has already become faction_ 2 and is simply
		// locked; an id such as "north" was read as 0 and is looked up below.
		if(faction_ != 0) {
			combo_faction_.enable(false);
		} else {
			// The first attribute present decides how the faction is found: its id, else the
			// recruits, else the leader. The others aren't tried, even if the first finds nothing.
			std::vector<std::string> wanted;
			std::string key;
			if(!cfg_["faction"].empty()) {
				wanted.push_back(cfg_["faction"].str());
				key = "id";
			} else if(!cfg_["recruit"].empty()) {
				wanted = utils::split(cfg_["recruit"].str());
				key = "recruit";
			} else if(!leader_.empty()) {
				wanted.push_back(leader_);
				key = "leader";
			}
			// For recruits "a,b", when "a" is listed by faction 2 the row takes faction 2 and "b"
			// is never looked up. Whole list entries are compared, not parts of names.
			for(const std::string& value : wanted) {
				const auto& era = parent.era_sides_;
				for(std::size_t i = 0; faction_ == 0 && i < era.size(); ++i) {
					for(const std::string& part : utils::split((*era[i])[key].str())) {
						if(part == value) {
							// A match in the first faction leaves faction_ at 0: a later one still wins.
							faction_ = static_cast<int>(i);
							llm_.update_leader_list(faction_);
							llm_.update_gender_list(llm_.get_leader());
							combo_faction_.enable(false);
						}
					}
				}
				// The disabled box is the sign of a match; faction_ can't serve, since 0 is also a
				// valid result.
				if(!combo_faction_.enabled()) {
					break;
				}
			}
		}
	}

	// The leader box offers the leaders of the row's own faction, not of the first one.
	if(enabled_ && leader_.empty() && !parent.era_sides_.empty()) {
		llm_.update_leader_list(faction_);
		llm_.update_gender_list(llm_.get_leader());
	}
	update_ui();
}

// Widgets can't be taken over as they are, so each is built anew and then given the other's state.
// The class has no move constructor, so a growing std::vector of rows goes through here as well.
connect::side::side(const side& other)
	: parent_(other.parent_)
	, cfg_(other.cfg_)
	, index_(other.index_)
	, player_id_(other.player_id_)
	, save_id_(other.save_id_)
	, controller_(other.controller_)
	, faction_(other.faction_)
	, team_(other.team_)
	, colour_(other.colour_)
	, gold_(other.gold_)
	, income_(other.income_)
	, leader_(other.leader_)
	, gender_(other.gender_)
	, ai_algorithm_(other.ai_algorithm_)
	, player_number_(other.player_number_.screen(), other.player_number_.caption(), 18, row_grey)
	, combo_controller_(parent_->disp(), other.combo_controller_.items())
	, orig_controller_(other.orig_controller_.screen(), other.orig_controller_.caption(), 12, description_grey)
	, combo_ai_algorithm_(parent_->disp(), other.combo_ai_algorithm_.items())
	, combo_faction_(parent_->disp(), other.combo_faction_.items())
	, combo_leader_(parent_->disp(), other.combo_leader_.items())
	, combo_gender_(parent_->disp(), other.combo_gender_.items())
	, combo_team_(parent_->disp(), other.combo_team_.items())
	, combo_colour_(parent_->disp(), other.combo_colour_.items())
	, slider_gold_(other.slider_gold_.screen())
	, slider_income_(other.slider_income_.screen())
	, label_gold_(other.label_gold_.screen(), other.label_gold_.caption(), 12, row_grey)
	, label_income_(other.label_income_.screen(), other.label_income_.caption(), 12, row_grey)
	, allow_player_(other.allow_player_)
	, enabled_(other.enabled_)
	, changed_(other.changed_)
	, llm_(other.llm_)
{
	copy_state(player_number_, other.player_number_);
	copy_combo(combo_controller_, other.combo_controller_);
	copy_label(orig_controller_, other.orig_controller_);
	for(auto [to, from] :
		{std::pair{&combo_ai_algorithm_, &other.combo_ai_algorithm_}, std::pair{&combo_faction_, &other.combo_faction_},
			std::pair{&combo_leader_, &other.combo_leader_}, std::pair{&combo_gender_, &other.combo_gender_},
			std::pair{&combo_team_, &other.combo_team_}, std::pair{&combo_colour_, &other.combo_colour_}}) {
		copy_combo(*to, *from);
	}
	copy_slider(slider_gold_, other.slider_gold_);
	copy_slider(slider_income_, other.slider_income_);
	copy_label(label_gold_, other.label_gold_);
	copy_label(label_income_, other.label_income_);
	// The values set just now must not count as the host's moves, so the sliders' change marks are
	// used up here.
	slider_gold_.value_changed();
	slider_income_.value_changed();
	// Comes after the boxes have their items and selections, because from here on the manager
	// works on them.
	attach_choosers();
}

connect::side::~side() = default;

void connect::side::attach_choosers()
{
	// The copied manager still points at the other row's boxes.
	if(enabled_ && leader_.empty()) {
		llm_.set_leader_combo(&combo_leader_);
		llm_.set_gender_combo(&combo_gender_);
		llm_.update_gender_list(llm_.get_leader());
	} else {
		// With a saved game or a fixed leader the boxes hold one fixed text, which the manager
		// must not replace.
		llm_.set_leader_combo(nullptr);
		llm_.set_gender_combo(nullptr);
	}
}

bool connect::side::take_changed()
{
	const bool res = changed_;
	// One report per change: a second call gives false until something changes again.
	changed_ = false;
	return res;
}

bool connect::side::is_vacant() const
{
	// A side taken by a network player keeps CNTR_NETWORK, so only the empty player_id_ tells a
	// waiting side from a taken one.
	return allow_player_ && controller_ == CNTR_NETWORK && player_id_.empty();
}

// Each row has two lines, 30 pixels apart. The choosers' columns start at 20, 135, 250 and 365;
// the leader box is 225 wide and covers 135 to 360 on the lower line, which is why the gender box
// stands at 365.
void connect::side::place_widgets(gui::scrollpane& pane, int y)
{
	const int a = y + 5;
	const int b = y + 35;
	const auto half = [](unsigned outer, unsigned inner) {
		// The casts come before the subtraction because unsigned numbers would wrap when the inner
		// widget is the larger: 110 and 130 give -10, which shifts the label to the left.
		return (static_cast<int>(outer) - static_cast<int>(inner)) / 2;
	};
	pane.add_child(&player_number_, 0, a);
	pane.add_child(&combo_controller_, 20, a);
	pane.add_child(&orig_controller_, 20 + half(combo_controller_.width(), orig_controller_.width()),
		b + half(combo_leader_.height(), orig_controller_.height()));
	// Shares its place with the description label; hide_ai_algorithm_combo() shows one of the two
	// at a time.
	pane.add_child(&combo_ai_algorithm_, 20, b);
	pane.add_child(&combo_faction_, 135, a);
	pane.add_child(&combo_leader_, 135, b);
	pane.add_child(&combo_gender_, 365, b);
	pane.add_child(&combo_team_, 250, a);
	pane.add_child(&combo_colour_, 365, a);
	pane.add_child(&slider_gold_, 475, a);
	pane.add_child(&label_gold_, 475, b);
	const int income_x = 475 + static_cast<int>(slider_gold_.width());
	pane.add_child(&slider_income_, income_x, a);
	pane.add_child(&label_income_, income_x, b);
}

// The items keep the order of the parent's ai_algorithms_, because process_event() turns the
// selected index back into a name through that list. An algorithm that isn't in it selects the
// first item.
void connect::side::init_ai_algorithm_combo()
{
	const std::vector<std::string>& algorithms = parent_->ai_algorithms_;
	if(algorithms.empty()) {
		throw config::error("!parent_->ai_algorithms_.empty()");
	}
	std::vector<std::string> items = algorithms;
	int selected = 0;
	for(std::size_t i = 0; i < items.size(); ++i) {
		// The comparison has to come before the renaming below, which replaces "default" by its
		// translated text.
		if(items[i] == ai_algorithm_) {
			selected = static_cast<int>(i);
		}
		if(items[i] == "default") {
			items[i] = _("Default AI");
		}
	}
	combo_ai_algorithm_.set_items(items);
	combo_ai_algorithm_.set_selected(selected);
}

// To be called on every row whenever users_ changes, as the box lists the users by their position.
// A row whose player is no longer among them loses the player but keeps its controller.
void connect::side::refresh_controller_items()
{
	std::vector<std::string> items = parent_->player_types_;
	// The separator takes index 4, equal to CNTR_LAST, so the users start at 5.
	items.push_back("----");
	for(const connected_user& user : parent_->users_) {
		items.push_back(user.name);
	}
	combo_controller_.set_items(items);
	if(!player_id_.empty() && parent_->find_user(player_id_) == parent_->users_.end()) {
		player_id_.clear();
	}
	update_controller_choice();
}

void connect::side::update_controller_choice()
{
	// Without a player the controller's number is itself the item's index. With one, the item is
	// the user's position plus 5 for the four kinds and the separator: the second user, position
	// 1, is item 6.
	if(player_id_.empty()) {
		combo_controller_.set_selected(controller_);
	} else {
		const auto user = parent_->find_user(player_id_);
		combo_controller_.set_selected(
			user == parent_->users_.end() ? 0 : 5 + static_cast<int>(user - parent_->users_.begin()));
	}
	hide_ai_algorithm_combo(parent_->hidden());
}

// Call it after any change of controller_. When the whole screen is hidden it touches the AI box
// alone; otherwise a computer side shows the AI box and the others show the description label.
void connect::side::hide_ai_algorithm_combo(bool hide)
{
	if(hide) {
		combo_ai_algorithm_.hide(true);
	} else if(controller_ == CNTR_COMPUTER) {
		orig_controller_.hide(true);
		combo_ai_algorithm_.hide(false);
	} else {
		combo_ai_algorithm_.hide(true);
		orig_controller_.hide(false);
	}
}

std::string connect::side::income_text(int income)
{
	if(income < 0) {
		return _("(") + std::to_string(income) + _(")");
	}
	if(income > 0) {
		return _("+") + std::to_string(income);
	}
	return _("Normal");
}

// Call this after changing the fields from code. Controller items must already match users_, or
// the wrong entry is selected.
void connect::side::update_ui()
{
	update_controller_choice();
	if(combo_faction_.selected() >= 0 && combo_faction_.selected() != faction_) {
		combo_faction_.set_selected(faction_);
	}
	combo_team_.set_selected(team_);
	combo_colour_.set_selected(colour_);
	slider_gold_.set_value(gold_);
	label_gold_.set_text(std::to_string(gold_));
	slider_income_.set_value(income_);
	label_income_.set_text(income_text(income_));
	// Moves made here are no choice of the host's: a gold above the slider's range stays.
	slider_gold_.value_changed();
	slider_income_.value_changed();
}

void connect::side::process_event()
{
	if(combo_controller_.changed() && combo_controller_.selected() >= 0) {
		const int s = combo_controller_.selected();
		// Reverses the numbering of the controller box: item 6 gives 6 - 4 - 1 = 1, the second
		// user. For items up to the separator the value is meaningless and isn't used.
		const auto user_index = static_cast<std::size_t>(s - CNTR_LAST - 1);
		if(s == CNTR_LAST || (s > CNTR_LAST && user_index >= parent_->users_.size())) {
			// The separator, or a user who left since the items were built: nothing to choose.
			update_controller_choice();
		} else if(s > CNTR_LAST) {
			const connected_user user = parent_->users_[user_index];
			if(user.name != player_id_) {
				// A user can hold only one side. If row 1 has "a" and the host picks "b" from row
				// 2, row 2 gets "a" with that user's controller. If row 1 had no player, row 2 is
				// left with none and the default controller.
				const int holder = parent_->find_player_side(user.name);
				if(holder >= 0) {
					side& other = parent_->sides_[static_cast<std::size_t>(holder)];
					if(!player_id_.empty()) {
						// The two rows swap players.
						other.player_id_ = player_id_;
						const auto mine = parent_->find_user(player_id_);
						if(mine != parent_->users_.end()) {
							other.controller_ = mine->controller;
						}
					} else {
						other.player_id_.clear();
						other.controller_ = parent_->default_controller_;
					}
					// Redraws the other row only; this row's box already shows what the host
					// picked.
					other.update_ui();
				}
				player_id_ = user.name;
				controller_ = user.controller;
				changed_ = true;
			}
		} else {
			// Set before the kick: kick_player() resets the row with its current controller, so
			// the new choice survives.
			controller_ = static_cast<controller_kind>(s);
			if(!player_id_.empty()) {
				if(player_id_ != preferences::login()) {
					// A copy is needed because kick_player() takes a reference and clears
					// player_id_ on its way; passing the member itself would empty the name before
					// its last use.
					const std::string kicked = player_id_;
					parent_->kick_player(kicked);
				}
				// kick_player() leaves users that aren't network players alone, and the host's own
				// name isn't passed to it at all, so the id is cleared here for them.
				player_id_.clear();
			}
			changed_ = true;
		}
		hide_ai_algorithm_combo(parent_->hidden());
	}

	// For a saved game the controller box above is the only one with any effect.
	if(!enabled_) {
		return;
	}
	if(combo_faction_.changed() && combo_faction_.selected() >= 0) {
		faction_ = combo_faction_.selected();
		// Leaders depend on the faction and genders on the leader, so the lists are refreshed in
		// this order.
		llm_.update_leader_list(faction_);
		llm_.update_gender_list(llm_.get_leader());
		changed_ = true;
	}
	if(combo_ai_algorithm_.changed() && combo_ai_algorithm_.selected() >= 0) {
		// The name comes from the parent's list, since the box may show a translated text.
		ai_algorithm_ = parent_->ai_algorithms_[static_cast<std::size_t>(combo_ai_algorithm_.selected())];
		changed_ = true;
	}
	if(combo_leader_.changed() && combo_leader_.selected() >= 0) {
		llm_.update_gender_list(llm_.get_leader());
		changed_ = true;
	}
	if(combo_gender_.changed() && combo_gender_.selected() >= 0) {
		// The leader pictures follow the chosen gender.
		llm_.set_leader_combo(&combo_leader_);
		changed_ = true;
	}
	if(combo_team_.changed() && combo_team_.selected() >= 0) {
		team_ = combo_team_.selected();
		changed_ = true;
	}
	if(combo_colour_.changed() && combo_colour_.selected() >= 0) {
		colour_ = combo_colour_.selected();
		changed_ = true;
	}
	// Comparing with gold_ as well means that a slider which ends up at the old value isn't
	// reported as a change.
	if(slider_gold_.value_changed() && slider_gold_.value() != gold_) {
		gold_ = slider_gold_.value();
		label_gold_.set_text(std::to_string(gold_));
		changed_ = true;
	}
	if(slider_income_.value_changed() && slider_income_.value() != income_) {
		income_ = slider_income_.value();
		label_income_.set_text(income_text(income_));
		changed_ = true;
	}
}

void connect::side::reset(controller_kind controller)
{
	player_id_.clear();
	controller_ = controller;
	if(enabled_ && !parent_->era_sides_.empty()) {
		// A disabled faction box means the scenario fixed the faction, so it outlives the player.
		if(combo_faction_.enabled()) {
			faction_ = 0;
		}
		if(combo_leader_.enabled()) {
			llm_.update_leader_list(0);
		}
		if(combo_gender_.enabled()) {
			llm_.update_gender_list(llm_.get_leader());
		}
	}
	update_ui();
}

// Unlike reset(), this leaves faction, leader and gender as they are.
void connect::side::set_controller(controller_kind controller)
{
	controller_ = controller;
	player_id_.clear();
	update_ui();
}

void connect::side::assign_user(const std::string& name)
{
	const auto user = parent_->find_user(name);
	// An unknown name changes neither the player nor the controller.
	if(user != parent_->users_.end()) {
		player_id_ = name;
		controller_ = user->controller;
	}
	update_ui();
}

// The caller must first add the player to users_ and refresh the controller items, as
// process_network_data() does; otherwise update_ui() finds no such user and selects item 0.
// Choosers that are disabled ignore the player's wishes.
void connect::side::take_network_player(const config& data)
{
	player_id_ = data["name"].str();
	controller_ = CNTR_NETWORK;
	if(enabled_ && !parent_->era_sides_.empty()) {
		if(combo_faction_.enabled()) {
			faction_ = lexical_cast_default<int>(data["faction"].str(), 0);
			// The number comes from another machine and later indexes era_sides_. With five
			// factions, 7, -1 or a text that is no number all become 0.
			if(faction_ < 0 || faction_ >= static_cast<int>(parent_->era_sides_.size())) {
				faction_ = 0;
			}
			llm_.update_leader_list(faction_);
			llm_.update_gender_list(llm_.get_leader());
		}
		if(combo_leader_.enabled()) {
			// The leader is set after the faction's list is in place, and the gender after the
			// leader's, as each choice is made from the list before it.
			llm_.set_leader(data["leader"].str());
			llm_.update_gender_list(llm_.get_leader());
		}
		if(combo_gender_.enabled()) {
			llm_.set_gender(data["gender"].str());
		}
	}
	update_ui();
}

// Built in layers, where the order decides who wins: the side's own config, then the faction, then
// the row's values and the game set-up, and last, with map settings, the scenario's attributes
// again.
config connect::side::make_config() const
{
	config res = cfg_;
	const bool has_factions = !parent_->era_sides_.empty();
	if(enabled_ && has_factions) {
		res.append(*parent_->era_sides_[static_cast<std::size_t>(faction_)]);
	}
	res["side"] = std::to_string(index_ + 1);
	res["controller"] = controller_names[controller_];
	res["description"] = player_id_;
	res["current_player"] = player_id_;

	if(player_id_.empty()) {
		const char* description = "";
		switch(controller_) {
		case CNTR_NETWORK:
			description = N_("(Vacant slot)");
			break;
		case CNTR_LOCAL:
			// Gives the side an id that is unique by its number, such as "local3" for the third
			// side, but only if the scenario set none.
			if(enabled_ && cfg_["save_id"].empty()) {
				res["save_id"] = "local" + res["side"].str();
			}
			description = N_("Anonymous local player");
			break;
		case CNTR_COMPUTER: {
			if(enabled_ && cfg_["save_id"].empty()) {
				res["save_id"] = "ai" + res["side"].str();
			}
			// An [ai] that came with the side or the faction is extended rather than doubled.
			config* ai = res.child("ai");
			if(ai == nullptr) {
				ai = &res.add_child("ai");
			}
			const std::string suffix = ".py";
			// "foo.py" is written as the algorithm "python_ai" with "foo.py" as its script. The
			// size check must come first: for a shorter name the subtraction would wrap and
			// compare() would throw. "default" writes nothing, so an algorithm already in [ai]
			// stays.
			if(ai_algorithm_.size() >= suffix.size()
				&& ai_algorithm_.compare(ai_algorithm_.size() - suffix.size(), suffix.size(), suffix) == 0) {
				(*ai)["ai_algorithm"] = "python_ai";
				(*ai)["python_script"] = ai_algorithm_;
			} else if(ai_algorithm_ != "default") {
				(*ai)["ai_algorithm"] = ai_algorithm_;
			}
			description = N_("Computer player");
			break;
		}
		default:
			res["no_leader"] = "yes";
			description = N_("(Empty slot)");
			break;
		}
		// Each receiver shows it in its own language.
		res["user_description"] = translatable_string(description, "korvane");
	} else {
		if(enabled_ && cfg_["save_id"].empty()) {
			res["save_id"] = player_id_;
		}
		res["user_description"] = player_id_;
	}

	// A saved side is done here: its gold, team, leader and the rest stay exactly as the save has
	// them.
	if(!enabled_) {
		res["allow_changes"] = "no";
		return res;
	}

	// leader_ is filled by the scenario or by the random draw. Until then the chooser's value is
	// sent, which can still be "random".
	if(!leader_.empty()) {
		res["type"] = leader_;
	} else {
		res["type"] = llm_.get_leader();
	}
	if(!gender_.empty()) {
		// "null" is what resolve_random_choices() stores when it found no gender; the attribute is
		// then not written.
		if(gender_ != "null") {
			res["gender"] = gender_;
		}
	} else {
		const std::string chosen = llm_.get_gender();
		if(!chosen.empty() && chosen != "null" && chosen != "?") {
			res["gender"] = chosen;
		}
	}

	const std::size_t team = static_cast<std::size_t>(team_);
	if(team < parent_->team_names_.size()) {
		res["team_name"] = parent_->team_names_[team];
		res["user_team_name"] = parent_->user_team_names_[team];
	}
	res["allow_player"] = allow_player_ ? "yes" : "no";
	// A colour range that is none of the team colours keeps the side's own "colour".
	if(colour_ >= 0) {
		res["colour"] = std::to_string(colour_ + 1);
	}
	res["gold"] = std::to_string(gold_);
	res["income"] = std::to_string(income_);

	const game_setup& params = parent_->params_;
	const auto yes_no = [](bool value) { return value ? "yes" : "no"; };
	for(const auto& [key, value] : {std::pair{"fog", params.fog}, std::pair{"shroud", params.shroud},
			std::pair{"mp_countdown", params.countdown}}) {
		const translatable_string& current = res[key];
		// Only an untranslated "yes" or "no" counts as a setting. With map settings, a side with
		// fog "no" keeps it although the set-up has fog on; an empty or odd value gets the
		// set-up's.
		const bool plain_yes_no = !current.translatable() && (current == "yes" || current == "no");
		if(!params.use_map_settings || !plain_yes_no) {
			res[key] = yes_no(value);
		}
	}
	for(const auto& [key, value] : {std::pair{"mp_countdown_init_time", params.countdown_init_time},
			std::pair{"mp_countdown_turn_bonus", params.countdown_turn_bonus},
			std::pair{"mp_countdown_reservoir_time", params.countdown_reservoir_time},
			std::pair{"mp_countdown_action_bonus", params.countdown_action_bonus},
			std::pair{"village_gold", params.village_gold}}) {
		// With map settings a number already present is kept and the set-up only fills gaps;
		// without them the set-up always overwrites.
		if(!params.use_map_settings || res[key].empty()) {
			res[key] = std::to_string(value);
		}
	}
	res["share_maps"] = yes_no(params.share_maps);
	res["share_view"] = yes_no(params.share_view);
	res["allow_changes"] = "yes";

	if(params.use_map_settings) {
		// The scenario's own [side] wins over the faction and the computed values.
		config own = cfg_;
		for(const char* key : {"side", "controller", "description", "team_name", "user_team_name", "colour", "gold",
				"income", "allow_changes"}) {
			// Blanks what the row itself decides, so that the merge below can't bring the
			// scenario's gold or team back over the host's choice.
			own[key] = "";
		}
		// A computer side keeps the description the scenario gave it; for the others the row's
		// text with the player or the slot's state wins.
		if(controller_ != CNTR_COMPUTER) {
			own["user_description"] = "";
		}
		// Without this the blanks would be merged too and wipe the values in res.
		own.remove_empty_attributes();
		res.merge_with(own);
	}
	return res;
}

// Goes from faction to leader to gender, as each draw depends on the one before. The results are
// stored in the fields, so every later make_config() writes the same choice.
void connect::side::resolve_random_choices()
{
	const config::child_list& factions = parent_->era_sides_;
	if(!enabled_ || factions.empty()) {
		return;
	}
	const config& chosen = *factions[static_cast<std::size_t>(faction_)];
	if(utils::parse_bool(chosen["random_faction"].str(), false)) {
		const std::vector<std::string> choices = utils::split(chosen["choices"].str());
		const std::vector<std::string> except = utils::split(chosen["except"].str());
		std::vector<int> candidates;
		for(std::size_t i = 0; i < factions.size(); ++i) {
			const config& f = *factions[i];
			const std::string& id = f["id"].str();
			// Skips random entries, the chosen one included, so the draw ends at a real faction.
			if(f["random_faction"] == "yes") {
				continue;
			}
			// An empty "choices" allows every faction and an empty "except" bars none. With
			// choices "a,b" and except "b" only "a" remains.
			if(!choices.empty() && std::find(choices.begin(), choices.end(), id) == choices.end()) {
				continue;
			}
			if(!except.empty() && std::find(except.begin(), except.end(), id) != except.end()) {
				continue;
			}
			candidates.push_back(static_cast<int>(i));
		}
		if(candidates.empty()) {
			throw config::error(_("Only random sides in the current era."));
		}
		// The check above keeps the divisor from being zero. With three candidates and a rand() of
		// 7, 7 % 3 = 1 takes the second.
		faction_ = candidates[static_cast<std::size_t>(std::rand()) % candidates.size()];
	}

	bool leader_drawn = false;
	if(llm_.get_leader() == "random") {
		llm_.set_gender("random");
		const config& faction = *factions[static_cast<std::size_t>(faction_)];
		std::vector<std::string> leaders = utils::split(faction["random_leader"].str());
		// "random_leader" narrows the draw; a faction without it draws from all its leaders.
		if(leaders.empty()) {
			leaders = utils::split(faction["leader"].str());
		}
		if(leaders.empty()) {
			throw config::error(gettext_interpolate(N_("Unable to find a leader type for faction $faction"),
				{{"faction", faction["name"].str()}}));
		}
		leader_ = leaders[static_cast<std::size_t>(std::rand()) % leaders.size()];
		leader_drawn = true;
	}

	// A drawn leader always gets a drawn gender, since a gender picked earlier may not exist for
	// that type.
	if(leader_drawn || llm_.get_gender() == "random") {
		const std::string type_id = !leader_.empty() ? leader_ : llm_.get_leader();
		const unit_type* type = find_type(parent_->game_data_, type_id);
		if(type == nullptr) {
			ERR_LOG(lg::log_domain_config) << "cannot obtain genders for invalid leader '" << type_id << "'.\n";
			gender_ = "null";
		} else {
			const std::vector<unit_race::GENDER>& genders = type->genders();
			if(genders.empty()) {
				gender_ = "null";
			} else {
				// A type with a single gender always gets that one, as any number modulo 1 is 0.
				const unit_race::GENDER g = genders[static_cast<std::size_t>(std::rand()) % genders.size()];
				gender_ = g == unit_race::FEMALE ? "female" : "male";
			}
		}
	}
}

} // namespace mp
