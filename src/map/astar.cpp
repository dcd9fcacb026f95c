#include "map/astar.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "map/xy_pred.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

const int no_path = 42424242;

struct a_star_node
{
	double g;
	double h;
	double f_; ///< g + h, kept with g so that heap moves compare one number
	map_location loc;
	a_star_node* parent;
	bool isInCloseList;
	std::size_t heap_pos; ///< position in the open list while open

	double f() const { return f_; }
	void set_g(double g_) { g = g_; f_ = g + h; }

	/**
	 * @a from_teleport is the distance from the teleport hex nearest to the
	 * destination, computed once per search (the estimate itself stays the one
	 * of a per-node scan).
	 */
	void init(const map_location& l, const map_location& dst, double g_, a_star_node* parent_,
		const std::set<map_location>* teleports, double from_teleport)
	{
		isInCloseList = false;
		loc = l;
		parent = parent_;
		g = g_;
		h = hex_distance(l, dst);
		if(teleports != nullptr && !teleports->empty()) {
			double to_teleport = h;
			for(const map_location& t : *teleports) {
				const double d = hex_distance(l, t);
				if(d < to_teleport) {
					to_teleport = d;
				}
			}
			const double via = to_teleport + (from_teleport < h ? from_teleport : h) + 1.0;
			if(via < h) {
				h = via;
			}
		}
		f_ = g + h;
	}
};

/**
 * Nodes in pages of 128 that survive from search to search. Pages are kept
 * (not released after a big search) so that a warm search allocates nothing;
 * a search never uses more nodes than its grid has hexes.
 */
class a_star_node_pool
{
public:
	a_star_node_pool() { add_page(); }

	a_star_node* get_node()
	{
		if(curIndex_ == capacity_) {
			add_page();
		}
		a_star_node* n = &vectPageAStarNode_[curIndex_ / nbElemByPage_][curIndex_ % nbElemByPage_];
		++curIndex_;
		return n;
	}

	/** The i-th node handed out since the last shrink(). */
	a_star_node& handed_out(unsigned i) { return vectPageAStarNode_[i / nbElemByPage_][i % nbElemByPage_]; }
	unsigned used() const { return curIndex_; }

	/** Takes every node back. */
	void shrink() { curIndex_ = 0; }

private:
	void add_page()
	{
		vectPageAStarNode_.emplace_back(new a_star_node[nbElemByPage_]);
		for(unsigned i = 0; i < nbElemByPage_; ++i) {
			vectPageAStarNode_.back()[i].loc = map_location::null_location;
		}
		capacity_ += nbElemByPage_;
	}

	static const unsigned nbElemByPage_ = 128;
	std::vector<std::unique_ptr<a_star_node[]>> vectPageAStarNode_;
	unsigned capacity_ = 0;
	unsigned curIndex_ = 0;
};

/** The per-hex index of one search, and the work arrays it reuses. */
class a_star_node_table
{
public:
	bool in_use() const { return nbNode_ != 0; }

	void prepare(std::size_t width, std::size_t height)
	{
		width_ = width;
		const std::size_t size = width * height;
		if(size != vectAStarNode_.size()) {
			vectAStarNode_.assign(size, nullptr);
		}
	}

	/** The node of @a loc, taken from the pool (with its location set) when the hex has none yet. */
	a_star_node* node_at(const map_location& loc, bool& created)
	{
		a_star_node*& entry = vectAStarNode_[static_cast<std::size_t>(loc.x) + static_cast<std::size_t>(loc.y) * width_];
		if(entry != nullptr) {
			created = false;
			return entry;
		}
		entry = pool_.get_node();
		entry->loc = loc;
		++nbNode_;
		created = true;
		return entry;
	}

	/** Empties every entry that this search filled; cheaper than sweeping the whole grid. */
	void clear()
	{
		for(unsigned i = 0; i < pool_.used(); ++i) {
			const map_location& loc = pool_.handed_out(i).loc;
			vectAStarNode_[static_cast<std::size_t>(loc.x) + static_cast<std::size_t>(loc.y) * width_] = nullptr;
		}
		nbNode_ = 0;
		pool_.shrink();
		open.clear();
	}

	std::vector<a_star_node*> open;
	std::vector<map_location> neighbours;

private:
	a_star_node_pool pool_;
	std::vector<a_star_node*> vectAStarNode_;
	std::size_t width_ = 0;
	unsigned nbNode_ = 0;
};

a_star_node_table& node_table()
{
	static a_star_node_table table;
	return table;
}

/** Clears the table however the search ends, a throwing calculator included. */
class table_guard
{
public:
	explicit table_guard(a_star_node_table& t) : table_(t) {}
	~table_guard() { table_.clear(); }
	table_guard(const table_guard&) = delete;
	table_guard& operator=(const table_guard&) = delete;

private:
	a_star_node_table& table_;
};

