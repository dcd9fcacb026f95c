/*
 * Checks how $ references in a text are replaced from a map or a variable set, and how that
 * combines with gettext. Inner references are looked up before the names that contain them. A
 * message is translated before its references are filled in, so a catalogue entry still holds the
 * $ names.
 */
#include "serialization/interpolate.hpp"

#include <gtest/gtest.h>
#include <libintl.h>

#include <string>

#include "base/translation_env.hpp"

namespace {

class counting_set : public variable_set
{
public:
	// The reference returned is to one shared member, so the next lookup overwrites what an
	// earlier caller still holds.
	const translatable_string& get_variable_const(const std::string& id) const override
	{
		asked += id + ";";
		value_ = id == "i" ? "7" : "V";
		return value_;
	}
	mutable std::string asked;

private:
	mutable translatable_string value_;
};

TEST(interpolate, references_from_a_map)
{
	// The entry holding $a shows that inserted text is not expanded again.
	const utils::string_map symbols = {
		{"name", "Ann"},
		{"i", "2"},
		{"list[2].id", "x"},
		{"a", "A"},
		{"a[1].", "dot"},
		{"value", "$a"},
	};
	struct row
	{
		const char* text;
		const char* expected;
	};
	const row rows[] = {
		{"Hello $name.", "Hello Ann."},
		{"$name|s book", "Anns book"},
		{"$names book", " book"},
		{"$list[$i].id", "x"},
		{"cost: $|5", "cost: $5"},
		{"cost: $5", "cost: "},
		{"cost: $ 5", "cost: $ 5"},
		{"cost: $$", "cost: $$"},
		{"$a..b", "A..b"},
		{"$a.", "A."},
		{"$a[1].", "dot"},
		{"$a]", "A]"},
		{"$value", "$a"},
		{"", ""},
		{"no references", "no references"},
		{"$", "$"},
		{"$.", "$."},
		{"$name\xc3\xa9", "Ann\xc3\xa9"},
		// A name does not run on into the value inserted after it.
		{"$name$name", "AnnAnn"},
		{"$name$i.", "Ann2."},
		{"$i$|", "2$"},
	};
	for(const row& r : rows) {
		EXPECT_EQ(utils::expand_variables_from_map(r.text, symbols), r.expected) << "'" << r.text << "'";
	}
}

TEST(interpolate, inner_references_are_replaced_first)
{
	counting_set set;
	// $i gives 7 first, then list[7].id gives V; the last bracket has no partner inside the name
	// and stays text.
	EXPECT_EQ(utils::expand_variables("[$list[$i].id]", set), "[V]");
	EXPECT_EQ(set.asked, "i;list[7].id;");
}

TEST(interpolate, translated_messages)
{
	const utils::string_map symbols = {{"name", "Ann"}, {"count", "3"}};
	EXPECT_EQ(gettext_interpolate("greeting^Hello $name.", symbols), "Hello Ann.");
	EXPECT_EQ(ngettext_interpolate("n^one apple", "n^$count apples", 3, symbols), "n^3 apples");
	EXPECT_EQ(ngettext_interpolate("n^one apple", "n^$count apples", 1, symbols), "one apple");

	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok());
	textdomain("korvane-test");
	EXPECT_EQ(gettext_interpolate("Hello $name.", symbols), "Hallo Ann.");
	EXPECT_EQ(ngettext_interpolate("n^one apple", "n^$count apples", 3, symbols), "3 Äpfel");
	// textdomain is process-wide, so the default name is put back for the tests that follow.
	textdomain("messages");
}

} // namespace
