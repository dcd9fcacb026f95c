// The play screen's input: the commands and their menus, the frame step and
// the SDL events.

#include "play/play_controller.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/dialogs.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/soundsource.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/pathfind.hpp"
#include "scenario/game_events.hpp"
#include "scenario/terrain_filter.hpp"
#include "scenario/variable.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/tooltips.hpp"

#include <cmath>

using hotkey::HOTKEY_COMMAND;

// Command actions.

void play_controller::cycle()
{
	mouse_handler_.cycle_units(browse_);
}
void play_controller::cycle_back()
{
	mouse_handler_.cycle_units(browse_, true);
}
void play_controller::leader()
{
	menu_handler_.goto_leader(static_cast<int>(player_number_));
}
void play_controller::undo()
{
	// The selection goes first, because undoing may move the selected unit away from the hex the
	// selection names. redo keeps the same order.
	mouse_handler_.deselect_hex();
	menu_handler_.undo(static_cast<int>(player_number_));
}
void play_controller::redo()
{
	mouse_handler_.deselect_hex();
	menu_handler_.redo(static_cast<int>(player_number_));
}
void play_controller::describe_unit()
{
	menu_handler_.unit_description(mouse_handler_);
}
void play_controller::save()
{
	menu_handler_.save_game("", 3);
}
void play_controller::save_replay()
{
	menu_handler_.save_game("", 3, false, true);
}
void play_controller::save_map()
{
	menu_handler_.save_map();
}
void play_controller::load()
{
	menu_handler_.load_game();
}
void play_controller::toggle_grid()
{
	menu_handler_.toggle_grid();
}
void play_controller::status_table()
{
	menu_handler_.status_table(0);
}
void play_controller::preferences()
{
	menu_handler_.preferences();
}
void play_controller::objectives()
{
	menu_handler_.objectives(static_cast<int>(player_number_));
}
void play_controller::unit_list()
{
	menu_handler_.unit_list();
}
void play_controller::statistics()
{
	// Shows the side being viewed, which need not be the side in play. viewing_team counts from 0,
	// the side number asked for here from 1.
	menu_handler_.show_statistics(static_cast<int>(display_->viewing_team()) + 1);
}
void play_controller::show_enemy_moves(bool best_possible)
{
	menu_handler_.show_enemy_moves(best_possible, static_cast<int>(player_number_));
}
void play_controller::search()
{
	menu_handler_.search();
}
void play_controller::help()
{
	menu_handler_.show_help();
}
void play_controller::chat_log()
{
	menu_handler_.show_chat_log();
}

// What the commands may do now.

