/*
 * Builds help topics and sections from the installed game data. generate_sections makes a config
 * node per race whose generator name has the "units:" form that generate_topics dispatches on, and
 * the two name-based builders collect abilities or weapon specials in a linked_names before
 * turning them into topics. All of them walk the shown unit types in id order, so where several
 * types describe the same name, the lowest id wins. A shown type can still ask to be kept out of
 * the help: its topic is then made with a hidden id, and lists do not link to it.
 */
#include "help/help_generators.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "help/help.hpp"
#include "help/help_markup.hpp"
#include "help/unit_topic_generator.hpp"
#include "preferences/game/game_preferences.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace help {

namespace {

// std::sort is not stable, so topics whose titles compare equal may end up in any order.
void sort_by_title(std::vector<topic>& topics)
{
	std::sort(topics.begin(), topics.end(),
		[](const topic& a, const topic& b) { return title_less(a.title, b.title); });
}

/** The name translated once more, its first character upper-cased (kept as it is when it is no UTF-8). */
std::string generated_title(const std::string& name)
{
	const std::string translated = gettext_or_empty(name);
	try {
		return utils::capitalize(translated);
	} catch(const utils::invalid_utf8_exception&) {
		return translated;
	}
}

/** The description without its leading "Name:" and the character after the colon. */
std::string strip_description_name(const std::string& description)
{
	// For "Name: text" the colon is at 4 and the result starts at 6, giving "text". For "Name:"
	// the start would be 6 in a string of 5, where substr throws, so it is clamped to the size and
	// the result is empty.
	const std::size_t colon = description.find(':');
	if(colon == std::string::npos) {
		return description;
	}
	return description.substr(std::min(description.size(), colon + 2));
}

// Falls back to the "Miscellaneous" title when no data is installed or the race has no entry, so a
// unit type of an unregistered race still gets a titled page.
std::string race_title(const std::string& race)
{
	const game_data* data = installed_game_data();
	if(data != nullptr) {
		const auto r = data->races.find(race);
		if(r != data->races.end()) {
			return r->second.plural_name().str();
		}
	}
	return sgettext("race^Miscellaneous");
}

/** Names (abilities, weapon specials) with the description the first type gave and the links of their types. */
struct linked_names
{
	bool described(const std::string& name) const { return descriptions.count(name) != 0; }
	void describe(const std::string& name, const std::string& description)
	{
		descriptions[name] = strip_description_name(description);
	}
	/** Every name gets a link list; types kept out of the help add no link to it. */
	void link(const std::string& name, const unit_type& type)
	{
		// The operator[] creates the entry even when the type adds no link. topics() relies on
		// that, because it looks each described name up with at().
		std::set<std::string>& set = links[name];
		if(!type.hide_help()) {
			set.insert(unit_link(type));
		}
	}
	/** One topic per name, in byte order unless @a sort_generated. */
	std::vector<topic> topics(const std::string& prefix, const char* header, bool sort_generated) const
	{
		std::vector<topic> res;
		for(const auto& [name, description] : descriptions) {
			// The header arrives as an untranslated N_ string and is translated here, when the
			// topics are built.
			std::string text = description + "\n\n" + sgettext(header) + "\n";
			// Throws std::out_of_range for a name that was described but never linked, so a caller
			// of describe() must also call link() for that name.
			for(const std::string& l : links.at(name)) {
				text += l + "\n";
			}
			// The id keeps the name as collected; only the title is translated and capitalized.
			res.emplace_back(generated_title(name), prefix + name, topic_text(text));
		}
		if(sort_generated) {
			sort_by_title(res);
		}
		return res;
	}

	std::map<std::string, std::string> descriptions;
	std::map<std::string, std::set<std::string>> links;
};

/** Calls @a f with each unit type the help shows, in id order. */
template<typename F>
void for_each_shown_type(const game_data& data, const F& f)
{
	for(const auto& entry : data.unit_types) {
		if(!is_unit_hidden(entry.second)) {
			f(entry.second);
		}
	}
}

} // namespace

// Without a '(' find returns npos and the whole name is kept. A name that starts with '(' gives an
// empty string, which generate_weapon_special_topics skips.
std::string special_topic_name(const std::string& name)
{
	return name.substr(0, name.find('('));
}

bool is_unit_hidden(const unit_type& type)
{
	if(game_config::debug) {
		return false;
	}
	return preferences::encountered_units().count(type.id()) == 0;
}

std::string unit_link(const unit_type& type)
{
	// Both values stand inside single quotes, so a quote in a unit's name would end the attribute
	// early if it were not escaped. The dst equals the id generate_unit_topics gives a type that
	// is not kept out of the help.
	return "<ref>text='" + escape(type.type_name().str()) + "' dst='" + escape(unit_prefix + type.id()) + "'</ref>";
}

