/*
 * Checks how a failed condition becomes a tkvl_exception carrying a developer message and a
 * translatable user message, and how its text then reaches an error box or the log. recording_box
 * appends to the file-wide list shown, so a test that reads the list clears it first.
 * error_box_scope installs the box for the length of a block.
 */
#include "base/kvl_exception.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace {

std::vector<std::string> shown;

void recording_box(map_screen&, const std::string& message)
{
	shown.push_back(message);
}

map_screen& no_display()
{
	// The error box never touches the screen in these tests.
	return *reinterpret_cast<map_screen*>(&shown);
}

// Wraps VALIDATE in a named function, because the macro puts the enclosing function's name, the
// file and the condition's source text into the developer message.
int checked_index(int index)
{
	VALIDATE(index >= 0, translatable_string("negative index"));
	return index;
}

TEST(kvl_exception, developer_message)
{
	try {
		kvl_exception("defender_weapon == -1", "src/actions", 257, "battle_context", translatable_string("x"));
		FAIL() << "kvl_exception returned";
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.dev_message,
			"Condition 'defender_weapon == -1' failed at src/actions:257 in function 'battle_context'.");
		EXPECT_EQ(e.user_message, translatable_string("x"));
	}
	try {
		kvl_exception("", "", 0, "", translatable_string());
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.dev_message, "Condition '' failed at :0 in function ''.");
	}
}

TEST(kvl_exception, validate_names_the_condition)
{
	EXPECT_EQ(checked_index(3), 3);
	try {
		checked_index(-1);
		FAIL() << "VALIDATE let a bad value through";
	} catch(const tkvl_exception& e) {
		// rfind with position 0 can match only at the start, so this is a prefix test. The line
		// number is left unchecked, and the file can grow above the macro.
		EXPECT_EQ(e.dev_message.rfind("Condition 'index >= 0' failed at ", 0), 0u) << e.dev_message;
		EXPECT_NE(e.dev_message.find("kvl_exception_test.cpp:"), std::string::npos);
		EXPECT_NE(e.dev_message.find(" in function 'checked_index'."), std::string::npos);
		EXPECT_EQ(e.user_message.str(), "negative index");
	}
}

TEST(kvl_exception, shown_text)
{
	shown.clear();
	error_box_scope box(recording_box);
	const tkvl_exception e(translatable_string(), "Condition '' failed at :0 in function ''.");
	e.show(no_display());
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(shown[0], "An error due to possible invalid KVL occured\n"
						"The error message is :\n"
						"\n"
						" \n"
						"When reporting the bug please include the following error message :\n"
						"Condition '' failed at :0 in function ''.");

	// With no translation in this domain, the user text falls back to its id without the context:
	// "unit^Missing id" is shown as "Missing id".
	const tkvl_exception f(translatable_string("unit^Missing id", "korvane-test-missing"), "dev");
	f.show(no_display());
	ASSERT_EQ(shown.size(), 2u);
	EXPECT_NE(shown[1].find(":\nMissing id\n \n"), std::string::npos) << shown[1];
}

TEST(kvl_exception, without_an_error_box_the_message_is_logged)
{
	shown.clear();
	std::ostringstream out;
	lg::output_scope redirect(out);
	lg::set_log_timestamps(false);
	{
		// The box is installed and removed again before the call below, which must then take the
		// log path and leave shown empty.
		error_box_scope box(recording_box);
	}
	show_error_box(no_display(), "broken data");
	lg::set_log_timestamps(true);
	EXPECT_TRUE(shown.empty());
	EXPECT_EQ(out.str(), "error general: broken data\n");
}

TEST(kvl_exception, missing_key_messages)
{
	const translatable_string plain = kvl_validate_missing_key("unit", "id");
	EXPECT_FALSE(plain.translatable());
	EXPECT_EQ(plain.str(), "In section '[unit]' the mandatory key 'id' isn't set.");
	EXPECT_EQ(kvl_validate_missing_key("unit", "id", "type", "Elf").str(),
		"In section '[unit]' where 'type = Elf' the mandatory key 'id' isn't set.");
}

} // namespace
