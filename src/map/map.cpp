/*
 * Holds a board as columns of terrain codes, border ring included, and keeps the data derived from
 * it in step. The constructor fills the table of terrain types first; read then checks each cell
 * of the text against that table before it replaces board, villages and starting positions
 * together. Locations leave the border out, so access to a stored cell adds border_size_ to both
 * coordinates. Single hexes change through set_terrain, also for overlay, because it updates the
 * village list and drops cached results. The mutable caches are filled on demand by const methods.
 */
#include "map/map.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"

#include <algorithm>

// Ends in the blank line that read searches for, so a body can follow directly. Usage map with a
// border of 1 is a pair that read accepts.
const std::string gamemap::default_map_header = "usage=map\nborder_size=1\n\n";

namespace {

// The static is built at the first call and then kept, so get_terrain_info can hand out a
// reference to it for every undeclared code.
const terrain_type& default_terrain()
{
	static const terrain_type t;
	return t;
}

// The caller passes its own line number, so the error points at the check that failed and not at
// this helper. The key names go in as symbols, which keeps them out of the text to be translated.
[[noreturn]] void border_mismatch(const char* condition, int line, const std::string& usage, const char* expected)
{
	utils::string_map symbols;
	symbols["border_size_key"] = "border_size";
	symbols["usage_key"] = "usage";
	symbols["usage_val"] = usage;
	symbols["border_size_val"] = expected;
	const std::string msg =
		gettext_interpolate("'$border_size_key|' should be '$border_size_val|' when '$usage_key| = $usage_val|'", symbols);
	kvl_exception(condition, "src/map", line, "read", translatable_string(msg));
}

} // namespace

gamemap::gamemap(const config& cfg, const std::string& data)
	: width_(0)
	, height_(0)
	, full_width_(0)
	, full_height_(0)
	, border_size_(1)
	, map_usage_(usage_map)
{
	DBG_LOG(lg::log_domain_general) << "loading map: '" << data << "'\n";
	// The table has to be filled before read runs, because read refuses any code it cannot find
	// there.
	create_terrain_maps(cfg.get_children("terrain"), terrain_codes_, terrain_table_);
	read(data);
}

