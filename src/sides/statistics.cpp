/*
 * Keeps a running tally per scenario and side in one file-wide vector, and turns it into its saved
 * form and back. Recorders reach their side through statistics_for_side, which picks the last
 * scenario record and grows its side list on demand. Strikes change the damage counters at once,
 * while the string of hits and misses is filed when the attack_statistics object dies. The
 * mid_scenario flag, saved with the records, decides whether the next scope opens a record or
 * continues the last one. Saving exists both as streamed text and as a config tree, and the two
 * must stay in step.
 */
#include "sides/statistics.hpp"

#include "base/lexical_cast.hpp"
#include "serialization/writer.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

// Oldest first; recording goes to the last element.
std::vector<scenario_statistics> scenario_records;
// True while a scope is alive, and also after reading a save that was made in the middle of a
// scenario.
bool mid_scenario = false;

// Counters saturate: a long campaign, or a save with huge stored values, must
// not wrap a sum into nonsense (or into undefined behaviour).
int saturate(long long v)
{
	return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void add_to(int& counter, long long amount)
{
	// The sum is formed in long long because amount is one, so it is clamped before it is
	// narrowed: INT_MAX plus 5 stays INT_MAX.
	counter = saturate(counter + amount);
}

void bump(count_map& m, const std::string& key, int amount)
{
	// An absent key starts at 0. A negative amount may bring a count back to 0, but the entry
	// itself stays in the map.
	add_to(m[key], amount);
}

int read_int(const translatable_string& v)
{
	return clamped_atoi(v.str().c_str());
}

void add_counts(count_map& to, const count_map& from)
{
	for(const auto& e : from) {
		bump(to, e.first, e.second);
	}
}

void add_tables(battle_table& to, const battle_table& from)
{
	for(const auto& e : from) {
		add_counts(to[e.first], e.second);
	}
}

// Adds field by field, so a new field in side_statistics needs a line here as well as in
// operator== and in the reading and writing code.
void add_side(side_statistics& to, const side_statistics& from)
{
	add_counts(to.recruits, from.recruits);
	add_counts(to.recalls, from.recalls);
	add_counts(to.advances, from.advances);
	add_counts(to.deaths, from.deaths);
	add_counts(to.killed, from.killed);
	add_to(to.recruit_cost, from.recruit_cost);
	add_to(to.recall_cost, from.recall_cost);
	add_tables(to.attacks, from.attacks);
	add_tables(to.defends, from.defends);
	add_to(to.damage_inflicted, from.damage_inflicted);
	add_to(to.damage_taken, from.damage_taken);
	add_to(to.turn_damage_inflicted, from.turn_damage_inflicted);
	add_to(to.turn_damage_taken, from.turn_damage_taken);
	add_to(to.expected_damage_inflicted, from.expected_damage_inflicted);
	add_to(to.expected_damage_taken, from.expected_damage_taken);
	add_to(to.turn_expected_damage_inflicted, from.turn_expected_damage_inflicted);
	add_to(to.turn_expected_damage_taken, from.turn_expected_damage_taken);
}

// The counters in their stored order, with their keys. These keys are stored
// in saves: never rename them.
template<typename Side, typename F>
void for_each_counter(Side& s, F f)
{
	// Side is deduced as const for writing and non-const for reading, so one list serves both and
	// the keys cannot drift apart.
	f("recruit_cost", s.recruit_cost);
	f("recall_cost", s.recall_cost);
	f("damage_inflicted", s.damage_inflicted);
	f("damage_taken", s.damage_taken);
	f("expected_damage_inflicted", s.expected_damage_inflicted);
	f("expected_damage_taken", s.expected_damage_taken);
	f("turn_damage_inflicted", s.turn_damage_inflicted);
	f("turn_damage_taken", s.turn_damage_taken);
	f("turn_expected_damage_inflicted", s.turn_expected_damage_inflicted);
	f("turn_expected_damage_taken", s.turn_expected_damage_taken);
}

// The same device for the five plain maps. The two battle tables have another shape and are
// handled by hand in write, write_config and read.
template<typename Side, typename F>
void for_each_map(Side& s, F f)
{
	f("recruits", s.recruits);
	f("recalls", s.recalls);
	f("advances", s.advances);
	f("deaths", s.deaths);
	f("killed", s.killed);
}

void file_sequence(int side, bool attacking, int cth, const std::string& sequence)
{
	if(side < 1) {
		return;
	}
	side_statistics& s = statistics_for_side(side);
	// The "s" keeps the key non-empty when no strike was made, and distinct from the "_num"
	// attribute stored beside it. Miss, hit, hit at 60 percent adds 1 to "s011" under 60.
	bump((attacking ? s.attacks : s.defends)[cth], "s" + sequence, 1);
}

} // namespace

