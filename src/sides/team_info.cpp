/*
 * Turns the attributes and children of a [side] node into typed fields and writes them back as a
 * node of the same shape. The constructor reads the plain texts first, then fills gaps in a fixed
 * order, because later defaults are taken from fields settled before them. General [ai] blocks are
 * merged into a temporary node that supplies fallbacks for the side's own attributes. Writing
 * saves the settled values rather than the original texts, so a reloaded side no longer depends on
 * most of those fallbacks.
 */
#include "sides/team.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <sstream>

namespace {

const std::string& text(const config& cfg, const char* key)
{
	return cfg[key].str();
}

/** The leading integer of a text, C atoi style: 0 when there is none. */
int leading_int(const std::string& s)
{
	return clamped_atoi(s.c_str());
}

/** The leading floating-point number of a text, 0 when there is none (never the process locale). */
double leading_double(const std::string& s)
{
	return lexical_cast_default<double>(s, 0.0);
}

bool parse_bool_key(const config& cfg, const char* key, bool def)
{
	return utils::parse_bool(text(cfg, key), def);
}

const char* yes_no(bool b)
{
	return b ? "yes" : "no";
}

// AI leaves the switch and shares the final return, so a number outside the enumeration also gives
// "ai", matching the fallback of set_controller().
const char* controller_name(team::team_info::CONTROLLER c)
{
	switch(c) {
	case team::team_info::HUMAN:
		return "human";
	case team::team_info::NETWORK:
		return "network";
	case team::team_info::EMPTY:
		return "null";
	case team::team_info::AI:
		break;
	}
	return "ai";
}

} // namespace

// The number is parsed once, here; write() saves the criteria node, so a later change to value
// alone does not reach the saved side.
team::target::target(const config& cfg) : criteria(cfg), value(leading_double(text(cfg, "value"))) {}

team::team_info::team_info(const config& cfg)
	: name(text(cfg, "name"))
	, gold(text(cfg, "gold"))
	, income(text(cfg, "income"))
	, income_per_village(0)
	, recruitment_pattern(utils::split(text(cfg, "recruitment_pattern")))
	, team_name(text(cfg, "team_name"))
	, user_team_name(text(cfg, "user_team_name"))
	, save_id(text(cfg, "save_id"))
	, current_player(text(cfg, "current_player"))
	, countdown_time(text(cfg, "countdown_time"))
	, action_bonus_count(lexical_cast_default<int, const std::string&>(text(cfg, "action_bonus_count"), 0))
	, flag(text(cfg, "flag"))
	, flag_icon(text(cfg, "flag_icon"))
	, description(text(cfg, "description"))
	, objectives(cfg["objectives"])
	, objectives_changed(parse_bool_key(cfg, "objectives_changed", false))
	, controller(HUMAN)
	, persistent(false)
	, ai_algorithm(text(cfg, "ai_algorithm"))
	, villages_per_scout(4)
	, leader_value(3.0)
	, village_value(1.0)
	, share_maps(true)
	, share_view(false)
	, disallow_observers(parse_bool_key(cfg, "disallow_observers", false))
	, allow_player(parse_bool_key(cfg, "allow_player", true))
	, no_leader(parse_bool_key(cfg, "no_leader", false))
	, music(text(cfg, "music"))
	, colour(text(cfg, "colour"))
{
	// Side 2 without a colour gets "2", the same text that names its colour by side number.
	if(colour.empty()) {
		colour = text(cfg, "side");
	}

	// The blocks without "turns" and "time_of_day" give the side's general AI
	// parameters, the defaults below; the node itself is not kept.
	config global_ai;
	for(const config* ai : cfg.get_children("ai")) {
		ai_params.push_back(*ai);
		// Each block stays in ai_params, whatever it contains, so that write() can return them
		// all; one with either key set gives no side-wide defaults.
		if((*ai)["turns"].empty() && (*ai)["time_of_day"].empty()) {
			global_ai.append(*ai);
		}
	}
	for(const config* mem : cfg.get_children("ai_memory")) {
		ai_memory.append(*mem);
	}

	start_gold = text(cfg, "start_gold");
	// With gold "150" and no start_gold this gives "150"; with neither it gives "100", while gold
	// itself stays empty.
	if(start_gold.empty()) {
		start_gold = gold.empty() ? "100" : gold;
	}

	if(team_name.empty()) {
		team_name = text(cfg, "side");
	}
	// The order matters: a side with only a description passes it to save_id, and from there to
	// current_player.
	if(save_id.empty()) {
		save_id = description;
	}
	if(current_player.empty()) {
		current_player = save_id;
	}

	const std::string& village_gold = text(cfg, "village_gold");
	// The text is tested, not the number, so an explicit "0" is kept instead of being replaced by
	// the configured income.
	income_per_village = village_gold.empty() ? game_config::village_income : leading_int(village_gold);

	const std::string& enemy = text(cfg, "enemy");
	if(!enemy.empty()) {
		for(const std::string& part : utils::split(enemy)) {
			enemies.push_back(leading_int(part));
		}
	}

	// Must come before the persistence default, which depends on the controller. A missing
	// attribute gives AI here, so the HUMAN set in the initialiser list does not survive.
	set_controller(text(cfg, "controller"));

	const translatable_string& persist = cfg["persistent"];
	// When given, only the exact text "1" counts as true; this key does not go through the yes/no
	// parsing used for the other flags.
	persistent = persist.empty() ? controller == HUMAN : persist.str() == "1";

	if(ai_algorithm.empty()) {
		ai_algorithm = text(global_ai, "ai_algorithm");
	}

	// The side's own attribute wins, then the general [ai] blocks, then the initialiser's 4. The
	// next two settings follow the same order with 3.0 and 1.0.
	if(const std::string& v = text(cfg, "villages_per_scout"); !v.empty()) {
		villages_per_scout = leading_int(v);
	} else if(const std::string& g = text(global_ai, "villages_per_scout"); !g.empty()) {
		villages_per_scout = leading_int(g);
	}
	if(const std::string& v = text(cfg, "leader_value"); !v.empty()) {
		leader_value = leading_double(v);
	} else if(const std::string& g = text(global_ai, "leader_value"); !g.empty()) {
		leader_value = leading_double(g);
	}
	if(const std::string& v = text(cfg, "village_value"); !v.empty()) {
		village_value = leading_double(v);
	} else if(const std::string& g = text(global_ai, "village_value"); !g.empty()) {
		village_value = leading_double(g);
	}

	for(const std::string& id : utils::split(text(cfg, "recruit"))) {
		can_recruit.insert(id);
	}

	if(recruitment_pattern.empty()) {
		recruitment_pattern = utils::split(text(global_ai, "recruitment_pattern"));
	}
	// This copy is the one write() saves, so changing recruitment_pattern during play leaves the
	// saved pattern alone.
	global_recruitment_pattern = recruitment_pattern;

	for(const config* t : cfg.get_children("target")) {
		targets.emplace_back(*t);
	}
	for(const config* t : global_ai.get_children("target")) {
		targets.emplace_back(*t);
		targets.back().from_ai_block = true;
	}

	share_view = parse_bool_key(cfg, "share_view", false);
	// Sharing the view switches share_maps off, even if the node says yes to both.
	share_maps = share_view ? false : parse_bool_key(cfg, "share_maps", true);

	INF_LOG(lg::log_domain_engine) << "team_info::team_info(...): team_name: " << team_name
								   << ", share_maps: " << share_maps << ", share_view: " << share_view << ".\n";
}