void gamemap::read(const std::string& data)
{
	// Everything is read into locals and only then taken over, so that bad text
	// leaves the previous map intact and no cache or size of it survives a good one.
	std::vector<std::vector<t_translation::terrain_code>> columns;
	std::array<location, STARTING_POSITIONS> slots;
	slots.fill(location::null_location);
	std::vector<location> villages;
	// Border and usage start from the present values, so empty text gives an empty board that
	// keeps both, while villages and starting positions are cleared.
	int border = border_size_;
	map_usage usage = map_usage_;

	if(!data.empty()) {
		std::size_t header_offset = data.find("\n\n");
		if(header_offset == std::string::npos) {
			header_offset = data.find("\r\n\r\n");
		}
		// A comma ahead of the blank line means that the text before it is already map rows and
		// not a header. When there is no comma at all, npos is larger than any offset and the test
		// passes.
		const std::size_t comma_offset = data.find(',');
		if(header_offset == std::string::npos || comma_offset < header_offset) {
			kvl_exception("!(header_offset == std::string::npos || comma_offset < header_offset)", "src/map",
				__LINE__, "read", translatable_string(std::string(sgettext("A map without a header is not supported"))));
		}

		config header_cfg;
		// The header keeps its last line break. The body starts two characters after the offset;
		// with "\r\n\r\n" that leaves one "\r\n" in front, which the cell walk passes over.
		read_kvl_string(header_cfg, std::string_view(data).substr(0, header_offset + 1));
		const config& header = header_cfg;
		// A missing or unreadable border_size counts as 0, which suits a mask but is refused for a
		// map.
		border = lexical_cast_default<int>(header["border_size"], 0);
		const std::string usage_text = header["usage"].str();
		if(usage_text == "map") {
			usage = usage_map;
			if(border != 1) {
				border_mismatch("border_size_ == 1", __LINE__, usage_text, "1");
			}
		} else if(usage_text == "mask") {
			usage = usage_mask;
			if(border != 0) {
				border_mismatch("border_size_ == 0", __LINE__, usage_text, "0");
			}
		} else if(usage_text.empty()) {
			throw incorrect_format_exception("Map has a header but no usage");
		} else {
			throw incorrect_format_exception("Map has a header but an unknown usage:" + usage_text);
		}

		t_translation::starting_positions positions;
		try {
			// The body is read where it lies: a copy of a listed map's text would cost as much again.
			columns = t_translation::read_game_map(std::string_view(data).substr(header_offset + 2), positions);
		} catch(const t_translation::error& e) {
			throw incorrect_format_exception(e.message);
		}

		// Looking at the first column is enough for the height, as read_game_map returns only
		// rectangles. With a border of 1, a single column is refused, while two columns pass and
		// give a board of width 0.
		if(!columns.empty() && (columns.size() < static_cast<std::size_t>(2 * border) ||
								   columns[0].size() < static_cast<std::size_t>(2 * border))) {
			// Narrower than its own border ring: there would be no board to index.
			throw incorrect_format_exception("Map is smaller than its border.");
		}

		// With a border of 1, a number at cell (1, 1) becomes location (0, 0). Slot 0 is never
		// filled from text and stays null.
		for(const auto& p : positions) {
			if(p.first < 1 || p.first >= STARTING_POSITIONS) {
				ERR_LOG(lg::log_domain_config) << "Starting position " << p.first << " out of range\n";
				throw incorrect_format_exception(
					"Illegal starting position found in map. The scenario cannot be loaded.");
			}
			// Cells count the border; locations do not.
			slots[p.first] = location(p.second.x - border, p.second.y - border);
		}

		for(std::size_t x = 0; x < columns.size(); ++x) {
			for(std::size_t y = 0; y < columns[x].size(); ++y) {
				const t_translation::terrain_code& code = columns[x][y];
				const auto it = terrain_table_.find(code);
				if(it == terrain_table_.end()) {
					ERR_LOG(lg::log_domain_config)
						<< "Illegal character in map: (" << t_translation::write_terrain_code(code) << ") '"
						<< t_translation::write_terrain_code(code) << "'\n";
					throw incorrect_format_exception("Illegal character found in map. The scenario cannot be loaded.");
				}
				const location loc(static_cast<int>(x) - border, static_cast<int>(y) - border);
				// Villages in the border ring are left out, as set_terrain also leaves them. With
				// 10 columns and a border of 1, x must lie in 0 to 7.
				if(it->second.is_village() && loc.x >= 0 && loc.y >= 0 &&
					loc.x < static_cast<int>(columns.size()) - 2 * border &&
					loc.y < static_cast<int>(columns[x].size()) - 2 * border) {
					villages.push_back(loc);
				}
			}
		}
	}

	// All checks lie behind this point. Both caches must go along with the old columns, since
	// their entries were worked out from them.
	columns_.swap(columns);
	start_slots_ = slots;
	villages_.swap(villages);
	border_size_ = border;
	map_usage_ = usage;
	border_cache_.clear();
	frequency_cache_.clear();
	full_width_ = static_cast<int>(columns_.size());
	full_height_ = columns_.empty() ? 0 : static_cast<int>(columns_[0].size());
	// Without this case an empty map with a border of 1 would get a width and height of -2.
	if(columns_.empty()) {
		width_ = 0;
		height_ = 0;
	} else {
		width_ = full_width_ - 2 * border_size_;
		height_ = full_height_ - 2 * border_size_;
	}
}

// Reverses read: the border is added back to each starting position, because the body counts cells
// from the corner of the ring.
std::string gamemap::write() const
{
	t_translation::starting_positions positions;
	for(int n = 0; n < STARTING_POSITIONS; ++n) {
		if(on_board(start_slots_[n])) {
			positions[n] = t_translation::coordinate{start_slots_[n].x + border_size_, start_slots_[n].y + border_size_};
		}
	}
	return "border_size=" + std::to_string(border_size_) + "\nusage=" + (map_usage_ == usage_map ? "map" : "mask") +
		   "\n\n" + t_translation::write_game_map(columns_, positions);
}

