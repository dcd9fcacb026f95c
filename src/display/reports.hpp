#pragma once

// The 32 kinds of sidebar report, with the names the theme's status items use
// as keys, and a report's content: an ordered list of texts and pictures, each
// with an optional tooltip.

#include "media/image.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace reports {

// The numbers and names are the keys of the themes' [status] items: never reorder them.
enum TYPE
{
	UNIT_DESCRIPTION,
	UNIT_TYPE,
	UNIT_RACE,
	UNIT_LEVEL,
	UNIT_AMLA,
	UNIT_TRAITS,
	UNIT_STATUS,
	UNIT_ALIGNMENT,
	UNIT_ABILITIES,
	UNIT_HP,
	UNIT_XP,
	UNIT_ADVANCEMENT_OPTIONS,
	UNIT_MOVES,
	UNIT_WEAPONS,
	UNIT_IMAGE,
	UNIT_PROFILE,
	TIME_OF_DAY,
	TURN,
	GOLD,
	VILLAGES,
	NUM_UNITS,
	UPKEEP,
	EXPENSES,
	INCOME,
	TERRAIN,
	POSITION,
	SIDE_PLAYING,
	OBSERVERS,
	REPORT_COUNTDOWN,
	REPORT_CLOCK,
	SELECTED_TERRAIN,
	EDIT_LEFT_BUTTON_FUNCTION,
	NUM_REPORTS
};

/** The name of kind @a type, for the whole run; a kind of NUM_REPORTS or more stops the program. */
const std::string& report_name(TYPE type);

/** One text or picture of a report; a text element has an image with an empty file name. */
struct element
{
	element() = default;
	element(const std::string& t, const image::locator& i, const std::string& tip) : image(i), text(t), tooltip(tip) {}

	bool operator==(const element& o) const { return o.text == text && o.image == image && o.tooltip == tooltip; }
	bool operator!=(const element& o) const { return !(o == *this); }

	image::locator image;
	std::string text;
	std::string tooltip;
};

/** A report: its elements in drawing order. Empty shows nothing. */
struct report : std::vector<element>
{
	void add_text(const std::string& text, const std::string& tooltip);
	/** Appends the contents of the two streams as one text element and empties both. */
	void add_text(std::stringstream& text, std::stringstream& tooltip);
	/** An element showing @a image (a "~" starts its modifications), no text. */
	void add_image(const std::string& image, const std::string& tooltip);
	/** Appends the contents of the two streams as one image element and empties both. */
	void add_image(std::stringstream& image, std::stringstream& tooltip);
};

} // namespace reports
