/*
 * Checks how a race reads its keys, how it builds names letter by letter from a chain of example
 * names, and how genders convert to and from text. Names depend on random numbers, so generate()
 * feeds a scripted list through with_numbers(), which binds a synchronised source for the length
 * of one call. The expected names can then be worked out by hand from the numbers. Generating a
 * name for a race with a config costs twelve draws whatever its length, and the helper checks that
 * count.
 */
#include "units/race.hpp"

#include "base/config.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

/** Runs @a f with the synchronised source bound to a command holding @a numbers; returns the draws made. */
template<typename F>
std::size_t with_numbers(const std::vector<int>& numbers, const F& f)
{
	config command;
	for(int n : numbers) {
		command.add_child("random")["value"] = std::to_string(n);
	}
	random_source source;
	source.set_command(&command);
	// The scope installs the source until this function returns. It is declared last so that it is
	// destroyed first, while the source and the command it uses still exist.
	random_source_scope scope(&source);
	f();
	// A draw beyond the stored numbers is recorded as a new one.
	return command.get_children("random").size();
}

std::string generate(const unit_race& race, const std::vector<int>& numbers, unit_race::GENDER g = unit_race::MALE)
{
	std::string name;
	const std::size_t draws = with_numbers(numbers, [&] { name = race.generate_name(g); });
	// A short list is topped up by recording, so it ends at exactly twelve. With twelve supplied,
	// an extra draw would show as a thirteenth entry, but too few draws would go unnoticed; the
	// call with an empty list further down covers that.
	EXPECT_EQ(draws, numbers.size() < 12 ? 12u : numbers.size());
	return name;
}

std::vector<int> all(int n)
{
	// Parentheses matter here: braces would build a vector of the two numbers 12 and n.
	return std::vector<int>(12, n);
}

TEST(unit_race, keys_and_fallbacks)
{
	const config only_name = kvl("name=Fenfolk");
	const unit_race r(only_name);
	EXPECT_EQ(r.id(), "Fenfolk");
	EXPECT_EQ(r.plural_name().str(), "Fenfolk");
	EXPECT_EQ(r.name(unit_race::MALE).str(), "Fenfolk");
	EXPECT_EQ(r.name(unit_race::FEMALE).str(), "Fenfolk");
	EXPECT_EQ(r.num_traits(), 0);
	EXPECT_TRUE(r.uses_global_traits());
	EXPECT_TRUE(r.additional_traits().empty());

	const config full =
		kvl("id=fen\nname=Fenfolk\nplural_name=Fenfolks\nmale_name=Fenman\nfemale_name=Fenwife\n"
			"num_traits=\"2 traits\"\nignore_global_traits=yes\n[trait]\nid=a\n[/trait]\n[trait]\nid=b\n[/trait]");
	const unit_race f(full);
	EXPECT_EQ(f.id(), "fen");
	EXPECT_EQ(f.plural_name().str(), "Fenfolks");
	EXPECT_EQ(f.name(unit_race::MALE).str(), "Fenman");
	EXPECT_EQ(f.name(unit_race::FEMALE).str(), "Fenwife");
	// The leading number of "2 traits" is used and the rest ignored.
	EXPECT_EQ(f.num_traits(), 2);
	EXPECT_FALSE(f.uses_global_traits());
	ASSERT_EQ(f.additional_traits().size(), 2u);
	EXPECT_EQ((*f.additional_traits()[1])["id"].str(), "b");
}

TEST(unit_race, markov_prefixes_table)
{
	// Each prefix of up to two letters maps to the letters that followed it, with 0 for the end of
	// a name. Repeats stay in the list, so a common successor is drawn more often. "Ab" goes on to
	// c in the first name and ends the second.
	const markov_prefix_map m = markov_prefixes({"Abcd", "Ab"}, 2);
	const auto list = [&](const char16_t* prefix) { return m.at(prefix); };
	EXPECT_EQ(list(u""), (std::vector<char16_t>{u'A', u'A'}));
	EXPECT_EQ(list(u"A"), (std::vector<char16_t>{u'b', u'b'}));
	EXPECT_EQ(list(u"Ab"), (std::vector<char16_t>{u'c', 0}));
	EXPECT_EQ(list(u"bc"), (std::vector<char16_t>{u'd'}));
	EXPECT_EQ(list(u"cd"), (std::vector<char16_t>{0}));
	EXPECT_EQ(m.size(), 5u);
}

