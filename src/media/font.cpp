#include "media/font.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "widgets/tooltips.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#define ERR_FT ERR_LOG(lg::log_domain_display)
#define WRN_FT WRN_LOG(lg::log_domain_display)
#define INF_FT INF_LOG(lg::log_domain_display)
#define DBG_FT DBG_LOG(lg::log_domain_display)

namespace font {

const SDL_Color colour_text = {221, 221, 221, 0};
const SDL_Color colour_grey = {119, 119, 119, 0};
const SDL_Color colour_light_grey = {187, 187, 187, 0};
const SDL_Color colour_green = {0, 255, 0, 0};
const SDL_Color colour_red = {255, 0, 0, 0};
const SDL_Color colour_black = {0, 0, 0, 0};
const SDL_Color colour_yellow = {255, 255, 0, 0};
const SDL_Color colour_button_text = {188, 176, 136, 0};
const SDL_Color colour_title_text = {188, 176, 136, 0};
const SDL_Color colour_terrain_label = {107, 140, 255, 0};
const SDL_Color colour_white = {255, 255, 255, 0};
// The inverse of a light grey.
const SDL_Color colour_disabled = {255 - 160, 255 - 160, 255 - 160, 0};

namespace {

std::vector<std::string> subset_files;
std::vector<int> code_point_subsets;
std::map<std::pair<int, int>, TTF_Font*> open_fonts;

/** A measured line: in int, for lines wider than an SDL_Rect holds. */
struct measured_size
{
	int w = 0;
	int h = 0;
};

// style -> size -> text -> size; bounded by line_size_entries.
std::map<int, std::map<int, std::unordered_map<std::string, measured_size>>> line_size_cache;
std::size_t line_size_entries = 0;
std::size_t line_size_bytes = 0;
// Long chat lines measured prefix by prefix would otherwise keep megabytes of keys.
constexpr std::size_t max_line_size_cache_bytes = std::size_t(2) << 20;

/** A decimal number; text that is not one reads as 0, and huge ones stop at the largest unsigned. */
unsigned read_code_point(const std::string& s)
{
	unsigned long long v = 0;
	for(char c : s) {
		if(c < '0' || c > '9') {
			break;
		}
		v = v * 10 + static_cast<unsigned>(c - '0');
		if(v > UINT_MAX) {
			return UINT_MAX;
		}
	}
	return static_cast<unsigned>(v);
}

/** The first of the candidate paths of a font file that exists; empty when none does. */
// Shipped in the fonts folder; drawn in the place of a font the reader refuses.
const char* const own_font = "DejaVuSans.ttf";

std::string find_font_file(const std::string& name)
{
	std::vector<std::string> candidates;
	if(!game_config::data_dir.empty()) {
		candidates.push_back(game_config::data_dir + "/fonts/" + name);
	}
	candidates.push_back("fonts/" + name);
	candidates.push_back(name);
	for(const std::string& c : candidates) {
		if(file_exists(c)) {
			return c;
		}
	}
	return std::string();
}

} // namespace

int clamp_font_size(int size)
{
	return std::clamp(size, min_font_size, max_font_size);
}

manager::manager()
{
	if(TTF_Init() == -1) {
		ERR_FT << "Could not initialize true type fonts\n";
		throw error();
	}
	INF_FT << "Initialized true type fonts\n";
}

manager::~manager()
{
	close_all_fonts();
	TTF_Quit();
}

bool add_font_subset(const config& fonts, std::vector<font_subset>& subsets, const std::string& name)
{
	const config* font = fonts.find_child("font", "name", translatable_string(name));
	if(font == nullptr) {
		return false;
	}
	font_subset subset;
	subset.font_file = name;
	for(const std::string& item : utils::split((*font)["codepoints"].str())) {
		const std::vector<std::string> ends = utils::split(item, '-');
		if(ends.size() == 1) {
			const unsigned n = read_code_point(ends[0]);
			subset.ranges.emplace_back(n, n);
		} else if(ends.size() == 2) {
			subset.ranges.emplace_back(read_code_point(ends[0]), read_code_point(ends[1]));
		}
	}
	subsets.push_back(std::move(subset));
	return true;
}

bool load_font_config(const config& root)
{
	const config* fonts = root.child("fonts");
	if(fonts == nullptr) {
		return false;
	}
	std::set<std::string> unordered;
	for(const config* f : fonts->get_children("font")) {
		unordered.insert((*f)["name"].str());
	}
	std::vector<font_subset> subsets;
	for(const std::string& name : utils::split((*fonts)["order"].str())) {
		add_font_subset(*fonts, subsets, name);
		unordered.erase(name);
	}
	for(const std::string& name : unordered) {
		add_font_subset(*fonts, subsets, name);
	}
	if(subsets.empty()) {
		return false;
	}
	set_font_subsets(subsets);
	// Entries whose files are all missing leave nothing to draw with.
	return !subset_files.empty();
}

bool load_font_config()
{
	config cfg;
	try {
		scoped_istream stream = preprocess_file("data/hardwired/fonts.cfg");
		read_kvl(cfg, *stream);
	} catch(const config::error& e) {
		ERR_FT << "could not read fonts.cfg:\n" << e.message << "\n";
		return false;
	} catch(const preproc_config::error& e) {
		ERR_FT << "could not read fonts.cfg:\n" << e.message << "\n";
		return false;
	}
	return load_font_config(cfg);
}

void set_font_subsets(const std::vector<font_subset>& subsets)
{
	close_all_fonts();
	code_point_subsets.reserve(max_code_points);
	for(const font_subset& s : subsets) {
		if(find_font_file(s.font_file).empty()) {
			WRN_FT << "Failed opening font file '" << s.font_file << "': No such file or directory\n";
			continue;
		}
		const int index = static_cast<int>(subset_files.size());
		subset_files.push_back(s.font_file);
		for(const auto& range : s.ranges) {
			// Only 16-bit values are ever looked up, so nothing past them is kept.
			const std::size_t top = std::min<std::size_t>(std::max(range.first, range.second), max_code_points - 1);
			if(top >= code_point_subsets.size()) {
				code_point_subsets.resize(top + 1, -1);
			}
			const std::size_t last = std::min<std::size_t>(range.second, max_code_points - 1);
			for(std::size_t cp = range.first; cp <= last; ++cp) {
				if(code_point_subsets[cp] < 0) {
					code_point_subsets[cp] = index;
				}
			}
		}
	}
}

TTF_Font* open_font(int subset, int size)
{
	size = clamp_font_size(size);
	const auto key = std::make_pair(subset, size);
	const auto it = open_fonts.find(key);
	if(it != open_fonts.end()) {
		return it->second;
	}
	if(subset < 0 || static_cast<std::size_t>(subset) >= subset_files.size()) {
		return nullptr;
	}
	const std::string& name = subset_files[static_cast<std::size_t>(subset)];
	const std::string path = find_font_file(name);
	if(path.empty()) {
		ERR_FT << "Failed opening font: '" << (game_config::data_dir.empty() ? "fonts/" + name : name)
			   << "': No such file or directory\n";
		return nullptr;
	}
	// The font reads from the context as long as it is open and closes it with itself.
	std::string refusal;
	SDL_RWops* context = rwops_from_data_file(path, &refusal);
	TTF_Font* font = context == nullptr ? nullptr : TTF_OpenFontRW(context, 1, size);
	if(font == nullptr && !refusal.empty()) {
		// Already in the log, once: every line drawn would read the file again. The game's own
		// font draws in its place, or there would be no text at all.
		const std::string own = find_font_file(own_font);
		if(!own.empty() && own != path) {
			SDL_RWops* own_context = rwops_from_data_file(own, nullptr);
			font = own_context == nullptr ? nullptr : TTF_OpenFontRW(own_context, 1, size);
		}
		if(font == nullptr) {
			open_fonts.emplace(key, nullptr);
			return nullptr;
		}
	}
	if(font == nullptr) {
		ERR_FT << "Failed opening font: TTF_OpenFont: " << SDL_GetError() << "\n";
		return nullptr;
	}
	TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
	INF_FT << "Inserting font...\n";
	open_fonts.emplace(key, font);
	return font;
}

int get_max_height(int size)
{
	TTF_Font* font = open_font(0, size);
	return font == nullptr ? 0 : TTF_FontHeight(font);
}

void close_all_fonts()
{
	for(auto& f : open_fonts) {
		if(f.second != nullptr) {
			TTF_CloseFont(f.second);
		}
	}
	open_fonts.clear();
	subset_files.clear();
	code_point_subsets.clear();
	line_size_cache.clear();
	line_size_entries = 0;
	line_size_bytes = 0;
}

const std::vector<std::string>& get_subset_files()
{
	return subset_files;
}

int get_code_point_subset(unsigned code_point)
{
	// The whole code point: one beyond the table has no subset.
	return code_point < code_point_subsets.size() ? code_point_subsets[code_point] : -1;
}

std::size_t code_point_table_size()
{
	return code_point_subsets.size();
}

std::string valid_utf8_prefix(const std::string& text)
{
	std::string::const_iterator good = text.begin();
	try {
		for(utils::utf8_iterator ch(text), end = utils::utf8_iterator::end(text); ch != end; ++ch) {
			good = ch.position().second;
		}
		return text;
	} catch(const utils::invalid_utf8_exception&) {
		WRN_FT << "Invalid UTF-8 string: \"" << text << "\"\n";
	}
	return std::string(text.begin(), good);
}

namespace {

/** Whether @a text is whole UTF-8, without a word in the log. */
bool is_valid_utf8(const std::string& text)
{
	if(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
		return true;
	}
	try {
		for(utils::utf8_iterator ch(text), end = utils::utf8_iterator::end(text); ch != end; ++ch) {
		}
		return true;
	} catch(const utils::invalid_utf8_exception&) {
		return false;
	}
}

/** The whole code point at @a ch: the iterator keeps only the low 16 bits. */
unsigned full_code_point(const utils::utf8_iterator& ch)
{
	const auto& bytes = ch.position();
	const std::size_t size = static_cast<std::size_t>(bytes.second - bytes.first);
	const unsigned lead = static_cast<unsigned char>(*bytes.first);
	if(size <= 1) {
		return lead;
	}
	unsigned value = lead & (0xFFu >> (size + 1));
	for(auto it = bytes.first + 1; it != bytes.second; ++it) {
		value = (value << 6) | (static_cast<unsigned char>(*it) & 0x3Fu);
	}
	return value;
}

} // namespace

std::vector<text_run> split_into_runs(const std::string& text)
{
	std::vector<text_run> runs;
	if(text.empty()) {
		return runs;
	}
	try {
		utils::utf8_iterator ch(text);
		const utils::utf8_iterator end = utils::utf8_iterator::end(text);
		text_run current;
		current.subset = std::max(get_code_point_subset(full_code_point(ch)), 0);
		for(; ch != end; ++ch) {
			const unsigned cp = full_code_point(ch);
			const int subset = get_code_point_subset(cp);
			if(subset >= 0 && subset != current.subset) {
				if(!current.utf8.empty()) {
					current.code_units.push_back(0);
					runs.push_back(std::move(current));
				}
				current = text_run();
				current.subset = subset;
			}
			// SDL_ttf reads 16-bit characters only: one beyond them shows as the
			// replacement character, not as the character of its low bits.
			current.code_units.push_back(static_cast<Uint16>(cp > 0xffff ? 0xfffd : cp));
			current.utf8.append(ch.position().first, ch.position().second);
		}
		if(!current.utf8.empty()) {
			current.code_units.push_back(0);
			runs.push_back(std::move(current));
		}
	} catch(const utils::invalid_utf8_exception&) {
		WRN_FT << "Invalid UTF-8 string: \"" << text << "\"\n";
	}
	return runs;
}

int text_hash(const std::string& text)
{
	std::uint32_t h = 0;
	for(char ch : text) {
		const std::int32_t c = static_cast<signed char>(ch);
		// The right shift is arithmetic on the signed value.
		const std::uint32_t high = static_cast<std::uint32_t>(static_cast<std::int32_t>(h) >> 23);
		h = (h << 9) | high;
		h ^= static_cast<std::uint32_t>(c);
	}
	return static_cast<int>(h);
}

cached_text::cached_text(const std::string& text, int size, const SDL_Color& colour, int style)
	: hash_(text_hash(text)), size_(size), colour_(colour), style_(style), text_(text)
{
}

bool cached_text::matches(const cached_text& o) const
{
	return matches(o.hash_, o.text_, o.size_, o.colour_, o.style_);
}

bool cached_text::matches(int hash, const std::string& text, int size, const SDL_Color& colour, int style) const
{
	return hash_ == hash && size_ == size && style_ == style && colors_equal(colour_, colour) && text_ == text;
}

namespace {

/** Sets a font's style for its lifetime, for a shared font that must stay in its normal style. */
class font_style_setter
{
public:
	font_style_setter(TTF_Font* font, int style) : font_(font), previous_(TTF_GetFontStyle(font))
	{
		TTF_SetFontStyle(font_, style);
	}
	~font_style_setter() { TTF_SetFontStyle(font_, previous_); }
	font_style_setter(const font_style_setter&) = delete;
	font_style_setter& operator=(const font_style_setter&) = delete;

private:
	TTF_Font* font_;
	int previous_;
};

/**
 * The library's italic places each slanted glyph where the upright one would
 * start, so letters with a descender or a wide top drift and the spaces around
 * them shrink or grow. Italic is drawn here instead: the upright line, each row
 * moved right by its height above the bottom row times this slant.
 */
constexpr double italic_slant = 0.2;

int drawn_style(int style)
{
	return style & ~TTF_STYLE_ITALIC;
}

/** How much wider an italic image of @a height rows is than the upright one. */
int slant_width(int style, int height)
{
	return (style & TTF_STYLE_ITALIC) != 0 && height > 1 ? static_cast<int>(std::ceil((height - 1) * italic_slant)) : 0;
}

/** @a upright (32 bits per pixel) slanted as slant_width says; other images as they are. */
surface slanted(const surface& upright, int style)
{
	const int extra = upright.null() ? 0 : slant_width(style, upright->h);
	if(extra == 0 || upright->format->BytesPerPixel != 4) {
		return upright;
	}
	const SDL_PixelFormat& f = *upright->format;
	surface out(SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, upright->w + extra, upright->h, 32, f.Rmask, f.Gmask,
		f.Bmask, f.Amask));
	if(out.null()) {
		return upright;
	}
	SDL_FillRect(out.get(), nullptr, 0);
	SDL_LockSurface(upright.get());
	SDL_LockSurface(out.get());
	for(int y = 0; y < upright->h; ++y) {
		const int shift = static_cast<int>(std::lround((upright->h - 1 - y) * italic_slant));
		const auto* from = static_cast<const Uint8*>(upright->pixels) + y * upright->pitch;
		auto* to = static_cast<Uint8*>(out->pixels) + y * out->pitch + shift * 4;
		std::memcpy(to, from, static_cast<std::size_t>(upright->w) * 4);
	}
	SDL_UnlockSurface(out.get());
	SDL_UnlockSurface(upright.get());
	return out;
}

} // namespace

