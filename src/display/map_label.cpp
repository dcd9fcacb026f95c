/*
 * Keeps the labels of one display's map by team name and hex, and gives those the viewer may see a
 * floating text. map_labels owns the labels, while a label holds the handle of its text and asks
 * its parent for the viewer's team and the display. Whether a global label shows depends on the
 * other labels of its hex, so it has to be drawn again when a team label there comes or goes. The
 * team rule decides whether a floating text exists at all; the shroud just shows or hides one that
 * does.
 */
#include "display/map_label.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "map/map.hpp"
#include "media/floating_label.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/unicode.hpp"
#include "sides/team.hpp"
#include "sides/viewpoint.hpp"

#include <sstream>

namespace {

const std::string empty_name;

std::string expanded(const std::string& text, const variable_set* variables)
{
	return variables != nullptr ? utils::expand_variables(text, *variables) : text;
}

// Limits a text to the 32 characters of get_max_chars(), working on its own copy so that the
// caller's text stays whole.
std::string cut(std::string text)
{
	utils::truncate_to_chars(text, map_labels::get_max_chars());
	return text;
}

} // namespace

// terrain_label

const SDL_Color terrain_label::default_colour = {107, 140, 255, 0};

terrain_label::terrain_label(const map_labels& parent, const config& cfg, const variable_set* variables)
	: parent_(parent)
{
	read(cfg, variables);
	// read() keeps the full text, so the limit is applied here, after variables are expanded: a
	// short "$" name may stand for a long text.
	text_ = cut(text_);
}

terrain_label::terrain_label(const std::string& text, const std::string& team_name, const map_location& loc,
	const map_labels& parent, const SDL_Color& colour)
	: text_(cut(text)), team_name_(team_name), colour_(colour), parent_(parent), loc_(loc)
{
	draw();
}

terrain_label::~terrain_label()
{
	clear_text();
}

bool terrain_label::colour_from_text(const std::string& text, SDL_Color& colour)
{
	std::vector<rgb_color> colours;
	try {
		colours = string2rgb(text);
	} catch(const bad_lexical_cast&) {
		return false;
	}
	if(!colours.empty()) {
		// The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
		// 0x6B8CFF gives 107, 140, 255.
		const rgb_color c = colours.front();
		colour = SDL_Color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
			static_cast<Uint8>(c & 0xFF), 0};
	}
	return true;
}

std::string terrain_label::colour_to_text(const SDL_Color& colour)
{
	// Without the casts the stream would print the Uint8 components as characters: 107 would come
	// out as "k".
	std::ostringstream s;
	s << static_cast<int>(colour.r) << ',' << static_cast<int>(colour.g) << ',' << static_cast<int>(colour.b) << ','
	  << static_cast<int>(colour.unused);
	return s.str();
}

void terrain_label::write(config& cfg) const
{
	loc_.write(cfg);
	cfg["text"] = text_;
	cfg["team_name"] = team_name_;
	cfg["colour"] = colour_to_text(colour_);
}

void terrain_label::read(const config& cfg, const variable_set* variables)
{
	loc_ = map_location::from_config(cfg, variables);
	// Set before the parsing below, because colour_from_text leaves its target alone when the text
	// is bad or the list is empty.
	colour_ = default_colour;
	std::string colour = cfg["colour"].str();
	text_ = cfg["text"].str();
	team_name_ = cfg["team_name"].str();
	if(variables != nullptr) {
		text_ = expanded(text_, variables);
		team_name_ = expanded(team_name_, variables);
		colour = expanded(colour, variables);
	}
	// A save or a peer's label command with a bad colour still gives its label.
	if(!colour.empty() && !colour_from_text(colour, colour_)) {
		WRN_LOG(lg::log_domain_display) << "label at " << loc_ << ": bad colour '" << colour
										<< "', the default colour is used\n";
	}
}

