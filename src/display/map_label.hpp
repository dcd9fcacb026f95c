#pragma once

// The labels of the map shown by one display. So far only what the display
// calls: the set stays empty, so moving and redrawing have nothing to do yet;
// placing, reading, writing and showing labels come with the labels' own work.

class display;
class gamemap;
class team;

class map_labels
{
public:
	map_labels(const display& disp, const gamemap& map, const team* viewing_team);
	map_labels(const map_labels&) = delete;
	map_labels& operator=(const map_labels&) = delete;

	/** Moves every shown label text by (dx, dy): the view's old position minus the new one. Nothing to move yet. */
	void scroll(double dx, double dy);
	/** The viewing side (null: none); the caller redraws the labels after. */
	void set_team(const team* viewing_team) { team_ = viewing_team; }
	/** Draws every label again (after a zoom, a full redraw or reading). No labels to draw yet. */
	void recalculate_labels();

private:
	const display& disp_;
	const gamemap& map_;
	const team* team_;
};
