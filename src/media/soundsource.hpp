#pragma once

// Ambient sounds bound to map hexes: while a hex of a source is on screen and
// not hidden from the viewing side, the source plays now and then through the
// sound layer's source group, quieter the farther the hex is from the centre
// of the view; out of view its sound fades out. Main thread only.

#include "map/location.hpp"
#include "widgets/generic_event.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class map_screen;

namespace soundsource {

/** 0 at the centre of the map area, 128 one whole diagonal away; (@a x, @a y) is the hex's screen position. */
unsigned int distance_from_view_centre(int x, int y, const map_screen& disp);

class positional_source
{
public:
	positional_source(const std::string& files, int min_delay, int chance, bool check_fogged);
	positional_source(const positional_source&) = delete;
	positional_source& operator=(const positional_source&) = delete;

	void add_location(const map_location& loc) { locations_.push_back(loc); }
	/** Decides whether to play at @a time (milliseconds). */
	void update(unsigned int time, const map_screen& disp);
	/** Checks which hexes are in view, moving or stopping the sound. */
	void update_positions(unsigned int time, const map_screen& disp);

	/** The id the sound layer plays, moves and stops this source's sound under. */
	int id() const { return id_; }
	bool visible() const { return visible_; }

private:
	unsigned int last_played_ = 0;
	unsigned int min_delay_;
	unsigned int chance_;
	int id_;
	bool check_fogged_;
	bool visible_ = false;
	std::string files_;
	std::vector<map_location> locations_;
};

/** The sources of one scenario; re-checks what is in view whenever the map scrolls. */
class manager : public events::observer
{
public:
	explicit manager(map_screen& disp);
	~manager() override;
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;

	void handle_generic_event(const std::string& event_name) override;

	/** Replaces any source of that id: the new one has no hexes and a new sound id. */
	void add_source(const std::string& id, const std::string& files, int min_delay, int chance, bool check_fogged);
	void add_location(const std::string& id, const map_location& loc);
	/** Deletes the source; a sound of it that plays ends by itself. */
	void remove_source(const std::string& id);

	/** Every source decides whether to play now; once per frame step. */
	void update();
	void update_positions();

	/** The source of that id, or null. */
	const positional_source* find(const std::string& id) const;

private:
	std::map<std::string, std::unique_ptr<positional_source>> sources_;
	map_screen& disp_;
};

} // namespace soundsource