void team::team_info::set_controller(const std::string& c)
{
	if(c == "human") {
		controller = HUMAN;
	} else if(c == "network") {
		controller = NETWORK;
	} else if(c == "null") {
		controller = EMPTY;
	} else {
		controller = AI;
	}
}

// Attributes are overwritten but children are added, so writing twice into one node would double
// its [ai] and [target] children.
void team::team_info::write(config& cfg) const
{
	for(const config& ai : ai_params) {
		cfg.add_child("ai", ai);
	}
	if(!ai_memory.empty()) {
		cfg.add_child("ai_memory", ai_memory);
	}

	cfg["ai_algorithm"] = ai_algorithm;
	cfg["gold"] = gold;
	cfg["start_gold"] = start_gold;
	cfg["income"] = income;
	cfg["name"] = name;
	cfg["team_name"] = team_name;
	cfg["user_team_name"] = user_team_name;
	cfg["save_id"] = save_id;
	cfg["current_player"] = current_player;
	cfg["flag"] = flag;
	cfg["flag_icon"] = flag_icon;
	cfg["description"] = description;
	cfg["objectives"] = objectives;
	cfg["objectives_changed"] = yes_no(objectives_changed);
	cfg["countdown_time"] = countdown_time;
	cfg["action_bonus_count"] = std::to_string(action_bonus_count);
	cfg["village_gold"] = std::to_string(income_per_village);
	cfg["disallow_observers"] = yes_no(disallow_observers);
	cfg["allow_player"] = yes_no(allow_player);
	cfg["no_leader"] = yes_no(no_leader);

	std::string enemy;
	for(const int e : enemies) {
		if(!enemy.empty()) {
			enemy += ',';
		}
		enemy += std::to_string(e);
	}
	cfg["enemy"] = enemy;

	cfg["controller"] = controller_name(controller);
	cfg["persistent"] = persistent ? "1" : "0";

	// These are the settled values: one that came from an [ai] block is now a side attribute and
	// takes precedence over that block after a reload.
	cfg["villages_per_scout"] = std::to_string(villages_per_scout);
	cfg["leader_value"] = lexical_cast<std::string>(leader_value);
	cfg["village_value"] = lexical_cast<std::string>(village_value);

	// A target of a general [ai] block goes back inside that block: writing it
	// here too would add a copy at every save and load.
	for(const target& t : targets) {
		if(!t.from_ai_block) {
			cfg.add_child("target", t.criteria);
		}
	}

	cfg["recruit"] = utils::join(std::vector<std::string>(can_recruit.begin(), can_recruit.end()));
	cfg["recruitment_pattern"] = utils::join(global_recruitment_pattern);

	cfg["share_maps"] = yes_no(share_maps);
	cfg["share_view"] = yes_no(share_view);

	if(!music.empty()) {
		cfg["music"] = music;
	}

	// Keeps only the text up to the first blank: "red blue" is saved as "red", and an empty colour
	// stays empty.
	std::istringstream words(colour);
	std::string first_word;
	words >> first_word;
	cfg["colour"] = first_word;
}
