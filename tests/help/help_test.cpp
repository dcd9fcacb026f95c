/*
 * Checks how a [help] configuration becomes the global trees help::toplevel and
 * help::hidden_sections, and what is reported when it cannot. Tests of the trees install a
 * configuration through a help manager, run the rebuild, then read the trees as outline strings or
 * look up single topics. The encountered sets, the debug flag and the trees are global, so those
 * tests open a help_test_scope first and read the trees while the manager still lives. The
 * remaining tests work on topic texts, sections and ids directly, without a manager.
 */
#include "help/help.hpp"

#include "help/help_markup.hpp"
#include "help/help_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace korvane::test;

/** Both trees and standard error after one rebuild from a game configuration holding @a help. */
struct parsed_trees
{
	std::string top;
	std::string hidden;
	std::string err;
};

// A null help_body installs a configuration with no [help] child, which is not the same as an
// empty one. The outlines are copied into the result before the manager goes out of scope, because
// an ended manager empties both the model and what could be read from it.
parsed_trees parse_help(const char* help_body, const game_data* data = nullptr)
{
	config game;
	if(help_body != nullptr) {
		game.add_child("help", parse(help_body));
	}
	// The manager is handed a pointer to the local configuration, so game has to be declared
	// before it and thus destroyed after it.
	help::help_manager manager(&game, data, nullptr);
	// Capturing starts after the manager is set up, so err holds just what parse_config writes.
	cerr_capture err;
	help::parse_config();
	return {outline(help::toplevel), outline(help::hidden_sections), err.str()};
}

// The message is put inside the quotes unchanged. One that ends in a newline, as the missing topic
// case does, therefore has its closing quote on the following line.
std::string parse_error_line(const std::string& message)
{
	return "Parse error when parsing help text: '" + message + "'\n";
}

// One row of the table: the markup to parse and what parse_help must return for it.
struct tree_case
{
	const char* rule;
	const char* help; ///< null: no [help] at all
	// In both outlines "()" is a root without id, left when nothing was built or the parse failed,
	// while "toplevel()" is a root that was built and holds nothing.
	std::string top;
	std::string hidden;
	std::string err;
};

TEST(help_config, trees_and_errors)
{
	help_test_scope scope;
	// An error reached from [toplevel] leaves both trees as "()". An error met only in unlisted
	// content comes after the visible tree is done, so that tree stays and just the hidden one is
	// emptied.
	const tree_case cases[] = {
		{"no [help] leaves an empty root without id", nullptr, "()", "toplevel()", ""},
		{"no [toplevel] leaves an empty root", "[topic]\nid=t\n[/topic]", "()", "toplevel(t)", ""},
		{"sections and topics in list order",
			"[toplevel]\nsections=a\ntopics=t\n[/toplevel]\n[section]\nid=a\ntopics=u,t\n[/section]\n"
			"[topic]\nid=t\n[/topic]\n[topic]\nid=u\n[/topic]",
			"toplevel(t)[a(u,t)]", "toplevel()", ""},
		{"the first node of an id is used",
			"[toplevel]\nsections=a\n[/toplevel]\n[section]\nid=a\ntopics=t\n[/section]\n[section]\nid=a\n[/section]\n"
			"[topic]\nid=t\n[/topic]",
			"toplevel()[a(t)]", "toplevel()", ""},
		{"a section listed twice comes out twice",
			"[toplevel]\nsections=a,b\n[/toplevel]\n[section]\nid=a\nsections=c\n[/section]\n"
			"[section]\nid=b\nsections=c\n[/section]\n[section]\nid=c\ntopics=t\n[/section]\n[topic]\nid=t\n[/topic]",
			"toplevel()[a()[c(t)] b()[c(t)]]", "toplevel()", ""},
		{"unlisted content goes to the hidden tree, below what lists it",
			"[toplevel]\ntopics=t\n[/toplevel]\n[topic]\nid=t\n[/topic]\n[topic]\nid=lost\n[/topic]\n"
			"[section]\nid=orphan\nsections=child\n[/section]\n[section]\nid=child\n[/section]",
			"toplevel(t)", "toplevel(lost)[orphan()[child()]]", ""},
		{"an error in unlisted content is reported and empties the hidden tree",
			"[toplevel]\ntopics=t\n[/toplevel]\n[topic]\nid=t\n[/topic]\n[topic]\nid=unit_x\n[/topic]", "toplevel(t)",
			"()", parse_error_line("Invalid ID, used for internal purpose: 'unit_x'")},
		{"a sort option is matched exactly", "[toplevel]\nsort_topics=Yes\n[/toplevel]", "()", "()",
			parse_error_line("Invalid sort option: 'Yes'")},
		{"a missing section", "[toplevel]\nsections=nope\n[/toplevel]", "()", "()",
			parse_error_line("Help-section 'nope' referenced from 'toplevel' but could not be found.")},
		{"a missing topic", "[toplevel]\nsections=a\n[/toplevel]\n[section]\nid=a\ntopics=nope\n[/section]", "()", "()",
			parse_error_line("Help-topic 'nope' referenced from 'a' but could not be found.\n")},
		{"a reserved section id", "[toplevel]\nsections=hidden\n[/toplevel]\n[section]\nid=hidden\n[/section]", "()",
			"()", parse_error_line("Invalid ID, used for internal purpose: 'hidden'")},
		{"a reserved topic id",
			"[toplevel]\ntopics=weaponspecial_x\n[/toplevel]\n[topic]\nid=weaponspecial_x\n[/topic]", "()", "()",
			parse_error_line("Invalid ID, used for internal purpose: 'weaponspecial_x'")},
	};
	// Each row gets its own manager and rebuild, so a failing row leaves no tree behind for the
	// next.
	for(const tree_case& c : cases) {
		SCOPED_TRACE(c.rule);
		const parsed_trees got = parse_help(c.help);
		EXPECT_EQ(got.top, c.top);
		EXPECT_EQ(got.hidden, c.hidden);
		EXPECT_EQ(got.err, c.err);
	}
}

