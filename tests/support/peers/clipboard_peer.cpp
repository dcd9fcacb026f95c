// A second X client for the clipboard tests: it reads the CLIPBOARD selection
// of whoever owns it, or owns it with a text of its own.
//
//   clipboard_peer read TARGET       the owner's answer for TARGET on stdout
//                                    (TARGETS: one atom name a line); exit 2
//                                    when refused, 3 when no answer came
//   clipboard_peer offer TEXT SECS   owns CLIPBOARD with TEXT (UTF8_STRING,
//                                    STRING, TARGETS) until SECS pass or
//                                    another client takes it; "owned" on stdout
//   clipboard_peer mute SECS         owns CLIPBOARD and answers nothing
//   clipboard_peer picture SECS      owns CLIPBOARD and offers only image/png

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using steady = std::chrono::steady_clock;

Display* display = nullptr;
Window window = 0;
Atom clipboard, utf8, targets, png, transfer;

Atom atom(const char* name)
{
	return XInternAtom(display, name, False);
}

/** The next event for us, or false once @a until has passed. */
bool next_event(XEvent& ev, steady::time_point until)
{
	const int fd = ConnectionNumber(display);
	for(;;) {
		if(XPending(display) > 0) {
			XNextEvent(display, &ev);
			return true;
		}
		const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - steady::now()).count();
		if(left <= 0) {
			return false;
		}
		fd_set set;
		FD_ZERO(&set);
		FD_SET(fd, &set);
		timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
		select(fd + 1, &set, nullptr, nullptr, &tv);
	}
}

int read_selection(const char* target_name)
{
	const Atom target = atom(target_name);
	XConvertSelection(display, clipboard, target, transfer, window, CurrentTime);
	XFlush(display);
	const auto until = steady::now() + std::chrono::seconds(5);
	XEvent ev;
	while(next_event(ev, until)) {
		if(ev.type != SelectionNotify) {
			continue;
		}
		if(ev.xselection.property == None) {
			return 2;
		}
		Atom type;
		int format;
		unsigned long count, after;
		unsigned char* data = nullptr;
		XGetWindowProperty(display, window, transfer, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
			&data);
		if(data == nullptr) {
			return 2;
		}
		if(target == targets && format == 32) {
			const Atom* list = reinterpret_cast<const Atom*>(data);
			for(unsigned long i = 0; i < count; ++i) {
				char* name = XGetAtomName(display, list[i]);
				std::printf("%s\n", name);
				XFree(name);
			}
		} else {
			std::fwrite(data, 1, count, stdout);
		}
		XFree(data);
		return 0;
	}
	return 3;
}

int own(const std::string& mode, const std::string& text, int seconds)
{
	XSetSelectionOwner(display, clipboard, window, CurrentTime);
	if(XGetSelectionOwner(display, clipboard) != window) {
		return 4;
	}
	std::printf("owned\n");
	std::fflush(stdout);
	const auto until = steady::now() + std::chrono::seconds(seconds);
	XEvent ev;
	while(next_event(ev, until)) {
		if(ev.type == SelectionClear) {
			return 0;
		}
		if(ev.type != SelectionRequest || mode == "mute") {
			continue;
		}
		const XSelectionRequestEvent& req = ev.xselectionrequest;
		XEvent reply{};
		reply.xselection.type = SelectionNotify;
		reply.xselection.requestor = req.requestor;
		reply.xselection.selection = req.selection;
		reply.xselection.target = req.target;
		reply.xselection.time = req.time;
		reply.xselection.property = None;
		if(req.target == targets) {
			Atom offered[3];
			int n = 0;
			offered[n++] = targets;
			if(mode == "picture") {
				offered[n++] = png;
			} else {
				offered[n++] = utf8;
				offered[n++] = XA_STRING;
			}
			XChangeProperty(display, req.requestor, req.property, XA_ATOM, 32, PropModeReplace,
				reinterpret_cast<unsigned char*>(offered), n);
			reply.xselection.property = req.property;
		} else if(mode == "offer" && (req.target == utf8 || req.target == XA_STRING)) {
			XChangeProperty(display, req.requestor, req.property, req.target, 8, PropModeReplace,
				reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
			reply.xselection.property = req.property;
		}
		XSendEvent(display, req.requestor, False, NoEventMask, &reply);
		XFlush(display);
	}
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if(argc < 3) {
		std::fprintf(stderr, "usage: clipboard_peer read TARGET | offer TEXT SECS | mute SECS | picture SECS\n");
		return 64;
	}
	display = XOpenDisplay(nullptr);
	if(display == nullptr) {
		std::fprintf(stderr, "clipboard_peer: no X display\n");
		return 5;
	}
	window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	clipboard = atom("CLIPBOARD");
	utf8 = atom("UTF8_STRING");
	targets = atom("TARGETS");
	png = atom("image/png");
	transfer = atom("PEER_TRANSFER");

	const std::string mode = argv[1];
	int rc = 64;
	if(mode == "read") {
		rc = read_selection(argv[2]);
	} else if(mode == "offer" && argc >= 4) {
		rc = own(mode, argv[2], std::atoi(argv[3]));
	} else if(mode == "mute" || mode == "picture") {
		rc = own(mode, "", std::atoi(argv[2]));
	}
	std::fflush(stdout);
	XDestroyWindow(display, window);
	XCloseDisplay(display);
	return rc;
}