// Maps compare entry by entry, so a key with count 0 differs from an absent key.
bool side_statistics::operator==(const side_statistics& o) const
{
	return recruits == o.recruits && recalls == o.recalls && advances == o.advances && deaths == o.deaths
		   && killed == o.killed && recruit_cost == o.recruit_cost && recall_cost == o.recall_cost
		   && attacks == o.attacks && defends == o.defends && damage_inflicted == o.damage_inflicted
		   && damage_taken == o.damage_taken && turn_damage_inflicted == o.turn_damage_inflicted
		   && turn_damage_taken == o.turn_damage_taken && expected_damage_inflicted == o.expected_damage_inflicted
		   && expected_damage_taken == o.expected_damage_taken
		   && turn_expected_damage_inflicted == o.turn_expected_damage_inflicted
		   && turn_expected_damage_taken == o.turn_expected_damage_taken;
}

statistics_scenario_scope::statistics_scenario_scope(const std::string& name)
{
	// A loaded game that was saved mid-scenario goes on in its last record, and the name is then
	// ignored. The empty check covers a flag that is set with no record to continue.
	if(!mid_scenario || scenario_records.empty()) {
		scenario_records.emplace_back(name);
	}
	mid_scenario = true;
}

statistics_scenario_scope::~statistics_scenario_scope()
{
	// The record stays; only the flag drops, so the next scope opens a new one.
	mid_scenario = false;
}

side_statistics& statistics_for_side(int side)
{
	if(side < 1) {
		static side_statistics scratch;
		// Blanked on each such call, so nothing written through an earlier reference shows up
		// later. All these calls share the one object.
		scratch = side_statistics();
		return scratch;
	}
	// Recording outside any scope still needs a record, so an unnamed one is made. The flag is
	// left alone.
	if(scenario_records.empty()) {
		scenario_records.emplace_back(std::string());
	}
	std::vector<side_statistics>& sides = scenario_records.back().sides;
	const std::size_t index = static_cast<std::size_t>(side) - 1;
	// Sides may be asked for in any order: side 3 first makes blank records for sides 1 and 2 too.
	// Growing may move the elements, which ends earlier references.
	if(index >= sides.size()) {
		sides.resize(index + 1);
	}
	return sides[index];
}

// The counters for the whole scenario are left as they are.
side_statistics& statistics_reset_turn(int side)
{
	side_statistics& s = statistics_for_side(side);
	s.turn_damage_inflicted = 0;
	s.turn_damage_taken = 0;
	s.turn_expected_damage_inflicted = 0;
	s.turn_expected_damage_taken = 0;
	return s;
}

namespace {

// The member pointers pick which map and which cost total to change; sign is 1 to record and -1 to
// take back. A recruit costing 14 and its undo give 14 - 14 = 0 and a count of 0.
void record_unit(count_map side_statistics::*map, int side_statistics::*cost, const std::string& type_id, int side,
	int unit_cost, int sign)
{
	if(side < 1) {
		return;
	}
	side_statistics& s = statistics_for_side(side);
	bump(s.*map, type_id, sign);
	// Widened before multiplying, since -1 times INT_MIN does not fit an int.
	add_to(s.*cost, static_cast<long long>(sign) * unit_cost);
}

} // namespace