namespace {

// One [rule] of an overlay: four lists that decide whether it applies, and the outcome when it
// does. Only a plain, untranslatable "yes" sets use_old_.
struct overlay_rule
{
	explicit overlay_rule(const config& cfg)
		: old_(t_translation::read_list(cfg["old"].str()))
		, old_not_(t_translation::read_list(cfg["old_not"].str()))
		, new_(t_translation::read_list(cfg["new"].str()))
		, new_not_(t_translation::read_list(cfg["new_not"].str()))
		, terrain_(t_translation::read_list(cfg["terrain"].str()))
		, use_old_(!cfg["use_old"].translatable() && cfg["use_old"].str() == "yes")
	{
	}

	// An empty list sets no condition, so a rule with no lists applies to every hex. The lists are
	// patterns for terrain_matches_list, where the order of entries and the wildcards count.
	bool passes(const t_translation::terrain_code& current, const t_translation::terrain_code& incoming) const
	{
		return (old_.empty() || t_translation::terrain_matches_list(current, old_)) &&
			   (old_not_.empty() || !t_translation::terrain_matches_list(current, old_not_)) &&
			   (new_.empty() || t_translation::terrain_matches_list(incoming, new_)) &&
			   (new_not_.empty() || !t_translation::terrain_matches_list(incoming, new_not_));
	}

	t_translation::terrain_list old_, old_not_, new_, new_not_, terrain_;
	bool use_old_;
};

} // namespace

void gamemap::overlay(const gamemap& m, const config& rules_cfg, int xpos, int ypos)
{
	std::vector<overlay_rule> rules;
	for(const config* r : rules_cfg.get_children("rule")) {
		rules.emplace_back(*r);
	}

	// An odd column shift moves odd mask columns half a hex down, so they go one row lower.
	const int xodd = xpos & 1;
	// The ranges are in mask coordinates and cut off what falls outside this board. With xpos 7, a
	// board 10 wide and a mask 5 wide, x1 runs from 0 to 2.
	const int xstart = std::max(0, -xpos);
	const int xend = std::min(m.width(), width_ - xpos);
	// With an odd shift the range starts one row earlier, for the odd columns that go lower. For
	// ypos -2 it starts at 1: in an odd column that row lands on 1 - 2 + 1 = 0, while in an even
	// one it lands on -1 and is skipped below.
	const int ystart = std::max(0, -xodd - ypos);
	const int yend = std::min(m.height(), height_ - ypos);

	for(int x1 = xstart; x1 < xend; ++x1) {
		for(int y1 = ystart; y1 < yend; ++y1) {
			const int x2 = x1 + xpos;
			const int y2 = y1 + ypos + ((xodd && (x1 & 1)) ? 1 : 0);
			if(y2 < 0 || y2 >= height_) {
				continue;
			}
			const t_translation::terrain_code t = m.get_terrain(location(x1, y1));
			if(t == t_translation::FOG_CODE || t == t_translation::VOID_CODE) {
				continue;
			}
			const location target(x2, y2);
			const t_translation::terrain_code current = get_terrain(target);

			// The first rule that applies decides, so the order of the [rule] children matters.
			const overlay_rule* rule = nullptr;
			for(const overlay_rule& r : rules) {
				if(r.passes(current, t)) {
					rule = &r;
					break;
				}
			}
			// Without a rule the mask's code is laid down. With one, the first code of its terrain
			// list has priority, then use_old_ leaves the hex as it is, and otherwise the mask's
			// code is used.
			if(rule == nullptr) {
				set_terrain(target, t);
			} else if(!rule->terrain_.empty()) {
				set_terrain(target, rule->terrain_.front());
			} else if(!rule->use_old_) {
				set_terrain(target, t);
			}
		}
	}

	for(int i = 0; i < STARTING_POSITIONS; ++i) {
		if(m.start_slots_[i].valid()) {
			start_slots_[i] = m.start_slots_[i];
		}
	}
}

