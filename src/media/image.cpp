#include "media/image.hpp"

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#define ERR_DP ERR_LOG(lg::log_domain_display)

namespace image {

SDL_PixelFormat* pixel_format = nullptr;
minimap_tile_cache minimap_tiles;

namespace {

struct cache_item
{
	bool loaded = false;
	surface image;
};

using cache_type_vector = std::vector<cache_item>;

// Process-wide: one set of caches for the program. The index map is never
// emptied, so an index stays valid for the whole run.
std::map<locator::value, int> locator_index;
int next_index = 0;
std::array<cache_type_vector, NUM_TYPES> caches;

int zoom = tile_size;
int last_scaled_zoom = 0;
int red_adjust = 0, green_adjust = 0, blue_adjust = 0;

std::map<surface, surface, bool (*)(const surface&, const surface&)> reversed_images(surface_less);
std::map<locator, bool> image_existence;

void clear_cache_entries(cache_type_vector& cache)
{
	for(cache_item& item : cache) {
		item.loaded = false;
		item.image = surface();
	}
}

/** Image names from scenario or add-on data must stay inside the data folders. */
bool leaves_image_folders(const std::string& name)
{
	return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || has_parent_component(name);
}

surface load_file(const std::string& name, std::string& refusal)
{
	const std::string path = get_binary_file_location("images", name);
	// The lookup also finds folders: a folder of pictures is none.
	if(path.empty() || is_directory(path)) {
		return surface();
	}
	return load_image_file(path, &refusal);
}

surface get_hex_masked(const locator& loc)
{
	const surface image = get_image(loc, UNSCALED, false);
	const surface mask = get_image(locator(game_config::terrain_mask_image), UNSCALED, true);
	return mask_surface(image, mask);
}

surface scale_hex_to_zoom(const locator& loc)
{
	const surface hexed = get_image(loc, HEX_MASKED, true);
	if(zoom == tile_size) {
		return hexed;
	}
	return scale_surface(hexed, zoom, zoom);
}

surface scale_to_zoom(const locator& loc)
{
	assert(zoom != tile_size);
	const surface res = get_image(loc, UNSCALED, true);
	if(res.null()) {
		return surface();
	}
	return scale_surface(res, (res->w * zoom) / tile_size, (res->h * zoom) / tile_size);
}

surface adjusted(const locator& loc)
{
	const surface hex = get_image(loc, SCALED_TO_HEX, true);
	if(red_adjust != 0 || green_adjust != 0 || blue_adjust != 0) {
		return adjust_surface_colour(hex, red_adjust, green_adjust, blue_adjust);
	}
	return hex;
}

} // namespace

locator::value::value() : type_(NONE) {}

locator::value::value(const std::string& filename, const std::string& modifications)
	: type_(MODIFIED), filename_(filename), modifications_(modifications)
{
}

locator::value::value(const std::string& filename, const map_location& loc, const std::string& modifications)
	: type_(MODIFIED), filename_(filename), loc_(loc), modifications_(modifications)
{
}

bool locator::value::operator==(const value& o) const
{
	if(type_ != o.type_) {
		return false;
	}
	switch(type_) {
	case FILE:
		return filename_ == o.filename_;
	case MODIFIED:
		return filename_ == o.filename_ && loc_ == o.loc_ && modifications_ == o.modifications_;
	default:
		return false;
	}
}

bool locator::value::operator<(const value& o) const
{
	if(type_ != o.type_) {
		return type_ < o.type_;
	}
	switch(type_) {
	case FILE:
		return filename_ < o.filename_;
	case MODIFIED:
		if(filename_ != o.filename_) {
			return filename_ < o.filename_;
		}
		if(loc_.x != o.loc_.x) {
			return loc_.x < o.loc_.x;
		}
		if(loc_.y != o.loc_.y) {
			return loc_.y < o.loc_.y;
		}
		return modifications_ < o.modifications_;
	default:
		return false;
	}
}

locator::locator() : index_(-1) {}

locator::locator(const char* filename) : locator(std::string(filename)) {}

locator::locator(const std::string& filename) : index_(-1)
{
	val_.type_ = FILE;
	val_.filename_ = filename;
	const std::string::size_type tilde = filename.find('~');
	if(!filename.empty() && tilde != std::string::npos) {
		val_.modifications_ = filename.substr(tilde);
		val_.filename_ = filename.substr(0, tilde);
		val_.type_ = MODIFIED;
	}
	assign_index();
}

locator::locator(const std::string& filename, const std::string& modifications)
	: index_(-1), val_(filename, modifications)
{
	assign_index();
}

locator::locator(const std::string& filename, const map_location& loc, const std::string& modifications)
	: index_(-1), val_(filename, loc, modifications)
{
	assign_index();
}

locator::locator(const locator& a, const std::string& modifications) : index_(a.index_), val_(a.val_)
{
	if(!modifications.empty()) {
		val_.modifications_ += modifications;
		val_.type_ = MODIFIED;
		assign_index();
	}
}

void locator::assign_index()
{
	const auto found = locator_index.find(val_);
	if(found != locator_index.end()) {
		index_ = found->second;
		return;
	}
	index_ = next_index++;
	locator_index.emplace(val_, index_);
	for(cache_type_vector& cache : caches) {
		cache.emplace_back();
	}
}

manager::~manager()
{
	flush_cache();
}

surface get_image(const locator& loc, TYPE type, bool add_to_cache)
{
	if(loc.is_void() || type < UNSCALED || type >= NUM_TYPES) {
		return surface();
	}
	// At the tile size two variants are the ones they are derived from.
	TYPE cache_type = type;
	if(zoom == tile_size) {
		if(type == SCALED_TO_HEX) {
			cache_type = HEX_MASKED;
		} else if(type == SCALED_TO_ZOOM) {
			cache_type = UNSCALED;
		}
	}
	const int index = loc.get_index();
	// Making a picture may make new locators, which grow the caches: entries
	// are looked up afresh rather than held.
	auto entry = [&]() -> cache_item* {
		cache_type_vector& cache = caches[cache_type];
		return index >= 0 && static_cast<std::size_t>(index) < cache.size() ? &cache[static_cast<std::size_t>(index)]
																			: nullptr;
	};
	if(const cache_item* item = entry(); item != nullptr && item->loaded) {
		return item->image;
	}
	auto store = [&](const surface& image) {
		if(cache_item* item = entry(); add_to_cache && item != nullptr) {
			item->loaded = true;
			item->image = image;
		}
	};

	surface res;
	switch(cache_type) {
	case UNSCALED:
		res = loc.get_type() == locator::FILE ? load_from_disk(loc) : load_modified_image(loc);
		if(res.null()) {
			store(surface());
			return surface();
		}
		break;
	case HEX_MASKED:
		res = get_hex_masked(loc);
		break;
	case SCALED_TO_HEX:
		res = scale_hex_to_zoom(loc);
		break;
	case ADJUSTED:
		res = adjusted(loc);
		break;
	case SCALED_TO_ZOOM:
		res = scale_to_zoom(loc);
		break;
	case BRIGHTENED:
		res = brighten_surface(get_image(loc, ADJUSTED, true), 384);
		break;
	case SEMI_BRIGHTENED:
		res = brighten_surface(get_image(loc, ADJUSTED, true), 320);
		break;
	default:
		return surface();
	}

	res = create_optimized_surface(res);
	store(res);
	return res;
}

namespace {

// Twice as wide and high as the largest picture the game ships: a small file
// may declare a picture of gigabytes.
constexpr unsigned max_picture_side = 4096;

// A progressive JPEG takes a few scans per colour, and the decoder walks the
// whole picture for each: a file of empty scans would take minutes. At most
// as many as 64 scans of the largest picture take (an eighth of a second
// here), and never more than 256.
constexpr unsigned long long max_jpeg_scan_pixels = 64ULL * max_picture_side * max_picture_side;
constexpr unsigned long long max_jpeg_scans = 256;

unsigned big_endian(const unsigned char* p, int bytes)
{
	unsigned res = 0;
	for(int i = 0; i < bytes; ++i) {
		res = res << 8 | p[i];
	}
	return res;
}

enum class picture_format
{
	none,
	png,
	jpeg
};

/** What a picture file declares before it is decoded; the refusal says why it is not decoded. */
struct picture_head
{
	picture_format format = picture_format::none;
	unsigned width = 0, height = 0;
	std::string refusal;
};

bool is_frame_header(unsigned marker)
{
	return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/**
 * Walks the markers of a JPEG as its decoder does: fill bytes before each
 * marker, markers without a length, the entropy-coded data after each scan.
 * Anything else where a marker must be is refused.
 */
void read_jpeg_head(const unsigned char* d, std::size_t n, picture_head& head)
{
	std::size_t at = 2;
	unsigned long long scans = 0, most_scans = 0;
	bool frame = false;
	while(at < n) {
		if(d[at] != 0xFF) {
			head.refusal = "has bytes where a marker must be";
			return;
		}
		while(at < n && d[at] == 0xFF) {
			++at;
		}
		if(at == n) {
			break;
		}
		const unsigned marker = d[at++];
		if(marker == 0xD9) {
			break;
		}
		if(marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
			continue;
		}
		if(marker == 0x00 || marker == 0xD8 || at + 2 > n) {
			head.refusal = "has a marker that cannot be read";
			return;
		}
		const std::size_t length = big_endian(d + at, 2);
		if(length < 2 || at + length > n) {
			head.refusal = "has a marker that cannot be read";
			return;
		}
		if(is_frame_header(marker)) {
			if(frame || length < 8) {
				head.refusal = "has a frame header that cannot be read";
				return;
			}
			frame = true;
			head.height = big_endian(d + at + 3, 2);
			head.width = big_endian(d + at + 5, 2);
			const unsigned long long pixels = std::max(1ULL, 1ULL * head.width * head.height);
			most_scans = std::min(max_jpeg_scans, std::max(1ULL, max_jpeg_scan_pixels / pixels));
		}
		at += length;
		if(marker != 0xDA) {
			continue;
		}
		if(!frame) {
			head.refusal = "has a scan before its frame header";
			return;
		}
		if(++scans > most_scans) {
			head.refusal = "has more than the " + std::to_string(most_scans) + " scans a picture of its size takes";
			return;
		}
		// The scan's data runs to the first 0xFF that is neither a stuffed zero nor a restart marker.
		while(at < n) {
			const void* ff = std::memchr(d + at, 0xFF, n - at);
			if(ff == nullptr) {
				at = n;
				break;
			}
			at = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - d);
			if(at + 1 < n && (d[at + 1] == 0x00 || (d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7))) {
				at += 2;
			} else {
				break;
			}
		}
	}
	if(!frame) {
		head.refusal = "has no frame header";
	}
}

/** The format by its signature, never by the file's name, and the size it declares. */
picture_head read_picture_head(const std::string& data)
{
	const auto* d = reinterpret_cast<const unsigned char*>(data.data());
	const std::size_t n = data.size();
	picture_head head;
	if(n >= 24 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
		head.format = picture_format::png;
		if(big_endian(d + 8, 4) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) {
			head.refusal = "has no header that can be read";
		}
		head.width = big_endian(d + 16, 4);
		head.height = big_endian(d + 20, 4);
	} else if(n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
		head.format = picture_format::jpeg;
		read_jpeg_head(d, n, head);
	} else {
		head.refusal = "is neither PNG nor JPEG";
		return head;
	}
	if(head.refusal.empty() && (head.width == 0 || head.height == 0)) {
		head.refusal = "declares no pixels";
	}
	if(head.refusal.empty() && (head.width > max_picture_side || head.height > max_picture_side)) {
		head.refusal = "is larger than " + std::to_string(max_picture_side) + "x" + std::to_string(max_picture_side)
					   + " pixels (" + std::to_string(head.width) + "x" + std::to_string(head.height) + ")";
	}
	return head;
}

} // namespace

surface load_image_file(const std::string& path, std::string* refusal)
{
	const std::optional<std::string> data = read_data_file(path, refusal);
	if(!data) {
		return surface();
	}
	// Only the formats the game's pictures are made in are decoded: the picture
	// library's other readers take files no one checks the size or time of.
	const picture_head head = read_picture_head(*data);
	if(!head.refusal.empty()) {
		const std::string why = "The picture '" + path + "' " + head.refusal;
		ERR_DP << why << "\n";
		if(refusal != nullptr) {
			*refusal = why;
		}
		return surface();
	}
	SDL_RWops* context = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
	if(context == nullptr) {
		return surface();
	}
	surface res(head.format == picture_format::png ? IMG_LoadPNG_RW(context) : IMG_LoadJPG_RW(context));
	SDL_RWclose(context);
	return res;
}

surface load_from_disk(const locator& loc)
{
	const std::string& name = loc.get_filename();
	// A list row without an icon asks for a picture of no name: there is none to report.
	if(name.empty()) {
		return surface();
	}
	if(leaves_image_folders(name)) {
		ERR_DP << "image name '" << name << "' leaves the image folders\n";
		return surface();
	}
	// A refused file (a pipe, a device, a huge file) is logged once by the reader and replaced by nothing.
	std::string refusal;
	surface res = load_file(name, refusal);
	if(res.null() && refusal.empty()) {
		res = load_file("units/" + name, refusal);
	}
	if(res.null() && refusal.empty()) {
		ERR_DP << "could not open image '" << name << "'\n";
	}
	return res;
}

bool exists(const locator& loc)
{
	if(loc.get_type() != locator::FILE && loc.get_type() != locator::MODIFIED) {
		return false;
	}
	const auto found = image_existence.find(loc);
	if(found != image_existence.end()) {
		return found->second;
	}
	const std::string& name = loc.get_filename();
	const bool found_file = !leaves_image_folders(name) && !get_binary_file_location("images", name).empty();
	image_existence.emplace(loc, found_file);
	return found_file;
}

surface reverse_image(const surface& surf)
{
	if(surf.null()) {
		return surface();
	}
	const auto found = reversed_images.find(surf);
	if(found != reversed_images.end()) {
		return found->second;
	}
	const surface rev = flip_surface_horizontally(surf);
	if(!rev.null()) {
		reversed_images.emplace(surf, rev);
	}
	return rev;
}

void set_zoom(int amount)
{
	if(amount == zoom) {
		return;
	}
	zoom = amount;
	clear_cache_entries(caches[ADJUSTED]);
	clear_cache_entries(caches[BRIGHTENED]);
	clear_cache_entries(caches[SEMI_BRIGHTENED]);
	reversed_images.clear();
	// Back at the tile size, or at the zoom last scaled for, the scaled
	// pictures are still right (at the tile size they are not used).
	if(zoom == tile_size || zoom == last_scaled_zoom) {
		return;
	}
	clear_cache_entries(caches[SCALED_TO_HEX]);
	clear_cache_entries(caches[SCALED_TO_ZOOM]);
	last_scaled_zoom = zoom;
}

void set_colour_adjustment(int r, int g, int b)
{
	if(r == red_adjust && g == green_adjust && b == blue_adjust) {
		return;
	}
	red_adjust = r;
	green_adjust = g;
	blue_adjust = b;
	clear_cache_entries(caches[ADJUSTED]);
	clear_cache_entries(caches[BRIGHTENED]);
	clear_cache_entries(caches[SEMI_BRIGHTENED]);
	reversed_images.clear();
}

void set_pixel_format(SDL_PixelFormat* format)
{
	pixel_format = format;
	flush_cache();
}

void set_image_mask(const std::string&) {}

void flush_cache()
{
	for(cache_type_vector& cache : caches) {
		clear_cache_entries(cache);
	}
	minimap_tiles.plain.clear();
	minimap_tiles.fogged.clear();
	reversed_images.clear();
	image_existence.clear();
}

void set_wm_icon()
{
	const surface icon = get_image(locator(game_config::icon), UNSCALED, true);
	if(!icon.null()) {
		SDL_WM_SetIcon(icon.get(), nullptr);
	}
}

} // namespace image
