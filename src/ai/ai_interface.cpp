/*
 * Holds the parts of the AI base that need no game rules: access to the side's own team, the
 * throttled event that long loops raise, debug output, and the factory that turns an algorithm
 * name into an AI object.
 */
#include "ai/ai_interface.hpp"

#include "ai/ai.hpp"
#include "ai/python_ai.hpp"
#include "ai/python_scripts.hpp"
#include "ai/sample_ai.hpp"
#include "ai/tolmer.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "rules/display_interface.hpp"
#include "sides/team.hpp"

#include <ctime>
#include <utility>

// The record is copied, but its references still point at the caller's objects, which must outlive
// the AI.
ai_interface::ai_interface(const info& i)
	: info_(i)
	, user_interact_("ai_user_interact")
	, unit_recruited_("ai_unit_recruited")
	, unit_moved_("ai_unit_moved")
	, enemy_attacked_("ai_enemy_attacked")
{
}

ai_interface::~ai_interface() = default;

void ai_interface::keep_reaches(bool on)
{
	keeping_reaches_ = on;
	if(!on) {
		kept_reaches_.clear();
	}
}

team& ai_interface::current_team()
{
	// Sides count from 1, so side 1 is index 0; a team_num of 0 would wrap to a huge index.
	return info_.teams[static_cast<std::size_t>(info_.team_num - 1)];
}

const team& ai_interface::current_team() const
{
	return info_.teams[static_cast<std::size_t>(info_.team_num - 1)];
}

void ai_interface::raise_user_interact()
{
	const std::uint32_t now = lg::get_ticks();
	// The signed difference survives the tick counter's wrap: from 0xFFFFFFF0 to 5 is 21, still
	// under 30.
	if(static_cast<std::int32_t>(now - last_interact_) < 30) {
		return;
	}
	user_interact_.notify_observers();
	// The observers' own time does not count toward the next 30 ms.
	last_interact_ = lg::get_ticks();
}

void ai_interface::diagnostic(const std::string& msg)
{
	if(game_config::debug && info_.disp != nullptr) {
		info_.disp->set_diagnostic(msg);
	}
}

void ai_interface::log_message(const std::string& msg)
{
	if(game_config::debug && info_.disp != nullptr) {
		info_.disp->add_chat_message(lg::wall_time(), "ai", info_.team_num, msg, display_interface::MESSAGE_PUBLIC,
			false);
	}
}

std::unique_ptr<ai_interface> create_ai(const std::string& name, const ai_interface::info& i)
{
	if(name == "sample_ai") {
		return std::make_unique<sample_ai>(i);
	} else if(name == "idle_ai") {
		return std::make_unique<idle_ai>(i);
	} else if(name == "tolmer_ai") {
		return std::make_unique<tolmer::tolmer_ai>(i);
	} else if(name == "ai2") {
		return std::make_unique<ai2>(i);
	} else if(name == "python_ai") {
		return std::make_unique<python_ai>(i);
	}
	// An empty name gets the default AI silently; other unmatched names get it too, after the log
	// line.
	if(!name.empty()) {
		ERR_LOG(lg::log_domain_ai) << "AI not found: '" << name << "'\n";
	}
	return std::make_unique<ai>(i);
}

std::vector<std::string> get_available_ais()
{
	// Not everything create_ai accepts is offered: idle_ai and ai2 are left out.
	std::vector<std::string> result = {"default", "sample_ai", "tolmer_ai"};
	for(const std::string& script : get_available_python_scripts()) {
		result.push_back(script);
	}
	return result;
}