TEST(help_config, a_section_listing_itself_stops_at_the_depth_limit)
{
	help_test_scope scope;
	const parsed_trees got =
		parse_help("[toplevel]\nsections=loop\n[/toplevel]\n[section]\nid=loop\nsections=loop\n[/section]");
	// Levels 1 to 15 are parsed; the copy listed at level 16 stays an empty section.
	std::string expected = "()";
	// Builds the outline from the inside out: the start value "()" is the level 16 copy, which
	// never got its id, and fifteen wraps add levels 15 down to 1.
	for(int level = 15; level >= 1; --level) {
		expected = "loop()[" + expected + "]";
	}
	EXPECT_EQ(got.top, "toplevel()[" + expected + "]");
	EXPECT_EQ(got.hidden, "toplevel()");
	EXPECT_EQ(got.err, "Maximum section depth has been reached. Maybe circular dependency?\n");
}

TEST(help_config, a_tree_of_too_many_sections_ends_the_rebuild)
{
	help_test_scope scope;
	// Three listings of itself would copy the subtree into over 3^15 sections.
	const auto start = std::chrono::steady_clock::now();
	// The descent goes depth first, so depth limit messages can come out before the section count
	// is used up; only the last line is compared below.
	const parsed_trees got =
		parse_help("[toplevel]\nsections=loop\n[/toplevel]\n[section]\nid=loop\nsections=loop,loop,loop\n[/section]");
	// The bound is generous; it is there to catch a rebuild that goes on copying sections instead
	// of stopping at the limit.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
	EXPECT_EQ(got.top, "()");
	EXPECT_EQ(got.hidden, "()");
	// Searching from size - 2 skips the final newline and finds the one before the last line. If
	// there is just one line, rfind gives npos, and npos + 1 wraps to 0, so the whole text is
	// taken.
	const std::string last_line = got.err.substr(got.err.rfind('\n', got.err.size() - 2) + 1);
	EXPECT_EQ(last_line, parse_error_line("The help has more than 10000 sections, at 'loop'. Maybe a section is listed "
										  "more than once in a loop?"));

	// The count ends with that parse: a section parsed on its own afterwards is whole.
	const config help_cfg = parse("[section]\nid=one\ntopics=t\n[/section]\n[topic]\nid=t\n[/topic]");
	help::section one;
	help::parse_config_internal(&help_cfg, help_cfg.child("section"), one, 1);
	EXPECT_EQ(outline(one), "one(t)");
}