void terrain_label::clear_text()
{
	// Zeroing the handle makes a second call harmless and tells move() and recalculate_shroud()
	// that there is nothing to act on.
	if(handle_ != 0) {
		font::remove_floating_label(handle_);
		handle_ = 0;
	}
}

// Builds the floating text anew. The old one goes first, so a label that is now empty or no longer
// meant for this viewer also disappears. For a viewer of team "north", a "south" label gets no
// text, and a global one gets its text unless "north" has a label on the same hex.
void terrain_label::draw()
{
	clear_text();
	if(text_.empty()) {
		return;
	}
	// A team label shows to its team; a global one to everyone, but not where the viewer's team has its own.
	if(team_name_ != parent_.team_name() && (!team_name_.empty() || parent_.team_label_hides_global(loc_))) {
		return;
	}

	const display& disp = parent_.disp();
	// Two thirds of the way from this column's x to the next one's: with columns at 100 and 154
	// the text is centred on (100 + 308) / 3 = 136.
	const int x = (disp.get_location_x(loc_) + 2 * disp.get_location_x(map_location(loc_.x + 1, loc_.y))) / 3;
	const int y = disp.get_location_y(map_location(loc_.x, loc_.y + 1)) - 14;
	handle_ = font::add_floating_label(text_, 14, colour_, x, y, 0.0, 0.0, -1, disp.map_outside_area(),
		font::centre_aligned, nullptr, 0, font::fixed_on_screen);
	// The new text has to take on the shroud's state at once, or a redraw would reveal a label
	// under shroud.
	recalculate_shroud();
}

bool terrain_label::hidden() const
{
	// Without a viewpoint nothing is hidden. The hex to the south counts too, because draw()
	// places the text just above that hex's position.
	const viewpoint* vw = parent_.disp().get_viewpoint();
	return vw != nullptr && (vw->shrouded(loc_) || vw->shrouded(map_location(loc_.x, loc_.y + 1)));
}

void terrain_label::recalculate_shroud()
{
	if(handle_ != 0) {
		font::show_floating_label(handle_, !hidden());
	}
}

void terrain_label::move(double dx, double dy)
{
	if(handle_ != 0) {
		font::move_floating_label(handle_, dx, dy);
	}
}

void terrain_label::update_info(const std::string& text, const std::string& team_name, const SDL_Color& colour)
{
	colour_ = colour;
	text_ = cut(text);
	team_name_ = team_name;
	draw();
}

// map_labels

map_labels::map_labels(const display& disp, const gamemap& map, const team* viewing_team)
	: disp_(disp), team_(viewing_team), map_(map)
{
}

map_labels::map_labels(const display& disp, const config& cfg, const gamemap& map, const team* viewing_team,
	const variable_set* variables)
	: disp_(disp), team_(viewing_team), map_(map)
{
	read(cfg, variables);
}

map_labels::~map_labels() = default;

const std::string& map_labels::team_name() const
{
	// empty_name gives the returned reference something lasting to refer to when there is no
	// viewing side.
	return team_ != nullptr ? team_->team_name() : empty_name;
}

bool map_labels::in_bounds(const map_location& loc) const
{
	if(map_.on_board(loc, true)) {
		return true;
	}
	WRN_LOG(lg::log_domain_display) << "label at " << loc << " is off the map, ignored\n";
	return false;
}

void map_labels::clear_all()
{
	// Destroying the labels also removes their floating texts, through ~terrain_label.
	labels_.clear();
	removal_.reset();
}

void map_labels::write(config& cfg) const
{
	for(const auto& team_labels : labels_) {
		for(const auto& entry : team_labels.second) {
			entry.second->write(cfg.add_child("label"));
		}
	}
}

