#include "widgets/clipboard.hpp"

#include "media/events.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The text in its clipboard form: what we hand to other programs while we own
// the X selection, and the whole clipboard when there is no X display.
std::string& buffer()
{
	static std::string contents;
	return contents;
}

std::string from_clipboard_form(const std::string& raw)
{
	// The clipboard hands out text up to its terminating zero byte.
	std::string text(raw.c_str());
	text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
	return text;
}

// How long a paste waits for the program that owns the selection.
constexpr std::chrono::milliseconds paste_wait{200};
// The most a paste reads, in 32-bit units of the property protocol.
constexpr long paste_max_units = 1L << 20;

/** SDL's X11 connection and window; valid only while SDL runs its x11 driver. */
struct x11_link
{
	Display* display = nullptr;
	Window window = 0;
	void (*lock)() = nullptr;
	void (*unlock)() = nullptr;
	Atom clipboard = 0, utf8 = 0, targets = 0, incr = 0, transfer = 0;
};

/** The window that holds CLIPBOARD for us; 0 when we hold nothing. */
Window owner_window = 0;

class display_lock
{
public:
	explicit display_lock(const x11_link& link) : link_(link)
	{
		if(link_.lock != nullptr) {
			link_.lock();
		}
	}
	~display_lock()
	{
		if(link_.unlock != nullptr) {
			link_.unlock();
		}
	}
	display_lock(const display_lock&) = delete;
	display_lock& operator=(const display_lock&) = delete;

private:
	const x11_link& link_;
};

int ignore_x_error(Display*, XErrorEvent*)
{
	return 0;
}

/**
 * Turns X protocol errors into nothing while it lives: a program that asks for
 * the text and closes its window at once must not take this one down.
 */
class x_error_guard
{
public:
	explicit x_error_guard(Display* d) : display_(d), previous_(XSetErrorHandler(ignore_x_error)) {}
	~x_error_guard()
	{
		XSync(display_, False);
		XSetErrorHandler(previous_);
	}
	x_error_guard(const x_error_guard&) = delete;
	x_error_guard& operator=(const x_error_guard&) = delete;

private:
	Display* display_;
	int (*previous_)(Display*, XErrorEvent*);
};

bool current_x11(x11_link& link)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if(SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
		return false;
	}
	link.display = info.info.x11.display;
	link.window = info.info.x11.wmwindow != 0 ? info.info.x11.wmwindow : info.info.x11.window;
	if(link.window == 0) {
		return false;
	}
	link.lock = info.info.x11.lock_func;
	link.unlock = info.info.x11.unlock_func;
	display_lock lock(link);
	link.clipboard = XInternAtom(link.display, "CLIPBOARD", False);
	link.utf8 = XInternAtom(link.display, "UTF8_STRING", False);
	link.targets = XInternAtom(link.display, "TARGETS", False);
	link.incr = XInternAtom(link.display, "INCR", False);
	link.transfer = XInternAtom(link.display, "KORVANE_CLIPBOARD", False);
	return true;
}

