#include "commands/floating_textbox.hpp"

#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <set>

namespace gui {

void floating_textbox::show(TEXTBOX_MODE mode, const std::string& label)
{
	mode_ = mode;
	label_ = label;
	text_.clear();
}

void floating_textbox::close(display& gui)
{
	(void)gui;
	mode_ = TEXTBOX_NONE;
	text_.clear();
	label_.clear();
}

void floating_textbox::tab(const std::vector<team>& teams, const unit_map& units, display& gui)
{
	(void)gui;
	if(!active()) {
		return;
	}
	const std::size_t start = text_.find_last_of(' ') == std::string::npos ? 0 : text_.find_last_of(' ') + 1;
	const std::string word = text_.substr(start);
	if(word.empty()) {
		return;
	}
	std::set<std::string> names;
	for(const team& t : teams) {
		if(!t.current_player().empty()) {
			names.insert(t.current_player());
		}
	}
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(!it->second.description().empty()) {
			names.insert(it->second.description());
		}
	}
	std::string match;
	int matches = 0;
	for(const std::string& name : names) {
		if(name.compare(0, word.size(), word) == 0) {
			match = name;
			++matches;
		}
	}
	if(matches == 1) {
		text_ = text_.substr(0, start) + match;
	}
}

} // namespace gui