TEST(unit_race, chain_size)
{
	// With prefixes of two letters "ab" is followed by c only; with one, b by c or d.
	struct row
	{
		const char* key;
		const char* name;
	} rows[] = {{"", "abc"}, {"markov_chain_size=0", "abc"}, {"markov_chain_size=-3", "abc"},
		{"markov_chain_size=2", "abc"}, {"markov_chain_size=1", "abd"}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.key);
		const config cfg = kvl(std::string("id=x\nmale_names=abc,xbd\n") + r.key);
		// The third number, 1, decides. With size 2 the prefix "ab" has the single successor c, so
		// the index wraps to 0. With size 1 the prefix "b" offers c and d, and 1 picks d. A
		// missing, zero or negative size acts like 2.
		EXPECT_EQ(generate(unit_race(cfg), {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), r.name);
	}
}

TEST(unit_race, names_draw_twelve_numbers)
{
	// The padded list yields just "Lo": blanks are trimmed and the empty entry after the comma is
	// dropped.
	const config two = kvl("id=x\nmale_names=Ka\nfemale_names=\" Lo , \"");
	const unit_race r(two);
	for(int n : {0, 1, 7, 2147483647}) {
		EXPECT_EQ(generate(r, all(n)), "Ka");
		EXPECT_EQ(generate(r, all(n), unit_race::FEMALE), "Lo");
	}
	EXPECT_EQ(generate(r, {}), "Ka");

	const config nameless = kvl("id=x\nfemale_names=Lo");
	// Male names do not fall back to the female list; without their own they come out empty.
	EXPECT_EQ(generate(unit_race(nameless), all(3)), "");

	// The default race draws nothing.
	std::string name = "x";
	EXPECT_EQ(with_numbers({}, [&] { name = unit_race().generate_name(unit_race::FEMALE); }), 0u);
	EXPECT_EQ(name, "");
}

TEST(unit_race, successor_is_the_number_modulo_the_list)
{
	const config cfg = kvl("id=x\nmale_names=A,A,B");
	const unit_race r(cfg);
	// The first letters are A, A and B, so 5 mod 3 = 2 picks B, while 4 mod 3 = 1 picks the second
	// A.
	EXPECT_EQ(generate(r, all(5)), "B");
	EXPECT_EQ(generate(r, all(4)), "A");
	EXPECT_EQ(generate(r, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "A"); // read as unsigned: 4294967295 mod 3 = 0
}

TEST(unit_race, long_names_are_cut_back_to_an_ending)
{
	const config one = kvl("id=x\nmale_names=abcdefghijklmnop");
	// Twelve draws give at most twelve letters. No ending was passed on the way, so the name stays
	// as it was cut.
	EXPECT_EQ(generate(unit_race(one), all(0)), "abcdefghijkl");

	// "ef" can end a name now, so a name that runs on is cut back after its last "ef".
	const config two = kvl("id=x\nmale_names=abcdefghijklmnop,xyef");
	EXPECT_EQ(generate(unit_race(two), all(0)), "abcdef");
	EXPECT_EQ(generate(unit_race(two), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}), "abcdef");

	// Characters count, not bytes: twelve Greek letters are 24 bytes.
	const config greek = kvl("id=x\nmale_names=αβγδεζηθικλμνξοπ");
	EXPECT_EQ(generate(unit_race(greek), all(0)), "αβγδεζηθικλμ");
	const config short_greek = kvl("id=x\nmale_names=αβγδεζη");
	// Seven letters take 14 bytes, so a limit counted in bytes would have shortened this name.
	EXPECT_EQ(generate(unit_race(short_greek), all(0)), "αβγδεζη");
}

/** The game state's own sequence, scripted. */
class counting_generator : public name_random_generator
{
public:
	int get_random() override
	{
		++calls;
		return 1;
	}
	int calls = 0;
};

TEST(unit_race, a_generator_object_replaces_the_synchronised_source)
{
	const config cfg = kvl("id=x\nmale_names=A,B");
	counting_generator gen;
	// No synchronised source is installed: drawing from it would stop the program.
	EXPECT_EQ(unit_race(cfg).generate_name(unit_race::MALE, &gen), "B");
	// The name has one letter, yet twelve numbers are taken, so the generator advances equally for
	// any name.
	EXPECT_EQ(gen.calls, 12);
}

TEST(unit_race, genders_as_text)
{
	EXPECT_EQ(gender_string(unit_race::FEMALE), "female");
	EXPECT_EQ(gender_string(unit_race::MALE), "male");
	EXPECT_EQ(gender_string(static_cast<unit_race::GENDER>(7)), "male");
	EXPECT_EQ(string_to_gender("male", unit_race::FEMALE), unit_race::MALE);
	EXPECT_EQ(string_to_gender("female", unit_race::MALE), unit_race::FEMALE);
	// Matching is exact in case and blanks; other text returns the second argument, the caller's
	// default.
	EXPECT_EQ(string_to_gender("Female", unit_race::MALE), unit_race::MALE);
	EXPECT_EQ(string_to_gender(" female", unit_race::MALE), unit_race::MALE);
	EXPECT_EQ(string_to_gender("", unit_race::FEMALE), unit_race::FEMALE);
}

} // namespace