namespace {

/**
 * SDL_ttf moves only a text's first glyph right when it reaches left of its
 * origin; a later glyph reaching left of the image's edge (a wide combining
 * mark after a narrow letter, anything after a zero-width character) is
 * written before the image's pixels. Such a glyph starts a run of its own.
 * The slack covers kerning, which SDL_ttf applies and does not report.
 */
std::vector<text_run> runs_drawable_by(TTF_Font* font, int size, text_run run)
{
	std::vector<text_run> pieces;
	const int slack = size / 8 + 1;
	utils::utf8_iterator ch(run.utf8);
	const utils::utf8_iterator end = utils::utf8_iterator::end(run.utf8);
	text_run current;
	current.subset = run.subset;
	int pen = 0;
	for(const Uint16 unit : run.code_units) {
		if(unit == 0) {
			break;
		}
		int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
		if(TTF_GlyphMetrics(font, unit, &minx, &maxx, &miny, &maxy, &advance) != 0) {
			minx = advance = 0;
		}
		if(!current.code_units.empty() && pen + minx - slack < 0) {
			current.code_units.push_back(0);
			pieces.push_back(std::move(current));
			current = text_run();
			current.subset = run.subset;
			pen = 0;
		}
		if(current.code_units.empty() && minx < 0) {
			pen = -minx;
		}
		pen += advance;
		current.code_units.push_back(unit);
		if(ch != end) {
			current.utf8.append(ch.position().first, ch.position().second);
			++ch;
		}
	}
	if(pieces.empty()) {
		return {std::move(run)};
	}
	if(!current.code_units.empty()) {
		current.code_units.push_back(0);
		pieces.push_back(std::move(current));
	}
	return pieces;
}

} // namespace