void map_labels::read(const config& cfg, const variable_set* variables)
{
	clear_all();
	for(const config* child : cfg.get_children("label")) {
		std::unique_ptr<terrain_label> label;
		try {
			label = std::make_unique<terrain_label>(*this, *child, variables);
		} catch(const utils::text_too_long&) {
			WRN_LOG(lg::log_domain_display) << "label text too long, ignored\n";
			continue;
		}
		// Copied out because the label itself is moved into the map under this key.
		const map_location loc = label->location();
		if(!in_bounds(loc)) {
			continue;
		}
		// The first label of a team name and hex stays.
		labels_[label->team_name()].emplace(loc, std::move(label));
	}
	// Drawing waits until the whole set is in: a global label read before a team label on its hex
	// could not yet know that it is hidden.
	recalculate_labels();
}

terrain_label* map_labels::find_label(const map_location& loc, const std::string& team_name) const
{
	// Looks up with find(), since [] would add an empty entry for an unknown team name.
	const auto team_labels = labels_.find(team_name);
	if(team_labels == labels_.end()) {
		return nullptr;
	}
	const auto it = team_labels->second.find(loc);
	return it != team_labels->second.end() ? it->second.get() : nullptr;
}

const terrain_label* map_labels::get_label(const map_location& loc, const std::string& team_name) const
{
	return find_label(loc, team_name);
}

const terrain_label* map_labels::get_label(const map_location& loc) const
{
	const terrain_label* res = get_label(loc, team_name());
	if(res == nullptr && !team_name().empty()) {
		res = get_label(loc, std::string());
	}
	return res;
}

bool map_labels::team_label_hides_global(const map_location& loc) const
{
	// Without the test for an empty name, a viewer without a team would find the global label
	// itself and report it as hiding itself.
	return !team_name().empty() && get_label(loc, team_name()) != nullptr;
}

const terrain_label* map_labels::set_label(
	const map_location& loc, const std::string& text, const std::string& team_name, const SDL_Color& colour)
{
	if(!in_bounds(loc)) {
		return nullptr;
	}
	// A team label covers or uncovers the global one on its hex, so that one is fetched here and
	// drawn again after the change.
	terrain_label* const global = team_name.empty() ? nullptr : find_label(loc, std::string());
	const auto team_labels = labels_.find(team_name);
	const auto current =
		team_labels != labels_.end() ? team_labels->second.find(loc) : label_map::iterator();

	// The first test guards the second: when the team has no entry, current is a default iterator
	// that must not be compared.
	if(team_labels != labels_.end() && current != team_labels->second.end()) {
		if(!text.empty()) {
			current->second->update_info(text, team_name, colour);
			return current->second.get();
		}
		// The record's empty text shows nothing; the caller may record it so the removal replays.
		removal_ = std::make_unique<terrain_label>(std::string(), team_name, loc, *this, colour);
		// Erased before the global label is drawn, because its draw() asks whether the viewer's
		// team still has a label here.
		team_labels->second.erase(current);
		if(global != nullptr) {
			global->draw();
		}
		return removal_.get();
	}
	if(text.empty()) {
		return nullptr;
	}
	auto label = std::make_unique<terrain_label>(text, team_name, loc, *this, colour);
	const terrain_label* const res = label.get();
	labels_[team_name].emplace(loc, std::move(label));
	if(global != nullptr) {
		global->draw();
	}
	return res;
}

void map_labels::clear(const std::string& team_name)
{
	// Just the inner maps are emptied. No redraw is needed, since the global labels that a team
	// label may have hidden go as well.
	const auto team_labels = labels_.find(team_name);
	if(team_labels != labels_.end()) {
		team_labels->second.clear();
	}
	const auto globals = labels_.find(std::string());
	if(globals != labels_.end()) {
		globals->second.clear();
	}
}

void map_labels::scroll(double dx, double dy)
{
	for(auto& team_labels : labels_) {
		for(auto& entry : team_labels.second) {
			entry.second->move(dx, dy);
		}
	}
}

void map_labels::recalculate_labels()
{
	for(auto& team_labels : labels_) {
		for(auto& entry : team_labels.second) {
			entry.second->draw();
		}
	}
}

void map_labels::recalculate_shroud()
{
	for(auto& team_labels : labels_) {
		for(auto& entry : team_labels.second) {
			entry.second->recalculate_shroud();
		}
	}
}
