#include "rules/attack_prediction.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

namespace {

// Damage as an index step: the record's int is never below 1 for a real
// weapon, but a hand-made record must not walk the distributions backwards.
unsigned int damage_step(int damage)
{
	return damage > 0 ? static_cast<unsigned int>(damage) : 0u;
}

// Moves the share @a x of @a src to @a dst.
inline void move_share(double& src, double& dst, double x)
{
	if(src != 0.0) {
		const double diff = src * x;
		src -= diff;
		dst += diff;
	}
}

/**
 * The joint probability of both sides' hit points during one prediction, in
 * up to four planes by slow state: bit 0 of a plane's number means A is
 * slowed, bit 1 that B is. Rows are A's hit points, columns B's; row 0 holds
 * A's deaths, column 0 B's.
 *
 * Rows at or below a plane's row floor and columns at or below its column
 * floor hold nothing that a blow must still process. The floors are unsigned
 * on purpose: a side starting at 0 hit points gets a floor that wraps to the
 * largest value, so that none of its rows or columns is ever visited.
 */
class outcome_matrix
{
public:
	outcome_matrix(unsigned int a_max, unsigned int b_max, bool a_slows, bool b_slows, unsigned int a_hp,
		unsigned int b_hp, const std::vector<double> a_summary[2], const std::vector<double> b_summary[2]);

	/** One blow of A on B. */
	void blow_on_b(unsigned int damage, unsigned int slow_damage, double hit_chance, bool slows, bool drains);
	/** One blow of B on A. */
	void blow_on_a(unsigned int damage, unsigned int slow_damage, double hit_chance, bool slows, bool drains);

	/** Probability that one side is dead. */
	double finished_probability() const;

	/** A stoned B took one hit but lives: undoes the kills that a stoning counted. */
	void stone_correction_b(unsigned int a_damage, unsigned int a_slow_damage, unsigned int b_hp);
	/** The mirror of stone_correction_b for a stoned A. */
	void stone_correction_a(unsigned int b_damage, unsigned int b_slow_damage, unsigned int a_hp);

	void split_results(std::vector<double> a_summary[2], std::vector<double> b_summary[2]) const;

private:
	double& val(unsigned int p, unsigned int row, unsigned int col)
	{
		assert(row < rows_);
		assert(col < cols_);
		return plane_[p][row * cols_ + col];
	}
	double val(unsigned int p, unsigned int row, unsigned int col) const
	{
		assert(row < rows_);
		assert(col < cols_);
		return plane_[p][row * cols_ + col];
	}

	void xfer(unsigned int dst_plane, unsigned int src_plane, unsigned int row_dst, unsigned int col_dst,
		unsigned int row_src, unsigned int col_src, double x)
	{
		move_share(val(src_plane, row_src, col_src), val(dst_plane, row_dst, col_dst), x);
	}

	enum
	{
		NEITHER_SLOWED,
		A_SLOWED,
		B_SLOWED,
		BOTH_SLOWED,
		NUM_PLANES
	};

