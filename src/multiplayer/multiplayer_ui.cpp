#include "multiplayer/multiplayer_ui.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/node_pool.hpp"
#include "display/display.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <memory>
#include <sstream>
#include <tuple>
#include <type_traits>
#include <vector>

namespace mp {

namespace {

/** The text of @a cfg's keys, values and tags, below it too. */
std::size_t text_bytes(const config& cfg)
{
	std::size_t n = 0;
	for(const auto& v : cfg.values()) {
		n += v.first.size() + v.second.str().size();
	}
	for(const auto child : cfg.all_children()) {
		n += child.key.size() + text_bytes(child.cfg);
	}
	return n;
}

/** Whether no element of @a cfg has more attributes than a listed game may. */
bool attributes_within(const config& cfg)
{
	if(cfg.values().size() > max_listed_attributes) {
		return false;
	}
	for(const auto child : cfg.all_children()) {
		if(!attributes_within(child.cfg)) {
			return false;
		}
	}
	return true;
}

/**
 * Whether applying @a diff to @a target (null where the diff makes the element) leaves no element with more
 * attributes than a listed game may, counting what it inserts and not what it deletes.
 */
bool attributes_within(const config* target, const config& diff)
{
	const config* inserted = diff.child("insert");
	if((target == nullptr ? 0 : target->values().size()) + (inserted == nullptr ? 0 : inserted->values().size())
		> max_listed_attributes) {
		return false;
	}
	for(const config* rec : diff.get_children("change_child")) {
		const std::size_t index = lexical_cast_default<std::size_t>((*rec)["index"].str(), 0);
		for(const auto changed : rec->all_children()) {
			const config* changed_target = nullptr;
			if(target != nullptr && index < target->get_children(changed.key).size()) {
				changed_target = target->get_children(changed.key)[index];
			}
			if(!attributes_within(changed_target, changed.cfg)) {
				return false;
			}
		}
	}
	for(const config* rec : diff.get_children("insert_child")) {
		if(!attributes_within(*rec)) {
			return false;
		}
	}
	return true;
}

/** Whether the lobby leaves out @a game, an entry of the list. */
bool entry_too_large(const config& game)
{
	return !attributes_within(game) || kvl_read_cost(game) > max_entry_cost;
}

/** Puts the mark of an entry left out in place of each of @a games' entries that the lobby leaves out. */
void leave_out_large_entries(config& games)
{
	for(config* game : games.get_children("game")) {
		if(entry_too_large(*game)) {
			game->clear();
			(*game)[left_out_key] = "yes";
		}
	}
}

/**
 * @a list (a whole list, or a [gamelist_diff] when @a diff) with every game entry it holds or inserts that the lobby
 * leaves out emptied; null when there is none.
 */
std::unique_ptr<config> without_large_entries(const config& list, bool diff)
{
	std::unique_ptr<config> copy;
	// The elements whose [game] children are the list's entries.
	const auto games_of = [diff](auto& doc) {
		std::vector<std::remove_reference_t<decltype(doc)>*> out;
		if(!diff) {
			if(auto* games = doc.child("gamelist")) {
				out.push_back(games);
			}
			return out;
		}
		for(auto* rec : doc.get_children("change_child")) {
			if(auto* games = rec->child("gamelist")) {
				for(auto* ins : games->get_children("insert_child")) {
					out.push_back(ins);
				}
			}
		}
		return out;
	};
	for(const config* games : games_of(list)) {
		for(const config* game : games->get_children("game")) {
			if(entry_too_large(*game)) {
				copy = std::make_unique<config>(list);
				for(config* g : games_of(*copy)) {
					leave_out_large_entries(*g);
				}
				return copy;
			}
		}
	}
	return copy;
}

/** The games of a list, or those a diff of the list inserts. */
std::size_t listed_games(const config& list, bool diff)
{
	std::size_t n = 0;
	if(!diff) {
		if(const config* games = list.child("gamelist")) {
			n = games->get_children("game").size();
		}
		return n;
	}
	for(const config* rec : list.get_children("change_child")) {
		if(const config* games = rec->child("gamelist")) {
			for(const config* ins : games->get_children("insert_child")) {
				n += ins->get_children("game").size();
			}
		}
	}
	return n;
}

/**
 * What the screen may add to a game it keeps, besides what the server sent: the lobby's digest and length of its map
 * in place of the map's text.
 */
constexpr std::size_t kept_game_growth_bytes = 96;
constexpr std::size_t kept_game_growth_cost = 2 * kvl_read_limits::attribute_cost;

/** The size of a list, or of what a diff of it adds (@a games inserted), with room for what the screen adds. */
list_size size_of(const config& doc, std::size_t games)
{
	return list_size{text_bytes(doc) + games * kept_game_growth_bytes,
		kvl_read_cost(doc) + games * kept_game_growth_cost};
}

/**
 * What keeps a server's game list from being taken as the lobby's copy, or applied to it as a diff (@a diff): the
 * bound it would pass, empty when it is within them. @a added is the size of the list, or of what the diff adds, and
 * @a kept that of the list kept, for a diff.
 */
std::string beyond_list_bounds(const config& list, const config* diff, const list_size& kept, const list_size& added)
{
	const config& adding = diff == nullptr ? list : *diff;
	const std::size_t games = listed_games(adding, diff != nullptr) + (diff == nullptr ? 0 : listed_games(list, false));
	if(games > max_listed_games) {
		return std::to_string(games) + " games, more than " + std::to_string(max_listed_games);
	}
	if(diff == nullptr ? !attributes_within(list) : !attributes_within(&list, *diff)) {
		return "an element of more than " + std::to_string(max_listed_attributes) + " attributes";
	}
	const std::size_t bytes = added.bytes + (diff == nullptr ? 0 : kept.bytes);
	if(bytes > max_listed_bytes) {
		return std::to_string(bytes) + " bytes of text, more than " + std::to_string(max_listed_bytes);
	}
	const std::size_t cost = added.cost + (diff == nullptr ? 0 : kept.cost);
	if(cost > max_listed_cost) {
		return "elements and attributes costing " + std::to_string(cost) + ", more than "
			   + std::to_string(max_listed_cost);
	}
	return "";
}

} // namespace

void check_response(network::connection res, const config& data)
{
	if(res == 0) {
		throw network::error(_("Connection timed out"));
	}
	if(const config* err = data.child("error")) {
		throw network::error((*err)["message"].str());
	}
}

void level_to_gamestate(config& level, game_state& state, bool saved_game)
{
	if(const config* replay_cfg = level.child("replay")) {
		INF_LOG(lg::log_domain_network) << "setting replay\n";
		// No copy in between: a long game's record is large.
		state.replay_data = *replay_cfg;
		recorder = replay(state.replay_data);
		if(!recorder.is_empty()) {
			// The recorded commands are done: the game goes on from their end.
			recorder.set_skip(false);
			recorder.seek_end();
		}
	}

	const std::string seed = level["random_seed"].str();
	if(!seed.empty()) {
		const auto calls = lexical_cast_default<unsigned>(level["random_calls"].str(), 0u);
		int seed_value = 0;
		try {
			seed_value = lexical_cast<int>(seed);
		} catch(const bad_lexical_cast&) {
			// A damaged save or level must not end the program.
			throw config::error(_("The level's \"random_seed\" is not a number: ") + seed);
		}
		state.seed_random(seed_value, calls);
	} else {
		ERR_LOG(lg::log_domain_engine) << "No random seed found, random events will probably be out of sync.\n";
	}

	if(level.child("replay_start") == nullptr) {
		const config whole = level;
		level.add_child("replay_start", whole);
	}
	state.starting_pos = *level.child("replay_start");

	level["campaign_type"] = "multiplayer";
	state.campaign_type = "multiplayer";
	state.version = level["version"].str();

	if(const config* vars = level.child("variables")) {
		state.set_variables(*vars);
	}
	state.set_menu_items(level.get_children("menu_item"));

	if(saved_game) {
		// A level without a snapshot continues from an empty one.
		const config* snapshot = level.child("snapshot");
		state.snapshot = snapshot != nullptr ? *snapshot : config();
		if(const config* vars = state.snapshot.child("variables")) {
			state.set_variables(*vars);
		}
		state.set_menu_items(state.snapshot.get_children("menu_item"));
		for(config* saved_side : state.snapshot.get_children("side")) {
			for(const config* side : level.get_children("side")) {
				if((*side)["side"] == (*saved_side)["side"]
					&& !((*side)["current_player"] == (*saved_side)["current_player"])) {
					for(const char* key : {"current_player", "description", "save_id", "controller"}) {
						(*saved_side)[key] = (*side)[key];
					}
					break;
				}
			}
		}
	}

	if(!state.get_variables().empty()) {
		std::ostringstream text;
		write_kvl(text, state.get_variables());
		INF_LOG(lg::log_domain_engine) << "Variables found and loaded into game_state:\n" << text.str();
	} else {
		INF_LOG(lg::log_domain_engine) << "No variables were found for the game_state.\n";
	}
}

std::string get_color_string(int side)
{
	// The name sits on a colour button or a menu row: in the side's colour, raised to be read there.
	const std::string markup = font::readable_markup(team::side_colour_range(side + 1).mid());
	const auto name = game_config::color_range_names.find(std::to_string(side + 1));
	if(name == game_config::color_range_names.end()) {
		return markup + _("Invalid Color");
	}
	return markup + name->second.str();
}

namespace {

/** @a text cut to @a chars characters, marked as cut; text that is no UTF-8 to the bytes they could take. */
std::string shortened(const std::string& text, std::size_t chars)
{
	// Only the bytes of the kept characters and the next are copied (six at most each): a cut
	// copy of the whole text would keep its room as long as the history keeps the line.
	std::string cut = text.substr(0, (chars + 1) * 6);
	utils::truncate_to_chars(cut, chars);
	if(cut.size() < text.size()) {
		cut += "...";
	}
	return cut;
}

} // namespace

void lobby_chat::add_message(std::time_t time, const std::string& user, const std::string& text)
{
	history_.push_back(message{time, shortened(user, max_name_chars), shortened(text, max_message_chars)});
	while(history_.size() > max_messages) {
		history_.pop_front();
		if(last_update_ > 0) {
			--last_update_;
		}
	}
}

std::string lobby_chat::format_message(const message& msg)
{
	std::string line = preferences::get_chat_timestamp(msg.time);
	if(msg.text.compare(0, 3, "/me") == 0) {
		return line + "<" + msg.user + msg.text.substr(3) + ">\n";
	}
	return line + "<" + msg.user + "> " + msg.text + "\n";
}

void lobby_chat::init_textbox(gui::textbox& box)
{
	// One message a piece: the box drops the oldest as the history does.
	box.keep_last(max_messages);
	box.clear();
	for(const message& msg : history_) {
		box.append(format_message(msg));
	}
	last_update_ = static_cast<unsigned>(history_.size());
	box.scroll_to_end();
}

void lobby_chat::update_textbox(gui::textbox& box)
{
	for(std::size_t i = last_update_; i < history_.size(); ++i) {
		box.append(format_message(history_[i]), true);
	}
	last_update_ = static_cast<unsigned>(history_.size());
}

bool user_less(const user_info& a, const user_info& b)
{
	using u = user_info;
	if(a.relation == u::ME || b.relation == u::ME) {
		return a.relation == u::ME && b.relation != u::ME;
	}
	if(a.relation == u::FRIEND || b.relation == u::FRIEND) {
		if(a.relation != b.relation) {
			return a.relation == u::FRIEND;
		}
		return std::tie(a.state, a.name) < std::tie(b.state, b.name);
	}
	if(a.state == u::SEL_GAME || b.state == u::SEL_GAME) {
		if(a.state != b.state) {
			return a.state == u::SEL_GAME;
		}
		return std::tie(a.relation, a.name) < std::tie(b.relation, b.name);
	}
	return std::tie(a.relation, a.state, a.name) < std::tie(b.relation, b.state, b.name);
}

user_menu_style_t::user_menu_style_t()
	: gui::menu::imgsel_style("misc/selection", false, 0x000000, 0x4a4440, 0x999999, 0.0, 0.2, 0.2)
{
}

void user_menu_style_t::init()
{
	imgsel_style::init();
	scale_images(-1, font::get_max_height(font_size_));
}

user_menu_style_t user_menu_style;

namespace {

std::vector<std::string> name_list(const std::string& joined)
{
	return utils::split(joined, ',');
}

bool on_list(const std::vector<std::string>& list, const std::string& name)
{
	return std::find(list.begin(), list.end(), name) != list.end();
}

void send_refresh_lobby()
{
	config request;
	request.add_child("refresh_lobby");
	sides::send_data(request, 0, true);
}

} // namespace

ui::ui(display& disp, const std::string& title, const config& game_config, lobby_chat& chat, config& gamelist)
	: gui::widget(disp.video())
	, disp_(disp)
	, hotkeys_(&disp)
	, display_binding_(&disp)
	, game_config_(game_config)
	, chat_(chat)
	, gamelist_(gamelist)
	, title_(disp.video(), title, 18, SDL_Color{188, 176, 136, 0})
	, entry_box_(disp.video(), 100, "", true, 256, 0.4, 0.2)
	, chat_box_(disp.video(), 100, "", false, 256, 0.4, 0.2)
	, user_menu_(disp.video(), std::vector<std::string>(), false, -1, -1, nullptr, &user_menu_style)
{
	user_menu_.set_numeric_keypress_selection(false);
	const SDL_Rect area = disp.video().screen_area();
	set_location(SDL_Rect{0, 0, area.w, area.h});
}

ui::~ui() = default;

CVideo& ui::video()
{
	return disp_.video();
}

unsigned ui::xscale(unsigned x) const
{
	return x * width() / 1024;
}

unsigned ui::yscale(unsigned y) const
{
	return y * height() / 768;
}

SDL_Rect ui::client_area() const
{
	SDL_Rect res;
	res.x = static_cast<int>(xscale(10)) + 10;
	res.y = static_cast<int>(yscale(38)) + 10;
	res.w = xscale(828) > 12 ? static_cast<Uint16>(xscale(828) - 12) : 0;
	res.h = yscale(520) > 12 ? static_cast<Uint16>(yscale(520) - 12) : 0;
	return res;
}

void ui::set_user_list(const std::vector<std::string>& names, bool silent)
{
	if(!silent) {
		if(names.size() < user_names_.size()) {
			sound::play_ui_sound("leave.wav");
		} else if(names.size() > user_names_.size()) {
			sound::play_ui_sound("arrive.wav");
		}
	}
	user_names_ = names;
	// The list shows the names plainly; the lobby's list then puts its icons and colours over them.
	set_user_menu_items(names);
}

void ui::set_user_menu_items(const std::vector<std::string>& items)
{
	// The texts are shown as the server gives them: a game's name keeps its spaces.
	user_menu_.set_items(items, true, true);
}

void ui::set_selected_game(const std::string& game_id)
{
	if(preferences::sort_list() && game_id != selected_game_) {
		user_menu_.move_selection(0);
	}
	selected_game_ = game_id;
}

void ui::append_to_title(const std::string& text)
{
	title_.set_text(title_.caption() + text);
}

void ui::process_network()
{
	// Documents from this size on (text and read cost) give their memory back once handled.
	constexpr std::size_t large_document = std::size_t(1) << 20;
	// Every document waiting is taken, so that the lobby keeps up with what the server sends: while they come, those
	// that come within a few milliseconds too (the transport reads a socket's next one only after the last is taken).
	// A screen that is done leaves the rest to the next one.
	constexpr std::uint32_t reading_wait_ms = 10;
	const std::uint32_t started = lg::get_ticks();
	try {
		bool taken = false;
		for(network::connection sock = 1; sock != 0 && get_result() == CONTINUE;) {
			bool large = false;
			{
				config data;
				sock = network::receive_data(data);
				const std::uint32_t spent = lg::since(started);
				if(sock == 0 && taken && spent < reading_wait_ms) {
					sock = network::receive_data_timeout(data, 0, reading_wait_ms - spent);
				}
				taken = taken || sock != 0;
				if(sock != 0) {
					large = text_bytes(data) + kvl_read_cost(data) >= large_document;
					process_network_data(data, sock);
				}
			}
			// What a large document took, and what handling it took, goes back to the system once it is gone.
			if(large) {
				node_pool_give_back();
			}
		}
	} catch(network::error& e) {
		process_network_error(e);
	}

	const unsigned now = events::get_ticks();
	if(gamelist_update_pending_ && now - last_gamelist_update_ > game_config::lobby_refresh) {
		const cursor::setter busy(cursor::WAIT);
		gamelist_updated(false);
		gamelist_update_pending_ = false;
		last_gamelist_update_ = now;
	}

	if(accept_connections()) {
		const network::connection sock = network::accept_connection();
		if(sock != 0) {
			INF_LOG(lg::log_domain_network) << "Received connection\n";
			process_network_connection(sock);
		}
	}
}

void ui::process_network_data(const config& data, const network::connection)
{
	if(const config* err = data.child("error")) {
		throw network::error((*err)["message"].str());
	}
	if(const config* msg = data.child("message")) {
		process_message(*msg, false);
	} else if(const config* whisper = data.child("whisper")) {
		process_message(*whisper, true);
	} else if(data.child("gamelist")) {
		const std::unique_ptr<config> cut = without_large_entries(data, false);
		if(cut != nullptr) {
			ERR_LOG(lg::log_domain_network)
				<< "Left out a game of the server's list: it is larger than the lobby takes.\n";
		}
		const config& list = cut != nullptr ? *cut : data;
		const list_size size = size_of(list, listed_games(list, false));
		const std::string beyond = beyond_list_bounds(list, nullptr, list_size(), size);
		if(!beyond.empty()) {
			ERR_LOG(lg::log_domain_network) << "Refused the server's game list: " << beyond << ".\n";
			return;
		}
		kept_size_ = size;
		kept_size_known_ = true;
		kept_size_exact_ = false;
		const cursor::setter busy(cursor::WAIT);
		gamelist_received_ = true;
		gamelist_ = list;
		gamelist_received(gamelist_);
		gamelist_updated(false);
		gamelist_update_pending_ = false;
		last_gamelist_update_ = events::get_ticks();
	} else if(const config* whole_diff = data.child("gamelist_diff")) {
		if(!gamelist_received_) {
			return;
		}
		const std::unique_ptr<config> cut = without_large_entries(*whole_diff, true);
		if(cut != nullptr) {
			ERR_LOG(lg::log_domain_network)
				<< "Left out a game of a diff of the game list: it is larger than the lobby "
				   "takes.\n";
		}
		const config* diff = cut != nullptr ? cut.get() : whole_diff;
		// The size kept is a running total of what the diffs added, which counts nothing they took away: it is
		// measured again only when it would refuse a diff, and once when a screen takes its first diff.
		const list_size added = size_of(*diff, listed_games(*diff, true));
		if(!kept_size_known_) {
			kept_size_ = size_of(gamelist_, 0);
			kept_size_known_ = kept_size_exact_ = true;
		}
		std::string beyond = beyond_list_bounds(gamelist_, diff, kept_size_, added);
		if(!beyond.empty() && !kept_size_exact_) {
			kept_size_ = size_of(gamelist_, 0);
			kept_size_exact_ = true;
			beyond = beyond_list_bounds(gamelist_, diff, kept_size_, added);
		}
		if(!beyond.empty()) {
			ERR_LOG(lg::log_domain_network)
				<< "Refused a diff of the game list: the list would hold " << beyond << ".\n";
			return;
		}
		kept_size_.bytes += added.bytes;
		kept_size_.cost += added.cost;
		kept_size_exact_ = false;
		try {
			gamelist_.apply_diff(*diff);
			gamelist_received(gamelist_);
		} catch(const config::error& e) {
			ERR_LOG(lg::log_domain_config)
				<< "Error while applying the gamelist diff: '" << e.message << "' Getting a new gamelist.\n";
			send_refresh_lobby();
		}
		gamelist_update_pending_ = true;
	}
}

void ui::process_message(const config& msg, bool whisper)
{
	const std::string sender = msg["sender"].str();
	const std::string text = msg["message"].str();
	if(!preferences::show_lobby_join(sender, text) || on_list(name_list(preferences::get_ignores()), sender)) {
		return;
	}
	if(whisper || utils::word_match(text, preferences::login())) {
		sound::play_ui_sound("chat-highlight.ogg");
	} else if(on_list(name_list(preferences::get_friends()), sender)) {
		sound::play_ui_sound("chat-friend.ogg");
	} else if(sender == "server") {
		sound::play_ui_sound("receive.wav");
	} else {
		sound::play_ui_sound("chat-1.ogg,chat-2.ogg,chat-3.ogg");
	}
	chat_.add_message(lg::wall_time(), whisper ? "whisper: " + sender : sender, text);
	chat_.update_textbox(chat_box_);
}

void ui::process_network_error(network::error& error)
{
	ERR_LOG(lg::log_domain_network) << "Caught networking error: " << error.message << "\n";
	throw network::error(error.message, error.connection);
}

void ui::process_network_connection(const network::connection)
{
	INF_LOG(lg::log_domain_network) << "Caught network connection.\n";
}

void ui::add_chat_message(const std::time_t& time, const std::string& speaker, int, const std::string& message,
	message_type)
{
	chat_.add_message(time, speaker, message);
	chat_.update_textbox(chat_box_);
}

void ui::send_chat_message(const std::string& message, bool)
{
	config data;
	config& msg = data.add_child("message");
	msg["message"] = message;
	msg["sender"] = preferences::login();
	add_chat_message(lg::wall_time(), preferences::login(), 0, message, message_type::MESSAGE_PUBLIC);
	sides::send_data(data, 0, true);
}

void ui::gamelist_updated(bool silent)
{
	std::vector<user_info> users;
	const std::vector<std::string> friends = name_list(preferences::get_friends());
	const std::vector<std::string> ignores = name_list(preferences::get_ignores());
	const std::string login = preferences::login();
	for(const config* user : gamelist_.get_children("user")) {
		const config& u = *user;
		user_info info;
		info.name = u["name"].str();
		info.state = u["available"].str() == "no" ? user_info::GAME : user_info::LOBBY;
		const std::string game_id = u["game_id"].str();
		if(!game_id.empty()) {
			info.game_id = game_id;
			if(game_id == selected_game_) {
				info.state = user_info::SEL_GAME;
			}
		}
		if(!u["location"].str().empty()) {
			info.location = u["location"].str();
		}
		if(info.name == login) {
			info.relation = user_info::ME;
		} else if(on_list(ignores, info.name)) {
			info.relation = user_info::IGNORED;
		} else if(on_list(friends, info.name)) {
			info.relation = user_info::FRIEND;
		}
		users.push_back(info);
	}
	if(preferences::sort_list()) {
		std::stable_sort(users.begin(), users.end(), user_less);
	}

	static const char* const icons[] = {"self.png", "friend.png", "neutral.png", "ignore.png"};
	const bool iconize = preferences::iconize_list();
	std::vector<std::string> names, items;
	for(const user_info& u : users) {
		names.push_back(u.name);
		std::string item;
		if(iconize) {
			item += std::string("&misc/status-") + icons[u.relation] + "=";
		}
		std::string shown = u.name;
		if(u.state != user_info::LOBBY) {
			shown += " (" + u.location + ")";
		}
		if(u.state == user_info::GAME) {
			item += "#";
		} else if(u.state == user_info::SEL_GAME) {
			item += "<0,191,255>";
		}
		item += shown + "|" + shown;
		items.push_back(item);
	}
	set_user_list(names, silent);
	set_user_menu_items(items);
}

void ui::layout_children(const SDL_Rect&)
{
	title_.set_location(static_cast<int>(xscale(12)) + 8, static_cast<int>(yscale(38)) + 8);
	user_menu_.set_width(xscale(159));
	user_menu_.set_max_width(static_cast<int>(xscale(159)));
	user_menu_.set_location(static_cast<int>(xscale(856)), static_cast<int>(yscale(42)));
	user_menu_.set_height(yscale(715));
	user_menu_.set_max_height(static_cast<int>(yscale(715)));
	chat_box_.set_location(static_cast<int>(xscale(11)) + 4, static_cast<int>(yscale(573)) + 4);
	chat_box_.set_size(xscale(833) - 8, yscale(143) - 8);
	entry_box_.set_location(static_cast<int>(xscale(11)) + 4, static_cast<int>(yscale(732)));
	entry_box_.set_width(xscale(833) - 8);
}

void ui::set_location(const SDL_Rect& rect)
{
	hide_children(true);
	gui::widget::set_location(rect);
	layout_children(rect);
	if(!chat_box_filled_) {
		chat_box_.set_wrapping(true);
		chat_.init_textbox(chat_box_);
		chat_box_filled_ = true;
	}
	hide_children(false);
}

void ui::hide_children(bool hide)
{
	title_.hide(hide);
	chat_box_.hide(hide);
	entry_box_.hide(hide);
	user_menu_.hide(hide);
}

void ui::draw_contents()
{
	hide_children(true);
	const SDL_Rect area = video().screen_area();
	surface bg = image::get_image("misc/lobby.png");
	if(!bg.null()) {
		bg = scale_surface(bg, area.w, area.h);
	}
	if(!bg.null()) {
		video().blit_surface(0, 0, bg);
	} else {
		// Without the background picture the screen stays usable: its widgets on black.
		surface screen = video().get_surface();
		if(!screen.null()) {
			SDL_Rect all = area;
			SDL_FillRect(screen.get(), &all, SDL_MapRGB(screen->format, 0, 0, 0));
		}
	}
	update_whole_screen();
	hide_children(false);
}

void ui::complete_name()
{
	std::string text = entry_box_.text();
	std::vector<std::string> candidates;
	const std::string login = preferences::login();
	for(const std::string& name : user_names_) {
		if(name != login) {
			candidates.push_back(name);
		}
	}
	const bool line_start = utils::word_completion(text, candidates);
	if(candidates.empty()) {
		return;
	}
	if(candidates.size() == 1) {
		text += line_start ? ": " : " ";
	} else {
		std::string joined;
		for(const std::string& name : candidates) {
			joined += (joined.empty() ? "" : " ") + name;
		}
		chat_.add_message(lg::wall_time(), "", joined);
		chat_.update_textbox(chat_box_);
	}
	entry_box_.set_text(text);
}

void ui::handle_key_event(const SDL_KeyboardEvent& event)
{
	const SDLKey key = event.keysym.sym;
	if(key == SDLK_RETURN || key == SDLK_KP_ENTER) {
		const std::string text = entry_box_.text();
		if(!text.empty()) {
			do_speak(text, false);
			entry_box_.clear();
		}
	} else if(key == SDLK_TAB) {
		complete_name();
	}
}

void ui::whisper_dialog()
{
	const int row = user_menu_.selection();
	if(row < 0 || static_cast<std::size_t>(row) >= user_names_.size()) {
		return;
	}
	const std::string name = user_names_[static_cast<std::size_t>(row)];
	std::string text;
	const unsigned opened = events::get_ticks();
	const int res = gui::show_dialog(disp_, surface(), _("Whisper"), _("Send a private message to ") + name,
		gui::dialog::OK_CANCEL, nullptr, nullptr, _("Message: "), &text, 256);
	if(res == 0 && !text.empty()) {
		do_speak("/msg " + name + " " + text, false);
	}
	if(events::get_ticks() > opened + 60000) {
		// The dialog held up the network steps: ask for a fresh list.
		send_refresh_lobby();
	}
}

void ui::handle_event(const SDL_Event& event)
{
	if(event.type == SDL_KEYDOWN) {
		handle_key_event(event.key);
	}
	if(user_menu_.double_clicked()) {
		whisper_dialog();
	}
}

} // namespace mp