TEST(help_config, a_tree_of_too_many_topics_or_too_much_text_ends_the_rebuild)
{
	help_test_scope scope;
	// One "t" plus max_topics times ",t" lists max_topics + 1 topics, one more than allowed. The
	// expected message spells the limit out, so changing max_topics means changing the text too.
	std::string many = "t";
	for(std::size_t i = 0; i < help::max_topics; ++i) {
		many += ",t";
	}
	EXPECT_EQ(parse_help(("[toplevel]\ntopics=" + many + "\n[/toplevel]\n[topic]\nid=t\n[/topic]").c_str()).err,
		parse_error_line("The help has more than 100000 topics, at 'toplevel'."));

	// Each listing copies the text: seventeen of 4 MiB pass the 64 MiB.
	const std::string big(4 * 1024 * 1024, 'x');
	// Sixteen copies of 4194304 bytes make exactly 67108864, so the seventeenth listing is the one
	// certain to go over.
	const std::string help_text =
		"[toplevel]\ntopics=t,t,t,t,t,t,t,t,t,t,t,t,t,t,t,t,t\n[/toplevel]\n[topic]\nid=t\ntext=" + big + "\n[/topic]";
	const parsed_trees got = parse_help(help_text.c_str());
	EXPECT_EQ(got.top, "()");
	EXPECT_EQ(got.err, parse_error_line("The help's topic texts pass 67108864 bytes, at 't' in 'toplevel'."));
}

TEST(help_config, copies_of_a_section_are_independent)
{
	help_test_scope scope;
	config game;
	game.add_child("help",
		parse("[toplevel]\nsections=a,a\n[/toplevel]\n[section]\nid=a\ntopics=t\n[/section]\n[topic]\nid=t\ntext=x\n["
			  "/topic]"));
	help::help_manager manager(&game, nullptr, nullptr);
	help::parse_config();
	ASSERT_EQ(help::toplevel.sections.size(), 2u);
	const help::topic& first = help::toplevel.sections[0]->topics.at(0);
	const help::topic& second = help::toplevel.sections[1]->topics.at(0);
	EXPECT_NE(&first, &second);
	// Parsing the first copy uses up that copy's generator. The second must still have its own,
	// which shows that the two share no parsed state.
	EXPECT_EQ(first.text.parsed_text(), (std::vector<std::string>{"x"}));
	EXPECT_TRUE(second.text.has_generator());
	// With duplicates in the tree, lookups by id return the first in list order. The root itself
	// is no match for find_section, hence the null for "toplevel".
	EXPECT_EQ(help::find_topic(help::toplevel, "t"), &first);
	EXPECT_EQ(help::find_section(help::toplevel, "a"), help::toplevel.sections[0].get());
	EXPECT_EQ(help::find_section(help::toplevel, "toplevel"), nullptr);
}

TEST(help_config, a_generated_topic_comes_before_a_listed_one_of_the_same_title)
{
	help_test_scope scope;
	// Debug mode lets the generator list unit types that were never encountered; the scope has
	// just emptied that set.
	switch_scope debug(game_config::debug, true);
	const auto units = help_units();
	const parsed_trees got = parse_help("[toplevel]\ntopics=kinfolk,aardvark\ngenerator=units:kin\nsort_topics=yes\n["
										"/toplevel]\n[topic]\nid=kinfolk\ntitle=Kinfolk\n[/topic]\n"
										"[topic]\nid=aardvark\ntitle=Aardvark\n[/topic]",
		&units->data);
	// The sort goes by title while the outline prints ids, so the unit ids need not look
	// alphabetical. The tie to watch is at the end, where the generated ..race_kin stands before
	// the listed kinfolk.
	EXPECT_EQ(got.top, "toplevel(aardvark,unit_Kin Elder,unit_Kin Youth,unit_Kin Sage,..race_kin,kinfolk)");
	EXPECT_EQ(got.err, "");
}

