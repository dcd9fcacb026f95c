#pragma once

// Input events from SDL's queue to the handlers of the top event context, and
// the pump monitors that run once per pump. Main thread only; re-entrant in
// that handlers may push levels, join, leave and run modal loops from inside
// handle_event.

#include <SDL.h>

#include <functional>
#include <utility>
#include <vector>

namespace events {

/** Event-type bits of key, mouse-button and joystick-button presses and releases. */
constexpr Uint32 INPUT_MASK = (1u << SDL_KEYDOWN) | (1u << SDL_KEYUP) | (1u << SDL_MOUSEBUTTONDOWN)
							  | (1u << SDL_MOUSEBUTTONUP) | (1u << SDL_JOYBUTTONDOWN) | (1u << SDL_JOYBUTTONUP);
static_assert(INPUT_MASK == 0xc6c, "event-type bits");

/** A left press close in time and place to the one before; code 0, data1 = x, data2 = y. */
constexpr int DOUBLE_CLICK_EVENT = SDL_USEREVENT;

/** A receiver of input events, joined to an event context. */
class handler
{
public:
	virtual void handle_event(const SDL_Event& event) = 0;
	virtual void process_event() {}
	virtual void draw() {}
	virtual void volatile_draw() {}
	virtual void volatile_undraw() {}
	/** Whether it competes for the keyboard focus (for this event). */
	virtual bool requires_event_focus(const SDL_Event* event = nullptr) const
	{
		(void)event;
		return false;
	}
	virtual void process_help_string(int mousex, int mousey)
	{
		(void)mousex;
		(void)mousey;
	}

	/** Joins the top level (leaving first when joined), with its members. */
	virtual void join();
	/** Leaves its level, with its members. */
	virtual void leave();

	virtual ~handler();

	/** The child handlers that join and leave with it. */
	virtual std::vector<handler*> handler_members() { return {}; }

	bool has_joined() const { return has_joined_; }

protected:
	/** Turns Unicode translation and key repeat on; joins the top level when @a auto_join. */
	explicit handler(bool auto_join = true);
	handler(const handler&) = delete;
	handler& operator=(const handler&) = delete;

private:
	int unicode_;
	bool has_joined_;
};

/** One level of the event-context stack: handlers in joining order (not owned) and the focus. */
class context
{
public:
	void add_handler(handler* h);
	/** Removes @a h and moves the focus on; false when it is not here. */
	bool remove_handler(handler* h);
	/** Gives the focus to @a h when it is here and competes for it. */
	void set_focus(const handler* h);
	void delete_handler_index(std::size_t i);
	void cycle_focus();

	std::vector<handler*> handlers;
	int focused_handler = -1;
};

/** Pushes a new empty level for its lifetime: a modal screen's own handlers. */
class event_context
{
public:
	event_context();
	~event_context();
	event_context(const event_context&) = delete;
	event_context& operator=(const event_context&) = delete;
};

/** What one pump hands its monitors. */
struct pump_info
{
	/** The last window resize of the batch; (0, 0) when there was none. */
	std::pair<int, int> resize_dimensions{0, 0};

	/**
	 * The pump's tick count, read once per pump. With a counter, the time is
	 * read only on every @a refresh_rate-th call (0 otherwise) unless already cached.
	 */
	int ticks(unsigned* refresh_counter = nullptr, unsigned refresh_rate = 1);

private:
	int ticks_ = 0;
};

/** An object called once per pump, after all events; registers itself. */
class pump_monitor
{
public:
	pump_monitor();
	virtual ~pump_monitor();
	pump_monitor(const pump_monitor&) = delete;
	pump_monitor& operator=(const pump_monitor&) = delete;
	virtual void process(pump_info& info) = 0;
};

/** Ignores input while it lives; the input that arrived meanwhile is discarded at the end. */
class input_blocker
{
public:
	input_blocker();
	~input_blocker();
	input_blocker(const input_blocker&) = delete;
	input_blocker& operator=(const input_blocker&) = delete;
};

void focus_handler(const handler* h);
/** Whether @a h may take this event; the first competing handler that asks takes the focus. */
bool has_focus(const handler* h, const SDL_Event* event);
/** Whether @a h would take @a event now, the focus left as it is. */
bool would_take(const handler* h, const SDL_Event& event);

/** Drains SDL's queue to the top level's handlers, then runs the monitors. Throws CVideo::quit. */
void pump();

/**
 * The scroll of a mouse wheel notch (buttons 4 to 7: up, down, left, right)
 * at @a speed pixels into @a dx and @a dy, across for up and down when
 * @a swap (Alt held); false, and nothing set, for any other button.
 */
bool wheel_scroll(Uint8 button, int speed, bool swap, int& dx, int& dy);

void raise_process_event();
void raise_draw_event();
void raise_volatile_draw_event();
void raise_volatile_undraw_event();
void raise_help_string_event(int mousex, int mousey);

/** Drops the queued events whose type bit is in @a event_mask after 10 ms; returns how many. */
int discard_events(Uint32 event_mask);

/** Number of levels of the event-context stack. */
std::size_t context_depth();

/** The process clock's tick count (lg::get_ticks), as the pump and the media layer read it. */
Uint32 get_ticks();

/** Waits @a ms milliseconds of the process clock (lg::delay: a test's clock need not sleep). */
void delay(Uint32 ms);

/** Forgets the last left press, so that the next one starts afresh (a new run, or a test). */
void reset_double_click();

/**
 * Called by the pump with each window-system event (SDL_SYSWMEVENT) before the
 * handlers see it; the clipboard answers other programs' requests there. Null
 * for none. Returns the hook it replaces.
 */
using system_event_hook = void (*)(const SDL_Event& event);
system_event_hook set_system_event_hook(system_event_hook hook);

} // namespace events
