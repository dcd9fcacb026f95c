#include "display/map_label.hpp"

map_labels::map_labels(const display& disp, const gamemap& map, const team* viewing_team)
	: disp_(disp), map_(map), team_(viewing_team)
{
}

void map_labels::scroll(double dx, double dy)
{
	(void)dx;
	(void)dy;
}

void map_labels::recalculate_labels() {}