void cached_text::measure()
{
	if(!split_) {
		std::vector<text_run> runs;
		for(text_run& run : split_into_runs(text_)) {
			TTF_Font* font = open_font(run.subset, size_);
			if(font == nullptr) {
				runs.push_back(std::move(run));
				continue;
			}
			const font_style_setter style(font, drawn_style(style_));
			for(text_run& piece : runs_drawable_by(font, size_, std::move(run))) {
				runs.push_back(std::move(piece));
			}
		}
		runs_ = std::move(runs);
		split_ = true;
	}
	width_ = 0;
	height_ = 0;
	for(text_run& run : runs_) {
		TTF_Font* font = open_font(run.subset, size_);
		if(font == nullptr) {
			continue;
		}
		const font_style_setter style(font, drawn_style(style_));
		if(run.code_units.empty() || run.code_units.back() != 0) {
			run.code_units.push_back(0);
		}
		int w = 0, h = 0;
		TTF_SizeUNICODE(font, run.code_units.data(), &w, &h);
		width_ += w + slant_width(style_, h);
		height_ = std::max(height_, h);
	}
}

int cached_text::width()
{
	if(width_ == -1) {
		measure();
	}
	return width_;
}

int cached_text::height()
{
	if(width_ == -1) {
		measure();
	}
	return height_;
}

