/*
 * Holds one side's gold, villages, fog, shroud and AI settings, and answers how it relates to the
 * other sides. A team finds the others through the installed side list, a pointer that
 * side_list_scope sets and later restores. Enemy checks and the lists of allied fog and shroud
 * maps are worked out from that list when needed and then cached. Without an installed list the
 * queries fall back to fixed answers. Side numbers start at 1 and list indexes at 0, so watch
 * which one a function takes.
 */
#include "sides/team.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"

#include <algorithm>
#include <climits>

namespace {

// Compares addresses, not contents: a copy of a team is not that team.
bool is_this(const team& t, const team* self)
{
	return &t == self;
}

} // namespace

// Aggression and caution stay 0 until set_time_of_day is first called.
team::team(const config& cfg, int gold)
	: gold_(gold)
	, auto_shroud_updates_(true)
	, info_(cfg)
	, countdown_time_(0)
	, action_bonus_count_(0)
	, aggression_(0.0)
	, caution_(0.0)
{
	// Exactly "yes": "true", "on" or a translatable "yes" leave them off.
	fog_.set_enabled(cfg["fog"] == "yes");
	shroud_.set_enabled(cfg["shroud"] == "yes");
	shroud_.read(cfg["shroud_data"].str());

	INF_LOG(lg::log_domain_engine) << "team::team(...): team_name: " << info_.team_name << ", shroud: " << uses_shroud()
								   << ", fog: " << uses_fog() << ".\n";

	// The caller's gold (carried over, or the scenario's default) wins when it
	// is more; the text then shows both: "150 (100)".
	if(!info_.gold.empty()) {
		const int data_gold = clamped_atoi(info_.gold.c_str());
		// With 150 passed in and "200" in the data, the gold becomes 200 and the text stays. Equal
		// amounts leave both unchanged.
		if(data_gold >= gold_) {
			gold_ = data_gold;
		} else {
			info_.gold = std::to_string(gold_) + " (" + info_.gold + ")";
		}
	}

	const game_state* state = game_events::get_state_of_game();
	for(const config* v : cfg.get_children("village")) {
		villages_.insert(map_location::from_config(*v, state));
	}

	countdown_time_ = lexical_cast_default<int>(cfg["countdown_time"].str(), 0);
	action_bonus_count_ = lexical_cast_default<int>(cfg["action_bonus_count"].str(), 0);
}

void team::write(config& cfg) const
{
	// Comes first so that the keys set below win: gold is saved as the plain current amount, not
	// as the "150 (100)" text.
	info_.write(cfg);
	cfg["shroud"] = uses_shroud() ? "yes" : "no";
	cfg["fog"] = uses_fog() ? "yes" : "no";
	cfg["gold"] = std::to_string(gold_);

	for(const map_location& v : villages_) {
		v.write(cfg.add_child("village"));
	}

	// Fog is covered anew every turn, so only the shroud is kept.
	cfg["shroud_data"] = shroud_.write();

	cfg["countdown_time"] = std::to_string(countdown_time_);
	cfg["action_bonus_count"] = std::to_string(action_bonus_count_);
}