TEST(help_config, titles_sort_by_the_locale)
{
	help_test_scope scope;
	// The bytes c3 84 are a capital A with umlaut in UTF-8. The second escape ends only because
	// "t" is no hex digit; a title going on with a letter from a to f would need the literal split
	// there.
	const char* help = "[toplevel]\nsections=b,z,ae,a\ntopics=b,z,ae,a\nsort_sections=yes\nsort_topics=yes\n["
					   "/toplevel]\n"
					   "[section]\nid=b\ntitle=beta\n[/section]\n[section]\nid=z\ntitle=Zeta\n[/section]\n"
					   "[section]\nid=ae\ntitle=\xc3\x84ther\n[/section]\n[section]\nid=a\ntitle=Alpha\n[/section]\n"
					   "[topic]\nid=b\ntitle=beta\n[/topic]\n[topic]\nid=z\ntitle=Zeta\n[/topic]\n"
					   "[topic]\nid=ae\ntitle=\xc3\x84ther\n[/topic]\n[topic]\nid=a\ntitle=Alpha\n[/topic]";
	{
		// The C locale compares bytes: capitals come before small letters and the umlaut's 0xc3
		// after both, giving Alpha, Zeta, beta, Äther. The block ends this locale before the
		// German one is set.
		locale_scope c("C");
		EXPECT_EQ(parse_help(help).top, "toplevel(a,z,b,ae)[a() z() b() ae()]");
	}
	locale_scope de("de_DE.UTF-8");
	// The C half has already been checked here; only the dictionary order, with Äther next to
	// Alpha, depends on the installed locale.
	if(!de.ok()) {
		GTEST_SKIP() << "de_DE.UTF-8 is not installed";
	}
	EXPECT_EQ(parse_help(help).top, "toplevel(a,ae,b,z)[a() ae() b() z()]");
}

TEST(help_config, contents_links)
{
	help_test_scope scope;
	switch_scope debug(game_config::debug, true);
	const auto units = help_units();
	config game;
	game.add_child("help",
		parse("[toplevel]\nsections=s,.q\ntopics=listed,generated,alone,missing\ngenerator=units:shade\n[/toplevel]\n"
			  "[section]\nid=s\ntitle=S\ntopics=.h,v,w\nsort_topics=yes\n[/section]\n"
			  "[section]\nid=.q\ntitle=Q\n[/section]\n"
			  "[topic]\nid=.h\ntitle=Hidden\n[/topic]\n[topic]\nid=v\ntitle=Vee\n[/topic]\n"
			  "[topic]\nid=w\ntitle=\"A'w\"\n[/topic]\n"
			  "[topic]\nid=listed\ntext=L\ngenerator=contents:s\n[/topic]\n"
			  "[topic]\nid=generated\ngenerator=contents : generated\n[/topic]\n"
			  "[topic]\nid=alone\ntext=A\ngenerator=contents:\n[/topic]\n"
			  "[topic]\nid=missing\ngenerator=contents:nowhere\n[/topic]\n"));
	help::help_manager manager(&game, &units->data, nullptr);
	cerr_capture err;
	help::parse_config();
	// An unknown section in "contents:nowhere" is not an error of the rebuild; further down its
	// text simply comes out empty.
	ASSERT_EQ(err.str(), "");
	// A failed lookup returns a marker that matches none of the expected texts, so the comparison
	// fails instead of a null pointer being followed.
	auto text_of = [](const char* id) {
		const help::topic* t = help::find_topic(help::toplevel, id);
		return t != nullptr ? parsed(*t) : std::vector<std::string>{"missing topic"};
	};
	// Section s sorts by title, so "A'w" precedes "Vee" although v is listed first. The dotted
	// topic .h gets no link, and the quote in the title must be escaped to survive the markup.
	EXPECT_EQ(text_of("listed"), help::parse_text("L<ref>text='A\\'w' dst='w'</ref>\n<ref>text='Vee' dst='v'</ref>\n"));
	// The hidden section, the ".unit_" topic and the "..race_" page are left out.
	EXPECT_EQ(outline(help::toplevel),
		"toplevel(listed,generated,alone,missing,.unit_Shade Walker,..race_shade)[s(w,.h,v) .q()]");
	// A link to a section carries ".." before the id, here "..s", whereas a link to a topic uses
	// the bare id.
	EXPECT_EQ(text_of("generated"), help::parse_text("<ref>text='S' dst='..s'</ref>\n"));
	EXPECT_EQ(text_of("alone"), help::parse_text("A"));
	EXPECT_EQ(text_of("missing"), help::parse_text(""));
}