const std::vector<surface>& cached_text::images()
{
	if(rendered_) {
		return images_;
	}
	rendered_ = true;
	if(width() > 4096) {
		return images_;
	}
	for(text_run& run : runs_) {
		TTF_Font* font = open_font(run.subset, size_);
		if(font == nullptr) {
			continue;
		}
		const font_style_setter style(font, drawn_style(style_));
		surface image = slanted(surface(TTF_RenderUNICODE_Blended(font, run.code_units.data(), colour_)), style_);
		if(!image.null()) {
			images_.push_back(std::move(image));
		}
	}
	return images_;
}

std::size_t cached_text::bytes() const
{
	std::size_t n = sizeof(cached_text) + text_.capacity();
	for(const text_run& run : runs_) {
		n += sizeof(text_run) + run.utf8.capacity() + run.code_units.capacity() * sizeof(Uint16);
	}
	for(const surface& image : images_) {
		n += static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->h);
	}
	return n;
}

namespace {

/** A cached line and what it took when last counted. */
struct kept_text
{
	cached_text line;
	std::size_t counted = 0;
};

struct text_cache_state
{
	std::list<kept_text> lines;
	/** The sum of the lines' counted bytes. */
	std::size_t held = 0;
	unsigned max_size = 50;
	unsigned long lookups = 0;
	unsigned long hits = 0;

