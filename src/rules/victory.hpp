#pragma once

// The end of a scenario by victory or defeat once no two enemy leaders are
// left, and the scenario's settings for it (set by the play controller at the
// start of each scenario, read by every check).

#include <vector>

class display_interface;
class team;
class unit_map;

/**
 * Returns while two enemy leaders are left. Otherwise takes the villages of
 * the sides without a leader, fires "enemies defeated" when a human or
 * persistent side's leader is left, and throws end_level_exception (victory
 * when such a leader is left, else defeat) unless the scenario goes on by its
 * settings. @a gui may be null.
 */
void check_victory(unit_map& units, std::vector<team>& teams, display_interface* gui);

/** Default true: end as soon as no enemies are left, even with the player's leader among them. */
void set_victory_when_enemies_defeated(bool on);
/** Default 80: the percentage of gold carried over. */
void set_carryover_percentage(int percentage);
/** Default false: whether the carried gold is added to the next scenario's start gold. */
void set_carryover_add(bool add);

bool victory_when_enemies_defeated();
int carryover_percentage();
bool carryover_add();
