#include "media/events.hpp"

#include "base/log.hpp"
#include "media/cursor.hpp"
#include "media/video.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

namespace events {

namespace {

// A deque, so that a level stays where it is while a handler pushes another
// above it from inside a dispatch loop that still walks the lower one.
std::deque<context> event_contexts;
std::vector<pump_monitor*> pump_monitors;

bool last_click_seen = false;
int last_click_x = -1;
int last_click_y = -1;
int last_click_time = -1;

system_event_hook system_hook = nullptr;

int removal_depth = 0;
int input_blockers = 0;

constexpr int double_click_time = 500;
constexpr int double_click_distance = 2;

void expect_contexts(const char* where)
{
	if(event_contexts.empty()) {
		std::fprintf(stderr, "%s: Assertion 'event_contexts.empty() == false' failed.\n", where);
		std::abort();
	}
}

bool is_input(Uint8 type)
{
	return (INPUT_MASK & (1u << (type % 32))) != 0;
}

/** Calls @a f on every handler of the top level; one added meanwhile waits for the next round. */
template<typename F>
void for_each_top_handler(F f)
{
	if(event_contexts.empty()) {
		return;
	}
	context& c = event_contexts.back();
	const std::size_t n = c.handlers.size();
	for(std::size_t i = 0; i < n && i < c.handlers.size(); ++i) {
		f(*c.handlers[i]);
	}
}

void dispatch(const SDL_Event& event)
{
	for_each_top_handler([&event](handler& h) { h.handle_event(event); });
}

const char events_source[] = "src/events";

} // namespace

void context::add_handler(handler* h)
{
	handlers.push_back(h);
}

void context::delete_handler_index(std::size_t i)
{
	if(focused_handler == static_cast<int>(i)) {
		focused_handler = -1;
	} else if(focused_handler > static_cast<int>(i)) {
		--focused_handler;
	}
	handlers.erase(handlers.begin() + static_cast<std::ptrdiff_t>(i));
}

bool context::remove_handler(handler* h)
{
	if(handlers.empty()) {
		return false;
	}
	++removal_depth;
	if(handlers.back() == h) {
		delete_handler_index(handlers.size() - 1);
	} else {
		auto it = std::find(handlers.begin(), handlers.end(), h);
		if(it == handlers.end()) {
			--removal_depth;
			return false;
		}
		delete_handler_index(static_cast<std::size_t>(it - handlers.begin()));
	}
	--removal_depth;
	if(removal_depth > 0) {
		// Nested in another removal: the outer one moves the focus on.
		focused_handler = -1;
	} else {
		cycle_focus();
	}
	return true;
}

void context::cycle_focus()
{
	const std::size_t n = handlers.size();
	if(n == 0) {
		return;
	}
	std::size_t start = focused_handler < 0 ? 0 : static_cast<std::size_t>(focused_handler) + 1;
	for(std::size_t k = 0; k < n; ++k) {
		const std::size_t i = (start + k) % n;
		if(handlers[i]->requires_event_focus()) {
			focused_handler = static_cast<int>(i);
			return;
		}
	}
}

void context::set_focus(const handler* h)
{
	auto it = std::find(handlers.begin(), handlers.end(), h);
	if(it != handlers.end() && (*it)->requires_event_focus()) {
		focused_handler = static_cast<int>(it - handlers.begin());
	}
}

handler::handler(bool auto_join) : unicode_(SDL_EnableUNICODE(1)), has_joined_(false)
{
	SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
	if(auto_join) {
		expect_contexts(events_source);
		event_contexts.back().add_handler(this);
		has_joined_ = true;
	}
}

handler::~handler()
{
	handler::leave();
	SDL_EnableUNICODE(unicode_);
}

void handler::join()
{
	if(has_joined_) {
		leave();
	}
	expect_contexts(events_source);
	event_contexts.back().add_handler(this);
	has_joined_ = true;
	for(handler* member : handler_members()) {
		member->join();
	}
}

void handler::leave()
{
	const std::vector<handler*> members = handler_members();
	for(handler* member : members) {
		member->leave();
	}
	// A handler that never joined is in no level: leaving touches no stack,
	// so one made without a level can still be destroyed after the last pops.
	if(!has_joined_) {
		return;
	}
	if(members.empty()) {
		expect_contexts(events_source);
	}
	for(auto level = event_contexts.rbegin(); level != event_contexts.rend(); ++level) {
		if(level->remove_handler(this)) {
			break;
		}
	}
	has_joined_ = false;
}

event_context::event_context()
{
	event_contexts.emplace_back();
}

event_context::~event_context()
{
	expect_contexts(events_source);
	event_contexts.pop_back();
}

std::size_t context_depth()
{
	return event_contexts.size();
}

void focus_handler(const handler* h)
{
	if(!event_contexts.empty()) {
		event_contexts.back().set_focus(h);
	}
}

namespace {

/**
 * The index of the handler of @a c that takes @a event: the focused one, or
 * when it gives the event up the last other one that wants it; -1 when none.
 */
int taker_of(const context& c, const SDL_Event* event)
{
	const int f = c.focused_handler;
	if(c.handlers[static_cast<std::size_t>(f)]->requires_event_focus(event)) {
		return f;
	}
	for(std::size_t i = c.handlers.size(); i-- > 0;) {
		if(static_cast<int>(i) != f && c.handlers[i]->requires_event_focus(event)) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

} // namespace

bool has_focus(const handler* h, const SDL_Event* event)
{
	if(event_contexts.empty() || !h->requires_event_focus(event)) {
		return true;
	}
	context& c = event_contexts.back();
	const int f = c.focused_handler;
	if(f == -1) {
		focus_handler(h);
		return true;
	}
	handler* const focused = c.handlers[static_cast<std::size_t>(f)];
	if(focused == h) {
		return true;
	}
	const int taker = taker_of(c, event);
	if(taker == f || taker < 0) {
		return false;
	}
	// The focused handler gave the focus up: the last one that wants it takes it.
	c.focused_handler = taker;
	const std::size_t n = c.handlers.size();
	if(static_cast<std::size_t>(f) != n - 1) {
		c.delete_handler_index(static_cast<std::size_t>(f));
		c.handlers.push_back(focused);
	}
	return c.handlers[static_cast<std::size_t>(c.focused_handler)] == h;
}

bool would_take(const handler* h, const SDL_Event& event)
{
	if(event_contexts.empty() || !h->requires_event_focus(&event)) {
		return true;
	}
	const context& c = event_contexts.back();
	if(c.focused_handler == -1 || c.handlers[static_cast<std::size_t>(c.focused_handler)] == h) {
		return true;
	}
	const int taker = taker_of(c, &event);
	return taker >= 0 && c.handlers[static_cast<std::size_t>(taker)] == h;
}

int pump_info::ticks(unsigned* refresh_counter, unsigned refresh_rate)
{
	if(ticks_ != 0) {
		return ticks_;
	}
	if(refresh_counter != nullptr) {
		++*refresh_counter;
		if(refresh_rate == 0 || *refresh_counter % refresh_rate != 0) {
			return 0;
		}
	}
	ticks_ = static_cast<int>(get_ticks());
	return ticks_;
}

pump_monitor::pump_monitor()
{
	pump_monitors.push_back(this);
}

pump_monitor::~pump_monitor()
{
	pump_monitors.erase(std::remove(pump_monitors.begin(), pump_monitors.end(), this), pump_monitors.end());
}

system_event_hook set_system_event_hook(system_event_hook hook)
{
	const system_event_hook previous = system_hook;
	system_hook = hook;
	return previous;
}

bool wheel_scroll(Uint8 button, int speed, bool swap, int& dx, int& dy)
{
	if(button < 4 || button > 7) {
		return false;
	}
	dx = button == 6 ? -speed : button == 7 ? speed : 0;
	dy = button == 4 ? -speed : button == 5 ? speed : 0;
	if(swap) {
		std::swap(dx, dy);
	}
	return true;
}

void pump()
{
	SDL_PumpEvents();
	pump_info info;

	// While the window gains or loses the focus, presses and releases are
	// stale: every one of the batch is dropped, before or after the change.
	std::vector<SDL_Event> batch;
	std::size_t activation = 0; // 1-based position of the first activation; 0 for none
	SDL_Event event;
	while(SDL_PollEvent(&event) == 1) {
		if(activation == 0) {
			batch.push_back(event);
			if(event.type == SDL_ACTIVEEVENT) {
				activation = batch.size();
			}
		} else if(!is_input(event.type)) {
			batch.push_back(event);
		}
	}
	if(activation > 1) {
		auto end_of_earlier = batch.begin() + static_cast<std::ptrdiff_t>(activation - 1);
		auto kept = std::remove_if(batch.begin(), end_of_earlier, [](const SDL_Event& e) { return is_input(e.type); });
		batch.erase(kept, end_of_earlier);
	}

	for(const SDL_Event& e : batch) {
		switch(e.type) {
		case SDL_ACTIVEEVENT:
			if((e.active.state & (SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS)) != 0) {
				cursor::set_focus(e.active.gain != 0);
			}
			break;
		case SDL_MOUSEMOTION:
			cursor::set_focus(true);
			raise_help_string_event(e.motion.x, e.motion.y);
			break;
		case SDL_MOUSEBUTTONDOWN:
			cursor::set_focus(true);
			if(e.button.button == SDL_BUTTON_LEFT) {
				const int now = info.ticks();
				if(last_click_seen && now - last_click_time < double_click_time
					&& std::abs(e.button.x - last_click_x) <= double_click_distance
					&& std::abs(e.button.y - last_click_y) <= double_click_distance) {
					SDL_Event click;
					click.type = DOUBLE_CLICK_EVENT;
					click.user.code = 0;
					click.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(e.button.x));
					click.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(e.button.y));
					SDL_PushEvent(&click);
				}
				last_click_seen = true;
				last_click_time = now;
				last_click_x = e.button.x;
				last_click_y = e.button.y;
			}
			break;
		case SDL_QUIT:
			throw CVideo::quit();
		case SDL_VIDEORESIZE:
			info.resize_dimensions = {e.resize.w, e.resize.h};
			break;
		case SDL_VIDEOEXPOSE:
			update_whole_screen();
			break;
		case SDL_SYSWMEVENT:
			if(system_hook != nullptr) {
				system_hook(e);
			}
			break;
		default:
			break;
		}
		// The top level is looked up for each event: a handler may have run a
		// modal screen, and the rest of the batch goes to the level on top now.
		dispatch(e);
	}