bool gamemap::on_board(const location& loc, bool include_border) const
{
	if(!include_border) {
		return loc.x >= 0 && loc.x < width_ && loc.y >= 0 && loc.y < height_;
	}
	// An empty board has no border cells either. With border_size_ 1 the range below would
	// otherwise accept (0, 0) and get_terrain would index an empty vector.
	if(columns_.empty()) {
		return false;
	}
	return loc.x >= -border_size_ && loc.x < width_ + border_size_ && loc.y >= -border_size_ &&
		   loc.y < height_ + border_size_;
}

// Stored cells are answered directly and never enter border_cache_. For other locations the result
// is worked out once and kept until set_terrain changes a neighbour, forget_border_terrain drops
// it or read clears the cache.
t_translation::terrain_code gamemap::get_terrain(const location& loc) const
{
	if(on_board(loc, true)) {
		return columns_[loc.x + border_size_][loc.y + border_size_];
	}

	const auto cached = border_cache_.find(loc);
	if(cached != border_cache_.end()) {
		return cached->second;
	}

	// Beyond the border ring the board's own terrain continues, but never as a
	// village or a keep: the commonest of the neighbours that qualify.
	location adj[6];
	hex_neighbours(loc, adj);
	t_translation::terrain_code candidates[6];
	int count = 0;
	for(const location& a : adj) {
		if(on_board(a)) {
			candidates[count++] = columns_[a.x + border_size_][a.y + border_size_];
		} else {
			// Neighbours off the board proper count only if their code is already cached, so a
			// result can depend on which locations were asked for before. An empty cached code is
			// no candidate.
			const auto it = border_cache_.find(a);
			if(it != border_cache_.end() && it->second != t_translation::terrain_code()) {
				candidates[count++] = it->second;
			}
		}
	}

	t_translation::terrain_code best;
	int best_count = 0;
	for(int i = 0; i < count; ++i) {
		const t_translation::terrain_code& c = candidates[i];
		if(c == best) {
			continue;
		}
		const terrain_type& info = get_terrain_info(c);
		if(info.is_village() || info.is_keep()) {
			continue;
		}
		// Counting forward is enough, because the first occurrence of a code sees all later ones.
		// For candidates A, B, A the counts are 2 for A and 1 for B, and the last A is skipped as
		// the present best. On a tie the earlier neighbour stays, as only a larger count replaces
		// it.
		int n = 1;
		for(int j = i + 1; j < count; ++j) {
			if(candidates[j] == c) {
				++n;
			}
		}
		if(n > best_count) {
			best = c;
			best_count = n;
		}
	}

	// An empty result is stored too, so the neighbours are not counted again at the next call.
	border_cache_.emplace(loc, best);
	return best;
}

void gamemap::set_terrain(const location& loc, const t_translation::terrain_code& terrain)
{
	if(!on_board(loc, true)) {
		return;
	}
	t_translation::terrain_code& cell = columns_[loc.x + border_size_][loc.y + border_size_];
	if(on_board(loc)) {
		// Both types are looked up before the cell is overwritten, since cell refers to the stored
		// code. The list changes only when the hex becomes or stops being a village, so a location
		// is not entered twice.
		const bool was_village = get_terrain_info(cell).is_village();
		const bool is_village = get_terrain_info(terrain).is_village();
		if(was_village && !is_village) {
			villages_.erase(std::remove(villages_.begin(), villages_.end(), loc), villages_.end());
		} else if(!was_village && is_village) {
			villages_.push_back(loc);
		}
	}
	if(cell != terrain) {
		// The weights describe the whole board; they are worked out again when next asked.
		frequency_cache_.clear();
	}
	cell = terrain;

	// The cached codes of the neighbours may have been chosen with this hex as a candidate.
	location adj[6];
	hex_neighbours(loc, adj);
	for(const location& a : adj) {
		border_cache_.erase(a);
	}
}

void gamemap::write_terrain(const location& loc, config& cfg) const
{
	cfg["terrain"] = t_translation::write_terrain_code(get_terrain(loc));
}