	/**
	 * Counts the front line again: a line grows only while it is the one a lookup handed out (measured and
	 * rendered after it is found), so the others' counts stay true.
	 */
	void recount_front()
	{
		if(!lines.empty()) {
			kept_text& front = lines.front();
			held -= front.counted;
			front.counted = front.line.bytes();
			held += front.counted;
		}
	}
	void drop_oldest()
	{
		held -= lines.back().counted;
		lines.pop_back();
	}
};

text_cache_state& cache()
{
	static text_cache_state state;
	return state;
}

} // namespace

namespace {

/** The cached line matching the parts, moved to the front; else a new one made by @a add at the front. */
template<typename Add>
cached_text& find_line(int hash, const std::string& text, int size, const SDL_Color& colour, int style, const Add& add)
{
	text_cache_state& c = cache();
	c.recount_front();
	auto it = std::find_if(c.lines.begin(), c.lines.end(),
		[&](const kept_text& t) { return t.line.matches(hash, text, size, colour, style); });
	if(it != c.lines.end()) {
		if(it != c.lines.begin()) {
			c.lines.splice(c.lines.begin(), c.lines, it);
		}
		++c.hits;
	} else {
		if(c.lines.size() >= c.max_size && !c.lines.empty()) {
			c.drop_oldest();
		}
		// Long lines of a chat are some 65 KB each; a thousand of them would hold 65 MB of pictures.
		while(c.held > max_text_cache_bytes) {
			c.drop_oldest();
		}
		c.lines.push_front(kept_text{add()});
		c.recount_front();
	}
	if(++c.lookups % 1000 == 0) {
		DBG_FT << "Text cache: " << c.lookups << " lookups, " << (c.hits / 10) << "% hits\n";
		c.hits = 0;
	}
	return c.lines.front().line;
}

} // namespace