bool play_controller::can_execute_command(HOTKEY_COMMAND command, int index) const
{
	// A menu entry is known by its index in the menu built last. A save name or a scenario item at
	// that index makes it available whatever the command is; an empty name and a null pointer mean
	// an ordinary entry, judged by its command below. Hotkeys pass -1 by default and skip this.
	if(index >= 0) {
		const auto i = static_cast<std::size_t>(index);
		if((i < autosave_names_.size() && !autosave_names_[i].empty())
			|| (i < kvl_commands_.size() && kvl_commands_[i] != nullptr)) {
			return true;
		}
	}
	switch(command) {
	case hotkey::HOTKEY_CYCLE:
	case hotkey::HOTKEY_CYCLEBACK:
	case hotkey::HOTKEY_LEADER:
	case hotkey::HOTKEY_ZOOMIN:
	case hotkey::HOTKEY_ZOOMOUT:
	case hotkey::HOTKEY_ZOOMDEFAULT:
	case hotkey::HOTKEY_FULLSCREEN:
	case hotkey::HOTKEY_SCREENSHOT:
	case hotkey::HOTKEY_ACCELERATED:
	case hotkey::HOTKEY_SAVEMAP:
	case hotkey::HOTKEY_TOGGLEGRID:
	case hotkey::HOTKEY_STATUSTABLE:
	case hotkey::HOTKEY_MUTE:
	case hotkey::HOTKEY_MOUSESCROLL:
	case hotkey::HOTKEY_PREFERENCES:
	case hotkey::HOTKEY_OBJECTIVES:
	case hotkey::HOTKEY_UNITLIST:
	case hotkey::HOTKEY_STATISTICS:
	case hotkey::HOTKEY_QUIT:
	case hotkey::HOTKEY_SEARCH:
	case hotkey::HOTKEY_HELP:
	case hotkey::HOTKEY_USER_COMMAND:
	case hotkey::HOTKEY_CLEARMESSAGES:
		return true;
	case hotkey::HOTKEY_UNDO:
		// Undo and redo need something on their stack, no lingering after the scenario's end and
		// no block on commands. Saving needs only the last of these.
		return !linger_ && !undo_stack_.empty() && commands_disabled() == 0;
	case hotkey::HOTKEY_REDO:
		return !linger_ && !redo_stack_.empty() && commands_disabled() == 0;
	case hotkey::HOTKEY_SAVE:
	case hotkey::HOTKEY_SAVEREPLAY:
		return commands_disabled() == 0;
	case hotkey::HOTKEY_DESCRIBEUNIT:
		return menu_handler_.current_unit(mouse_handler_) != units_.end();
	case hotkey::HOTKEY_RENAMEUNIT: {
		if(commands_disabled() != 0) {
			return false;
		}
		// The end test must come before the unit is read, as there may be no current unit. The
		// unit must also belong to the viewed side, and that side must be human: viewing index 0
		// allows only units of side 1.
		const unit_map::const_iterator u = menu_handler_.current_unit(mouse_handler_);
		if(u == units_.end() || u->second.unrenamable()) {
			return false;
		}
		const std::size_t viewing = display_->viewing_team();
		return u->second.side() == static_cast<int>(viewing) + 1 && viewing < teams_.size()
			   && teams_[viewing].is_human();
	}
	case hotkey::HOTKEY_LOAD:
		// Loading is offered only without network connections and the chat log only with one.
		// menu_entries judges "AUTOSAVES" by the load command, so those entries vanish in a
		// networked game as well.
		return network::nconnections() == 0;
	case hotkey::HOTKEY_CHATLOG:
		return network::nconnections() > 0;
	case hotkey::HOTKEY_SHOWENEMYMOVES:
	case hotkey::HOTKEY_BESTENEMYMOVES:
		return !linger_ && any_enemy_visible();
	default:
		return false;
	}
}

int play_controller::get_action_state(HOTKEY_COMMAND command) const
{
	if(command == hotkey::HOTKEY_DELAYSHROUD) {
		// The command stands for delaying, so the tick is the reverse of the flag: automatic
		// updates on shows it unchecked.
		return current_team().auto_shroud_updates() ? hotkey::UNCHECKED : hotkey::CHECKED;
	}
	return hotkey::STATELESS;
}

std::string play_controller::menu_item_image(HOTKEY_COMMAND command, int index) const
{
	(void)command;
	// Positions that hold autosaves or ordinary commands are null in kvl_commands_ or past its
	// end, and get no image. A scenario item without its own image gets the default one.
	if(index >= 0 && static_cast<std::size_t>(index) < kvl_commands_.size()) {
		const kvl_menu_item* item = kvl_commands_[static_cast<std::size_t>(index)];
		if(item != nullptr) {
			return item->image.empty() ? game_config::kvl_menu_item_image : item->image;
		}
	}
	return std::string();
}

bool play_controller::execute_command(HOTKEY_COMMAND command, int index)
{
	if(index >= 0) {
		const auto i = static_cast<std::size_t>(index);
		if(i < autosave_names_.size() && !autosave_names_[i].empty()) {
			// The load is requested by an exception, which unwinds through the menu code that ran
			// the entry. Callers must have their own flags in order before they open a menu.
			throw game::load_game_exception(autosave_names_[i], false);
		}
		if(i < kvl_commands_.size() && kvl_commands_[i] != nullptr) {
			const kvl_menu_item& item = *kvl_commands_[i];
			// The selection is recorded ahead of the item's event, so that a replay restores it
			// before the event that depends on it. Items that need no selection record just their
			// event.
			if(gamestate_.last_selected.valid() && item.needs_select) {
				recorder.add_event("select", gamestate_.last_selected);
			}
			const map_location& hex = mouse_handler_.get_last_hex();
			recorder.add_event(item.event_name, hex);
			// Only a true result from fire closes the undo history. The shroud changes are applied
			// first because they are given the undo stack, which is empty after the clear.
			if(game_events::fire(item.event_name, game_events::entity_location(hex),
				   game_events::entity_location(map_location::null_location), config())) {
				// Nothing done before a scenario's own command can be undone.
				apply_shroud_changes(undo_stack_, &display_->engine_interface(), map_, units_, teams_,
					static_cast<int>(player_number_) - 1, &recorder);
				undo_stack_.clear();
			}
			return true;
		}
	}
	return hotkey::command_executor::execute_command(command, index);
}