// The table is filled by the constructor and not touched by read, so a reference from here stays
// good when another map text is loaded.
const terrain_type& gamemap::get_terrain_info(const t_translation::terrain_code& terrain) const
{
	const auto it = terrain_table_.find(terrain);
	if(it != terrain_table_.end()) {
		return it->second;
	}
	return default_terrain();
}

// The callers return references, so the list needs a place to live. It is made at the first
// request, and a std::map does not move its entries when more are added.
const t_translation::terrain_list& gamemap::self_list(const t_translation::terrain_code& terrain) const
{
	auto it = undeclared_aliases_.find(terrain);
	if(it == undeclared_aliases_.end()) {
		it = undeclared_aliases_.emplace(terrain, t_translation::terrain_list(1, terrain)).first;
	}
	return it->second;
}

// The table is searched directly because get_terrain_info would answer an undeclared code with the
// void record, whose alias list names the void terrain instead of the code itself.
const t_translation::terrain_list& gamemap::underlying_mvt_terrain(const t_translation::terrain_code& terrain) const
{
	const auto it = terrain_table_.find(terrain);
	return it != terrain_table_.end() ? it->second.mvt_aliases() : self_list(terrain);
}

const t_translation::terrain_list& gamemap::underlying_def_terrain(const t_translation::terrain_code& terrain) const
{
	const auto it = terrain_table_.find(terrain);
	return it != terrain_table_.end() ? it->second.def_aliases() : self_list(terrain);
}

const t_translation::terrain_list& gamemap::underlying_union_terrain(const t_translation::terrain_code& terrain) const
{
	const auto it = terrain_table_.find(terrain);
	return it != terrain_table_.end() ? it->second.union_aliases() : self_list(terrain);
}

const gamemap::location& gamemap::starting_position(int n) const
{
	// The cast turns a negative number into a very large one, so a single comparison covers both
	// ends of the range.
	if(static_cast<unsigned>(n) < static_cast<unsigned>(STARTING_POSITIONS)) {
		return start_slots_[n];
	}
	return location::null_location;
}

// The location is stored unchecked. The null location makes the slot unset again.
void gamemap::set_starting_position(int side, const location& loc)
{
	if(static_cast<unsigned>(side) < static_cast<unsigned>(STARTING_POSITIONS)) {
		start_slots_[side] = loc;
	}
}

// Slot numbers start at 1 and the result at 0, so a match in slot 3 gives 2. If several slots hold
// the location, the lowest one answers.
int gamemap::is_starting_position(const location& loc) const
{
	for(int k = 1; k < STARTING_POSITIONS; ++k) {
		if(start_slots_[k] == loc) {
			return k - 1;
		}
	}
	return -1;
}

int gamemap::num_valid_starting_positions() const
{
	// Searching for the null location finds the first unset slot k, and the returned k - 1 is the
	// number of set slots before it. With slots 1 and 2 set and 3 unset the result is 2; with none
	// unset it is 9.
	const int first_unset = is_starting_position(location::null_location);
	return first_unset == -1 ? STARTING_POSITIONS - 1 : first_unset;
}

const std::map<t_translation::terrain_code, std::uint32_t>& gamemap::get_weighted_terrain_frequencies() const
{
	if(!frequency_cache_.empty()) {
		return frequency_cache_;
	}
	const location centre(width_ / 2, height_ / 2);
	// The distance from the corner to the centre sets the scale: a hex at that distance weighs
	// 100, and each step nearer adds 200. With a reach of 10, a hex 4 steps from the centre weighs
	// 100 + 200 * 6 = 1300. Border cells are not counted.
	const long long reach = hex_distance(location(0, 0), centre);
	for(int i = 0; i < width_; ++i) {
		for(int j = 0; j < height_; ++j) {
			const long long d = hex_distance(location(i, j), centre);
			// Unsigned 32-bit sums: a hex farther than the corner's distance subtracts.
			frequency_cache_[columns_[i + border_size_][j + border_size_]] +=
				static_cast<std::uint32_t>(100 + 200 * (reach - d));
		}
	}
	return frequency_cache_;
}