void answer_request(const x11_link& link, const XSelectionRequestEvent& req)
{
	XEvent reply{};
	reply.xselection.type = SelectionNotify;
	reply.xselection.display = req.display;
	reply.xselection.requestor = req.requestor;
	reply.xselection.selection = req.selection;
	reply.xselection.target = req.target;
	reply.xselection.time = req.time;
	reply.xselection.property = None;
	// Clients of the old protocol name no property: the target stands for it.
	const Atom property = req.property != None ? req.property : req.target;

	display_lock lock(link);
	x_error_guard guard(link.display);
	if(req.selection == link.clipboard && owner_window != 0 && req.owner == owner_window) {
		const std::string& text = buffer();
		if(req.target == link.targets) {
			const Atom offered[] = {link.targets, link.utf8, XA_STRING};
			XChangeProperty(link.display, req.requestor, property, XA_ATOM, 32, PropModeReplace,
				reinterpret_cast<const unsigned char*>(offered), 3);
			reply.xselection.property = property;
		} else if(req.target == link.utf8 || req.target == XA_STRING) {
			long room = XExtendedMaxRequestSize(link.display);
			if(room == 0) {
				room = XMaxRequestSize(link.display);
			}
			// A text too long for one request is refused rather than cut.
			if(static_cast<long>(text.size()) < (room - 64) * 4) {
				XChangeProperty(link.display, req.requestor, property, req.target, 8, PropModeReplace,
					reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
				reply.xselection.property = property;
			}
		}
	}
	XSendEvent(link.display, req.requestor, False, NoEventMask, &reply);
}

void on_system_event(const SDL_Event& event)
{
	const SDL_SysWMmsg* msg = event.syswm.msg;
	if(msg == nullptr || msg->subsystem != SDL_SYSWM_X11) {
		return;
	}
	const XEvent& xe = msg->event.xevent;
	if(xe.type != SelectionRequest && xe.type != SelectionClear) {
		return;
	}
	x11_link link;
	if(!current_x11(link)) {
		return;
	}
	if(xe.type == SelectionRequest) {
		answer_request(link, xe.xselectionrequest);
	} else if(xe.xselectionclear.selection == link.clipboard && xe.xselectionclear.window == owner_window) {
		// Another program copied: its text is the clipboard now.
		owner_window = 0;
	}
}

/** Lets the pump hand the X events of the selection to the clipboard. */
void listen_to_system_events()
{
	events::set_system_event_hook(on_system_event);
	if(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE) {
		return;
	}
	// SDL empties its queue when an event's state changes: what was queued goes back.
	std::vector<SDL_Event> kept;
	SDL_Event e;
	while(SDL_PollEvent(&e) == 1) {
		kept.push_back(e);
	}
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
	for(SDL_Event& k : kept) {
		SDL_PushEvent(&k);
	}
}

void take_selection(const x11_link& link)
{
	listen_to_system_events();
	display_lock lock(link);
	XSetSelectionOwner(link.display, link.clipboard, link.window, CurrentTime);
	owner_window = XGetSelectionOwner(link.display, link.clipboard) == link.window ? link.window : 0;
	XFlush(link.display);
}

/** Waits for the owner's answer to our request; false when none came in time. */
bool wait_for_notify(const x11_link& link, std::chrono::steady_clock::time_point deadline, XSelectionEvent& out)
{
	for(;;) {
		{
			display_lock lock(link);
			XEvent ev;
			if(XCheckTypedWindowEvent(link.display, link.window, SelectionNotify, &ev)) {
				if(ev.xselection.selection == link.clipboard) {
					out = ev.xselection;
					return true;
				}
				continue;
			}
		}
		if(std::chrono::steady_clock::now() >= deadline) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

/** The bytes another program holds on CLIPBOARD, in clipboard form; empty when it offers no text. */
std::string request_text(const x11_link& link)
{
	// Real time on purpose: the other program answers in it, and a test's frozen clock would never end the wait.
	const auto deadline = std::chrono::steady_clock::now() + paste_wait;
	for(const Atom target : {link.utf8, static_cast<Atom>(XA_STRING)}) {
		{
			display_lock lock(link);
			XDeleteProperty(link.display, link.window, link.transfer);
			XConvertSelection(link.display, link.clipboard, target, link.transfer, link.window, CurrentTime);
			XFlush(link.display);
		}
		XSelectionEvent notify{};
		if(!wait_for_notify(link, deadline, notify)) {
			return std::string();
		}
		if(notify.property == None) {
			continue; // that target is refused: try the next
		}
		display_lock lock(link);
		Atom type = None;
		int format = 0;
		unsigned long count = 0, after = 0;
		unsigned char* data = nullptr;
		std::string bytes;
		if(XGetWindowProperty(link.display, link.window, notify.property, 0, paste_max_units, True, AnyPropertyType,
			   &type, &format, &count, &after, &data)
				== Success
			&& data != nullptr) {
			// Text sent in pieces (very long texts) is not taken.
			if(format == 8 && type != link.incr) {
				bytes.assign(reinterpret_cast<const char*>(data), count);
			}
			XFree(data);
		}
		return bytes;
	}
	return std::string();
}

} // namespace

void clipboard_copy(const std::string& text)
{
	if(text.empty()) {
		return;
	}
	std::string converted;
	converted.reserve(text.size() + std::count(text.begin(), text.end(), '\n'));
	for(char c : text) {
		if(c == '\n') {
			converted += '\r';
		}
		converted += c;
	}
	buffer() = std::move(converted);
	x11_link link;
	if(current_x11(link)) {
		take_selection(link);
	}
}

std::string clipboard_paste()
{
	x11_link link;
	if(!current_x11(link)) {
		return from_clipboard_form(buffer());
	}
	Window owner = 0;
	{
		display_lock lock(link);
		owner = XGetSelectionOwner(link.display, link.clipboard);
	}
	if(owner == None) {
		return std::string();
	}
	if(owner == owner_window) {
		// Our own text: asking the X server would wait for ourselves.
		return from_clipboard_form(buffer());
	}
	return from_clipboard_form(request_text(link));
}

namespace clipboard_detail {
const std::string& raw_contents()
{
	return buffer();
}
void set_raw_contents(const std::string& bytes)
{
	buffer() = bytes;
}
} // namespace clipboard_detail