// The open list is a binary heap on f, smallest on top, children of i at 2i+1
// and 2i+2. The moves below decide which of several equally cheap routes is
// returned, so they are spelt out rather than left to the standard library: a
// node only rises above another when its f is strictly smaller, and a hole
// descends into the right child unless the left one is strictly cheaper.
// Every node knows its position, so an open node that gets cheaper rises from
// where it stands instead of the whole heap being rebuilt (a rebuild per such
// expansion made the search slower than a plain Dijkstra on varied terrain).
using open_list = std::vector<a_star_node*>;

inline void place(open_list& v, std::size_t pos, a_star_node* n)
{
	v[pos] = n;
	n->heap_pos = pos;
}

void sift_up(open_list& v, std::size_t hole, std::size_t top, a_star_node* value)
{
	const double fv = value->f();
	while(hole > top) {
		const std::size_t parent = (hole - 1) / 2;
		if(!(v[parent]->f() > fv)) {
			break;
		}
		place(v, hole, v[parent]);
		hole = parent;
	}
	place(v, hole, value);
}

/** Lets the hole at @a hole descend to a leaf of the first @a len entries, then puts @a value in and sifts it up. */
void adjust(open_list& v, std::size_t hole, std::size_t len, a_star_node* value)
{
	const std::size_t top = hole;
	std::size_t child = hole;
	while(child < (len - 1) / 2) {
		child = 2 * (child + 1);
		if(v[child - 1]->f() < v[child]->f()) {
			--child;
		}
		place(v, hole, v[child]);
		hole = child;
	}
	if((len & 1) == 0 && child == (len - 2) / 2) {
		child = 2 * (child + 1);
		place(v, hole, v[child - 1]);
		hole = child - 1;
	}
	sift_up(v, hole, top, value);
}

void heap_push(open_list& v, a_star_node* n)
{
	v.push_back(n);
	n->heap_pos = v.size() - 1;
}

void heap_sift_last(open_list& v, std::size_t pos) { sift_up(v, pos, 0, v[pos]); }

void heap_pop(open_list& v)
{
	const std::size_t len = v.size() - 1;
	a_star_node* last = v.back();
	if(len > 0) {
		adjust(v, 0, len, last);
	}
	v.pop_back();
}

bool on_grid(const map_location& l, std::size_t w, std::size_t h)
{
	// A negative coordinate converts to a size beyond any grid.
	return static_cast<std::size_t>(l.x) < w && static_cast<std::size_t>(l.y) < h;
}

int truncated_cost(double g)
{
	if(!(g > INT_MIN && g < INT_MAX)) {
		return g > 0 ? INT_MAX : INT_MIN;
	}
	return static_cast<int>(g);
}

} // namespace