int team::income() const
{
	// Saved games are outside input: huge per-village gold must not overflow.
	const long long sum = static_cast<long long>(game_config::base_income)
						  + static_cast<long long>(villages_.size()) * info_.income_per_village
						  + clamped_atoi(info_.income.c_str());
	// With a base of 2, three villages at 2 each and "5" as the side's own income, this gives 2 +
	// 6 + 5 = 13.
	return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

bool team::get_village(const map_location& loc)
{
	// Inserted before the event fires, so handlers already find the village here. A previous owner
	// keeps it until its own lose_village is called.
	villages_.insert(loc);
	return game_events::fire("capture", game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());
}

void team::lose_village(const map_location& loc)
{
	villages_.erase(loc);
}

void team::log_recruitable() const
{
	INF_LOG(lg::log_domain_engine) << "Adding recruitable units: \n";
	for(const std::string& id : info_.can_recruit) {
		INF_LOG(lg::log_domain_engine) << id << "\n";
	}
	INF_LOG(lg::log_domain_engine) << "Added all recruitable units\n";
}

void team::set_time_of_day(int turn, const std::string& time_of_day_id)
{
	// Rebuilt from nothing on each call, so blocks that applied to an earlier turn do not linger.
	aiparams_.clear();
	for(const config& block : info_.ai_params) {
		const std::string& times = block["time_of_day"].str();
		// An empty time_of_day or turns sets no limit. When both are given, both must match.
		if(!times.empty()) {
			const std::vector<std::string> ids = utils::split(times);
			if(std::find(ids.begin(), ids.end(), time_of_day_id) == ids.end()) {
				continue;
			}
		}
		const std::string& turns = block["turns"].str();
		if(!turns.empty()) {
			bool applies = false;
			for(const std::string& part : utils::split(turns)) {
				const std::pair<int, int> range = utils::parse_range(part);
				// Both ends count: a range of 3 to 5 covers turns 3, 4 and 5, and one matching
				// range is enough.
				if(range.first <= turn && turn <= range.second) {
					applies = true;
					break;
				}
			}
			if(!applies) {
				continue;
			}
		}
		aiparams_.append(block);
	}

	const config& merged = aiparams_;
	info_.recruitment_pattern = utils::split(merged["recruitment_pattern"].str());
	// The last call overwrote the pattern in use, so the side's general one is taken from its own
	// separate field.
	if(info_.recruitment_pattern.empty()) {
		info_.recruitment_pattern = info_.global_recruitment_pattern;
	}

	aggression_ = lexical_cast_default<double>(merged["aggression"].str(), 0.5);
	caution_ = lexical_cast_default<double>(merged["caution"].str(), 0.25);
}

void team::set_objectives(const translatable_string& new_objectives, bool silently)
{
	info_.objectives = new_objectives;
	// A silent change leaves the flag as it was and does not clear an earlier notice.
	if(!silently) {
		info_.objectives_changed = true;
	}
}

void team::see(std::size_t index)
{
	// Indexes skipped over while growing count as not seen.
	if(index >= seen_.size()) {
		seen_.resize(index + 1, false);
	}
	seen_[index] = true;
}

// Relations

bool team::calculate_enemies(std::size_t index) const
{
	const std::vector<team>* list = installed_sides();
	// Checked before the cache is filled, so that no answer is stored for a side that does not
	// exist.
	if(list == nullptr || index >= list->size()) {
		return false;
	}
	// The cache only grows at its end, so the gap is filled in order: with one entry held, asking
	// for index 3 works out 1, 2 and 3.
	while(enemies_.size <= index) {
		enemies_.push_back(calculate_is_enemy(enemies_.size));
	}
	return enemies_.test(index);
}

bool team::calculate_is_enemy(std::size_t index) const
{
	const std::vector<team>* list = installed_sides();
	if(list == nullptr || index >= list->size()) {
		return false;
	}
	const team& other = (*list)[index];
	if(is_this(other, this)) {
		return false;
	}
	// A team name settles the matter alone, and the enemies list is then ignored. Without a name,
	// an empty list makes all other sides enemies.
	if(!info_.team_name.empty()) {
		return other.info_.team_name != info_.team_name;
	}
	if(info_.enemies.empty()) {
		return true;
	}
	// The list holds side numbers, so index 2 is looked up as 3.
	return std::find(info_.enemies.begin(), info_.enemies.end(), static_cast<int>(index) + 1) != info_.enemies.end();
}

void team::change_team(const std::string& name, const std::string& user_name)
{
	info_.team_name = name;
	info_.user_team_name = user_name.empty() ? name : user_name;
	enemies_.clear();
	if(const std::vector<team>* list = installed_sides()) {
		// The other sides compared their names with the old one, so their cached answers are stale
		// too. This side is cleared separately in case it is not in the list.
		for(const team& t : *list) {
			t.enemies_.clear();
		}
	}
}

void team::set_controller(const std::string& text)
{
	info_.set_controller(text);
}

bool team::knows_about_side(std::size_t index) const
{
	const std::vector<team>* list = installed_sides();
	const team* other = list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
	if(other == this) {
		return true;
	}
	// With neither shroud nor fog, nothing is hidden from this side.
	if(!uses_shroud() && !uses_fog()) {
		return true;
	}
	if(is_enemy(static_cast<int>(index) + 1)) {
		return false;
	}
	// While there are network connections, all sides that are not enemies are known, whatever is
	// shared.
	if(sides::connection_count() > 0) {
		return true;
	}
	if(other == nullptr) {
		return false;
	}
	if(info_.share_maps && other->uses_shroud()) {
		return true;
	}
	if(info_.share_view) {
		return other->uses_fog() || other->uses_shroud();
	}
	return false;
}

// Shroud and fog

const std::vector<const team::shroud_map*>& team::build_ally_shroud(const std::vector<team>& list) const
{
	{
		// Appends to ally_.shroud, which must be empty on entry. The pointers lead into the teams
		// of list and hold only while that vector does not move them.
		ally_.shroud_built = true;
		for(std::size_t i = 0; i < list.size(); ++i) {
			const team& t = list[i];
			if(!is_enemy(static_cast<int>(i) + 1) && (is_this(t, this) || t.share_view() || t.share_maps())) {
				ally_.shroud.push_back(&t.shroud_);
			}
		}
	}
	return ally_.shroud;
}

const std::vector<const team::shroud_map*>& team::build_ally_fog(const std::vector<team>& list) const
{
	{
		ally_.fog_built = true;
		for(std::size_t i = 0; i < list.size(); ++i) {
			const team& t = list[i];
			// Sharing maps alone is enough for the shroud but not for the fog, which needs a
			// shared view.
			if(!is_enemy(static_cast<int>(i) + 1) && (is_this(t, this) || t.share_view())) {
				ally_.fog.push_back(&t.fog_);
			}
		}
	}
	return ally_.fog;
}

bool team::copy_ally_shroud()
{
	if(installed_ == nullptr || !info_.share_maps) {
		return false;
	}
	// The maps merged in are those of the sides that are not enemies and share, this side's own
	// among them.
	return shroud_.copy_from(ally_shroud(*installed_));
}

// The installed side list

int team::side_count()
{
	return installed_ != nullptr ? static_cast<int>(installed_->size()) : 0;
}

side_list_scope::side_list_scope(std::vector<team>& list) : previous_(team::installed_)
{
	// Only the address is kept, so the list must outlive the scope, and scopes must end in the
	// reverse order of their start.
	team::installed_ = &list;
}

side_list_scope::~side_list_scope()
{
	// A scenario run inside another one (a nested play controller) gives the
	// outer one its sides back.
	team::installed_ = previous_;
}

bool is_observer()
{
	const std::vector<team>* list = team::installed_sides();
	if(list == nullptr) {
		return true;
	}
	// Also true for an empty list.
	return std::none_of(list->begin(), list->end(), [](const team& t) { return t.is_human(); });
}

bool no_human_or_persistent_team()
{
	const std::vector<team>* list = team::installed_sides();
	if(list == nullptr) {
		return true;
	}
	return std::none_of(list->begin(), list->end(), [](const team& t) { return t.is_human() || t.persistent(); });
}

// Gives a list index, not a side number: -1 means no owner and 0 is side 1.
int find_village_owner(const map_location& loc)
{
	const std::vector<team>* list = team::installed_sides();
	if(list == nullptr) {
		return -1;
	}
	for(std::size_t i = 0; i < list->size(); ++i) {
		if((*list)[i].owns_village(loc)) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

void check_side_number(int side)
{
	const std::vector<team>* list = team::installed_sides();
	// Without an installed list no number is rejected. With four sides, 0 and 5 throw.
	if(list != nullptr && (side < 1 || side > static_cast<int>(list->size()))) {
		throw game::game_error("invalid side(" + std::to_string(side) + ") found in unit definition");
	}
}

// Side colours

std::string team::side_colour_id(int n)
{
	// 0 and negative numbers wrap to a huge index, so the bounds check below turns them away.
	const std::size_t index = static_cast<std::size_t>(static_cast<unsigned>(n)) - 1;
	const std::vector<team>* list = installed_sides();
	if(list != nullptr && index < list->size()) {
		const std::string& colour = (*list)[index].colour();
		if(!colour.empty()) {
			return colour;
		}
	}
	// A side without a colour of its own uses its number as the id: side 3 gives "3".
	return std::to_string(n);
}

color_range team::side_colour_range(int n)
{
	const auto it = game_config::color_ranges.find(side_colour_id(n));
	if(it != game_config::color_ranges.end()) {
		return it->second;
	}
	// An id with no entry still yields a usable range.
	return color_range(0xFF0000, 0xFFFFFF, 0x000000, 0xFF0000);
}

// Takes an index from 0, unlike the neighbouring functions: index 0 gives the colour of side 1.
std::string team::side_colour_markup(std::size_t index)
{
	return rgb_to_markup(side_colour_range(static_cast<int>(index) + 1).mid());
}

rgb_color team::side_minimap_colour(int n)
{
	return side_colour_range(n).rep();
}