cached_text& text_cache::find(const cached_text& key)
{
	return find_line(key.hash_, key.text_, key.size_, key.colour_, key.style_, [&key] { return key; });
}

cached_text& text_cache::find(const std::string& text, int size, const SDL_Color& colour, int style)
{
	return find_line(text_hash(text), text, size, colour, style,
		[&] { return cached_text(text, size, colour, style); });
}

void text_cache::resize(unsigned n)
{
	text_cache_state& c = cache();
	DBG_FT << "Text cache: resize from: " << c.max_size << " to: " << n << " items in cache: " << c.lines.size()
		   << "\n";
	while(c.lines.size() > n) {
		c.drop_oldest();
	}
	c.max_size = n;
}

std::size_t text_cache::size()
{
	return cache().lines.size();
}

unsigned text_cache::capacity()
{
	return cache().max_size;
}

std::size_t text_cache::bytes()
{
	std::size_t n = 0;
	for(const kept_text& kept : cache().lines) {
		n += kept.line.bytes();
	}
	return n;
}

bool text_cache::contains(const cached_text& key)
{
	const auto& lines = cache().lines;
	return std::any_of(lines.begin(), lines.end(), [&key](const kept_text& t) { return t.line.matches(key); });
}

std::vector<std::string> text_cache::texts()
{
	std::vector<std::string> result;
	for(const kept_text& t : cache().lines) {
		result.push_back(t.line.text());
	}
	return result;
}

void text_cache::clear()
{
	// The statistics are of the lines held: they start afresh with the cache.
	text_cache_state& c = cache();
	c.lines.clear();
	c.held = 0;
	c.lookups = 0;
	c.hits = 0;
}

void set_text_cache_mode(bool normal)
{
	text_cache::resize(normal ? 50 : 1000);
}

namespace {

/** The 16-bit extent of an SDL_Rect: clamped, never wrapped. */
Uint16 rect_extent(int v)
{
	return static_cast<Uint16>(std::clamp(v, 0, 0xffff));
}

measured_size measure_line(const std::string& text, int size, int style)
{
	auto& texts = line_size_cache[style][size];
	const auto it = texts.find(text);
	if(it != texts.end()) {
		return it->second;
	}
	cached_text line(text, size, colour_black, style);
	const measured_size r = {line.width(), line.height()};
	// Text boxes measure every prefix of every line typed: beyond the bound the
	// cache starts again rather than grow for the whole run.
	if(line_size_entries >= max_line_size_cache || line_size_bytes + text.size() > max_line_size_cache_bytes) {
		line_size_cache.clear();
		line_size_entries = 0;
		line_size_bytes = 0;
		line_size_cache[style][size].emplace(text, r);
	} else {
		texts.emplace(text, r);
	}
	++line_size_entries;
	line_size_bytes += text.size();
	return r;
}

} // namespace

SDL_Rect line_size(const std::string& text, int size, int style)
{
	const measured_size m = measure_line(text, size, style);
	return SDL_Rect{0, 0, rect_extent(m.w), rect_extent(m.h)};
}

int line_width(const std::string& text, int size, int style)
{
	return measure_line(text, size, style).w;
}

std::size_t line_size_cache_size()
{
	return line_size_entries;
}