// Credit lines in their different shapes: "+" starts a header, "-" a name, and a line with neither
// is shown as it stands. Lines with nothing to show leave no trace. The campaign is appended to
// the header, so a name passed in would show up in the expected text.
std::vector<std::string> test_credits(const std::string& campaign)
{
	return {"+Team 'A'" + campaign, "-Alice", "", "-", "plain"};
}

TEST(help_config, the_about_topic_shows_the_credits)
{
	help_test_scope scope;
	const char* help = "[toplevel]\ntopics=about\n[/toplevel]\n[topic]\nid=about\ntext=T\ngenerator=about\n[/topic]";
	config game;
	game.add_child("help", parse(help));
	help::help_manager manager(&game, nullptr, nullptr);
	help::parse_config();
	EXPECT_EQ(parsed(*help::find_topic(help::toplevel, "about")), help::parse_text("T"));

	// The old hook is put back right after the rebuild and before the text is parsed, so the
	// credits can only appear if the rebuild itself picked the hook up.
	const help::credits_hook old = help::set_credits_hook(&test_credits);
	help::parse_config();
	help::set_credits_hook(old);
	EXPECT_EQ(parsed(*help::find_topic(help::toplevel, "about")),
		help::parse_text("T \n<header>text='Team \\'A\\''</header>\nAlice\nplain"));
}

TEST(help_config, rebuilds_only_when_something_changed)
{
	help_test_scope scope;
	const auto units = help_units();
	config game;
	game.add_child("help", parse(fixture_text("help.cfg")));
	// Looks the topic up afresh on each call, since a rebuild replaces the tree and a kept pointer
	// may dangle.
	auto topic_address = [] { return help::find_topic(help::toplevel, "intro"); };
	{
		help::help_manager manager(&game, &units->data, nullptr);
		EXPECT_EQ(topic_address(), nullptr) << "a help manager builds nothing";
		EXPECT_TRUE(help::rebuild_if_changed());
		const help::topic* first = topic_address();
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(help::find_topic(help::toplevel, "unit_Kin Elder"), nullptr);
		EXPECT_FALSE(help::rebuild_if_changed());
		// The same address as before shows that the tree was left alone, not rebuilt to equal
		// contents.
		EXPECT_EQ(topic_address(), first);

		preferences::encountered_units().insert("Kin Elder");
		EXPECT_TRUE(help::rebuild_if_changed());
		EXPECT_NE(help::find_topic(help::toplevel, "unit_Kin Elder"), nullptr);
		EXPECT_FALSE(help::rebuild_if_changed());

		preferences::encountered_terrains().insert(t_translation::GRASS_CODE);
		EXPECT_TRUE(help::rebuild_if_changed());
		EXPECT_FALSE(help::rebuild_if_changed());
		{
			switch_scope debug(game_config::debug, true);
			EXPECT_TRUE(help::rebuild_if_changed());
			EXPECT_NE(help::find_topic(help::toplevel, "unit_Stray Dog"), nullptr);
		}
		// Leaving the inner block switched debug mode off again, which counts as a change just as
		// switching it on did.
		EXPECT_TRUE(help::rebuild_if_changed());
		EXPECT_FALSE(help::rebuild_if_changed());
	}
	EXPECT_EQ(outline(help::toplevel), "()") << "an ended help manager empties the model";
	EXPECT_EQ(help::installed_game_data(), nullptr);
	// Even with a null configuration the manager installs a usable one, so the first check
	// rebuilds and yields the empty root.
	help::help_manager again(nullptr, nullptr, nullptr);
	EXPECT_NE(help::installed_game_config(), nullptr);
	EXPECT_TRUE(help::rebuild_if_changed());
	EXPECT_EQ(outline(help::toplevel), "()");
}

/** Counts its calls; its text fails to parse when it says so. */
class counting_generator : public help::topic_generator
{
public:
	// The counter belongs to the test and is held by reference, so it must outlive the generator.
	// This is also what lets the const call operator count.
	counting_generator(int& calls, const std::string& text) : calls_(calls), text_(text) {}
	std::string operator()() const override
	{
		++calls_;
		return text_;
	}

private:
	int& calls_;
	std::string text_;
};

