#pragma once

// Two checks that find the moment two machines of one game stop agreeing.
// Unit checksums (only while game_config::checksum_debug is on): the recorder
// stores the checksums of the units that take part in an attack, recruitment
// or recall, and a replaying machine compares them with its own units,
// reporting differences in the chat area. Unit verification: a [verify] node
// lists units with a few fields; any difference with the local units is a
// replay error. Both work on the unit map that play control publishes.

#include "map/location.hpp"

class config;
class display_interface;
class unit_map;

/** The unit map that checksums are taken from while a scenario runs, or null. */
extern unit_map* unit_map_ref;

/** Publishes a unit map as unit_map_ref for its lifetime; the destructor restores the previous one. */
class unit_checksum_scope
{
public:
	explicit unit_checksum_scope(unit_map& units);
	~unit_checksum_scope();
	unit_checksum_scope(const unit_checksum_scope&) = delete;
	unit_checksum_scope& operator=(const unit_checksum_scope&) = delete;

private:
	unit_map* previous_;
};

/**
 * With checksums on, records the [checksum] of the unit at @a loc into
 * @a command. A unit map must be published and hold a unit there.
 */
void add_unit_checksum(const map_location& loc, config& command);

/**
 * With checksums on, compares every [checksum] of @a command with the local
 * units and shows each difference as a private chat line of "verification"
 * on @a disp (none: not shown). Never stops the replay.
 */
void verify_command_checksums(display_interface* disp, const unit_map& units, const config& command);

/**
 * Compares a [verify] node ("num_units" and one [unit] per unit) with the
 * local units; every difference goes to replay::throw_error, so the first one
 * throws unless replay errors are ignored.
 */
void verify_units(const unit_map& units, const config& node);