surface get_rendered_text(const std::string& text, int size, const SDL_Color& colour, int style)
{
	// Most texts are one line of one font: hand out the cached image itself.
	if(text.find('\n') == std::string::npos) {
		const std::vector<surface>& images = text_cache::find(text, size, colour, style).images();
		if(images.empty()) {
			return surface();
		}
		if(images.size() == 1) {
			surface image = images.front();
			SDL_SetAlpha(image.get(), SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
			return image;
		}
	}
	struct kept_line
	{
		std::vector<surface> images;
	};
	std::vector<kept_line> lines;
	int width = 0, height = 0;
	for(const std::string& line : utils::split(text, '\n', utils::REMOVE_EMPTY)) {
		cached_text& cached = text_cache::find(line, size, colour, style);
		const std::vector<surface>& images = cached.images();
		if(images.empty()) {
			continue;
		}
		lines.push_back(kept_line{images});
		width = std::max(width, cached.width());
		height += cached.height();
	}
	if(lines.empty()) {
		return surface();
	}
	if(lines.size() == 1 && lines.front().images.size() == 1) {
		surface image = lines.front().images.front();
		SDL_SetAlpha(image.get(), SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
		return image;
	}
	surface result = make_compatible_surface(lines.front().images.front(), width, height);
	if(result.null()) {
		return surface();
	}
	int y = 0;
	for(const kept_line& line : lines) {
		int x = 0;
		int tallest = 0;
		for(const surface& image : line.images) {
			// The cached images are shared: copy their alpha for this blit, then
			// let their other holders blend with them again.
			const Uint32 flags = image->flags & (SDL_SRCALPHA | SDL_RLEACCEL);
			const Uint8 alpha = image->format->alpha;
			SDL_SetAlpha(image.get(), 0, 0);
			SDL_Rect dst = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
			SDL_BlitSurface(image.get(), nullptr, result.get(), &dst);
			SDL_SetAlpha(image.get(), flags, alpha);
			x += image->w;
			tallest = std::max(tallest, image->h);
		}
		y += tallest;
	}
	return result;
}

std::string readable_markup(rgb_color c)
{
	// Raised until it stands out from the lighter of the two; the darker one then follows.
	return rgb_to_markup(readable_on(readable_on(c, backdrop_button), backdrop_selection));
}

std::string make_text_ellipsis(const std::string& input, int size, int max_width, bool plain, int style)
{
	static const std::string ellipsis = "...";
	const std::string text = valid_utf8_prefix(input);
	auto measured = [plain](const std::string& s) { return plain ? s : strip_markup(s); };

	if(line_width(measured(text), size, style) <= max_width) {
		return text;
	}
	if(line_width(ellipsis, size, style) > max_width) {
		return std::string();
	}
	std::string prefix;
	for(utils::utf8_iterator ch(text), end = utils::utf8_iterator::end(text); ch != end; ++ch) {
		const std::string character(ch.position().first, ch.position().second);
		if(line_width(measured(prefix + character + ellipsis), size, style) > max_width) {
			return prefix + ellipsis;
		}
		prefix += character;
	}
	return text;
}

SDL_Rect draw_text_line_to_surface(const surface& target, const SDL_Rect& area, int size, const SDL_Color& colour,
	const std::string& text, int x, int y, bool use_tooltips, int style)
{
	if(target.null()) {
		// Only measured: the size cache holds many more lines than the image cache
		// (a menu of a thousand rows measures every cell whenever its items change).
		return line_size(text, size, style);
	}

	// Most lines fit as they are: measured once, drawn without a copy. A bold or
	// italic line is wider than a plain one, and a line that starts inside the
	// area has only the rest of it.
	const int width = line_width(text, size, style);
	const int room = x == -1 ? area.w : std::max(0, area.x + area.w - x);
	std::string cut;
	const std::string* shortened = &text;
	if(width > room || !is_valid_utf8(text)) {
		cut = make_text_ellipsis(text, size, room, true, style);
		shortened = &cut;
	}

	const surface image = get_rendered_text(*shortened, size, colour, style);
	if(image.null()) {
		return SDL_Rect{0, 0, 0, 0};
	}

	SDL_Rect dest;
	dest.x = static_cast<Sint16>(x == -1 ? area.w / 2 - image->w / 2 : x);
	dest.y = static_cast<Sint16>(y == -1 ? area.h / 2 - image->h / 2 : y);
	dest.w = static_cast<Uint16>(image->w);
	dest.h = static_cast<Uint16>(image->h);

	if(width > room) {
		tooltips_add(dest, text);
	}

	if(dest.x + dest.w > area.x + area.w) {
		dest.w = static_cast<Uint16>(std::max(0, area.x + area.w - dest.x));
	}
	if(dest.y + dest.h > area.y + area.h) {
		dest.h = static_cast<Uint16>(std::max(0, area.y + area.h - dest.y));
	}

	SDL_Rect src = {0, 0, dest.w, dest.h};
	SDL_BlitSurface(image.get(), &src, target.get(), &dest);

	if(use_tooltips) {
		tooltips_add(dest, text);
	}
	return dest;
}

SDL_Rect draw_text_line(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour, const std::string& text,
	int x, int y, bool use_tooltips, int style)
{
	const surface target = gui == nullptr ? surface() : gui->get_surface();
	return draw_text_line_to_surface(target, area, size, colour, text, x, y, use_tooltips, style);
}

} // namespace font