	unsigned int rows_, cols_;
	// Deaths carried in from an earlier fight, per plane: a stoning
	// correction must not bring those back. B's lie in row dead_row_,
	// A's in column dead_col_.
	unsigned int dead_row_, dead_col_;
	double b_dead_before_[NUM_PLANES] = {};
	double a_dead_before_[NUM_PLANES] = {};
	std::unique_ptr<double[]> plane_[NUM_PLANES];
	unsigned int row_floor_[NUM_PLANES];
	unsigned int col_floor_[NUM_PLANES];
};

outcome_matrix::outcome_matrix(unsigned int a_max, unsigned int b_max, bool a_slows, bool b_slows, unsigned int a_hp,
	unsigned int b_hp, const std::vector<double> a_summary[2], const std::vector<double> b_summary[2])
	: rows_(a_max + 1), cols_(b_max + 1), dead_row_(std::min(a_hp, a_max)), dead_col_(std::min(b_hp, b_max))
{
	// A side that starts outside its own distribution is taken at its top.
	a_hp = std::min(a_hp, a_max);
	b_hp = std::min(b_hp, b_max);

	// An earlier fight that could have left a side slowed needs that plane.
	if(!a_summary[0].empty()) {
		if(!a_summary[1].empty()) {
			b_slows = true;
		}
		assert(b_summary[0].empty());
	} else if(!b_summary[1].empty()) {
		a_slows = true;
	}

	const std::size_t cells = static_cast<std::size_t>(rows_) * cols_;
	plane_[NEITHER_SLOWED].reset(new double[cells]());
	if(b_slows) {
		plane_[A_SLOWED].reset(new double[cells]());
	}
	if(a_slows) {
		plane_[B_SLOWED].reset(new double[cells]());
	}
	if(a_slows && b_slows) {
		plane_[BOTH_SLOWED].reset(new double[cells]());
	}

	row_floor_[NEITHER_SLOWED] = a_hp - 1;
	col_floor_[NEITHER_SLOWED] = b_hp - 1;
	for(unsigned int p = A_SLOWED; p < NUM_PLANES; ++p) {
		row_floor_[p] = rows_;
		col_floor_[p] = cols_;
	}

	if(a_summary[0].empty() && b_summary[0].empty()) {
		val(NEITHER_SLOWED, a_hp, b_hp) = 1.0;
	} else if(!b_summary[0].empty()) {
		// B comes from an earlier fight: its outcomes fill row a_hp.
		col_floor_[NEITHER_SLOWED] = 0;
		col_floor_[B_SLOWED] = 0;
		row_floor_[B_SLOWED] = a_hp - 1;
		const std::size_t n = std::min<std::size_t>(b_summary[0].size(), cols_);
		for(std::size_t c = 0; c < n; ++c) {
			val(NEITHER_SLOWED, a_hp, static_cast<unsigned int>(c)) = b_summary[0][c];
		}
		b_dead_before_[NEITHER_SLOWED] = val(NEITHER_SLOWED, a_hp, 0);
		if(!b_summary[1].empty()) {
			const std::size_t n1 = std::min<std::size_t>(b_summary[1].size(), cols_);
			for(std::size_t c = 0; c < n1; ++c) {
				val(B_SLOWED, a_hp, static_cast<unsigned int>(c)) = b_summary[1][c];
			}
			b_dead_before_[B_SLOWED] = val(B_SLOWED, a_hp, 0);
		}
	} else {
		// A comes from an earlier fight: its outcomes fill column b_hp.
		col_floor_[A_SLOWED] = b_hp - 1;
		row_floor_[NEITHER_SLOWED] = 0;
		row_floor_[A_SLOWED] = 0;
		const std::size_t n = std::min<std::size_t>(a_summary[0].size(), rows_);
		for(std::size_t r = 0; r < n; ++r) {
			val(NEITHER_SLOWED, static_cast<unsigned int>(r), b_hp) = a_summary[0][r];
		}
		a_dead_before_[NEITHER_SLOWED] = val(NEITHER_SLOWED, 0, b_hp);
		if(!a_summary[1].empty()) {
			const std::size_t n1 = std::min<std::size_t>(a_summary[1].size(), rows_);
			for(std::size_t r = 0; r < n1; ++r) {
				val(A_SLOWED, static_cast<unsigned int>(r), b_hp) = a_summary[1][r];
			}
			a_dead_before_[A_SLOWED] = val(A_SLOWED, 0, b_hp);
		}
	}
}

// Planes are visited downwards, rows downwards and columns upwards: every
// move goes to a higher plane, a higher row (draining) or a lower column, all
// already visited by this blow, so no probability moves twice in one blow.
void outcome_matrix::blow_on_b(unsigned int damage, unsigned int slow_damage, double hit_chance, bool slows,
	bool drains)
{
	for(int p = NUM_PLANES - 1; p >= 0; --p) {
		if(!plane_[p]) {
			continue;
		}
		const unsigned int src = static_cast<unsigned int>(p);
		const unsigned int dst = slows ? (src | B_SLOWED) : src;
		const unsigned int d = std::min((src & A_SLOWED) ? slow_damage : damage, cols_ - 1);
		const unsigned int heal = drains ? d / 2 : 0;

		for(unsigned int r = rows_ - 1; r > row_floor_[src]; --r) {
			for(unsigned int c = 1; c <= d; ++c) {
				const unsigned int to_row = std::min(drains ? r + c / 2 : r, rows_ - 1);
				xfer(dst, src, to_row, 0, r, c, hit_chance);
			}
			const unsigned int to_row = std::min(r + heal, rows_ - 1);
			for(unsigned int c = d + 1; c < cols_; ++c) {
				xfer(dst, src, to_row, c - d, r, c, hit_chance);
			}
		}

		if(col_floor_[src] < damage) {
			col_floor_[dst] = 0;
		} else {
			col_floor_[dst] = std::min(col_floor_[dst], col_floor_[src] - damage);
		}
		row_floor_[dst] = std::min(row_floor_[dst], row_floor_[src]);
	}
}

void outcome_matrix::blow_on_a(unsigned int damage, unsigned int slow_damage, double hit_chance, bool slows,
	bool drains)
{
	for(int p = NUM_PLANES - 1; p >= 0; --p) {
		if(!plane_[p]) {
			continue;
		}
		const unsigned int src = static_cast<unsigned int>(p);
		const unsigned int dst = slows ? (src | A_SLOWED) : src;
		const unsigned int d = std::min((src & B_SLOWED) ? slow_damage : damage, rows_ - 1);
		const unsigned int heal = drains ? d / 2 : 0;

		for(unsigned int c = cols_ - 1; c > col_floor_[src]; --c) {
			for(unsigned int r = 1; r <= d; ++r) {
				const unsigned int to_col = std::min(drains ? c + r / 2 : c, cols_ - 1);
				xfer(dst, src, 0, to_col, r, c, hit_chance);
			}
			const unsigned int to_col = std::min(c + heal, cols_ - 1);
			for(unsigned int r = d + 1; r < rows_; ++r) {
				xfer(dst, src, r - d, to_col, r, c, hit_chance);
			}
		}

		if(row_floor_[src] < damage) {
			row_floor_[dst] = 0;
		} else {
			row_floor_[dst] = std::min(row_floor_[dst], row_floor_[src] - damage);
		}
		col_floor_[dst] = std::min(col_floor_[dst], col_floor_[src]);
	}
}

double outcome_matrix::finished_probability() const
{
	double prob = 0.0;
	for(unsigned int p = 0; p < NUM_PLANES; ++p) {
		if(!plane_[p]) {
			continue;
		}
		for(unsigned int r = row_floor_[p]; r < rows_; ++r) {
			prob += val(p, r, 0);
		}
		for(unsigned int c = col_floor_[p]; c < cols_; ++c) {
			prob += val(p, 0, c);
		}
	}
	return prob;
}

// Dead cells are never struck again, so the deaths carried in from an
// earlier fight still lie where they started and are left dead.
void outcome_matrix::stone_correction_b(unsigned int a_damage, unsigned int a_slow_damage, unsigned int b_hp)
{
	for(unsigned int p = 0; p < NUM_PLANES; ++p) {
		if(!plane_[p]) {
			continue;
		}
		const unsigned int d = (p & A_SLOWED) ? a_slow_damage : a_damage;
		// When the hit would have killed anyway, the death stands.
		if(b_hp > d) {
			const unsigned int to_col = std::min(b_hp - d, cols_ - 1);
			for(unsigned int r = 0; r < rows_; ++r) {
				double& dead = val(p, r, 0);
				const double stoned = r == dead_row_ ? dead - b_dead_before_[p] : dead;
				val(p, r, to_col) += stoned;
				dead -= stoned;
			}
		}
	}
}

void outcome_matrix::stone_correction_a(unsigned int b_damage, unsigned int b_slow_damage, unsigned int a_hp)
{
	for(unsigned int p = 0; p < NUM_PLANES; ++p) {
		if(!plane_[p]) {
			continue;
		}
		const unsigned int d = (p & B_SLOWED) ? b_slow_damage : b_damage;
		if(a_hp > d) {
			const unsigned int to_row = std::min(a_hp - d, rows_ - 1);
			for(unsigned int c = 0; c < cols_; ++c) {
				double& dead = val(p, 0, c);
				const double stoned = c == dead_col_ ? dead - a_dead_before_[p] : dead;
				val(p, to_row, c) += stoned;
				dead -= stoned;
			}
		}
	}
}

void outcome_matrix::split_results(std::vector<double> a_summary[2], std::vector<double> b_summary[2]) const
{
	a_summary[0].assign(rows_, 0.0);
	b_summary[0].assign(cols_, 0.0);
	a_summary[1].clear();
	b_summary[1].clear();
	if(plane_[A_SLOWED]) {
		a_summary[1].assign(rows_, 0.0);
	}
	if(plane_[B_SLOWED]) {
		b_summary[1].assign(cols_, 0.0);
	}
	for(unsigned int p = 0; p < NUM_PLANES; ++p) {
		if(!plane_[p]) {
			continue;
		}
		std::vector<double>& a_dist = a_summary[(p & A_SLOWED) ? 1 : 0];
		std::vector<double>& b_dist = b_summary[(p & B_SLOWED) ? 1 : 0];
		for(unsigned int r = 0; r < rows_; ++r) {
			for(unsigned int c = 0; c < cols_; ++c) {
				const double v = val(p, r, c);
				a_dist[r] += v;
				b_dist[c] += v;
			}
		}
	}
}

// The summary of a side before its first fight: certainly at @a hp.
void start_fresh(std::vector<double>& dist, unsigned int hp)
{
	dist.assign(hp + 1, 0.0);
	dist[hp] = 1.0;
}

} // namespace

