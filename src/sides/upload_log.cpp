#include "sides/upload_log.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "preferences/general.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#define ERR_NG ERR_LOG(lg::log_domain_engine)

namespace {

upload_thread_hooks installed_hooks;
permission_dialog_function installed_dialog;

// The folder keeps this many summaries when a log is made; older ones go.
constexpr unsigned max_kept_summaries = 100;

std::string seconds_since_start()
{
	return std::to_string(lg::get_ticks() / 1000);
}

bool upload_running()
{
	return installed_hooks.running && installed_hooks.running();
}

// Starts a pass only with the player's consent and when none runs. The stop
// file is made only then: making it may trim the folder.
template<typename StopFile>
void start_upload(StopFile stop_file)
{
	if(!preferences::upload_log() || !installed_hooks.start || upload_running()) {
		return;
	}
	installed_hooks.start(stop_file());
}

// A type id as a tag. Ids may hold blanks ("Vell Drover") and are written as
// they are; only what would end the tag or the line is replaced.
std::string type_tag(const std::string& id)
{
	std::string tag = id;
	for(char& c : tag) {
		if(static_cast<unsigned char>(c) < 0x20 || c == '[' || c == ']' || c == '/' || c == '+') {
			c = '_';
		}
	}
	return tag.empty() ? std::string("_") : tag;
}

// The summary's format has tags our own reader does not take ("special-unit",
// type ids with blanks): it is written line by line, without the tag check
// of write_kvl, which would drop those children.
void write_summary(std::ostream& out, const config& cfg, unsigned level, std::string& textdomain)
{
	for(const auto& [key, value] : cfg.values()) {
		write_key_val(out, key, value, level, textdomain);
	}
	for(const auto& [tag, child] : cfg.all_children()) {
		write_open_child(out, tag, level);
		write_summary(out, child, level + 1, textdomain);
		write_close_child(out, tag, level);
	}
}

} // namespace

upload_thread_hooks_scope::upload_thread_hooks_scope(upload_thread_hooks hooks)
	: previous_(std::exchange(installed_hooks, std::move(hooks)))
{
}

upload_thread_hooks_scope::~upload_thread_hooks_scope()
{
	installed_hooks = std::move(previous_);
}

permission_dialog_scope::permission_dialog_scope(permission_dialog_function dialog)
	: previous_(std::exchange(installed_dialog, std::move(dialog)))
{
}

permission_dialog_scope::~permission_dialog_scope()
{
	installed_dialog = std::move(previous_);
}

upload_log::upload_log(bool enabled_) : enabled(enabled_)
{
	// Every log trims the folder and takes a number, so the folder never
	// holds more than its share even when nothing is written.
	const std::string dir = get_upload_dir();
	if(!dir.empty()) {
		file_path = next_numbered_file(dir, max_kept_summaries);
	}
	// Earlier summaries go out while this game is played.
	start_upload([this] { return file_path; });
}

upload_log::~upload_log()
{
	if(game_finished(current_game.get())) {
		record.add_child("game", *current_game);
	}
	current_game.reset();

	if(enabled && !record.empty() && !game_config::debug && !file_path.empty()) {
		try {
			record["version"] = game_config::version;
			record["format_version"] = "1";
			record["id"] = preferences::upload_id();
			record["serial"] = std::to_string(lg::wall_time()) + file_name(file_path);
			std::ostringstream text;
			std::string textdomain = no_textdomain_in_force;
			write_summary(text, record, 0, textdomain);
			// Written whole or not at all: the upload thread must never find
			// half a summary.
			write_file(file_path, text.str());
		} catch(const std::exception& e) {
			ERR_NG << "game summary not written: " << e.what() << "\n";
		}
	}

	try {
		// The number after the file just written, so that it is sent too.
		start_upload([] {
			const std::string dir = get_upload_dir();
			return dir.empty() ? std::string() : next_numbered_file(dir, 1000);
		});
	} catch(const std::exception& e) {
		ERR_NG << "upload not started: " << e.what() << "\n";
	}
}