void statistics_recruit_unit(const unit& u)
{
	statistics_recruit_unit(u.type_id(), u.side(), u.cost());
}

void statistics_recall_unit(const unit& u)
{
	statistics_recall_unit(u.type_id(), u.side(), u.cost());
}

void statistics_un_recruit_unit(const unit& u)
{
	statistics_un_recruit_unit(u.type_id(), u.side(), u.cost());
}

void statistics_un_recall_unit(const unit& u)
{
	statistics_un_recall_unit(u.type_id(), u.side(), u.cost());
}

void statistics_advance_unit(const unit& u)
{
	statistics_advance_unit(u.type_id(), u.side());
}

void statistics_recruit_unit(const std::string& type_id, int side, int cost)
{
	record_unit(&side_statistics::recruits, &side_statistics::recruit_cost, type_id, side, cost, 1);
}

void statistics_recall_unit(const std::string& type_id, int side, int cost)
{
	record_unit(&side_statistics::recalls, &side_statistics::recall_cost, type_id, side, cost, 1);
}

// Works on the current record, so type, side and cost must be those of the recruit being undone or
// the totals will not return to their old values.
void statistics_un_recruit_unit(const std::string& type_id, int side, int cost)
{
	record_unit(&side_statistics::recruits, &side_statistics::recruit_cost, type_id, side, cost, -1);
}

void statistics_un_recall_unit(const std::string& type_id, int side, int cost)
{
	record_unit(&side_statistics::recalls, &side_statistics::recall_cost, type_id, side, cost, -1);
}

void statistics_advance_unit(const std::string& type_id, int side)
{
	if(side < 1) {
		return;
	}
	bump(statistics_for_side(side).advances, type_id, 1);
}

// Ids, sides and chances are copied at the start, so the units are not needed again, and a kill
// counts under the type the unit had when the fight began.
attack_statistics::attack_statistics(const unit& attacker, const unit& defender, int a_cth, int d_cth)
	: attack_statistics(attacker.type_id(), attacker.side(), defender.type_id(), defender.side(), a_cth, d_cth)
{
}

attack_statistics::attack_statistics(const std::string& a_type, int a_side, const std::string& d_type, int d_side,
	int a_cth, int d_cth)
	: attacker_type(a_type)
	, defender_type(d_type)
	, attacker_side(a_side)
	, defender_side(d_side)
	, attacker_cth(a_cth)
	, defender_cth(d_cth)
{
}

// Both sequences are filed even when empty: a defender who never struck back adds 1 to "s" in its
// defends table.
attack_statistics::~attack_statistics()
{
	file_sequence(attacker_side, true, attacker_cth, attacker_sequence);
	file_sequence(defender_side, false, defender_cth, defender_sequence);
}

namespace {

// One strike of @a striker against @a target, seen from both records.
void record_strike(strike_result res, int damage, int cth, int striker, int target, const std::string& target_type,
	std::string& sequence)
{
	// A kill is stored as '1', just like a hit.
	sequence += res == strike_miss ? '0' : '1';
	// Counted for misses too, as this is the average result: 10 damage at 60 percent adds 600,
	// which is 6 hit points.
	const long long expected = static_cast<long long>(damage) * cth;
	if(striker >= 1) {
		side_statistics& s = statistics_for_side(striker);
		if(res != strike_miss) {
			add_to(s.damage_inflicted, damage);
			add_to(s.turn_damage_inflicted, damage);
		}
		add_to(s.expected_damage_inflicted, expected);
		add_to(s.turn_expected_damage_inflicted, expected);
		if(res == strike_kill) {
			bump(s.killed, target_type, 1);
		}
	}
	if(target >= 1) {
		// Fetched only now, after the last use of s: making the target's record may resize the
		// vector and leave s dangling.
		side_statistics& t = statistics_for_side(target);
		if(res != strike_miss) {
			add_to(t.damage_taken, damage);
			add_to(t.turn_damage_taken, damage);
		}
		add_to(t.expected_damage_taken, expected);
		add_to(t.turn_expected_damage_taken, expected);
		if(res == strike_kill) {
			// Same type and count as the striker's killed entry, seen from the losing side.
			bump(t.deaths, target_type, 1);
		}
	}
}

} // namespace

