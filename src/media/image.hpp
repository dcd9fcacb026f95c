#pragma once

// Pictures and their caches. Every picture is asked for with a locator (the
// file, an optional hex to cut out of it and an optional modification chain)
// and a variant; each variant has a cache indexed by the locator's dense
// index, filled on demand and emptied by zoom, colour and format changes.
// Main thread only.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

namespace image {

/** The name of a picture; locators with equal values share one cache index. */
class locator
{
public:
	enum type
	{
		NONE = 0,
		FILE = 1,
		MODIFIED = 2
	};

	/** The identity of a picture. */
	struct value
	{
		value();
		value(const std::string& filename, const std::string& modifications);
		value(const std::string& filename, const map_location& loc, const std::string& modifications);

		bool operator==(const value& o) const;
		bool operator<(const value& o) const;

		type type_;
		std::string filename_;
		map_location loc_;
		std::string modifications_;
	};

	/** The empty locator: no picture, no index. */
	locator();
	/** A file; a "~" in the name starts a modification chain. */
	locator(const char* filename);
	locator(const std::string& filename);
	/** A file with a modification chain (the name is taken as it is). */
	locator(const std::string& filename, const std::string& modifications);
	locator(const char* filename, const std::string& modifications) : locator(std::string(filename), modifications) {}
	/** A hex of a larger picture at @a loc, with a modification chain. */
	locator(const std::string& filename, const map_location& loc, const std::string& modifications = "");
	/** @a a with @a modifications appended to its chain. */
	locator(const locator& a, const std::string& modifications);

	bool operator==(const locator& a) const { return index_ == a.index_; }
	bool operator!=(const locator& a) const { return index_ != a.index_; }
	bool operator<(const locator& a) const { return index_ < a.index_; }

	int get_index() const { return index_; }
	type get_type() const { return val_.type_; }
	const std::string& get_filename() const { return val_.filename_; }
	const map_location& get_loc() const { return val_.loc_; }
	const std::string& get_modifications() const { return val_.modifications_; }
	bool is_void() const { return val_.type_ == NONE; }

private:
	void assign_index();

	int index_;
	value val_;
};

/** The variants of a picture. */
enum TYPE
{
	UNSCALED = 0,        ///< as loaded or built
	HEX_MASKED = 1,      ///< cut to the hex shape by the terrain mask
	SCALED_TO_HEX = 2,   ///< hex-masked and scaled to the hex size
	ADJUSTED = 3,        ///< SCALED_TO_HEX with the colour adjustment
	SCALED_TO_ZOOM = 4,  ///< UNSCALED scaled by the zoom
	BRIGHTENED = 5,      ///< ADJUSTED times 1.5
	SEMI_BRIGHTENED = 6, ///< ADJUSTED times 1.25
	NUM_TYPES = 7
};

/** The hex size at which pictures are drawn as loaded. */
constexpr int tile_size = 72;

/** The screen's pixel format as the video layer last set it; null before the first mode. Not owned. */
extern SDL_PixelFormat* pixel_format;

/** The minimap builder's tiles by terrain, for plain and for fogged hexes; a flush empties both. */
struct minimap_tile_cache
{
	std::map<t_translation::terrain_code, surface> plain;
	std::map<t_translation::terrain_code, surface> fogged;
};
extern minimap_tile_cache minimap_tiles;

/** Flushes every cache when it ends. */
class manager
{
public:
	manager() = default;
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;
};

/**
 * The picture of @a loc in the variant @a type; null when it cannot be made.
 * With @a add_to_cache a newly made picture (or its absence) is kept.
 */
surface get_image(const locator& loc, TYPE type = UNSCALED, bool add_to_cache = true);

/**
 * The picture in the file at @a path, read as data files are; null when it
 * cannot be read or is no picture. @a refusal (when given) then says why for a
 * file that is there but refused, which is already in the log.
 */
surface load_image_file(const std::string& path, std::string* refusal = nullptr);

/** The picture of a FILE locator from the images folders; null (and logged) when missing or outside them. */
surface load_from_disk(const locator& loc);

/** Whether the locator's file is in an images folder; names that leave the folders are not. */
bool exists(const locator& loc);

/** The left-right mirror of @a surf, kept until the zoom or colour adjustment changes. */
surface reverse_image(const surface& surf);

/** The hex size; a change empties the caches that depend on it. */
void set_zoom(int amount);
/** The time of day's colour shift; a change empties the caches that depend on it. */
void set_colour_adjustment(int r, int g, int b);
/** Keeps the screen's pixel format and flushes every cache; the video layer calls it at every mode set. */
void set_pixel_format(SDL_PixelFormat* format);
/** A time-of-day mask name; masks are not drawn, so it has no effect. */
void set_image_mask(const std::string& image_name);
/** Empties every cache; the locator indices stay valid. */
void flush_cache();

/** Sets the window icon from the game icon; a missing icon leaves it as it is. */
void set_wm_icon();

/** The picture of a MODIFIED locator: the hex cut, then the chain. Null when it cannot be made. */
surface load_modified_image(const locator& loc);

/** The colour id of each side, in side order, that "~TC" reads; null empties the list. */
void set_team_colors(const std::vector<std::string>* colors = nullptr);

} // namespace image