std::vector<topic> generate_topics(bool sort_generated, const std::string& generator)
{
	if(generator.empty()) {
		return {};
	}
	if(generator == "abilities") {
		return generate_ability_topics(sort_generated);
	}
	if(generator == "weapon_specials") {
		return generate_weapon_special_topics(sort_generated);
	}
	const std::vector<std::string> parts = utils::split(generator, ':', utils::STRIP_SPACES);
	// "units:elf" splits into "units" and "elf" and builds the topics of race "elf". A bare
	// "units" has one part only and falls through to the empty result, as an unknown name does.
	if(parts.size() >= 2 && parts[0] == "units") {
		return generate_unit_topics(sort_generated, parts[1]);
	}
	return {};
}

void generate_sections(const config* help_cfg, section& sec, int level)
{
	const game_data* data = installed_game_data();
	if(data == nullptr) {
		return;
	}
	// races holds the race of each shown type, visible_races only those with at least one type
	// that is not kept out of the help. A race in the first set alone gets a "." before its id, so
	// its section exists but stays out of the tree.
	std::set<std::string> races, visible_races;
	for_each_shown_type(*data, [&](const unit_type& type) {
		races.insert(type.race());
		if(!type.hide_help()) {
			visible_races.insert(type.race());
		}
	});
	for(const std::string& race : races) {
		config node;
		node["id"] = (visible_races.count(race) != 0 ? "" : ".") + race_prefix + race;
		const auto r = data->races.find(race);
		if(r != data->races.end()) {
			node["title"] = r->second.plural_name();
		} else {
			node["title"] = sgettext("race^Miscellaneous");
		}
		node["generator"] = "units:" + race;
		section race_section;
		// Each race is parsed into a fresh section and added at once, so if a later race throws,
		// the earlier ones are already in sec.
		parse_config_internal(help_cfg, &node, race_section, level + 1);
		sec.add_section(std::move(race_section));
	}
}

std::vector<topic> generate_unit_topics(bool sort_generated, const std::string& race)
{
	const game_data* data = installed_game_data();
	if(data == nullptr) {
		return {};
	}
	std::vector<topic> res;
	// A set of link texts: the list comes out in byte order of the markup, which begins with the
	// unit's name.
	std::set<std::string> links;
	for_each_shown_type(*data, [&](const unit_type& type) {
		if(type.race() != race) {
			return;
		}
		const std::string id = (type.hide_help() ? "." : "") + unit_prefix + type.id();
		// This topic gets a generator object for its text, unlike the race's page below, whose
		// markup is assembled here.
		res.emplace_back(type.type_name().str(), id, topic_text(std::make_shared<unit_topic_generator>(type)));
		if(!type.hide_help()) {
			links.insert(unit_link(type));
		}
	});
	const auto r = data->races.find(race);
	std::string text = r != data->races.end() ? r->second.description().str() : std::string();
	text += "\n\n" + std::string(sgettext("<header>text='Units of this race'</header>")) + "\n";
	for(const std::string& link : links) {
		text += link + "\n";
	}
	// The leading ".." hides the page from the tree and keeps its id apart from the race's
	// section, whose id starts with race_prefix or with a single ".".
	res.emplace_back(race_title(race), ".." + race_prefix + race, topic_text(text));
	// The race's page is sorted along with the units, so it comes last only when sorting is off.
	if(sort_generated) {
		sort_by_title(res);
	}
	return res;
}

std::vector<topic> generate_ability_topics(bool sort_generated)
{
	const game_data* data = installed_game_data();
	if(data == nullptr) {
		return {};
	}
	linked_names names;
	for_each_shown_type(*data, [&names](const unit_type& type) {
		const std::vector<std::string>& abilities = type.abilities();
		const std::vector<std::string>& tooltips = type.ability_tooltips();
		// Names and tooltips are matched by index. When a type has fewer tooltips than abilities,
		// the description comes from the language strings: "heals" looks up "heals_description".
		for(std::size_t i = 0; i < abilities.size(); ++i) {
			if(!names.described(abilities[i])) {
				// The first type met that has the ability decides its description.
				names.describe(abilities[i],
					i < tooltips.size() ? tooltips[i] : language::lookup_string(abilities[i] + "_description").str());
			}
			names.link(abilities[i], type);
		}
	});
	return names.topics("ability_", N_("<header>text='Units having this ability'</header>"), sort_generated);
}

std::vector<topic> generate_weapon_special_topics(bool sort_generated)
{
	const game_data* data = installed_game_data();
	if(data == nullptr) {
		return {};
	}
	linked_names names;
	for_each_shown_type(*data, [&names](const unit_type& type) {
		for(const attack_type& attack : type.attacks()) {
			const std::vector<std::string> specials = attack.special_tooltips(true);
			// The list alternates name and description, so four strings are two specials. The i +
			// 1 bound leaves out a trailing name that has no description.
			for(std::size_t i = 0; i + 1 < specials.size(); i += 2) {
				const std::string name = special_topic_name(specials[i]);
				if(name.empty()) {
					continue;
				}
				// Names that differ only from the '(' on share one topic: "x(a)" and "x(b)" both
				// become "x", with the description met first.
				if(!names.described(name)) {
					names.describe(name, specials[i + 1]);
				}
				names.link(name, type);
			}
		}
	});
	return names.topics("weaponspecial_", N_("<header>text='Units having this special attack'</header>"),
		sort_generated);
}

} // namespace help