void attack_statistics::attack_result(strike_result res, int damage)
{
	record_strike(res, damage, attacker_cth, attacker_side, defender_side, defender_type, attacker_sequence);
}

// The roles swap: the defender strikes with its own chance, and the attacker's type is what may be
// killed.
void attack_statistics::defend_result(strike_result res, int damage)
{
	record_strike(res, damage, defender_cth, defender_side, attacker_side, attacker_type, defender_sequence);
}

void statistics_clear()
{
	scenario_records.clear();
	mid_scenario = false;
}

void statistics_drop_last_scenario()
{
	if(!scenario_records.empty()) {
		scenario_records.pop_back();
		// Otherwise the next scope would carry on in the scenario before the dropped one.
		mid_scenario = false;
	}
}

// Returns a copy, so the result stays valid while recording goes on.
side_statistics statistics_sum_scenarios(int n, int side)
{
	if(n < 0 || side < 1) {
		return side_statistics();
	}
	if(n > 0) {
		// Also keeps the subtraction below from wrapping around.
		if(static_cast<std::size_t>(n) > scenario_records.size()) {
			return side_statistics();
		}
		// With three records, n 1 gives index 2 and n 3 gives index 0.
		const scenario_statistics& rec = scenario_records[scenario_records.size() - static_cast<std::size_t>(n)];
		if(static_cast<std::size_t>(side) > rec.sides.size()) {
			return side_statistics();
		}
		return rec.sides[static_cast<std::size_t>(side) - 1];
	}
	side_statistics sum;
	for(const scenario_statistics& rec : scenario_records) {
		// Scenarios may have different numbers of sides; a record without this side adds nothing.
		if(static_cast<std::size_t>(side) <= rec.sides.size()) {
			add_side(sum, rec.sides[static_cast<std::size_t>(side) - 1]);
		}
	}
	return sum;
}

int statistics_sum_counts(const count_map& m)
{
	long long sum = 0;
	for(const auto& e : m) {
		// Clamped after each addition, so the running sum cannot overflow however many entries
		// there are.
		sum = std::clamp<long long>(sum + e.second, INT_MIN, INT_MAX);
	}
	return static_cast<int>(sum);
}

// This is the live vector: recording, clearing or reading may change it or move its elements.
const std::vector<scenario_statistics>& statistics_records()
{
	return scenario_records;
}

bool statistics_mid_scenario()
{
	return mid_scenario;
}

// The [statistics] form.

void write_count_map(config_writer& out, const count_map& m)
{
	// The map keys become attribute names, in sorted order.
	for(const auto& e : m) {
		out.write_key_val(e.first, e.second);
	}
}

config count_map_to_config(const count_map& m)
{
	config res;
	for(const auto& e : m) {
		res[e.first] = std::to_string(e.second);
	}
	return res;
}

// One [sequence] per chance to hit, with the chance itself as "_num": 60 with "s011" counted twice
// gives s011=2 and _num=60.
void write_battle_table(config_writer& out, const battle_table& t)
{
	for(const auto& e : t) {
		out.open_child("sequence");
		write_count_map(out, e.second);
		out.write_key_val("_num", e.first);
		out.close_child("sequence");
	}
}

config battle_table_to_config(const battle_table& t)
{
	config res;
	for(const auto& e : t) {
		config& seq = res.add_child("sequence", count_map_to_config(e.second));
		seq["_num"] = std::to_string(e.first);
	}
	return res;
}