void predict_general_fight(combatant& a, combatant& b, unsigned int rounds)
{
	const battle_context::unit_stats& as = a.stats;
	const battle_context::unit_stats& bs = b.stats;

	// A side that starts slowed cannot be slowed again: no plane for it.
	const bool a_slows = as.slows && !bs.is_slowed;
	const bool b_slows = bs.slows && !as.is_slowed;

	const unsigned int a_max = static_cast<unsigned int>(a.hp_dist.size() - 1);
	const unsigned int b_max = static_cast<unsigned int>(b.hp_dist.size() - 1);
	outcome_matrix m(a_max, b_max, a_slows, b_slows, as.hp, bs.hp, a.summary, b.summary);

	// A stoning hit counts as a kill here and is corrected at the end.
	unsigned int a_damage = damage_step(as.damage);
	unsigned int a_slow_damage = damage_step(as.slow_damage);
	unsigned int b_damage = damage_step(bs.damage);
	unsigned int b_slow_damage = damage_step(bs.slow_damage);
	if(as.stones) {
		a_damage = a_slow_damage = bs.max_hp;
	}
	if(bs.stones) {
		b_damage = b_slow_damage = as.max_hp;
	}

	const std::size_t max_blows = std::max(a.hit_chances_.size(), b.hit_chances_.size());

	// At least one round is fought whatever the count says; a count of 0 must
	// not wrap into an endless berserk.
	unsigned int rounds_left = std::max(rounds, 1u);
	do {
		for(std::size_t i = 0; i < max_blows; ++i) {
			if(i < a.hit_chances_.size()) {
				m.blow_on_b(a_damage, a_slow_damage, a.hit_chances_[i], a_slows, as.drains);
			}
			if(i < b.hit_chances_.size()) {
				m.blow_on_a(b_damage, b_slow_damage, b.hit_chances_[i], b_slows, bs.drains);
			}
		}
		--rounds_left;
	} while(rounds_left > 0 && m.finished_probability() < 0.99);

	if(as.stones) {
		m.stone_correction_b(damage_step(as.damage), damage_step(as.slow_damage), bs.hp);
	}
	if(bs.stones) {
		m.stone_correction_a(damage_step(bs.damage), damage_step(bs.slow_damage), as.hp);
	}

	m.split_results(a.summary, b.summary);
}