// Menus.

bool play_controller::can_recruit_here() const
{
	// Without a leader on the map there is nobody to recruit. The hex under the mouse may lie off
	// the map, so the board test comes before the terrain is looked at.
	const auto leader = find_side_leader(static_cast<int>(player_number_), units_);
	if(leader == units_.end()) {
		return false;
	}
	const map_location& hex = mouse_handler_.get_last_hex();
	return map_.on_board(hex) && map_.is_castle(hex) && castle_connected(map_, leader->first, hex);
}

void play_controller::show_menu(const std::vector<std::string>& items, int xloc, int yloc, bool context_menu)
{
	const std::vector<std::string> entries = menu_entries(items, context_menu);
	if(!entries.empty()) {
		hotkey::command_executor::show_menu(entries, xloc, yloc, context_menu, *display_);
	}
}

std::vector<std::string> play_controller::menu_entries(const std::vector<std::string>& items_arg, bool context_menu)
{
	// Works on a copy, since the caller's list belongs to the theme's menu and is needed whole the
	// next time.
	std::vector<std::string> items = items_arg;
	for(auto i = items.begin(); i != items.end();) {
		if(*i == "kvl") {
			const std::size_t viewing = display_->viewing_team();
			// The "kvl" placeholder is no command, so it is judged here. It survives only in a
			// context menu, while commands are allowed and the viewed side is both human and the
			// one in play: viewing index 1 needs player_number_ 2.
			const bool keep = context_menu && viewing + 1 == player_number_ && commands_disabled() == 0
							  && viewing < teams_.size() && teams_[viewing].is_human();
			i = keep ? i + 1 : items.erase(i);
			continue;
		}
		const HOTKEY_COMMAND command = *i == "AUTOSAVES"
										   ? hotkey::HOTKEY_LOAD
										   : static_cast<HOTKEY_COMMAND>(hotkey::get_hotkey_by_command(*i).get_id());
		const bool recruiting = command == hotkey::HOTKEY_RECRUIT || command == hotkey::HOTKEY_REPEATRECRUIT
								|| command == hotkey::HOTKEY_RECALL;
		// The index -1 keeps names and items left from the previous menu out of this test. The
		// castle rule applies only to the three recruiting commands in a context menu; the main
		// menu offers them wherever the mouse is.
		if(can_execute_command(command, -1) && (!context_menu || !recruiting || can_recruit_here())) {
			++i;
		} else {
			i = items.erase(i);
		}
	}
	// Saves are expanded first: expand_kvl_commands shifts autosave_names_ when it inserts ahead
	// of them, whereas expand_autosaves makes no such correction to kvl_commands_.
	expand_autosaves(items);
	expand_kvl_commands(items);
	return items;
}

void play_controller::expand_kvl_commands(std::vector<std::string>& items)
{
	kvl_commands_.clear();
	const auto at = std::find(items.begin(), items.end(), "kvl");
	// Null pointers fill the places before the placeholder, so that the items appended next get
	// the same index here as their texts get in the menu.
	kvl_commands_.resize(static_cast<std::size_t>(at - items.begin()), nullptr);
	if(at == items.end()) {
		return;
	}
	const std::size_t index = static_cast<std::size_t>(at - items.begin());
	const auto pos = items.erase(at);
	std::vector<std::string> texts;
	if(!gamestate_.menu_items.empty()) {
		texts = applicable_menu_items();
	}
	items.insert(pos, texts.begin(), texts.end());
	// Autosave entries after "kvl" were named by their old positions: they follow the inserted items.
	if(index < autosave_names_.size()) {
		// The placeholder's own slot goes and one empty name comes in for each inserted text. With
		// "kvl" at index 2, a save at index 4 and three texts, the save moves to 3 and then to 6,
		// which is also its place in items.
		autosave_names_.erase(autosave_names_.begin() + static_cast<std::ptrdiff_t>(index));
		autosave_names_.insert(autosave_names_.begin() + static_cast<std::ptrdiff_t>(index), texts.size(),
			std::string());
	}
}

