#pragma once

// A named event with the observers attached to it: the object that owns the
// event raises it, and every observer hears of it without the owner knowing
// who they are. Main thread only.

#include <string>
#include <vector>

namespace events {

/** A receiver of generic events. Detach it from every event before destroying it. */
class observer
{
public:
	virtual void handle_generic_event(const std::string& event_name) = 0;
	virtual ~observer() = default;
};

class generic_event
{
public:
	explicit generic_event(const std::string& name);
	virtual ~generic_event() = default;
	generic_event(const generic_event&) = delete;
	generic_event& operator=(const generic_event&) = delete;

	/** Appends @a obs; false while a notification runs or when it is already attached. */
	virtual bool attach_handler(observer* obs);
	/** Removes @a obs; false while a notification runs or when it is not attached. */
	virtual bool detach_handler(observer* obs);
	/**
	 * Calls every observer with the name, first attached first. An exception
	 * from an observer goes on to the caller; the event stays usable.
	 */
	virtual void notify_observers();

	const std::string& name() const { return name_; }
	std::size_t observer_count() const { return observers_.size(); }

private:
	std::string name_;
	std::vector<observer*> observers_;
	bool changing_ = false;
	bool notifying_ = false;
};

} // namespace events