combatant::combatant(const battle_context::unit_stats& u, const combatant* prev)
	: hp_dist(distribution_size(u, prev), 0.0)
	, untouched(1.0)
	, poisoned(u.is_poisoned ? 1.0 : 0.0)
	, slowed(u.is_slowed ? 1.0 : 0.0)
	, stats(u)
	, hit_chances_(u.num_blows, u.chance_to_hit / 100.0)
{
	if(prev) {
		summary[0] = prev->summary[0];
		summary[1] = prev->summary[1];
		untouched = prev->untouched;
		poisoned = prev->poisoned;
		slowed = prev->slowed;
	}
}

combatant::combatant(const combatant& that, const battle_context::unit_stats& u)
	: hp_dist(that.hp_dist)
	, untouched(that.untouched)
	, poisoned(that.poisoned)
	, slowed(that.slowed)
	, stats(u)
	, hit_chances_(that.hit_chances_)
{
	summary[0] = that.summary[0];
	summary[1] = that.summary[1];
}

combatant::~combatant() = default;

unsigned int combatant::distribution_size(const battle_context::unit_stats& u, const combatant* prev)
{
	if(prev) {
		return static_cast<unsigned int>(prev->hp_dist.size());
	}
	// A drainer can heal above its starting hit points.
	return u.drains ? u.max_hp + 1 : u.hp + 1;
}

