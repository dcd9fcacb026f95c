// The rows a visit to an add-on server shows and what each item stands for.

#include "shell/addon_list.hpp"

#include "serialization/parser.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

config campaigns_of(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

TEST(addon_list, size_texts)
{
	struct
	{
		const char* size;
		const char* shown;
	} const cases[] = {
		{"500", "500B"},
		{"1024", "1024B"},
		{"1025", "1KB"},
		{"1500", "1.46KB"},
		{"150000", "146KB"},
		{"2000000", "1.91MB"},
		{"0", ""},
		{"-5", ""},
		{"lots", ""},
		{"", ""},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(format_addon_size(c.size), c.shown) << c.size;
	}
	// The number is written the same under a locale with a decimal comma.
	korvane::test::locale_scope german("de_DE.UTF-8");
	if(german.ok()) {
		EXPECT_EQ(format_addon_size("1500"), "1.46KB");
	}
}

TEST(addon_list, rows_heading_publish_and_delete_items)
{
	const config campaigns = campaigns_of(R"kvl(
[campaign]
	name="Hill_Tribes"
	version="1.0"
	author="Ann"
	downloads="12"
	size="500"
	uploads="3"
	icon="units/hill.png"
[/campaign]
[campaign]
	name="Beside"
	title="My_Add_on"
	version="2.1.0.0.0.0.0.0"
	author="A very long author name"
	downloads="5"
	size="2000000"
	icon="units/x.png~RC(blue>green)"
[/campaign]
[campaign]
	name="../.."
	size="1"
[/campaign]
[campaign]
	name="Odd"
	size="12abc"
	icon="misc/odd.png"
[/campaign]
)kvl");
	const addon_list list = build_addon_list(campaigns, {"Beside", "Main_Cfg"});
	// The name that could not be a folder is not offered at all.
	EXPECT_EQ(list.names, (strings{"Hill_Tribes", "Beside", "Odd"}));
	EXPECT_EQ(list.versions, (strings{"1.0", "2.1.0.0.0.0.0.0", ""}));
	EXPECT_EQ(list.uploads, (strings{"3", "", ""}));
	EXPECT_EQ(list.size_keys, (std::vector<int>{-500, -2000000, -12}));
	EXPECT_EQ(list.deletable, (strings{"Beside"}));
	EXPECT_EQ(list.items, (strings{
							  "&units/hill.png~RC(magenta>red)=Hill Tribes=1.0=Ann=12=500B",
							  "&units/x.png~RC(blue>green)=My_Add_on=2.1.0.0.0.0.=A very long auth=5=1.91MB",
							  "&misc/odd.png=Odd====",
							  "\x02=Name=Version=Author=Downloads=Size",
							  "=Publish add-on: Beside",
							  "=Publish add-on: Main_Cfg",
							  "=Delete add-on: Beside",
						  }));
}

TEST(addon_list, names_that_look_like_another_are_left_out_or_shown_in_their_codes)
{
	// "Foo_Bar" spelt with a Cyrillic o, with a zero-width space, with a no-break space, and itself.
	const config campaigns = campaigns_of("[campaign]\nname=\"F\xD0\xBEo_Bar\"\ntitle=\"Foo Bar\"\n[/campaign]\n"
										  "[campaign]\nname=\"Foo\xE2\x80\x8B_Bar\"\n[/campaign]\n"
										  "[campaign]\nname=\"Foo\xC2\xA0"
										  "Bar\"\n[/campaign]\n"
										  "[campaign]\nname=\"Foo_Bar\"\n[/campaign]\n");
	const addon_list list = build_addon_list(campaigns, {});
	EXPECT_EQ(list.names, (strings{"F\xD0\xBEo_Bar", "Foo_Bar"}));
	ASSERT_GE(list.items.size(), 2u);
	// Drawn with one level of backslashes taken off.
	EXPECT_EQ(list.items[0], "&=Foo Bar (F\\\\u043Eo_Bar)====");
	EXPECT_EQ(list.items[1], "&=Foo Bar====");
}

TEST(addon_list, a_server_with_nothing_offers_only_the_publish_rows)
{
	const addon_list list = build_addon_list(config(), {"Mine"});
	EXPECT_TRUE(list.names.empty());
	EXPECT_EQ(list.items, (strings{"\x02=Name=Version=Author=Downloads=Size", "=Publish add-on: Mine"}));
}

} // namespace