void upload_log::start(const game_state& state, const team& side, int side_number, const unit_map& units,
	const std::string& start_turn, int turn_limit)
{
	if(game_finished(current_game.get())) {
		record.add_child("game", *current_game);
	}
	// A record without a result is dropped here.
	current_game = std::make_unique<config>();
	config& game = *current_game;

	game["time"] = seconds_since_start();
	game["campaign"] = state.campaign_define;
	game["difficulty"] = state.difficulty;
	game["scenario"] = state.scenario;
	if(!state.version.empty()) {
		game["version"] = state.version;
	}
	if(!start_turn.empty()) {
		game["start_turn"] = start_turn;
	}
	game["gold"] = std::to_string(side.gold());
	game["num_turns"] = std::to_string(turn_limit);

	std::vector<const unit*> gathered;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side_number) {
			gathered.push_back(&it->second);
		}
	}
	if(!state.players.empty()) {
		for(const unit& u : state.players.begin()->second.available_units) {
			gathered.push_back(&u);
		}
	}

	for(const unit* u : gathered) {
		if(!u->can_recruit()) {
			continue;
		}
		config& special = game.add_child("special-unit");
		special["name"] = !u->description().empty() ? u->description() : u->language_name().str();
		special["level"] = std::to_string(u->level());
		special["experience"] = std::to_string(u->experience());
	}

	// Only the levels that occur: a unit of a huge level costs one entry,
	// not a walk through every level below it.
	std::map<int, std::map<std::string, int>> by_level;
	for(const unit* u : gathered) {
		if(u->level() >= 0) {
			++by_level[u->level()][type_tag(u->type_id())];
		}
	}
	config& levels = game.add_child("units-by-level");
	for(const auto& [level, types] : by_level) {
		config& at_level = levels.add_child(std::to_string(level));
		for(const auto& [tag, count] : types) {
			at_level.add_child(tag)["count"] = std::to_string(count);
		}
	}
}

config& upload_log::add_game_result(const std::string& tag, int turn)
{
	if(!current_game) {
		throw std::logic_error("add_game_result: no game record is open");
	}
	config& result = current_game->add_child(tag);
	result["time"] = seconds_since_start();
	result["end_turn"] = std::to_string(turn);
	return result;
}

void upload_log::victory(int turn, int gold)
{
	if(current_game) {
		add_game_result("victory", turn)["gold"] = std::to_string(gold);
	}
}

void upload_log::defeat(int turn)
{
	if(current_game) {
		add_game_result("defeat", turn);
	}
}

void upload_log::quit(int turn)
{
	if(!current_game) {
		return;
	}
	// Nothing was played since the start or the load.
	if(turn == 1 || (*current_game)["start_turn"].str() == std::to_string(turn)) {
		return;
	}
	add_game_result("quit", turn);
}

bool upload_log::game_finished(const config* game)
{
	return game != nullptr
		   && (game->child("victory") != nullptr || game->child("defeat") != nullptr || game->child("quit") != nullptr);
}

permission_dialog_request upload_log::permission_dialog_texts()
{
	permission_dialog_request req;
	req.title = dsgettext("korvane", "Help us make Korvane better for you!");
	req.option_label = dsgettext("korvane", "Enable summary uploads");
	req.initially_checked = preferences::upload_log();

	// Lines in the dialogs' text markup: "`" smaller, "~" bold.
	std::string& msg = req.message;
	// Without a statistics server nothing can be sent, and there is no site to name.
	const bool has_server = !game_config::upload_host.empty();
	if(has_server) {
		msg += dsgettext("korvane",
			"Korvane relies on volunteers like yourself for feedback, especially beginners and new players. Korvane "
			"keeps summaries of your games: you can help us improve game play by giving permission to send these "
			"summaries (anonymously) to ");
		msg += (game_config::upload_domain.empty() ? game_config::upload_host : game_config::upload_domain) + ".\n";
	} else {
		msg += dsgettext("korvane",
			"Korvane keeps summaries of your games. No statistics server is set up for this game, so nothing is "
			"sent: the summaries stay on this computer.");
		msg += "\n";
	}
	msg += " \n";
	msg += std::string("`") + dsgettext("korvane", "Summaries are stored here:") + " \n";
	msg += "`~" + get_upload_dir() + "\n";
	msg += " \n";
	if(has_server && !game_config::upload_results_url.empty()) {
		msg += std::string("`") + dsgettext("korvane", "You can view the results at:") + "\n";
		msg += "`~" + game_config::upload_results_url + preferences::upload_id() + "\n";
		msg += " \n";
	} else {
		// The id is still made here, for the summaries written from now on.
		preferences::upload_id();
	}
	return req;
}

void upload_log::show_permission_dialog()
{
	const permission_dialog_request req = permission_dialog_texts();
	const bool agreed = installed_dialog ? installed_dialog(req) : req.initially_checked;
	preferences::set_upload_log(agreed);
	if(installed_hooks.consent_changed) {
		installed_hooks.consent_changed(agreed);
	}
}

upload_log::manager::~manager()
{
	if(installed_hooks.stop) {
		installed_hooks.stop();
	}
}