void combatant::recompute_swarm_hit_chances()
{
	if(summary[0].empty() || stats.swarm_min == stats.swarm_max) {
		return;
	}
	// Limits the wrong way round give more blows below full hit points.
	const unsigned int most = std::max(stats.swarm_min, stats.swarm_max);
	hit_chances_.assign(most, 0.0);

	double alive = 1.0 - summary[0][0];
	if(!summary[1].empty()) {
		alive -= summary[1][0];
	}
	// Certainly dead after the earlier fight: no blow can hit.
	if(!(alive > 0.0)) {
		return;
	}

	const auto at = [](const std::vector<double>& dist, unsigned int h) { return h < dist.size() ? dist[h] : 0.0; };
	for(unsigned int h = 1; h <= stats.max_hp; ++h) {
		const double prob = at(summary[0], h) + at(summary[1], h);
		if(prob == 0.0) {
			continue;
		}
		const double blows =
			stats.swarm_min + h * (static_cast<double>(stats.swarm_max) - stats.swarm_min) / stats.max_hp;
		for(unsigned int j = 0; j < most && j < blows; ++j) {
			hit_chances_[j] += stats.chance_to_hit * prob / 100.0 / alive;
		}
	}
}

unsigned int combatant::lowest_possible_hp() const
{
	if(summary[0].empty()) {
		return stats.hp;
	}
	assert(summary[1].empty());
	unsigned int h = 0;
	while(h < summary[0].size() && summary[0][h] == 0.0) {
		++h;
	}
	return h;
}

void combatant::predict_single_blow_fight(combatant& opp)
{
	assert(hit_chances_.size() <= 1);
	assert(opp.hit_chances_.size() <= 1);

	const unsigned int a_damage = damage_step(stats.damage);
	const unsigned int b_damage = damage_step(opp.stats.damage);

	// B's result from A's blow.
	const bool a_strikes = hit_chances_.size() == 1;
	if(opp.summary[0].empty()) {
		std::vector<double>& dist = opp.summary[0];
		dist.assign(opp.stats.hp + 1, 0.0);
		if(a_strikes) {
			const double p = hit_chances_[0];
			dist[opp.stats.hp] = 1.0 - p;
			dist[opp.stats.hp > a_damage ? opp.stats.hp - a_damage : 0] += p;
		} else {
			dist[opp.stats.hp] = 1.0;
		}
	} else if(a_strikes) {
		std::vector<double>& dist = opp.summary[0];
		for(std::size_t h = 1; h < dist.size(); ++h) {
			move_share(dist[h], dist[h > a_damage ? h - a_damage : 0], hit_chances_[0]);
		}
	}

	// B strikes back only if it survived.
	const double alive = 1.0 - opp.summary[0][0];

	if(summary[0].empty()) {
		summary[0].assign(stats.hp + 1, 0.0);
		if(opp.hit_chances_.size() == 1) {
			const double q = alive * opp.hit_chances_[0];
			summary[0][stats.hp] = 1.0 - q;
			summary[0][stats.hp > b_damage ? stats.hp - b_damage : 0] += q;
		} else {
			summary[0][stats.hp] = 1.0;
		}
	} else if(opp.hit_chances_.size() == 1) {
		const double q = alive * opp.hit_chances_[0];
		for(std::size_t h = 1; h < summary[0].size(); ++h) {
			move_share(summary[0][h], summary[0][h > b_damage ? h - b_damage : 0], q);
		}
	}
}