std::vector<std::string> play_controller::applicable_menu_items()
{
	std::vector<std::string> texts;
	// Appends to kvl_commands_ and texts in step, so the caller must have sized kvl_commands_ to
	// the placeholder's index beforehand. The pointers are borrowed, not owned.
	for(kvl_menu_item* item :
		game_events::offered_menu_items(gamestate_, mouse_handler_.get_last_hex(), map_, status_, units_)) {
		kvl_commands_.push_back(item);
		texts.push_back(item->description.str() + " ");
	}
	return texts;
}

// The frame step.

void play_controller::play_slice()
{
	CKey key;
	events::pump();
	events::raise_process_event();
	events::raise_draw_event();

	if(soundsources_manager_) {
		soundsources_manager_->update();
	}

	// A pressed theme menu ends the slice: scrolling, drawing and the wait are left to the next
	// one. The menu opens one pixel below its button.
	if(const theme::menu* m = display_->menu_pressed()) {
		const SDL_Rect& r = m->location(display_->screen_area());
		show_menu(m->items(), r.x + 1, r.y + r.h + 1, false);
		return;
	}

	int mousex = 0;
	int mousey = 0;
	const Uint8 mouse_flags = input::mouse_state(&mousex, &mousey);
	process_tooltips(mousex, mousey);

	// With mouse scrolling off the margin is 0, and a pointer on the screen can pass none of the
	// edge tests. With 5 on a screen 600 high, rows 0 to 4 scroll up and rows 596 to 599 scroll
	// down.
	const int margin = preferences::mouse_scrolling() ? 5 : 0;
	const int speed = preferences::scroll_speed();
	const bool was_scrolling = scrolling_;
	scrolling_ = false;
	const SDL_Rect screen = display_->screen_area();
	const bool typing = menu_handler_.get_textbox().active();
	// While the text box is open the arrow keys belong to it, but the screen edges still scroll.
	// The four tests are independent, so two directions combine into a diagonal.
	if((key[SDLK_UP] && !typing) || mousey < margin) {
		display_->scroll(0, -speed);
		scrolling_ = true;
	}
	if((key[SDLK_DOWN] && !typing) || mousey > screen.h - margin) {
		display_->scroll(0, speed);
		scrolling_ = true;
	}
	if((key[SDLK_LEFT] && !typing) || mousex < margin) {
		display_->scroll(-speed, 0);
		scrolling_ = true;
	}
	if((key[SDLK_RIGHT] && !typing) || mousex > screen.w - margin) {
		display_->scroll(speed, 0);
		scrolling_ = true;
	}

	if((mouse_flags & SDL_BUTTON_MMASK) != 0) {
		const SDL_Rect& rect = display_->get_theme().main_map_location(screen);
		if(mousex >= rect.x && mousex < rect.x + rect.w && mousey >= rect.y && mousey < rect.y + rect.h && rect.w > 0
			&& rect.h > 0) {
			const double xdisp = (static_cast<double>(mousex) / rect.w - 0.5) * speed * 4;
			const double ydisp = (static_cast<double>(mousey) / rect.h - 0.5) * speed * 4;
			display_->scroll(static_cast<int>(std::round(xdisp)), static_cast<int>(std::round(ydisp)));
			scrolling_ = true;
		}
	}

	display_->draw(true, false);

	if(!scrolling_) {
		// The map moved under a pointer that may have stayed still, so no motion event would
		// report the new hex. The update is made once, in the first slice after scrolling ends.
		if(was_scrolling) {
			mouse_handler_.mouse_update(browse_);
		}
		// The wait keeps an idle loop from using the whole processor. It is left out while
		// scrolling, so that the movement stays smooth.
		display_->delay(20);
	}

	if(browse_) {
		return;
	}
	// Reached only when not browsing. current_team requires a valid player_number_, so that must
	// be set before a slice runs in this state.
	team& t = current_team();
	if(t.objectives_changed()) {
		dialogs::show_objectives(*display_, level_, t.objectives().str());
		// Cleared after the dialog returns; otherwise the objectives would come up again in the
		// next slice.
		t.reset_objectives_changed();
	}
}

// SDL events.

