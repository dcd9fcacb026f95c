#include "display/reports.hpp"

#include <cstdlib>
#include <iostream>

namespace {

// Stored in themes as [status] keys: never rename.
const std::string report_names[] = {"unit_description", "unit_type", "unit_race", "unit_level", "unit_amla",
	"unit_traits", "unit_status", "unit_alignment", "unit_abilities", "unit_hp", "unit_xp", "unit_advancement_options",
	"unit_moves", "unit_weapons", "unit_image", "unit_profile", "time_of_day", "turn", "gold", "villages", "num_units",
	"upkeep", "expenses", "income", "terrain", "position", "side_playing", "observers", "report_countdown",
	"report_clock", "selected_terrain", "edit_left_button_function"};

static_assert(sizeof(report_names) / sizeof(report_names[0]) == reports::NUM_REPORTS);

/** The stream's contents; the stream is left empty and ready for the next element. */
std::string take(std::stringstream& s)
{
	std::string text = s.str();
	s.str(std::string());
	s.clear();
	return text;
}

} // namespace

namespace reports {

const std::string& report_name(TYPE type)
{
	// A programming error, so it stops the program in every build.
	if(static_cast<unsigned>(type) >= NUM_REPORTS) {
		std::cerr << "Assertion failed: type < NUM_REPORTS\n";
		std::abort();
	}
	return report_names[type];
}

void report::add_text(const std::string& text, const std::string& tooltip)
{
	emplace_back(text, image::locator(), tooltip);
}

void report::add_text(std::stringstream& text, std::stringstream& tooltip)
{
	const std::string t = take(text);
	add_text(t, take(tooltip));
}

void report::add_image(const std::string& image, const std::string& tooltip)
{
	emplace_back("", image::locator(image), tooltip);
}

void report::add_image(std::stringstream& image, std::stringstream& tooltip)
{
	const std::string i = take(image);
	add_image(i, take(tooltip));
}

} // namespace reports