TEST(help_topic_text, each_copy_runs_the_generator_once_and_then_drops_it)
{
	int calls = 0;
	auto generator = std::make_shared<counting_generator>(calls, "a<bold>text='b'</bold>");
	// A weak pointer sees when the last owner lets go without being an owner itself. For the same
	// reason the generator is moved into the text below, leaving the test no reference of its own.
	const std::weak_ptr<help::topic_generator> watch = generator;
	help::topic_text text(std::move(generator));
	const help::topic_text copy = text;
	EXPECT_EQ(text.parsed_text(), (std::vector<std::string>{"a", "[bold]\ntext=\"b\"\n[/bold]\n"}));
	// The second read must come from the stored result; the count of 1 on the next line proves it.
	EXPECT_EQ(text.parsed_text().size(), 2u);
	EXPECT_EQ(calls, 1);
	EXPECT_FALSE(watch.expired()) << "the copy still holds it";
	EXPECT_EQ(copy.parsed_text().size(), 2u);
	EXPECT_EQ(calls, 2);
	EXPECT_TRUE(watch.expired());
}

TEST(help_topic_text, a_failed_parse_keeps_the_generator)
{
	int calls = 0;
	// The tag is never closed, so the generator runs and then its text fails to parse. Keeping the
	// generator means that the next read tries again, which is why calls equals the attempt
	// number.
	help::topic_text text(std::make_shared<counting_generator>(calls, "see <bold"));
	for(int attempt = 1; attempt <= 2; ++attempt) {
		EXPECT_THROW(text.parsed_text(), help::parse_error);
		EXPECT_EQ(calls, attempt);
		EXPECT_TRUE(text.has_generator());
	}
	int other_calls = 0;
	auto replaced = std::make_shared<counting_generator>(calls, "x");
	const std::weak_ptr<help::topic_generator> watch = replaced;
	help::topic_text assigned(std::move(replaced));
	assigned = std::make_shared<counting_generator>(other_calls, "y");
	EXPECT_TRUE(watch.expired()) << "assigning a generator releases the one held";
	EXPECT_EQ(assigned.parsed_text(), (std::vector<std::string>{"y"}));
	EXPECT_EQ(other_calls, 1);
}

TEST(help_section, copies_are_deep_and_assignment_appends)
{
	help::section child;
	child.id = "child";
	// The title comes first and the id second; outlines show the "t".
	child.topics.emplace_back("T", "t", help::topic_text("x"));
	help::section root;
	root.id = "root";
	root.level = 2;
	root.add_section(child);
	const help::section copy = root;
	ASSERT_EQ(copy.sections.size(), 1u);
	EXPECT_NE(copy.sections[0].get(), root.sections[0].get());
	EXPECT_EQ(outline(copy), "root()[child(t)]");
	EXPECT_EQ(copy.level, 2);

	help::section target;
	target.topics.emplace_back("U", "u", help::topic_text("y"));
	// Assignment takes over the id and adds the source's sections, but the target's own topic u
	// stays. A caller wanting a plain replacement has to call clear first.
	target = copy;
	EXPECT_EQ(outline(target), "root(u)[child(t)]");
	help::section& alias = target;
	// Assigning a section to itself must change nothing; appending here would list child twice.
	target = alias;
	EXPECT_EQ(outline(target), "root(u)[child(t)]");
	// Clearing drops topics and subsections but keeps the id.
	target.clear();
	EXPECT_EQ(outline(target), "root()");
	EXPECT_TRUE(help::section() == help::section());
	EXPECT_TRUE(help::topic("a", "x", {}) < help::topic("b", "y", {}));
}

TEST(help_config, reserved_ids)
{
	for(const char* id : {"toplevel", "hidden", "unit_x", ".unit_x", "ability_x", "weaponspecial_x"}) {
		EXPECT_FALSE(help::is_valid_id(id)) << id;
	}
	// Near misses of the reserved names: "hidden" is matched whole, so "hiddenx" passes, and the
	// unit prefix includes its underscore, so "units" passes.
	for(const char* id : {"", "units", "race_x", ".race_x", "..race_x", "abilities", "hiddenx"}) {
		EXPECT_TRUE(help::is_valid_id(id)) << id;
	}
}

} // namespace