	const std::size_t n = pump_monitors.size();
	for(std::size_t i = 0; i < n && i < pump_monitors.size(); ++i) {
		pump_monitors[i]->process(info);
	}
}

void raise_process_event()
{
	for_each_top_handler([](handler& h) { h.process_event(); });
}

void raise_draw_event()
{
	for_each_top_handler([](handler& h) { h.draw(); });
}

void raise_volatile_draw_event()
{
	for_each_top_handler([](handler& h) { h.volatile_draw(); });
}

void raise_volatile_undraw_event()
{
	for_each_top_handler([](handler& h) { h.volatile_undraw(); });
}

void raise_help_string_event(int mousex, int mousey)
{
	for_each_top_handler([mousex, mousey](handler& h) { h.process_help_string(mousex, mousey); });
}

namespace {

constexpr Uint8 input_types[] = {SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_JOYBUTTONDOWN,
	SDL_JOYBUTTONUP};

/** Takes every queued event off SDL's queue; drops those in @a mask and returns how many. */
int take_events(Uint32 mask, std::vector<SDL_Event>& kept)
{
	SDL_PumpEvents();
	int discarded = 0;
	SDL_Event event;
	while(SDL_PollEvent(&event) == 1) {
		if((mask & (1u << (event.type % 32))) != 0) {
			++discarded;
		} else {
			kept.push_back(event);
		}
	}
	return discarded;
}

void return_events(std::vector<SDL_Event>& kept)
{
	for(SDL_Event& e : kept) {
		if(SDL_PushEvent(&e) != 0) {
			ERR_LOG(lg::log_domain_general) << "failed to return an event to the queue.\n";
		}
	}
}

/** Sets the state of the input types. SDL empties its whole queue when a state changes, so what was queued is put back.
 */
void set_input_state(int state, std::vector<SDL_Event>& kept)
{
	for(Uint8 type : input_types) {
		SDL_EventState(type, state);
	}
	return_events(kept);
}

} // namespace

int discard_events(Uint32 event_mask)
{
	// Give input that is on its way the time to arrive.
	delay(10);
	std::vector<SDL_Event> kept;
	const int discarded = take_events(event_mask, kept);
	return_events(kept);
	return discarded;
}

input_blocker::input_blocker()
{
	std::vector<SDL_Event> kept;
	take_events(0, kept);
	set_input_state(SDL_IGNORE, kept);
	++input_blockers;
}

input_blocker::~input_blocker()
{
	if(--input_blockers == 0) {
		delay(10);
		std::vector<SDL_Event> kept;
		take_events(INPUT_MASK, kept);
		set_input_state(SDL_ENABLE, kept);
	}
}

Uint32 get_ticks()
{
	return lg::get_ticks();
}

void delay(Uint32 ms)
{
	lg::delay(ms);
}

void reset_double_click()
{
	last_click_seen = false;
	last_click_x = -1;
	last_click_y = -1;
	last_click_time = -1;
}

} // namespace events