count_map read_count_map(const config& cfg)
{
	count_map m;
	for(const auto& v : cfg.values()) {
		m[v.first] = read_int(v.second);
	}
	return m;
}

battle_table read_battle_table(const config& cfg)
{
	battle_table t;
	for(const config* seq : cfg.get_children("sequence")) {
		count_map counts;
		for(const auto& v : seq->values()) {
			// "_num" is the key of the table, not a count.
			if(v.first != "_num") {
				counts[v.first] = read_int(v.second);
			}
		}
		// A repeated "_num" replaces the earlier counts instead of adding to them.
		t[read_int((*seq)["_num"])] = std::move(counts);
	}
	return t;
}

// The members start out empty and zero, so maps missing from cfg stay empty.
side_statistics::side_statistics(const config& cfg)
{
	read(cfg);
}

// Children first, then the counters as attributes. Empty maps and tables still get their element.
void side_statistics::write(config_writer& out) const
{
	for_each_map(*this, [&](const char* key, const count_map& m) {
		out.open_child(key);
		write_count_map(out, m);
		out.close_child(key);
	});
	out.open_child("attacks");
	write_battle_table(out, attacks);
	out.close_child("attacks");
	out.open_child("defends");
	write_battle_table(out, defends);
	out.close_child("defends");
	for_each_counter(*this, [&](const char* key, int v) { out.write_key_val(key, v); });
}

// Must give the same content as write; the shared helpers take care of all but the two battle
// tables.
config side_statistics::write_config() const
{
	config res;
	for_each_map(*this, [&](const char* key, const count_map& m) { res.add_child(key, count_map_to_config(m)); });
	res.add_child("attacks", battle_table_to_config(attacks));
	res.add_child("defends", battle_table_to_config(defends));
	for_each_counter(*this, [&](const char* key, int v) { res[key] = std::to_string(v); });
	return res;
}

void side_statistics::read(const config& cfg)
{
	for_each_map(*this, [&](const char* key, count_map& m) {
		if(const config* c = cfg.child(key)) {
			m = read_count_map(*c);
		}
	});
	if(const config* c = cfg.child("attacks")) {
		attacks = read_battle_table(*c);
	}
	if(const config* c = cfg.child("defends")) {
		defends = read_battle_table(*c);
	}
	// Unlike the maps, the counters are assigned whether or not cfg has the key.
	for_each_counter(*this, [&](const char* key, int& v) { v = read_int(cfg[key]); });
}

void statistics_write(config_writer& out)
{
	out.write_key_val("mid_scenario", mid_scenario ? "true" : "false");
	for(const scenario_statistics& rec : scenario_records) {
		out.open_child("scenario");
		out.write_key_val("scenario", rec.scenario_name);
		// A [team] carries no side number, only its position, so blank sides have to be written
		// too.
		for(const side_statistics& s : rec.sides) {
			out.open_child("team");
			s.write(out);
			out.close_child("team");
		}
		out.close_child("scenario");
	}
}

config statistics_write_config()
{
	config res;
	res["mid_scenario"] = mid_scenario ? "true" : "false";
	for(const scenario_statistics& rec : scenario_records) {
		config& sc = res.add_child("scenario");
		// As the text writer does: an empty name is left out.
		if(!rec.scenario_name.empty()) {
			sc["scenario"] = rec.scenario_name;
		}
		for(const side_statistics& s : rec.sides) {
			sc.add_child("team", s.write_config());
		}
	}
	return res;
}

void statistics_read(const config& cfg)
{
	scenario_records.clear();
	const translatable_string& flag = cfg["mid_scenario"];
	// Anything other than "true" counts as false.
	mid_scenario = flag == "true";
	for(const config* sc : cfg.get_children("scenario")) {
		scenario_statistics rec((*sc)["scenario"].str());
		for(const config* t : sc->get_children("team")) {
			// The first [team] becomes side 1, the second side 2, and so on.
			rec.sides.emplace_back(*t);
		}
		scenario_records.push_back(std::move(rec));
	}
}