void a_star_search(const map_location& src, const map_location& dst, double stop_at,
	const cost_calculator* costCalculator, const std::size_t parWidth, const std::size_t parHeight,
	const std::set<map_location>* teleports, paths::route& locRoute)
{
	locRoute.steps.clear();
	locRoute.turn_waypoints.clear();
	locRoute.move_left = 0;

	if(costCalculator == nullptr) {
		throw std::invalid_argument("a_star_search: no cost calculator");
	}
	if(!(stop_at <= costCalculator->getNoPathValue())) {
		throw std::invalid_argument("a_star_search: stop_at above the no-path value");
	}
	if(parWidth != 0 && parHeight > SIZE_MAX / parWidth) {
		throw std::invalid_argument("a_star_search: grid too large");
	}
	if(!on_grid(src, parWidth, parHeight) || !on_grid(dst, parWidth, parHeight)) {
		INF_LOG(lg::log_domain_engine) << "aborted A* search because Start or Dest is off the map: " << src << " -> "
									   << dst << "\n";
		locRoute.move_left = no_path;
		return;
	}

	a_star_node_table& table = node_table();
	if(table.in_use()) {
		// A calculator started a search of its own: the table holds the outer one's nodes.
		throw std::logic_error("a_star_search: called from inside a running search");
	}

	DBG_LOG(lg::log_domain_engine) << "A* search: " << src << " -> " << dst << "\n";

	if(costCalculator->cost(src, dst, 0, true) >= stop_at) {
		INF_LOG(lg::log_domain_engine) << "aborted A* search because Start or Dest is invalid\n";
		locRoute.move_left = no_path;
		return;
	}

	table.prepare(parWidth, parHeight);
	table_guard guard(table);

	double from_teleport = HUGE_VAL;
	if(teleports != nullptr) {
		for(const map_location& t : *teleports) {
			const double d = hex_distance(t, dst);
			if(d < from_teleport) {
				from_teleport = d;
			}
		}
	}

	bool created = false;
	a_star_node* start = table.node_at(src, created);
	start->init(src, dst, 0.0, nullptr, teleports, from_teleport);

	open_list& open = table.open;
	const int estimate = static_cast<int>(start->h);
	open.reserve(estimate < 16 ? 16 : estimate > 128 ? 128 : estimate);
	heap_push(open, start);

	std::vector<map_location>& neighbours = table.neighbours;
	neighbours.assign(6 + (teleports != nullptr ? teleports->size() : 0), map_location::null_location);
	if(teleports != nullptr) {
		std::copy(teleports->begin(), teleports->end(), neighbours.begin() + 6);
	}

	while(!open.empty()) {
		a_star_node* cur = open.front();
		if(cur->loc == dst) {
			DBG_LOG(lg::log_domain_engine) << "found solution; calculating it...\n";
			std::size_t length = 0;
			for(const a_star_node* n = cur; n != nullptr; n = n->parent) {
				++length;
			}
			locRoute.steps.resize(length);
			for(const a_star_node* n = cur; n != nullptr; n = n->parent) {
				locRoute.steps[--length] = n->loc;
			}
			locRoute.move_left = truncated_cost(cur->g);
			DBG_LOG(lg::log_domain_engine) << "exiting a* search (solved)\n";
			return;
		}

		heap_pop(open);
		cur->isInCloseList = true;

		hex_neighbours(cur->loc, neighbours.data());
		std::size_t candidates = 6;
		if(teleports != nullptr && teleports->count(cur->loc) != 0) {
			candidates = neighbours.size();
		}

		const std::size_t first_new = open.size();
		for(std::size_t i = 0; i < candidates; ++i) {
			const map_location& next = neighbours[i];
			if(!on_grid(next, parWidth, parHeight)) {
				continue;
			}
			a_star_node* node = table.node_at(next, created);
			const double new_g = cur->g + costCalculator->cost(cur->loc, next, cur->g, next == dst);
			if(created) {
				node->init(next, dst, new_g, cur, teleports, from_teleport);
				if(stop_at > node->f()) {
					heap_push(open, node);
				} else {
					node->isInCloseList = true;
				}
			} else if(node->g > new_g) {
				node->set_g(new_g);
				node->parent = cur;
				if(!node->isInCloseList) {
					if(node->heap_pos < first_new) {
						sift_up(open, node->heap_pos, 0, node);
					}
				} else if(stop_at > node->f()) {
					// Reopened only when the cheaper way is worth following: otherwise a
					// hex first met at an impossible price could carry an impossible route.
					node->isInCloseList = false;
					heap_push(open, node);
				}
			}
		}

		// Newly opened nodes are sifted in the order they were reached.
		for(std::size_t i = first_new; i < open.size(); ++i) {
			heap_sift_last(open, i);
		}
	}

	INF_LOG(lg::log_domain_engine) << "aborted a* search\n";
	locRoute.move_left = no_path;
}

paths::route a_star_search(const map_location& src, const map_location& dst, double stop_at,
	const cost_calculator* costCalculator, const std::size_t parWidth, const std::size_t parHeight,
	const std::set<map_location>* teleports)
{
	paths::route result;
	a_star_search(src, dst, stop_at, costCalculator, parWidth, parHeight, teleports, result);
	return result;
}

void get_tiles_radius(const map_location& center, std::size_t radius, std::set<map_location>& result)
{
	// Exactly the hexes whose walking distance is at most the radius; hex_distance
	// is that distance, so no walk is needed.
	const long long r = static_cast<long long>(radius > INT_MAX / 4 ? INT_MAX / 4 : radius);
	for(long long dx = -r; dx <= r; ++dx) {
		for(long long dy = -r - 1; dy <= r + 1; ++dy) {
			const map_location l(static_cast<int>(center.x + dx), static_cast<int>(center.y + dy));
			if(hex_distance(center, l) <= radius) {
				result.insert(l);
			}
		}
	}
}

void get_tiles_radius(const gamemap& map, const std::vector<map_location>& locs, std::size_t radius,
	std::set<map_location>& result, const xy_pred* pred)
{
	std::set<map_location> ring(locs.begin(), locs.end());
	std::set<map_location> next;
	std::set<map_location> refused;
	for(std::size_t pass = 0;; ++pass) {
		result.insert(ring.begin(), ring.end());
		for(const map_location& l : ring) {
			map_location adj[6];
			hex_neighbours(l, adj);
			for(const map_location& a : adj) {
				if(!map.on_board(a) || result.count(a) != 0 || refused.count(a) != 0 || next.count(a) != 0) {
					continue;
				}
				if(pred == nullptr || (*pred)(a)) {
					next.insert(a);
				} else {
					refused.insert(a);
				}
			}
		}
		if(pass == radius || next.empty()) {
			break;
		}
		ring.swap(next);
		next.clear();
	}
}