namespace {

// The independent result of one side that cannot die: @a blows of @a damage
// each landing with its own chance.
void no_death_result(std::vector<double>& dist, unsigned int hp, const std::vector<double>& blows, unsigned int damage)
{
	if(damage == 0) {
		if(dist.empty()) {
			start_fresh(dist, hp);
		}
		return;
	}
	if(dist.empty()) {
		start_fresh(dist, hp);
		// After blow k the probability lies on hp, hp - d, ... hp - k*d;
		// walking j downwards moves each share at most once per blow.
		for(std::size_t k = 0; k < blows.size(); ++k) {
			for(std::size_t j = k + 1; j-- > 0;) {
				const std::size_t from = hp - j * damage;
				move_share(dist[from], dist[from - damage], blows[k]);
			}
		}
		return;
	}
	for(const double q : blows) {
		for(std::size_t h = damage; h < dist.size(); ++h) {
			move_share(dist[h], dist[h - damage], q);
		}
	}
}

} // namespace

void combatant::predict_no_death_fight(combatant& opp)
{
	no_death_result(summary[0], stats.hp, opp.hit_chances_, damage_step(opp.stats.damage));
	no_death_result(opp.summary[0], opp.stats.hp, hit_chances_, damage_step(stats.damage));
}

void combatant::fight(combatant& opp)
{
	const unsigned int rounds = std::max(stats.rounds, opp.stats.rounds);

	// The side that strikes first in every round is the one whose fight runs.
	if(opp.stats.firststrike && !stats.firststrike) {
		opp.fight(*this);
		return;
	}

	recompute_swarm_hit_chances();
	opp.recompute_swarm_hit_chances();

	const bool plain = rounds == 1 && !stats.slows && !opp.stats.slows && !stats.drains && !opp.stats.drains
					   && !stats.stones && !opp.stats.stones && summary[1].empty() && opp.summary[1].empty();
	// The single-blow method lets A strike unconditionally: only for an A
	// that is certainly alive. One that starts dead, or may have died in an
	// earlier fight, goes to the general method, which lets the dead rest.
	if(plain && hit_chances_.size() <= 1 && opp.hit_chances_.size() <= 1 && lowest_possible_hp() > 0) {
		predict_single_blow_fight(opp);
	} else if(plain) {
		// In 64 bits: a product wrapped to a small value would pick this
		// method for a fight in which a side can die.
		const std::uint64_t a_total = std::uint64_t{hit_chances_.size()} * damage_step(stats.damage);
		const std::uint64_t b_total = std::uint64_t{opp.hit_chances_.size()} * damage_step(opp.stats.damage);
		if(a_total < opp.lowest_possible_hp() && b_total < lowest_possible_hp()) {
			predict_no_death_fight(opp);
		} else {
			predict_general_fight(*this, opp, 1);
		}
	} else {
		predict_general_fight(*this, opp, rounds);
	}

	finish_fight(opp);
}

void combatant::finish_fight(combatant& opp)
{
	combatant* sides[2] = {this, &opp};
	double touched[2];
	unsigned int start[2];
	for(int i = 0; i < 2; ++i) {
		combatant& c = *sides[i];
		if(c.summary[1].empty()) {
			c.hp_dist = c.summary[0];
		} else {
			for(std::size_t h = 0; h < c.hp_dist.size(); ++h) {
				const double s0 = h < c.summary[0].size() ? c.summary[0][h] : 0.0;
				const double s1 = h < c.summary[1].size() ? c.summary[1][h] : 0.0;
				c.hp_dist[h] = s0 + s1;
			}
		}
		start[i] = std::min(static_cast<unsigned int>(c.hp_dist.size() - 1), c.stats.hp);
		touched[i] = c.untouched - c.hp_dist[start[i]];
	}

	if(opp.stats.poisons) {
		poisoned += (1.0 - poisoned) * touched[0];
	}
	if(stats.poisons) {
		opp.poisoned += (1.0 - opp.poisoned) * touched[1];
	}
	if(opp.stats.slows) {
		slowed += (1.0 - slowed) * touched[0];
	}
	if(stats.slows) {
		opp.slowed += (1.0 - opp.slowed) * touched[1];
	}

	untouched = hp_dist[start[0]];
	opp.untouched = opp.hp_dist[start[1]];
}

double combatant::average_hp(unsigned int healing) const
{
	double total = 0.0;
	for(std::size_t h = 1; h < hp_dist.size(); ++h) {
		const unsigned int healed = std::min(static_cast<unsigned int>(h) + healing, stats.max_hp);
		total += hp_dist[h] * healed;
	}
	return total;
}
