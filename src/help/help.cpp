/*
 * Builds and searches the tree of help sections and topics, held in module state that a
 * help_manager installs and clears. A rebuild empties both trees, parses the installed [help] into
 * the visible one, then gathers what no list names under a made-up root and parses that into the
 * hidden one. The parse is recursive: each node handles its listed subsections first, then its own
 * topics, and every level shares one active parse record holding an id index and running totals.
 * Those totals cap the size of a whole tree, and passing a cap or meeting a bad reference throws
 * parse_error, which parse_config catches and prints. Lookups return pointers into the trees, so a
 * rebuild invalidates them.
 */
#include "help/help.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "help/help_generators.hpp"
#include "help/help_markup.hpp"
#include "preferences/game/game_preferences.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

namespace help {

section toplevel;
section hidden_sections;

const std::string default_topic = "introduction_topic";
const std::string unit_prefix = "unit_";
const std::string race_prefix = "race_";
const std::string unknown_unit_topic = ".unknown_unit";

namespace {

const config* game_cfg = nullptr;
const game_data* game_info = nullptr;
const gamemap* current_map = nullptr;
// Minus one means no tree has been built under the current manager; a real count is never
// negative, so it forces the next rebuild.
int last_num_encountered_units = -1;
int last_num_encountered_terrains = -1;
bool last_debug_state = false;
credits_hook credits = nullptr;

const config& empty_config()
{
	// Static because callers keep its address: game_cfg may point here for as long as a manager
	// lives.
	static const config empty;
	return empty;
}

/** Replaces everything of @a target by @a s (the trees are replaced whole, never appended to). */
void replace(section& target, section&& s)
{
	target.title = std::move(s.title);
	target.id = std::move(s.id);
	target.level = s.level;
	target.topics = std::move(s.topics);
	target.sections = std::move(s.sections);
}

/**
 * The first [section] and [topic] of each id of one help configuration, while
 * a tree is parsed from it: every list entry is looked up, and an add-on may
 * list thousands.
 */
struct node_index
{
	explicit node_index(const config& help_cfg) : cfg(&help_cfg)
	{
		for(const config* c : help_cfg.get_children("section")) {
			// emplace leaves an existing key alone, so a duplicate id keeps its first node, the
			// same answer the linear scan in find_by_id gives. The stored pointers lead into
			// help_cfg, which must outlive the index.
			sections.emplace((*c)["id"].str(), c);
		}
		for(const config* c : help_cfg.get_children("topic")) {
			topics.emplace((*c)["id"].str(), c);
		}
	}
	const config* cfg;
	std::unordered_map<std::string, const config*> sections;
	std::unordered_map<std::string, const config*> topics;
};

/** One tree being parsed: the index of its configuration and what it holds so far. */
struct tree_parse
{
	explicit tree_parse(const config& help_cfg) : index(help_cfg) {}
	node_index index;
	// These three totals run over the whole tree, not per section, and only ever grow during a
	// parse.
	std::size_t sections = 0;
	std::size_t topics = 0;
	std::size_t text_bytes = 0;
};

/** The tree being parsed, or null. */
tree_parse* active_parse = nullptr;

/** Makes one parse of @a help_cfg the active one while it lasts. */
class parse_scope
{
public:
	explicit parse_scope(const config& help_cfg) : parse_(help_cfg), previous_(active_parse) { active_parse = &parse_; }
	// Runs on a parse_error too, so a failed parse never leaves active_parse pointing at a dead
	// object. Restoring the previous value lets a parse of another configuration nest inside a
	// running one.
	~parse_scope() { active_parse = previous_; }
	parse_scope(const parse_scope&) = delete;
	parse_scope& operator=(const parse_scope&) = delete;

private:
	tree_parse parse_;
	tree_parse* previous_;
};

/** The first @a tag ("section" or "topic") child of @a cfg whose "id" shows as @a id, or null. */
const config* find_by_id(const config& cfg, const char* tag, const std::string& id)
{
	// The index counts only for the very object it was built from, compared by address. Any other
	// configuration, or a call made while no parse runs, takes the linear scan below.
	if(active_parse != nullptr && active_parse->index.cfg == &cfg) {
		const auto& nodes =
			std::string_view(tag) == "section" ? active_parse->index.sections : active_parse->index.topics;
		const auto it = nodes.find(id);
		return it != nodes.end() ? it->second : nullptr;
	}
	for(const config* c : cfg.get_children(tag)) {
		if((*c)["id"].str() == id) {
			return c;
		}
	}
	return nullptr;
}

std::vector<std::string> split_list(const translatable_string& value)
{
	return utils::quoted_split(value.str());
}

/** The credits lines made into markup: '+' lines become headers, '-' lines entries. */
std::string about_text()
{
	const std::vector<std::string> lines = credits != nullptr ? credits("") : std::vector<std::string>();
	std::vector<std::string> kept;
	for(const std::string& line : lines) {
		std::string l = line;
		// For example "+Art" becomes a header with the text Art, and "-Maps" becomes the plain
		// line Maps. A lone "-" is left empty and dropped below, as empty lines are, while a lone
		// "+" still gives a header with no text.
		if(!l.empty() && l[0] == '+') {
			l = " \n<header>text='" + escape(l.substr(1)) + "'</header>";
		} else if(!l.empty() && l[0] == '-') {
			l.erase(0, 1);
		}
		if(!l.empty()) {
			kept.push_back(l);
		}
	}
	std::string res;
	for(std::size_t i = 0; i < kept.size(); ++i) {
		res += (i > 0 ? "\n" : "") + kept[i];
	}
	return res;
}

/** The text a [topic]'s "generator" adds to its "text". */
std::string generated_topic_text(const std::string& generator, const config* help_cfg, const section& sec,
	const std::vector<topic>& generated)
{
	if(generator.empty()) {
		return "";
	}
	if(generator == "about") {
		return about_text();
	}
	// "contents:generated" links to the subsections of the section being parsed and to its
	// generated topics; "contents:units" links to the topics listed by the section with id units.
	// An unknown generator adds nothing and is no error.
	const std::vector<std::string> parts = utils::split(generator, ':');
	if(parts.size() >= 2 && parts[0] == "contents") {
		if(parts[1] == "generated") {
			// Reads the subsections of sec, so it relies on the parse having filled and sorted
			// them before it reaches any topic.
			return generate_contents_links(sec, generated);
		}
		return generate_contents_links(parts[1], help_cfg);
	}
	return "";
}

void sort_by_title(std::vector<topic>& topics)
{
	// std::sort is not stable: topics with equal titles may end up in either order.
	std::sort(topics.begin(), topics.end(),
		[](const topic& a, const topic& b) { return title_less(a.title, b.title); });
}

} // namespace

help_manager::help_manager(const config* cfg, const game_data* data, const gamemap* map)
{
	// With a manager installed game_cfg is never null, which is how parse_config tells "no
	// manager" from "no configuration".
	game_cfg = cfg != nullptr ? cfg : &empty_config();
	game_info = data;
	current_map = map;
}

help_manager::~help_manager()
{
	game_cfg = nullptr;
	game_info = nullptr;
	current_map = nullptr;
	replace(toplevel, section());
	replace(hidden_sections, section());
	// The next help window rebuilds from whatever is installed then.
	last_num_encountered_units = -1;
	// last_debug_state needs no reset, because the negative unit count alone forces the rebuild.
	last_num_encountered_terrains = -1;
}

const config* installed_game_config()
{
	return game_cfg;
}

const game_data* installed_game_data()
{
	return game_info;
}

const gamemap* installed_map()
{
	return current_map;
}

credits_hook set_credits_hook(credits_hook hook)
{
	const credits_hook old = credits;
	credits = hook;
	return old;
}

bool rebuild_if_changed()
{
	// Only the sizes are compared, not the contents. Going from 12 to 13 encountered unit types
	// rebuilds once; the next call sees 13 again and returns false.
	const int units = static_cast<int>(preferences::encountered_units().size());
	const int terrains = static_cast<int>(preferences::encountered_terrains().size());
	const bool debug = game_config::debug;
	if(units == last_num_encountered_units && terrains == last_num_encountered_terrains && debug == last_debug_state
		&& last_num_encountered_units >= 0) {
		return false;
	}
	// Stored before parsing: a broken [help] is not parsed again until something changes.
	last_num_encountered_units = units;
	last_num_encountered_terrains = terrains;
	last_debug_state = debug;
	parse_config();
	return true;
}

void parse_config()
{
	// Emptying first means that an early return or a failed parse leaves no stale content. It also
	// destroys the old topics and subsections, so nobody may still hold pointers to them.
	replace(toplevel, section());
	replace(hidden_sections, section());
	if(game_cfg == nullptr) {
		return;
	}
	const config* help_cfg = game_cfg->child("help");
	if(help_cfg == nullptr) {
		help_cfg = &empty_config();
	}
	try {
		// The tree is assigned only once it has parsed completely. An error here leaves both trees
		// empty; an error in the hidden parse further down leaves this one usable.
		replace(toplevel, parse_section_tree(help_cfg));

		// Everything no list names goes below a root of its own, so that its errors show too.
		std::set<std::string> listed_sections, listed_topics;
		if(const config* top = help_cfg->child("toplevel")) {
			for(const std::string& s : split_list((*top)["sections"])) {
				listed_sections.insert(s);
			}
		}
		// Lists of unreachable sections count as well. If section A is listed nowhere and itself
		// lists B, only A becomes a hidden root, and B is parsed below it rather than a second
		// time beside it.
		for(const config* s : help_cfg->get_children("section")) {
			for(const std::string& id : split_list((*s)["sections"])) {
				listed_sections.insert(id);
			}
			for(const std::string& id : split_list((*s)["topics"])) {
				listed_topics.insert(id);
			}
		}
		if(const config* top = help_cfg->child("toplevel")) {
			for(const std::string& t : split_list((*top)["topics"])) {
				listed_topics.insert(t);
			}
		}
		std::vector<std::string> hidden_secs, hidden_tops;
		for(const config* s : help_cfg->get_children("section")) {
			const std::string& id = (*s)["id"].str();
			if(find_section(toplevel, id) == nullptr && listed_sections.count(id) == 0) {
				hidden_secs.push_back(id);
			}
		}
		for(const config* t : help_cfg->get_children("topic")) {
			const std::string& id = (*t)["id"].str();
			if(find_topic(toplevel, id) == nullptr && listed_topics.count(id) == 0) {
				hidden_tops.push_back(id);
			}
		}
		config hidden_root;
		hidden_root["sections"] = utils::join(hidden_secs);
		hidden_root["topics"] = utils::join(hidden_tops);
		// The copy takes the made-up root in place of the real [toplevel], so the ordinary parser
		// can be used unchanged. Being another object, it also gets an index and totals of its
		// own.
		config hidden_cfg(*help_cfg, {"toplevel"});
		hidden_cfg.add_child("toplevel", hidden_root);
		replace(hidden_sections, parse_section_tree(&hidden_cfg));
	} catch(const parse_error& e) {
		std::cerr << "Parse error when parsing help text: '" << e.message << "'\n";
	}
}

section parse_section_tree(const config* help_cfg)
{
	section sec;
	if(help_cfg != nullptr) {
		parse_config_internal(help_cfg, help_cfg->child("toplevel"), sec, 0);
	}
	return sec;
}

// Works in a fixed order: limits, id and title, listed subsections, generated sections, section
// sorting, then topics. The topics come last because a "contents:generated" text links to the
// finished subsections. On a throw, sec may be partly filled, so callers pass a local section and
// hand it on only after success.
void parse_config_internal(const config* help_cfg, const config* section_cfg, section& sec, int level)
{
	if(help_cfg == nullptr) {
		return;
	}
	// The counts belong to one parse: a tree's top, or a section parsed on
	// its own, starts one that ends with this call.
	std::unique_ptr<parse_scope> scope;
	if(level == 0 || active_parse == nullptr || active_parse->index.cfg != help_cfg) {
		scope = std::make_unique<parse_scope>(*help_cfg);
	}
	tree_parse& tree = *active_parse;
	// Counted before the depth check and before any work, so even sections too deep to be parsed
	// use up the allowance. The root is not counted: 10000 sections pass and the next one throws.
	if(level != 0 && ++tree.sections > max_sections) {
		// Each listing copies the listed subtree, so a section listed several
		// times by itself grows the tree geometrically before the depth limit.
		const std::string id = section_cfg != nullptr ? (*section_cfg)["id"].str() : std::string();
		throw parse_error("The help has more than " + std::to_string(max_sections) + " sections, at '" + id
						  + "'. Maybe a section is listed more than once in a loop?");
	}
	// Too deep is only a warning: a section at level 16 returns with nothing filled in, and its
	// parent still adds it.
	if(level > max_section_level) {
		std::cerr << "Maximum section depth has been reached. Maybe circular dependency?\n";
		return;
	}
	// A configuration without [toplevel] ends here and gives an empty tree, not an error.
	if(section_cfg == nullptr) {
		return;
	}
	const config& cfg = *section_cfg;
	const std::vector<std::string> sections = split_list(cfg["sections"]);
	sec.level = level;
	// The root's id is fixed, and is_valid_id refuses "toplevel" for listed sections, so other
	// code can recognise the root by its id.
	const std::string id = level == 0 ? "toplevel" : cfg["id"].str();
	if(level != 0 && !is_valid_id(id)) {
		throw parse_error("Invalid ID, used for internal purpose: '" + id + "'");
	}
	sec.id = id;
	sec.title = level == 0 ? std::string() : cfg["title"].str();

	for(const std::string& listed : sections) {
		const config* node = find_by_id(*help_cfg, "section", listed);
		if(node == nullptr) {
			throw parse_error("Help-section '" + listed + "' referenced from '" + id + "' but could not be found.");
		}
		section child;
		parse_config_internal(help_cfg, node, child, level + 1);
		sec.add_section(std::move(child));
	}
	if(cfg["sections_generator"].str() == "races") {
		generate_sections(help_cfg, sec, level);
	}
	// Done after the generator, so that listed and generated sections are sorted together.
	if(cfg["sort_sections"] == "yes") {
		std::sort(sec.sections.begin(), sec.sections.end(),
			[](const std::unique_ptr<section>& a, const std::unique_ptr<section>& b) {
				return title_less(a->title, b->title);
			});
	}

	enum
	{
		MERGED,
		LISTED,
		GENERATED_SORTED
	} order = GENERATED_SORTED;
	// "yes" sorts listed and generated topics into one sequence; "no" keeps both in the order they
	// come. Unset or "generated" keeps the listed ones in order and asks the generator to sort its
	// own, which then follow.
	const translatable_string& sort_topics = cfg["sort_topics"];
	if(sort_topics == "yes") {
		order = MERGED;
	} else if(sort_topics == "no") {
		order = LISTED;
	} else if(!sort_topics.empty() && !(sort_topics == "generated")) {
		throw parse_error("Invalid sort option: '" + sort_topics.str() + "'");
	}

	std::vector<topic> generated = generate_topics(order == GENERATED_SORTED, cfg["generator"].str());
	// Adds first and compares afterwards: with 99990 topics so far, a generator returning 11
	// brings the total to 100001 and throws.
	const auto count_topics = [&id, &tree](std::size_t n) {
		tree.topics += n;
		if(tree.topics > max_topics) {
			throw parse_error("The help has more than " + std::to_string(max_topics) + " topics, at '" + id + "'.");
		}
	};
	count_topics(generated.size());
	std::vector<topic> collected;
	for(const std::string& listed : split_list(cfg["topics"])) {
		// Counted per listing, so a topic listed in three sections counts three times, as each
		// listing makes its own copy.
		count_topics(1);
		const config* node = find_by_id(*help_cfg, "topic", listed);
		if(node == nullptr) {
			throw parse_error("Help-topic '" + listed + "' referenced from '" + id + "' but could not be found.\n");
		}
		const std::string& topic_id = (*node)["id"].str();
		if(!is_valid_id(topic_id)) {
			throw parse_error("Invalid ID, used for internal purpose: '" + topic_id + "'");
		}
		const std::string text =
			(*node)["text"].str() + generated_topic_text((*node)["generator"].str(), help_cfg, sec, generated);
		// Measures the raw text with the generator's part included, before topic_text takes it. A
		// topic listed repeatedly adds its size each time.
		tree.text_bytes += text.size();
		if(tree.text_bytes > max_text_bytes) {
			throw parse_error("The help's topic texts pass " + std::to_string(max_text_bytes) + " bytes, at '"
							  + topic_id + "' in '" + id + "'.");
		}
		collected.emplace_back((*node)["title"].str(), topic_id, topic_text(text));
	}

	if(order == MERGED) {
		// std::merge needs both ranges already sorted by the comparison it is given, so all three
		// must go on using title_less.
		sort_by_title(collected);
		sort_by_title(generated);
		// On equal titles the generated topic comes first: std::merge takes from its first range.
		std::merge(std::make_move_iterator(generated.begin()), std::make_move_iterator(generated.end()),
			std::make_move_iterator(collected.begin()), std::make_move_iterator(collected.end()),
			std::back_inserter(sec.topics),
			[](const topic& a, const topic& b) { return title_less(a.title, b.title); });
	} else {
		std::move(collected.begin(), collected.end(), std::back_inserter(sec.topics));
		std::move(generated.begin(), generated.end(), std::back_inserter(sec.topics));
	}
}

const topic* find_topic(const section& sec, const std::string& id)
{
	// Own topics are checked before any subsection, so with duplicate ids the one nearer the start
	// of this walk wins.
	for(const topic& t : sec.topics) {
		if(t.id == id) {
			return &t;
		}
	}
	for(const auto& s : sec.sections) {
		if(const topic* t = find_topic(*s, id)) {
			return t;
		}
	}
	return nullptr;
}

const section* find_section(const section& sec, const std::string& id)
{
	// All direct subsections are checked before descending into any, so a direct match wins over a
	// deeper one inside an earlier sibling.
	for(const auto& s : sec.sections) {
		if(s->id == id) {
			return s.get();
		}
	}
	for(const auto& s : sec.sections) {
		if(const section* found = find_section(*s, id)) {
			return found;
		}
	}
	return nullptr;
}

bool is_valid_id(const std::string& id)
{
	if(id == "toplevel" || id == "hidden") {
		return false;
	}
	for(const char* reserved : {"unit_", ".unit_", "ability_", "weaponspecial_"}) {
		// A prefix test: "unit_x" is refused, while "units" passes because the underscore is part
		// of the prefix. An id shorter than the prefix simply compares unequal.
		if(id.compare(0, std::char_traits<char>::length(reserved), reserved) == 0) {
			return false;
		}
	}
	return true;
}

std::string generate_contents_links(const std::string& section_id, const config* help_cfg)
{
	if(help_cfg == nullptr) {
		return "";
	}
	const config* sec = find_by_id(*help_cfg, "section", section_id);
	if(sec == nullptr) {
		return "";
	}
	std::vector<std::pair<std::string, std::string>> links;
	for(const std::string& listed : split_list((*sec)["topics"])) {
		const config* node = find_by_id(*help_cfg, "topic", listed);
		if(node == nullptr) {
			// A missing topic is skipped here, whereas the parse throws when it reaches the same
			// list.
			continue;
		}
		const std::string& id = (*node)["id"].str();
		if(!id.empty() && id[0] == '.') {
			continue;
		}
		links.emplace_back((*node)["title"].str(), id);
	}
	if((*sec)["sort_topics"] == "yes") {
		// Orders the pairs by title and then by id with plain string comparison, not with
		// title_less.
		std::sort(links.begin(), links.end());
	}
	std::string res;
	for(const auto& [title, id] : links) {
		res += "<ref>text='" + escape(title) + "' dst='" + escape(id) + "'</ref>\n";
	}
	return res;
}

std::string generate_contents_links(const section& sec, const std::vector<topic>& topics)
{
	std::string res;
	for(const auto& s : sec.sections) {
		if(s->id.empty() || s->id[0] != '.') {
			// The ".." prefix addresses the section's own page: a section with id "magic" is
			// linked as "..magic", while topics below are linked by their bare id.
			res += "<ref>text='" + escape(s->title) + "' dst='.." + escape(s->id) + "'</ref>\n";
		}
	}
	for(const topic& t : topics) {
		if(t.id.empty() || t.id[0] != '.') {
			res += "<ref>text='" + escape(t.title) + "' dst='" + escape(t.id) + "'</ref>\n";
		}
	}
	return res;
}

} // namespace help
