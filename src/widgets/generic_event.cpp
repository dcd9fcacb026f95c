#include "widgets/generic_event.hpp"

#include <algorithm>

namespace events {

namespace {

/** Sets a flag for its lifetime, also when an exception leaves the scope. */
class flag_scope
{
public:
	explicit flag_scope(bool& flag) : flag_(flag) { flag_ = true; }
	~flag_scope() { flag_ = false; }
	flag_scope(const flag_scope&) = delete;
	flag_scope& operator=(const flag_scope&) = delete;

private:
	bool& flag_;
};

} // namespace

generic_event::generic_event(const std::string& name) : name_(name) {}

bool generic_event::attach_handler(observer* obs)
{
	if(notifying_) {
		return false;
	}
	const flag_scope changing(changing_);
	if(std::find(observers_.begin(), observers_.end(), obs) != observers_.end()) {
		return false;
	}
	observers_.push_back(obs);
	return true;
}

bool generic_event::detach_handler(observer* obs)
{
	if(notifying_) {
		return false;
	}
	const flag_scope changing(changing_);
	const auto it = std::find(observers_.begin(), observers_.end(), obs);
	if(it == observers_.end()) {
		return false;
	}
	observers_.erase(it);
	return true;
}

void generic_event::notify_observers()
{
	if(changing_) {
		return;
	}
	const flag_scope notifying(notifying_);
	// The list cannot change while notifying_ is set, but its end is read
	// afresh after every call all the same.
	for(std::size_t i = 0; i < observers_.size(); ++i) {
		observers_[i]->handle_generic_event(name_);
	}
}

} // namespace events