void play_controller::handle_path_turn_key(const SDL_KeyboardEvent& key)
{
	const SDLKey sym = key.keysym.sym;
	if(sym < SDLK_1 || sym > SDLK_7) {
		return;
	}
	// Holding "1" means no extra turns and "4" means three. Releasing any of these keys goes back
	// to 0, even while another is still held.
	const int new_turns = key.type == SDL_KEYDOWN ? sym - SDLK_1 : 0;
	// Key repeat sends the same press again and again; stopping here avoids selecting the hex and
	// working out its reach anew each time.
	if(static_cast<unsigned>(new_turns) == mouse_handler_.extra_turns()) {
		return;
	}
	mouse_handler_.set_extra_turns(static_cast<unsigned>(new_turns));
	// The selected unit's reach over the new number of turns.
	const map_location selected = mouse_handler_.get_selected_hex();
	if(selected.valid()) {
		mouse_handler_.select_hex(selected, true);
	}
}

void play_controller::handle_event(const SDL_Event& event)
{
	// An open dialog gets the input itself; without this test a key or click meant for it would
	// also act on the map.
	if(gui::in_dialog()) {
		return;
	}
	gui::floating_textbox& textbox = menu_handler_.get_textbox();
	switch(event.type) {
	case SDL_KEYDOWN:
		// An open text box takes all key presses, so typed letters do not trigger hotkeys and
		// digits do not change the route preview. Key releases are not held back, so a preview key
		// let go while typing still resets the turns.
		if(textbox.active()) {
			const SDLKey sym = event.key.keysym.sym;
			if(sym == SDLK_ESCAPE) {
				textbox.close(*display_);
			} else if(sym == SDLK_TAB) {
				textbox.tab(teams_, units_, *display_);
			} else if(sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
				submit_textbox();
			}
			break;
		}
		hotkey::key_event(*display_, event.key, this);
		handle_path_turn_key(event.key);
		break;
	case SDL_KEYUP:
		handle_path_turn_key(event.key);
		break;
	case SDL_MOUSEMOTION: {
		// Only the latest of the waiting motions counts.
		SDL_Event latest = event;
		SDL_Event next;
		// Takes the waiting motions off the queue one by one, which keeps a slow frame from
		// working through a backlog of old positions.
		while(SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_MOUSEMOTION)) > 0) {
			latest = next;
		}
		mouse_handler_.mouse_motion_event(latest.motion, browse_);
		break;
	}
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		mouse_handler_.mouse_press(event.button, browse_);
		if(mouse_handler_.undo_requested()) {
			// The mouse handler only raises a request, which is carried out here. It is cleared
			// before acting, so the same request is not met again at the next button event.
			mouse_handler_.set_undo(false);
			menu_handler_.undo(static_cast<int>(player_number_));
		}
		if(mouse_handler_.context_menu_requested()) {
			// Cleared before the menu opens, because a chosen autosave leaves by exception and
			// would otherwise leave the request standing.
			mouse_handler_.set_show_menu(false);
			// A theme without a context menu offers nothing.
			if(const theme::menu* m = display_->get_theme().context_menu()) {
				show_menu(m->items(), event.button.x, event.button.y, true);
			}
		}
		break;
	default:
		break;
	}
}

void play_controller::submit_textbox()
{
	gui::floating_textbox& textbox = menu_handler_.get_textbox();
	if(!textbox.active()) {
		return;
	}
	// The text is copied before anything acts on it, so a command or search that changes the box
	// cannot alter its own input.
	const std::string text = textbox.text();
	switch(textbox.mode()) {
	case gui::TEXTBOX_MESSAGE:
		menu_handler_.speak_from_textbox();
		break;
	case gui::TEXTBOX_COMMAND:
		menu_handler_.do_command(text, static_cast<int>(player_number_), mouse_handler_);
		break;
	case gui::TEXTBOX_SEARCH:
		menu_handler_.do_search(text);
		break;
	default:
		ERR_LOG(lg::log_domain_display) << "unknown textbox mode\n";
	}
	// Closed last, since speak_from_textbox is given no text and relies on the box. An unknown
	// mode is logged and closes the box as well.
	textbox.close(*display_);
}

bool play_controller::any_enemy_visible() const
{
	const team& t = current_team();
	// With neither fog nor shroud nothing is hidden, so the answer is true without looking for
	// units, even if no enemy is left.
	if(!t.uses_fog() && !t.uses_shroud()) {
		return true;
	}
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		// One enemy is enough. The fog is consulted only when the display has a viewpoint; without
		// one, any enemy on the map counts as seen.
		if(t.is_enemy(it->second.side()) && (!display_->has_viewpoint() || !display_->fogged(it->first))) {
			return true;
		}
	}
	return false;
}
